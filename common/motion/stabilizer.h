// From the camera's orientations to what the stabilized panorama shows:
// the shake smoothed away on rotations (not on Euler angles), the camera's
// intended turns kept, and with Horizon lock the vertical held on every
// frame. A full sphere loses nothing when it is turned: nothing is cropped.
//
// Frames (orientation.h): A_k takes frame k's directions to frame 0's. The
// level L (horizon_level.h) takes frame 0's directions to the levelled
// panorama's; the world is that levelled frame 0, unless the track knows
// gravity, whose vertical then defines it. M_k = W · A_k · W⁻¹ is the
// camera's turn in the world (W the levelling: L, or gravity's); the view's
// virtual camera V_k is M_k smoothed (Smooth) or only its heading smoothed
// (Horizon lock), and the frame is shown turned by T_k = V_k⁻¹ · M_k · W.
#pragma once

#include <string>
#include <vector>

#include "horizon_level.h"
#include "motion_track.h"
#include "stabilize_mode.h"

namespace vistamo::motion {

struct StabilizeSettings {
    StabilizeMode mode = StabilizeMode::Off;
    double smoothSeconds = 1.0;  // the smoothing window's time constant
};
constexpr double kMinSmoothSeconds = 0.1, kMaxSmoothSeconds = 10.0;

// Per sample of an orientation track, T_k: the turn that takes a direction
// as frame k records it to where the stabilized, levelled panorama shows it.
// Off (or an empty track): the level alone.
std::vector<Quat> stabilizedTurns(const MotionTrack& orientations, const lens::Level& level,
                                  const StabilizeSettings& settings);

// The correction an export applies after the level: the output's direction
// o is taken from the levelled frame at C · o, so that the whole turn is
// T = C⁻¹ · L, i.e. C = L · T⁻¹.
Quat correctionOf(const Quat& turn, const lens::Level& level);

// The corrections of a whole track, as the Converter takes them.
MotionTrack correctionTrack(const MotionTrack& orientations, const lens::Level& level,
                            const StabilizeSettings& settings);

// The index of the sample nearest to timeUs, if it lies within toleranceUs
// of it; −1 otherwise (frames are matched by their time, not their order).
int sampleNear(const std::vector<TrackSample>& samples, int64_t timeUs, int64_t toleranceUs);

}  // namespace vistamo::motion
