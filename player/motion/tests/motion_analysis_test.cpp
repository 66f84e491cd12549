// The motion of the shaken-camera samples, worked out from their frames,
// against the turns the sample generator rendered them with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "motion_analysis.h"

using namespace vistamo;
using namespace vistamo::motion;

namespace {

const std::string kShake = std::string(VISTAMO_SAMPLES_DIR) + "/shake";

// "TIME_US W X Y Z" a line.
std::vector<TrackSample> truthOf(const std::string& path) {
    std::vector<TrackSample> truth;
    std::ifstream in(path);
    in.imbue(std::locale::classic());
    TrackSample s;
    while (in >> s.timeUs >> s.rotation.w >> s.rotation.x >> s.rotation.y >> s.rotation.z)
        truth.push_back(s);
    return truth;
}

base::MediaFile sample(const std::string& name) {
    return base::readMediaFile(QString::fromStdString(kShake + "/" + name), false);
}

struct Errors {
    double rms = 0, worst = 0;
    int matched = 0;
};

// Each analysed frame against the truth of the same time.
Errors compare(const MotionTrack& track, const std::vector<TrackSample>& truth) {
    Errors e;
    for (const TrackSample& s : track.samples) {
        for (const TrackSample& t : truth)
            if (std::llabs(t.timeUs - s.timeUs) < 2000) {
                const double degrees = angleBetween(s.rotation, t.rotation) * 180 / M_PI;
                e.rms += degrees * degrees;
                e.worst = std::max(e.worst, degrees);
                ++e.matched;
                break;
            }
    }
    e.rms = e.matched ? std::sqrt(e.rms / e.matched) : 0;
    return e;
}

}  // namespace

TEST(MotionAnalysis, AShakenCameraIsFollowedFrameByFrame) {
    for (const char* name : {"shake", "shake-pan"}) {
        const base::MediaFile file = sample(std::string(name) + ".mp4");
        ASSERT_TRUE(canStabilize(file, 2)) << name;
        MotionTrack track;
        std::string problem;
        double lastDone = -1;
        int calls = 0;
        ASSERT_TRUE(analyseMotion(file, track, problem, [&](const AnalysisProgress& p, const MotionTrack&) {
            EXPECT_GE(p.done, lastDone);
            lastDone = p.done;
            ++calls;
            return true;
        })) << problem;
        const std::vector<TrackSample> truth = truthOf(kShake + "/" + name + ".truth");
        ASSERT_EQ(track.samples.size(), truth.size()) << name;
        EXPECT_EQ(lastDone, 1.0);
        EXPECT_GE(calls, int(truth.size()));
        const Errors e = compare(track, truth);
        std::printf("%s: %d frames, %.4f° RMS, worst %.4f° against the rendered turns\n", name, e.matched, e.rms,
                    e.worst);
        EXPECT_EQ(e.matched, int(truth.size()));
        EXPECT_LT(e.rms, 0.1) << name;
        EXPECT_LT(e.worst, 0.3) << name;
    }
}

TEST(MotionAnalysis, ACameraMotionTrackIsReadInsteadOfTheFrames) {
    // The shaken clip again, carrying its motion as gyroscope and
    // accelerometer readings: integrated, not tracked.
    MotionTrack track;
    std::string problem;
    int calls = 0;
    ASSERT_TRUE(analyseMotion(sample("shake-camm.mp4"), track, problem, [&](const AnalysisProgress&, const MotionTrack&) {
        ++calls;
        return true;
    })) << problem;
    EXPECT_EQ(track.method, TrackMethod::CameraGyroscope);
    EXPECT_EQ(calls, 1);  // nothing decoded: one report, at the end
    const std::vector<TrackSample> truth = truthOf(kShake + "/shake-camm.truth");
    ASSERT_EQ(track.samples.size(), truth.size());
    const Errors e = compare(track, truth);
    std::printf("camera motion track: %d frames, %.4f° RMS, worst %.4f°\n", e.matched, e.rms, e.worst);
    EXPECT_LT(e.rms, 0.05);
    // The camera starts level: gravity points down.
    ASSERT_TRUE(track.gravityKnown);
    EXPECT_NEAR(track.gravity[2], 1.0, 1e-4);
}

TEST(MotionAnalysis, AnAnalysisIsCachedAndStopsWhenAsked) {
    const base::MediaFile file = sample("shake.mp4");
    const std::string cache = ::testing::TempDir() + "/analysis-cache-" + std::to_string(getpid());
    MotionTrack first, again;
    std::string problem;
    // Stopped after ten frames: false, no problem, the frames so far kept.
    EXPECT_FALSE(analyseMotion(file, first, problem,
                               [](const AnalysisProgress& p, const MotionTrack&) { return p.frames < 10; }));
    EXPECT_TRUE(problem.empty());
    EXPECT_EQ(first.samples.size(), 10u);
    ASSERT_TRUE(cachedOrAnalysedMotion(file, cache, first, problem, nullptr)) << problem;
    int calls = 0;
    ASSERT_TRUE(cachedOrAnalysedMotion(file, cache, again, problem, [&](const AnalysisProgress& p, const MotionTrack&) {
        ++calls;
        EXPECT_EQ(p.done, 1.0);
        return true;
    }));
    EXPECT_EQ(calls, 1);  // read back, not analysed again
    EXPECT_EQ(encodeTrack(again), encodeTrack(first));
    // Not a two-lens video: said, not analysed.
    EXPECT_FALSE(analyseMotion(base::readMediaFile(QString::fromStdString(std::string(VISTAMO_SAMPLES_DIR) + "/standard.mp4"), false),
                               again, problem, nullptr));
    EXPECT_FALSE(problem.empty());
}
