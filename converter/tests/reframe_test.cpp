// Reframed exports against the test's own render of the sample scene: a
// pinhole (or stereographic) camera turned by yaw, pitch and roll, sampling
// the scene the samples were made from (whose panorama, as exported, is the
// scene turned half around). The sample's scene turns 12° a second, so
// frame f sees it as a view turned 0.4·f° further right would. At each key the frame is that
// render; between keys the view is on its way; after the last it holds.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picture_compare.h"
#include "sample_calibration.h"
#include "tool_run.h"
#include "video_inspect.h"

namespace {

using namespace vistamo::testing;

const std::string kSamples = VISTAMO_SAMPLES_DIR;
constexpr double kPi = 3.14159265358979323846;

struct Look {
    double yaw, pitch, roll, fov;
};

// Turns v = (right, ahead, down) about an axis by angle (radians), by
// Rodrigues' formula.
void turn(double v[3], const double axis[3], double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const double cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                             axis[0] * v[1] - axis[1] * v[0]};
    for (int k = 0; k < 3; ++k)
        v[k] = v[k] * c + cross[k] * s + axis[k] * d * (1 - c);
}

// The scene as a camera looking so would see it: width × height, fov across
// the width; planet: a camera on the sphere, whose rays meet it at twice
// their angle from the axis. Also a mask of what lies 12° or more from the
// lenses' seams (longitudes ±90°).
cv::Mat render(const cv::Mat& scene, const Look& look, int width, int height, bool planet, cv::Mat* mask = nullptr) {
    cv::Mat mapX(height, width, CV_32F), mapY(height, width, CV_32F);
    if (mask)
        mask->create(height, width, CV_8U);
    const double half = std::tan(look.fov * kPi / 360);
    const double up[3] = {0, 0, -1}, right[3] = {1, 0, 0}, ahead[3] = {0, 1, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (2.0 * (x + 0.5) / width - 1) * half, w = (2.0 * (y + 0.5) - height) / width * half;
            double v[3] = {u, 1, w};
            if (planet) {
                const double r = std::hypot(u, w), a = 2 * std::atan(r);
                v[0] = r > 0 ? u / r * std::sin(a) : 0;
                v[1] = std::cos(a);
                v[2] = r > 0 ? w / r * std::sin(a) : 0;
            }
            // Roll turns the picture clockwise: the right edge looks up;
            // pitch raises ahead towards up; yaw turns ahead to the right.
            turn(v, ahead, look.roll * kPi / 180);
            turn(v, right, -look.pitch * kPi / 180);
            turn(v, up, look.yaw * kPi / 180);
            const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const double longitude = std::atan2(v[0], v[1]), latitude = std::asin(-v[2] / n);
            mapX.at<float>(y, x) = float((longitude / kPi + 1) / 2 * scene.cols - 0.5 + 8);
            mapY.at<float>(y, x) = float((0.5 - latitude / kPi) * scene.rows - 0.5);
            if (mask) {
                const double fromSeam = std::min(std::fabs(std::fabs(longitude) - kPi / 2), kPi);
                mask->at<uint8_t>(y, x) = fromSeam > 12 * kPi / 180 ? 255 : 0;
            }
        }
    }
    // Longitudes wrap: eight columns of the other side on each side.
    cv::Mat wide;
    cv::hconcat(std::vector<cv::Mat>{scene.colRange(scene.cols - 8, scene.cols), scene, scene.colRange(0, 8)}, wide);
    cv::Mat out;
    cv::remap(wide, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

std::string writeKeys(const std::string& path, const std::string& text) {
    writeBytes(path, text);
    return path;
}

ToolRun convert(const std::vector<std::string>& args) {
    ToolOptions options;
    options.timeoutMs = 120000;
    return runTool(CONVERTER_PATH, args, options);
}

// The look at frame f of the 30 fps sample, its scene's turn added.
Look atFrame(Look look, int frame) {
    look.yaw += 0.4 * frame;
    return look;
}

class ConverterReframe : public ToolFolderTest {
protected:
    cv::Mat scene = turnedHalfAround(cv::imread(kSamples + "/scene.png"));
};

// Keys at frames 15, 45 and 75 of the 30 fps sample: a turn to the right,
// then up, round and tilted, narrower.
const Look kKeys[] = {{-30, 0, 0, 80}, {30, 0, 0, 80}, {100, -15, 20, 60}};
const char* const kKeyText =
    "# the test's tour\n"
    "0.5 -30 0 0 80\n"
    "1.5 30 0 0 80\n"
    "2.5 100 -15 20 60\n";

}  // namespace

TEST_F(ConverterReframe, AFlatVideoFollowsItsKeysAndHoldsAfterTheLast) {
    ASSERT_FALSE(scene.empty());
    const std::string keys = writeKeys(dir / "tour.txt", kKeyText);
    for (const cv::Size size : {cv::Size(320, 180), cv::Size(180, 320)}) {
        const std::string out = dir / ("flat-" + std::to_string(size.width) + ".mp4");
        const ToolRun run = convert({"video", kSamples + "/twins.mp4", out, std::to_string(size.width),
                                     std::to_string(size.height), "", "0", "8", "--projection", "flat", "--keyframes",
                                     keys});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // An ordinary video: no spherical tags, the sound kept.
        const VideoFacts facts = probeVideo(out);
        ASSERT_NE(facts.stream("video"), nullptr);
        EXPECT_NE(facts.stream("audio"), nullptr);
        EXPECT_GE(facts.stream("video")->frames, 85);
        FrameReader frames(out, size.width, size.height);
        std::vector<cv::Mat> all;
        for (cv::Mat f; frames.next(f);)
            all.push_back(f.clone());
        ASSERT_GE(all.size(), 85u);
        cv::Mat mask;
        double worstKey = 99;
        for (int k = 0; k < 3; ++k) {
            const cv::Mat expected = render(scene, atFrame(kKeys[k], 15 + 30 * k), size.width, size.height, false, &mask);
            const double quality = psnr(lowPass(all[size_t(15 + 30 * k)]), lowPass(expected), mask);
            worstKey = std::min(worstKey, quality);
            EXPECT_GE(quality, 33.0) << "key " << k << " at " << size.width << "x" << size.height;
        }
        // Half way from the first key to the second the view looks between
        // them: of the yaws from −30 to 30 the frame is nearest the middle.
        double bestYaw = 0, best = 0;
        for (double yaw = -30; yaw <= 30; yaw += 5) {
            const cv::Mat candidate = render(scene, atFrame({yaw, 0, 0, 80}, 30), size.width, size.height, false, &mask);
            const double quality = psnr(lowPass(all[30]), lowPass(candidate), mask);
            if (quality > best) {
                best = quality;
                bestYaw = yaw;
            }
        }
        EXPECT_GT(bestYaw, -15) << "the view has barely left its first key";
        EXPECT_LT(bestYaw, 15) << "the view is already at its second key";
        // After the last key the view holds.
        double worstAfter = 99;
        for (size_t f = 76; f < all.size(); f += 4) {
            const cv::Mat last = render(scene, atFrame(kKeys[2], int(f)), size.width, size.height, false, &mask);
            worstAfter = std::min(worstAfter, psnr(lowPass(all[f]), lowPass(last), mask));
        }
        EXPECT_GE(worstAfter, 33.0);
        std::printf("flat %dx%d: keys at %.1f dB or better, half way nearest yaw %.0f, after the last %.1f dB\n",
                    size.width, size.height, worstKey, bestYaw, worstAfter);
    }
}

TEST_F(ConverterReframe, StillsTakeTheViewAtTimeZeroAndPlanetsLookDown) {
    ASSERT_FALSE(scene.empty());
    const std::string keys = writeKeys(dir / "k.txt", "0 45 10 -10 70\n3 -45 0 0 90\n");
    const ToolRun flatRun = convert({"image", kSamples + "/twins.jpg", dir / "flat.jpg", "320", "240", samples::kTwinsCalibText,
                                     "0", "8", "--projection", "flat", "--keyframes", keys});
    ASSERT_EQ(flatRun.exitCode, 0) << flatRun.err;
    cv::Mat mask;
    const cv::Mat flat = cv::imread(dir / "flat.jpg");
    ASSERT_EQ(flat.size(), cv::Size(320, 240));
    const cv::Mat expected = render(scene, {45, 10, -10, 70}, 320, 240, false, &mask);
    const double flatQuality = psnr(lowPass(flat), lowPass(expected), mask);
    EXPECT_GE(flatQuality, 33.0);
    // A planet without keys: from above, 140° through the camera.
    const ToolRun planetRun = convert({"image", kSamples + "/twins.jpg", dir / "planet.jpg", "300", "300",
                                       samples::kTwinsCalibText, "0", "8", "--projection", "planet"});
    ASSERT_EQ(planetRun.exitCode, 0) << planetRun.err;
    const cv::Mat planet = cv::imread(dir / "planet.jpg");
    const cv::Mat planetExpected = render(scene, {0, -90, 0, 140}, 300, 300, true, &mask);
    const double planetQuality = psnr(lowPass(planet), lowPass(planetExpected), mask);
    EXPECT_GE(planetQuality, 30.0);
    std::printf("still: flat %.1f dB, planet %.1f dB against the scene\n", flatQuality, planetQuality);
    cv::imwrite(dir / "planet-expected.png", planetExpected);
}

TEST_F(ConverterReframe, BadKeysAreRefusedByTheirLineAndNothingIsWritten) {
    const std::string keys = writeKeys(dir / "bad.txt", "0 0 0 0 90\n# fine so far\n1 0 0 0 200\n");
    writeBytes(dir / "out.mp4", "keep me");
    const ToolRun run = convert({"video", kSamples + "/twins.mp4", dir / "out.mp4", "320", "180", "", "0", "8",
                                 "--projection", "flat", "--keyframes", keys});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.txt line 3: the field of view lies between 20 and 150 degrees"), std::string::npos)
        << run.err;
    EXPECT_EQ(readBytes(dir / "out.mp4"), "keep me");
    // A one-lens file cannot be reframed.
    const ToolRun oneLens = convert({"sphere-video", kSamples + "/sphere.mp4", dir / "o.mp4", "320", "180", "", "0",
                                     "8", "--projection", "flat"});
    EXPECT_EQ(oneLens.exitCode, 2);
    expectFolder({"bad.txt", "out.mp4"});
}
