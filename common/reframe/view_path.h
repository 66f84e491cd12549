// A reframed view's path through a clip: keyframes of where the view looks
// and how wide, and the view at any time between them. The player's preview
// and the engine's flat export both ask viewAt, so that they agree.
//
// Angles in degrees, in the frame of the exported panorama (orientation.h:
// +x right, +y ahead, +z down; its centre column lies ahead):
//   yaw    positive to the right of ahead;
//   pitch  positive upward;
//   roll   positive when the picture turns clockwise;
//   fov    across the output's width, 20 to 150.
#pragma once

#include <vector>

#include "orientation.h"

namespace vistamo::reframe {

constexpr double kMinFov = 20, kMaxFov = 150;

struct ViewAngles {
    double yaw = 0, pitch = 0, roll = 0, fov = 90;
};

struct Keyframe {
    double time = 0;  // seconds from the clip's start
    ViewAngles view;
};

// The turn that takes a direction of the view's own frame (+y through the
// output's centre, +x to its right, +z down it) to the panorama's.
motion::Quat viewOrientation(const ViewAngles& view);
// The angles of an orientation (yaw in (−180, 180], pitch in [−90, 90], roll
// in (−180, 180]); fov is left at its default.
ViewAngles anglesOf(const motion::Quat& orientation);

struct View {
    motion::Quat orientation;
    double fov = 90;
};

// The view at time seconds. Keys must be in strictly increasing time (as
// parseKeyframes gives them). Between two keys the view takes the shorter
// turn, through every key exactly, with its direction and angular speed
// continuous; the speed eases from and to rest at the first and last key,
// and at a key where the motion stops or turns back. The field of view
// eases the same way. Before the first key and after the last the view
// holds; without keys it looks ahead at 90°.
View viewAt(const std::vector<Keyframe>& keys, double seconds);

// The key index at time within tolerance seconds, or −1.
int keyAt(const std::vector<Keyframe>& keys, double seconds, double tolerance);
// keys with key put in its place by time (replacing one within tolerance).
void putKey(std::vector<Keyframe>& keys, const Keyframe& key, double tolerance);

}  // namespace vistamo::reframe
