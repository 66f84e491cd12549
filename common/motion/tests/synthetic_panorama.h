// Test pictures for the motion code: a textured world all round, seen by a
// panorama camera at a known orientation, and the turns a hand makes.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "orientation.h"

namespace vistamo::motion::testing {

// The world as the six faces of a cube round the camera, side by side in
// one 8-bit picture three faces wide and two high: no pole where its
// texture bunches up, and a lookup without trigonometry. Blobs, bars,
// lines and noise down to a few texels, softened a little so that a
// 1024-wide panorama samples it without aliasing. The same seed gives the
// same world.
cv::Mat texturedWorld(int faceSide, unsigned seed);

// The world kept only within `radius` radians of the direction `centre`,
// flat grey elsewhere (a soft edge a few degrees wide).
cv::Mat worldPatch(const cv::Mat& world, const Vector& centre, double radius);

// A panorama camera of one picture size: its pixel at direction d (its own
// frame, orientation.h) shows the world at camera · d, so that frame k's
// directions go to frame 0's by conjugate(camera_0) · camera_k.
class PanoramaCamera {
public:
    PanoramaCamera(cv::Mat world, cv::Size picture);
    cv::Mat render(const Quat& camera) const;

private:
    cv::Mat world_;
    cv::Size picture_;
    cv::Mat directions_;  // CV_32FC3: each pixel's direction
};

// A hand's shake at 30 frames a second: per axis, three sines between 2
// and 8 Hz plus a little noise, scaled so that the largest turn is
// `degrees`.
std::vector<Quat> shake(int frames, double degrees, unsigned seed);

// Turns by `degrees` about the vertical, the axis to the right and the
// axis ahead.
Quat heading(double degrees);
Quat pitch(double degrees);
Quat roll(double degrees);

}  // namespace vistamo::motion::testing
