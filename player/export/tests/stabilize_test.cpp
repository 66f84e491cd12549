// Stabilized exports as a viewer sees them: each exported frame's turn is
// found with this test's own feature fit (ORB matches, a Kabsch fit inside
// RANSAC), not with the product's estimator, and the shake, the horizon
// and the pan are measured on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tool_run.h"

namespace {

using namespace vistamo::testing;

const std::string kShake = std::string(VISTAMO_SAMPLES_DIR) + "/shake";
// The exported panoramas are assumed to be 960 by 480; grayFrames splits the raw stream and
// direction maps pixels by these two sizes, so a different export width would misread every frame.
constexpr int kWidth = 960, kHeight = 480;
constexpr double kPi = 3.14159265358979323846;

std::vector<cv::Mat> grayFrames(const std::string& path) {
    std::vector<cv::Mat> frames;
    // ffmpeg decodes to headerless 8-bit grey on its standard output, so each frame is exactly
    // kWidth times kHeight bytes back to back.
    FILE* pipe = popen(("ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt gray -").c_str(), "r");
    // If ffmpeg cannot be started, the list is empty, and jitter then returns 0.
    if (!pipe)
        return frames;
    for (;;) {
        // A new Mat is allocated on each pass because a pushed cv::Mat shares its buffer; reusing
        // one Mat would leave every entry showing the last frame.
        cv::Mat frame(kHeight, kWidth, CV_8UC1);
        // A short read at the end of the stream ends the loop and drops the partial frame.
        if (std::fread(frame.data, 1, size_t(kWidth) * kHeight, pipe) != size_t(kWidth) * kHeight)
            break;
        frames.push_back(frame);
    }
    pclose(pipe);
    return frames;
}

// The direction of an equirectangular pixel: longitude from −180° at the
// left edge, down is +z.
cv::Vec3d direction(double x, double y) {
    // The +0.5 samples pixel centres. For example, x = 479.5 gives (480 / 960 · 2 − 1) = 0, so
    // longitude 0; row 0 gives a latitude just above −90°, so the top row points to −z.
    const double lon = ((x + 0.5) / kWidth * 2 - 1) * kPi, lat = ((y + 0.5) / kHeight * 2 - 1) * kPi / 2;
    // This is a unit vector: longitude 0 and latitude 0 give (0, 1, 0).
    return {std::cos(lat) * std::sin(lon), std::cos(lat) * std::cos(lon), std::sin(lat)};
}

// R with to ≈ R · from, by the SVD of the pairs' correlation.
cv::Matx33d kabsch(const std::vector<cv::Vec3d>& from, const std::vector<cv::Vec3d>& to) {
    // h sums the outer products to · fromᵀ over all pairs.
    cv::Matx33d h = cv::Matx33d::zeros();
    for (size_t i = 0; i < from.size(); ++i)
        h += cv::Matx33d(to[i][0] * from[i][0], to[i][0] * from[i][1], to[i][0] * from[i][2], to[i][1] * from[i][0],
                         to[i][1] * from[i][1], to[i][1] * from[i][2], to[i][2] * from[i][0], to[i][2] * from[i][1],
                         to[i][2] * from[i][2]);
    cv::SVD svd(cv::Mat(h), cv::SVD::FULL_UV);
    cv::Mat u = svd.u, vt = svd.vt;
    // A negative determinant means u · vt is a reflection; flipping the last singular direction
    // keeps the result a proper rotation.
    const double sign = cv::determinant(u * vt) < 0 ? -1 : 1;
    cv::Mat d = cv::Mat::eye(3, 3, CV_64F);
    d.at<double>(2, 2) = sign;
    cv::Mat r = u * d * vt;
    return cv::Matx33d(r);
}

// The trace of a rotation is 1 + 2 cos θ, so the identity (trace 3) gives 0° and a 90° turn (trace
// 1) gives 90°; the clamp absorbs rounding past ±1.
double angleOf(const cv::Matx33d& r) {
    return std::acos(std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1) / 2, -1.0, 1.0)) * 180 / kPi;
}

// The turn taking picture a's directions to picture b's.
cv::Matx33d fitTurn(const cv::Mat& a, const cv::Mat& b) {
    auto orb = cv::ORB::create(1500);
    std::vector<cv::KeyPoint> ka, kb;
    cv::Mat da, db;
    orb->detectAndCompute(a, cv::noArray(), ka, da);
    orb->detectAndCompute(b, cv::noArray(), kb, db);
    std::vector<cv::DMatch> matches;
    // Cross-checking keeps a match only when each descriptor is the other's nearest, so a feature
    // pairs with at most one partner.
    cv::BFMatcher(cv::NORM_HAMMING, true).match(da, db, matches);
    std::vector<cv::Vec3d> from, to;
    for (const cv::DMatch& m : matches) {
        from.push_back(direction(ka[size_t(m.queryIdx)].pt.x, ka[size_t(m.queryIdx)].pt.y));
        to.push_back(direction(kb[size_t(m.trainIdx)].pt.x, kb[size_t(m.trainIdx)].pt.y));
    }
    // With fewer than 8 matches the pictures count as unturned.
    if (from.size() < 8)
        return cv::Matx33d::eye();
    // The fixed seed makes every run draw the same samples, so the measured numbers repeat.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, from.size() - 1);
    // A pair is an inlier when its turned direction lies within 0.4° of its match; for unit
    // vectors that means a dot product above cos 0.4° ≈ 0.99998.
    const double tolerance = std::cos(0.4 * kPi / 180);
    std::vector<size_t> best;
    for (int round = 0; round < 300; ++round) {
        const size_t i = pick(random), j = pick(random), k = pick(random);
        const cv::Matx33d r = kabsch({from[i], from[j], from[k]}, {to[i], to[j], to[k]});
        std::vector<size_t> inliers;
        for (size_t n = 0; n < from.size(); ++n)
            if ((r * from[n]).dot(to[n]) > tolerance)
                inliers.push_back(n);
        // Because the comparison is strict, the earliest round wins a tie.
        if (inliers.size() > best.size())
            best = inliers;
    }
    std::vector<cv::Vec3d> f, t;
    for (size_t n : best) {
        f.push_back(from[n]);
        t.push_back(to[n]);
    }
    // Refitting on all of the best round's inliers refines the three-point guess; fewer than 3
    // inliers give no turn.
    return f.size() >= 3 ? kabsch(f, t) : cv::Matx33d::eye();
}

// The RMS change of the frame-to-frame turn, degrees.
double jitter(const std::vector<cv::Mat>& frames) {
    std::vector<cv::Vec3d> steps;
    for (size_t k = 1; k < frames.size(); ++k) {
        cv::Vec3d rodrigues;
        // Rodrigues gives an axis-angle vector whose length is the step's angle in radians.
        cv::Rodrigues(cv::Mat(fitTurn(frames[k - 1], frames[k])), rodrigues);
        steps.push_back(rodrigues * (180 / kPi));
    }
    double sum = 0;
    // Differences of consecutive steps cancel a steady pan: steps of 1°, 1°, 1° about one axis
    // give 0, while 1° then −1° gives 2°.
    for (size_t k = 1; k < steps.size(); ++k)
        sum += cv::norm(steps[k] - steps[k - 1]) * cv::norm(steps[k] - steps[k - 1]);
    // With fewer than two steps the sum is 0 and the result is 0, whatever the divisor.
    return std::sqrt(sum / double(std::max<size_t>(1, steps.size() - 1)));
}

ToolRun stitchIn(const ScratchFolder& dir, std::vector<std::string> args) {
    ToolOptions options;
    // The analysis cache sits in the scratch folder, so the second run at the end reads only this
    // test's cache.
    options.env = {"XDG_CACHE_HOME=" + dir / "cache"};
    options.timeoutMs = 170000;
    return runTool(VISTAMO_STITCH_PATH, args, options);
}

int framesOf(const std::string& path, const char* stream) {
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                        " -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'")
                           .c_str(),
                       "r");
    int n = -1;
    if (pipe) {
        // -count_frames decodes the whole stream; the value stays -1 if nothing numeric is
        // printed.
        if (std::fscanf(pipe, "%d", &n) != 1)
            n = -1;
        pclose(pipe);
    }
    return n;
}

}  // namespace

TEST(StabilizedExport, TheShakeGoesThePanStaysAndTheHorizonHolds) {
    ScratchFolder dir;
    for (const char* name : {"shake.mp4", "shake-pan.mp4"})
        ASSERT_EQ(std::system(("cp '" + kShake + "/" + name + "' '" + dir / name + "'").c_str()), 0);
    ASSERT_EQ(std::system(("mkdir '" + dir / "plain" + "' '" + dir / "smooth" + "' '" + dir / "horizon" + "'").c_str()), 0);
    // This export without --stabilize is the shake baseline against which the smoothed one is
    // judged.
    const ToolRun plain = stitchIn(dir, {"--output-dir", dir / "plain", dir / "shake.mp4"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const ToolRun smooth =
        stitchIn(dir, {"--stabilize", "smooth", "--output-dir", dir / "smooth", dir / "shake.mp4", dir / "shake-pan.mp4"});
    ASSERT_EQ(smooth.exitCode, 0) << smooth.err;
    const ToolRun horizon = stitchIn(dir, {"--stabilize", "horizon", "--output-dir", dir / "horizon", dir / "shake-pan.mp4"});
    ASSERT_EQ(horizon.exitCode, 0) << horizon.err;

    // The shake goes.
    const double before = jitter(grayFrames(dir / "plain/shake_pano.mp4"));
    const double after = jitter(grayFrames(dir / "smooth/shake_pano.mp4"));
    std::printf("jitter: %.3f° exported as recorded, %.3f° stabilized\n", before, after);
    EXPECT_GT(before, 1.0);
    EXPECT_LT(after, 0.15);

    // The pan stays: the clip still turns most of its 45°.
    const std::vector<cv::Mat> panned = grayFrames(dir / "smooth/shake-pan_pano.mp4");
    ASSERT_GT(panned.size(), 2u);
    // Fitting the first frame directly to the last gives the total turn about any axis.
    const double pan = angleOf(fitTurn(panned.front(), panned.back()));
    std::printf("pan kept: %.2f° of 45°\n", pan);
    EXPECT_GT(pan, 35);

    // Horizon lock: the vertical within 1° of the scene's on every frame.
    cv::Mat scene = cv::imread(kShake + "/scene.png", cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(scene.cols, kWidth);
    // The scene picture faces the other way from the export: half a turn round.
    cv::Mat facing;
    // Swapping the halves shifts longitude by 180°, which turns the scene half a turn about the
    // vertical so its features meet the export's.
    cv::hconcat(scene.colRange(kWidth / 2, kWidth), scene.colRange(0, kWidth / 2), facing);
    double worst = 0;
    const std::vector<cv::Mat> held = grayFrames(dir / "horizon/shake-pan_pano.mp4");
    for (const cv::Mat& frame : held) {
        // The turned down vector's angle from +z is the frame's tilt: a 1° roll leaves down[2] =
        // cos 1° and reads as 1°.
        const cv::Vec3d down = fitTurn(facing, frame) * cv::Vec3d(0, 0, 1);
        worst = std::max(worst, std::acos(std::clamp(down[2], -1.0, 1.0)) * 180 / kPi);
    }
    std::printf("horizon lock: the vertical within %.3f° over %zu frames\n", worst, held.size());
    EXPECT_LT(worst, 1.0);

    // Every frame and the sound are kept.
    for (const std::string& out : {dir / "smooth/shake_pano.mp4", dir / "horizon/shake-pan_pano.mp4"}) {
        // Both outputs are compared with the unstabilized source, since stabilizing must neither
        // drop nor add frames.
        EXPECT_EQ(framesOf(out, "v:0"), framesOf(kShake + "/shake.mp4", "v:0")) << out;
        EXPECT_GT(framesOf(out, "a:0"), 0) << out;
    }
    // A second run reads the cached analysis.
    const ToolRun again = stitchIn(dir, {"--force", "--stabilize", "smooth", "--output-dir", dir / "smooth", dir / "shake.mp4"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
}
