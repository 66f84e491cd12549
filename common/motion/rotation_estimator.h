// The camera's rotation from the picture alone: features tracked between
// stitched equirectangular frames, turned into directions on the sphere,
// and the rotation fitted to them robustly (a least-squares fit on unit
// vectors inside RANSAC). Each frame is measured against a keyframe as well
// as against the previous frame, so that errors do not add up; the keyframe
// moves on when too few of its features are still seen, or the camera has
// tipped far from it. Moving objects and the parallax of a walking camera
// fall out as outliers; a frame with too few inliers keeps the predicted
// rotation and is counted.
//
// Pure code on OpenCV matrices: no GL, no widgets, no decoding.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "orientation.h"

namespace vistamo::motion {

struct EstimatorSettings {
    int maxFeatures = 400;        // corners tracked per keyframe
    int minInliers = 24;          // fewer: the frame keeps the prediction
    double inlierAngle = 0.004;   // radians: a feature within this of the fit is an inlier
    double reanchorShare = 0.5;   // the keyframe moves on below this share of its features
    // Radians: the keyframe also moves on once the turn since it tips the
    // vertical by more than this. A window follows a shift, not the shear
    // and spin such a turn gives the picture (a turn about the vertical
    // only shifts it), and its error would pass to the next keyframe.
    double reanchorTilt = 0.14;
};

struct FrameEstimate {
    Quat orientation;          // A_k: frame k's directions to frame 0's (orientation.h)
    int inliers = 0;           // features that agree with the fit
    bool predicted = false;    // too few inliers: the rotation is the prediction
    bool keyframe = false;     // this frame became the keyframe
};

class RotationEstimator {
public:
    explicit RotationEstimator(EstimatorSettings settings = {});
    ~RotationEstimator();
    // One clip's tracking state: not to be shared by copies.
    RotationEstimator(const RotationEstimator&) = delete;
    RotationEstimator& operator=(const RotationEstimator&) = delete;

    // The next frame: an 8-bit one-channel equirectangular picture, twice
    // as wide as high, in the panorama's frame (orientation.h:
    // pixelDirection). The first frame gives no turn. Frames of another
    // size than the first are refused: the result is the prediction.
    FrameEstimate add(const cv::Mat& gray);

    int frames() const { return frames_; }
    int predictedFrames() const { return predicted_; }

private:
    EstimatorSettings settings_;
    int frames_ = 0, predicted_ = 0;
    // The rest is the implementation's (tracked points, keyframe, last
    // rotations, pyramids).
    struct State;
    std::unique_ptr<State> state_;
};

// The rotation R that best takes each `from` to its `to` (unit vectors),
// weighted equally (Wahba's problem, solved in closed form by Horn's
// quaternion method): to ≈ R · from. Fewer than two pairs give no turn.
Quat fitRotation(const std::vector<Vector>& from, const std::vector<Vector>& to);

}  // namespace vistamo::motion
