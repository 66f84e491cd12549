#include "rotation_estimator.h"

namespace vistamo::motion {

struct RotationEstimator::State {};

RotationEstimator::RotationEstimator(EstimatorSettings settings)
    : settings_(settings), state_(std::make_shared<State>()) {}

FrameEstimate RotationEstimator::add(const cv::Mat&) {
    ++frames_;
    return {};
}

Quat fitRotation(const std::vector<Vector>&, const std::vector<Vector>&) { return {}; }

}  // namespace vistamo::motion
