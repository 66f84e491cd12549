// Levelling the horizon of a panorama shot with the camera held at a slant:
// the whole sphere is turned by a pitch and a roll before it is projected.
// The view turns its sphere by it, the engine turns the directions of its
// output grid back by it before asking the lenses (fisheye_lens.h), so
// that both show the same levelled picture.
//
// Frame: the lens grid's (gridDirection in fisheye_lens.h): +x right, +y
// ahead, +z down. A Level is given in the frame of the exported panorama,
// whose centre column lies ahead; the view's two-lens sphere faces the
// other way (halfTurned).
#pragma once

#include <string>

#include "fisheye_lens.h"

namespace vistamo::lens {

// Degrees. The picture is first turned about the axis ahead by roll, then
// about the axis to the right by pitch.
struct Level {
    float pitch = 0;  // −90 .. 90: positive raises what lies ahead
    float roll = 0;   // −180 .. 180: positive turns the picture clockwise, as seen looking ahead
    bool isLevel() const { return pitch == 0 && roll == 0; }
    bool operator==(const Level& o) const { return pitch == o.pitch && roll == o.roll; }
    bool operator!=(const Level& o) const { return !(*this == o); }
};

// A rotation of directions, row major: rotate(r, d) = r · d.
struct Rotation {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool isIdentity() const;
};

// The turn that takes a direction of the recorded sphere to where the
// levelled panorama shows it.
Rotation levelRotation(const Level& level);
// A turn about the vertical by heading degrees (positive turns what lies
// ahead to the right).
Rotation headingRotation(float heading);
// A turn by angle degrees about axis (normalised here), right-handed.
Rotation axisRotation(Vec3 axis, float angle);

Vec3 rotate(const Rotation& r, Vec3 d);
Vec3 rotateBack(const Rotation& r, Vec3 d);  // by the inverse (the transpose)
Rotation multiply(const Rotation& a, const Rotation& b);  // a · b
Rotation transposed(const Rotation& r);

// Any rotation split as headingRotation(heading) · levelRotation(level):
// the level it holds and the turn about the vertical left over.
Level levelOf(const Rotation& r, float* heading = nullptr);

// The same levelling seen from a frame that faces the other way (half a
// turn about the vertical): pitch and roll change sign.
inline Level halfTurned(const Level& level) { return {-level.pitch, -level.roll}; }
// Any turn seen from that frame: H · r · H, H the half turn about the
// vertical (levelRotation(halfTurned(l)) is halfTurned(levelRotation(l))).
Rotation halfTurned(const Rotation& r);

// The direction of clip position (x, y) of the output grid (both −1 .. 1,
// x from the left, y from the bottom), and back. Mirrored in stitch_glsl.h
// (VST_GLSL_CLIP_POSITION): change both.
Vec3 clipDirection(float x, float y);
void clipPosition(Vec3 d, float& x, float& y);
// Where the recorded sphere has what the levelled output shows at clip
// position (x, y), as a clip position; identity gives (x, y) back as it is.
void recordedClipPosition(const Rotation& level, float x, float y, float& rx, float& ry);

// "PITCH,ROLL" in degrees, as the command lines and the playlist take it:
// false, with problem set, for anything but two finite numbers within
// range.
bool parseLevel(const std::string& text, Level& level, std::string* problem = nullptr);
// The text parseLevel reads back, with at most two decimals ("1.5,-10").
std::string formatLevel(const Level& level);
// The level kept within its ranges: pitch clamped to ±90, roll wrapped into
// (−180, 180], tiny values rounded to 0, non-finite values 0.
Level normalisedLevel(const Level& level);

}  // namespace vistamo::lens
