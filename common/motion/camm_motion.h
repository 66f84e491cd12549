// A clip's orientations from its camera motion metadata instead of its
// frames: the camera's own orientation samples (type 0) when the track has
// them, else its gyroscope (type 2) integrated from the first frame; its
// accelerometer (type 3) gives gravity, the true vertical, at the start.
//
// The track's camera frame: x right, y up, z towards the back of the
// camera (what lies ahead is −z); the panorama's (orientation.h): x right,
// y ahead, z down. A vector v of the track is (v.x, −v.z, −v.y) in the
// panorama's frame, and a turn M is P · M · Pᵀ with that P.
#pragma once

#include <vector>

#include "camm_sample.h"
#include "motion_track.h"

namespace vistamo::motion {

// The orientation of each frame (d0 = A_k · dk), at frameTimesUs (rising,
// the video's presentation times); false when the samples hold neither
// orientations nor gyroscope readings, or do not reach the frames.
bool motionFromCamm(const std::vector<CammSample>& samples, const std::vector<int64_t>& frameTimesUs,
                    MotionTrack& track);

// The track's frame to the panorama's, for vectors.
Vector panoramaVector(const std::array<float, 3>& v);

}  // namespace vistamo::motion
