#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "rotation_estimator.h"
#include "synthetic_panorama.h"

namespace vistamo::motion {
namespace {

using testing::PanoramaCamera;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
const cv::Size kPicture(1024, 512);

const cv::Mat& world() {
    static const cv::Mat w = testing::texturedWorld(512, 20240611);
    return w;
}

const PanoramaCamera& camera() {
    static const PanoramaCamera c(world(), kPicture);
    return c;
}

Quat randomTurn(cv::RNG& rng, double largest) {
    return expOf({rng.uniform(-1.0, 1.0) * largest, rng.uniform(-1.0, 1.0) * largest,
                  rng.uniform(-1.0, 1.0) * largest});
}

Vector randomDirection(cv::RNG& rng) {
    Vector v{rng.gaussian(1), rng.gaussian(1), rng.gaussian(1)};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// What one estimator made of a camera path, against the truth.
struct Followed {
    std::vector<FrameEstimate> estimates;
    std::vector<double> errors;  // degrees, per frame
    double rms = 0, worst = 0, last = 0;
    int predicted = 0, keyframes = 0, medianInliers = 0;
};

using Overlay = std::function<void(int frame, cv::Mat& picture)>;

// Each frame of the path rendered once and given to an estimator per
// settings.
std::vector<Followed> follow(const PanoramaCamera& view, const std::vector<Quat>& cameras,
                             const std::vector<EstimatorSettings>& settings, const Overlay& overlay = {}) {
    std::vector<RotationEstimator> estimators(settings.begin(), settings.end());
    std::vector<Followed> runs(settings.size());
    for (size_t k = 0; k < cameras.size(); ++k) {
        cv::Mat picture = view.render(cameras[k]);
        if (overlay)
            overlay(int(k), picture);
        const Quat truth = multiply(conjugate(cameras[0]), cameras[k]);
        for (size_t i = 0; i < estimators.size(); ++i) {
            const FrameEstimate e = estimators[i].add(picture);
            runs[i].estimates.push_back(e);
            runs[i].errors.push_back(angleBetween(e.orientation, truth) / kDegree);
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Followed& run = runs[i];
        double squares = 0;
        std::vector<int> inliers;
        for (size_t k = 0; k < run.errors.size(); ++k) {
            squares += run.errors[k] * run.errors[k];
            run.worst = std::max(run.worst, run.errors[k]);
            run.keyframes += run.estimates[k].keyframe;
            if (k > 0)
                inliers.push_back(run.estimates[k].inliers);
        }
        run.rms = std::sqrt(squares / double(std::max<size_t>(run.errors.size(), 1)));
        run.last = run.errors.empty() ? 0 : run.errors.back();
        run.predicted = estimators[i].predictedFrames();
        if (!inliers.empty()) {
            std::nth_element(inliers.begin(), inliers.begin() + std::ptrdiff_t(inliers.size() / 2), inliers.end());
            run.medianInliers = inliers[inliers.size() / 2];
        }
    }
    return runs;
}

Followed follow(const PanoramaCamera& view, const std::vector<Quat>& cameras, const Overlay& overlay = {}) {
    return follow(view, cameras, {EstimatorSettings{}}, overlay).front();
}

void report(const char* what, const Followed& run) {
    std::printf("[ figures  ] %s: %zu frames, rms %.4f deg, worst %.4f deg, last %.4f deg, median inliers %d, "
                "keyframes %d, predicted %d\n",
                what, run.estimates.size(), run.rms, run.worst, run.last, run.medianInliers, run.keyframes,
                run.predicted);
}

TEST(FitRotation, RecoversAKnownTurnFromCleanPairs) {
    cv::RNG rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        // Up to a half turn, the hardest case for the quaternion's sign.
        const Quat turn = trial == 0 ? fromAxisAngle({0.3, -1, 0.2}, kPi) : randomTurn(rng, 1.8);
        std::vector<Vector> from, to;
        for (int i = 0; i < 2 + trial; ++i) {
            from.push_back(randomDirection(rng));
            to.push_back(rotate(turn, from.back()));
        }
        EXPECT_LT(angleBetween(fitRotation(from, to), turn), 1e-9) << "trial " << trial;
    }
}

TEST(FitRotation, FewerThanTwoPairsGiveNoTurn) {
    const Quat none;
    EXPECT_EQ(angleBetween(fitRotation({}, {}), none), 0);
    const Vector a{0, 1, 0}, b{1, 0, 0};
    EXPECT_EQ(angleBetween(fitRotation({a}, {b}), none), 0);
    // Pairs beyond the shorter list do not count.
    EXPECT_EQ(angleBetween(fitRotation({a, b}, {b}), none), 0);
}

TEST(RotationEstimator, ShakenCameraIsRecoveredFrameByFrameWithoutDrift) {
    const Followed run = follow(camera(), testing::shake(600, 1.5, 11));
    report("shake", run);
    EXPECT_LT(run.rms, 0.05);
    EXPECT_LT(run.last, 0.5);
    EXPECT_EQ(run.predicted, 0);
}

TEST(RotationEstimator, FollowsAFortyFiveDegreePanAgainstOneKeyframe) {
    // Held with a slight roll, still, then panned steadily by 45 degrees in a
    // second (features cross the picture's seam), then still again.
    const std::vector<Quat> hand = testing::shake(60, 0.3, 12);
    std::vector<Quat> path;
    for (int k = 0; k < 60; ++k) {
        const double pan = 45.0 * std::clamp((k - 10) / 30.0, 0.0, 1.0);
        path.push_back(multiply(multiply(testing::heading(pan), testing::roll(8)), hand[size_t(k)]));
    }
    const Followed run = follow(camera(), path);
    report("pan", run);
    EXPECT_LT(run.worst, 0.05);
    EXPECT_EQ(run.keyframes, 1);
    EXPECT_EQ(run.predicted, 0);
}

TEST(RotationEstimator, FollowsContentNearThePoles) {
    // All there is to see lies within 40 degrees of the zenith.
    static const PanoramaCamera sky(testing::worldPatch(world(), {0, 1, 0}, 40 * kDegree), kPicture);
    const std::vector<Quat> hand = testing::shake(120, 1.5, 13);
    std::vector<Quat> path;
    for (const Quat& q : hand)
        path.push_back(multiply(testing::pitch(90), q));
    const Followed run = follow(sky, path);
    report("poles", run);
    EXPECT_LT(run.rms, 0.05);
    EXPECT_LT(run.worst, 0.15);
    EXPECT_EQ(run.predicted, 0);
}

TEST(RotationEstimator, IgnoresAMovingObject) {
    // A tenth of the picture crosses it on a path of its own, textured alike.
    const cv::Mat object = world()(cv::Rect(300, 400, 330, 160)).clone();
    const Overlay passing = [&](int k, cv::Mat& picture) {
        const int x = 60 + 4 * k, y = 200 + int(60 * std::sin(k / 10.0));
        object.copyTo(picture(cv::Rect(x, y, object.cols, object.rows)));
    };
    const Followed run = follow(camera(), testing::shake(120, 1.5, 14), passing);
    report("moving object", run);
    EXPECT_LT(run.rms, 0.05);
    EXPECT_LT(run.worst, 0.1);
    EXPECT_EQ(run.predicted, 0);
}

TEST(RotationEstimator, RenewsItsKeyframeWithoutDrift) {
    // A walk's turns: round once in ten seconds, raised and rolled by tens of
    // degrees, and shaken.
    const std::vector<Quat> hand = testing::shake(300, 1.0, 15);
    std::vector<Quat> path;
    for (int k = 0; k < 300; ++k) {
        const double t = k / 30.0;
        path.push_back(multiply(multiply(multiply(testing::heading(36 * t), testing::pitch(25 * std::sin(t * 0.8))),
                                         testing::roll(15 * std::sin(t * 0.6))),
                                hand[size_t(k)]));
    }
    const Followed run = follow(camera(), path);
    report("walk", run);
    EXPECT_GT(run.keyframes, 5);
    EXPECT_LT(run.rms, 0.1);
    EXPECT_LT(run.last, 0.5);
    EXPECT_EQ(run.predicted, 0);
}

TEST(RotationEstimator, FollowsAPictureThatChangesByDegrees) {
    // The scene fades into another over three seconds while the camera pans
    // slowly. By default the keyframe moves on as its features fade; held
    // for as long as it measures, the previous frame bridges when it fails.
    static const PanoramaCamera elsewhere(testing::texturedWorld(512, 777), kPicture);
    const std::vector<Quat> hand = testing::shake(120, 1.0, 17);
    std::vector<Quat> path;
    for (int k = 0; k < 120; ++k)
        path.push_back(multiply(testing::heading(k / 3.0), hand[size_t(k)]));
    const Overlay fading = [&](int k, cv::Mat& picture) {
        const double faded = std::clamp((k - 15) / 90.0, 0.0, 1.0);
        if (faded > 0)
            cv::addWeighted(picture, 1 - faded, elsewhere.render(path[size_t(k)]), faded, 0, picture);
    };
    EstimatorSettings held;
    held.reanchorShare = 0;
    held.reanchorTilt = 4;
    const std::vector<Followed> runs = follow(camera(), path, {EstimatorSettings{}, held}, fading);
    report("fade", runs[0]);
    report("fade, keyframe held", runs[1]);
    // The held keyframe's measurements suffer as its features fade, and the
    // bridge stands on the few still agreeing.
    const double rms[2] = {0.05, 0.15}, last[2] = {0.1, 0.2};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_GT(runs[i].keyframes, 1);
        EXPECT_LT(runs[i].rms, rms[i]);
        EXPECT_LT(runs[i].last, last[i]);
        EXPECT_EQ(runs[i].predicted, 0);
    }
}

TEST(RotationEstimator, TakesAPictureWithinALargerOneOnItsOwn) {
    // Its neighbours in the larger picture are not what lies across the seam.
    RotationEstimator alone, within;
    cv::RNG rng(18);
    for (int k = 0; k < 20; ++k) {
        const cv::Mat picture = camera().render(testing::heading(1.5 * k));
        cv::Mat canvas(picture.rows + 40, picture.cols + 200, CV_8UC1);
        rng.fill(canvas, cv::RNG::UNIFORM, 0, 256);
        const cv::Mat inside = canvas(cv::Rect(100, 20, picture.cols, picture.rows));
        picture.copyTo(inside);
        const FrameEstimate a = alone.add(picture), b = within.add(inside);
        EXPECT_LT(angleBetween(a.orientation, b.orientation), 1e-12) << "frame " << k;
        EXPECT_EQ(a.inliers, b.inliers) << "frame " << k;
    }
}

TEST(RotationEstimator, FramesWithoutMeasurementKeepThePredictionAndAreCounted) {
    // A blank frame, then one of another size, an empty one and a colour one.
    const std::vector<Quat> path = testing::shake(40, 1.5, 16);
    const std::vector<int> unmeasured{15, 25, 26, 27};
    RotationEstimator estimator;
    std::vector<Quat> estimates;
    for (int k = 0; k < int(path.size()); ++k) {
        cv::Mat picture = camera().render(path[size_t(k)]);
        if (k == 15)
            picture.setTo(128);
        else if (k == 25)
            cv::resize(picture, picture, {512, 256}, 0, 0, cv::INTER_AREA);
        else if (k == 26)
            picture = cv::Mat();
        else if (k == 27)
            cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
        const FrameEstimate e = estimator.add(picture);
        estimates.push_back(e.orientation);
        const bool kept = std::find(unmeasured.begin(), unmeasured.end(), k) != unmeasured.end();
        EXPECT_EQ(e.predicted, kept) << "frame " << k;
        if (kept) {
            // No further than the last step took it (a run of them slows).
            EXPECT_LE(angleBetween(estimates[size_t(k - 1)], e.orientation),
                      angleBetween(estimates[size_t(k - 2)], estimates[size_t(k - 1)]) + 1e-12)
                << "frame " << k;
            EXPECT_FALSE(e.keyframe);
        } else {
            // Measured again against the keyframe it kept.
            const Quat truth = multiply(conjugate(path[0]), path[size_t(k)]);
            EXPECT_LT(angleBetween(e.orientation, truth) / kDegree, 0.05) << "frame " << k;
        }
    }
    EXPECT_EQ(estimator.predictedFrames(), int(unmeasured.size()));
    EXPECT_EQ(estimator.frames(), int(path.size()));
}

}  // namespace
}  // namespace vistamo::motion
