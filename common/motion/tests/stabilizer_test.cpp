// What the stabilized panorama shows of a moving camera: a pan kept, a
// shake gone, the horizon held.
#include <gtest/gtest.h>

#include <cmath>

#include "stabilizer.h"

using namespace vistamo;
using namespace vistamo::motion;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// A camera at 30 frames a second: heading(t) about the vertical, then a
// shake about the three axes; A_k takes frame k's directions to frame 0's.
MotionTrack cameraTrack(int frames, double panDegrees, double shakeDegrees, double hertz) {
    MotionTrack track;
    for (int k = 0; k < frames; ++k) {
        const double t = k / 30.0;
        const Quat pan = fromAxisAngle({0, 0, 1}, panDegrees * kDeg * t / (frames / 30.0));
        const double s = shakeDegrees * kDeg * std::sin(2 * kPi * hertz * t);
        const Quat shake = expOf({s, 0.7 * s, -0.4 * s});
        TrackSample sample;
        sample.timeUs = int64_t(std::llround(t * 1e6));
        sample.rotation = multiply(pan, shake);
        track.samples.push_back(sample);
    }
    return track;
}

// How the output shows the world (frame 0's directions) at frame k.
Quat shown(const Quat& turn, const TrackSample& sample) { return multiply(turn, conjugate(sample.rotation)); }

double degrees(double radians) { return radians / kDeg; }

}  // namespace

TEST(Stabilizer, APanStaysAndAShakeGoes) {
    // A steady 45° pan over 3 s: the output follows it (nothing to remove).
    const MotionTrack pan = cameraTrack(90, 45, 0, 5);
    const StabilizeSettings smooth{StabilizeMode::Smooth, 1.0};
    const std::vector<Quat> turns = stabilizedTurns(pan, {}, smooth);
    double worst = 0;
    for (const Quat& t : turns)
        worst = std::max(worst, degrees(angleBetween(t, Quat{})));
    std::printf("steady pan: the output departs from the camera by %.4f° at most\n", worst);
    EXPECT_LT(worst, 0.5);

    // A 5 Hz shake of 1° on the pan: at least 90 % of it goes.
    const MotionTrack shaken = cameraTrack(90, 45, 1, 5);
    const std::vector<Quat> off = stabilizedTurns(shaken, {}, {StabilizeMode::Off, 1.0});
    const std::vector<Quat> steady = stabilizedTurns(shaken, {}, smooth);
    // The pan's own output: what a steady camera would show.
    double before = 0, after = 0;
    for (size_t k = 0; k < shaken.samples.size(); ++k) {
        const Quat truth = shown(turns[k], pan.samples[k]);
        before += std::pow(angleBetween(shown(off[k], shaken.samples[k]), shown(off[k], pan.samples[k])), 2);
        after += std::pow(angleBetween(shown(steady[k], shaken.samples[k]), truth), 2);
    }
    before = degrees(std::sqrt(before / double(shaken.samples.size())));
    after = degrees(std::sqrt(after / double(shaken.samples.size())));
    std::printf("5 Hz shake: %.3f° RMS as recorded, %.4f° stabilized\n", before, after);
    EXPECT_GT(before, 0.5);
    EXPECT_LT(after, 0.1 * before);
}

TEST(Stabilizer, HorizonLockHoldsTheLevelledVerticalOnEveryFrame) {
    // A camera that rolls and pitches as it pans; the user levelled frame 0.
    MotionTrack track = cameraTrack(120, 60, 3, 0.7);
    const lens::Level level{4, -10};
    const Quat levelling = fromRotation(lens::levelRotation(level));
    const Vector down = rotate(conjugate(levelling), {0, 0, 1});  // the true vertical, in frame 0
    const std::vector<Quat> turns = stabilizedTurns(track, level, {StabilizeMode::HorizonLock, 1.0});
    double worst = 0;
    for (size_t k = 0; k < turns.size(); ++k) {
        const Vector seen = rotate(shown(turns[k], track.samples[k]), down);
        worst = std::max(worst, degrees(std::acos(std::clamp(seen[2], -1.0, 1.0))));
    }
    std::printf("horizon lock: the vertical within %.5f° on every frame\n", worst);
    EXPECT_LT(worst, 0.01);
    // The pan still turns the output (60° over the clip).
    const double panned = degrees(angleBetween(shown(turns.front(), track.samples.front()),
                                               shown(turns.back(), track.samples.back())));
    EXPECT_GT(panned, 55);
    EXPECT_LT(panned, 65);

    // A track that knows gravity holds gravity's vertical instead.
    track.gravityKnown = true;
    track.gravity = rotate(fromAxisAngle({1, 0.3, 0}, 12 * kDeg), {0, 0, 1});
    const std::vector<Quat> byGravity = stabilizedTurns(track, {}, {StabilizeMode::HorizonLock, 1.0});
    worst = 0;
    for (size_t k = 0; k < byGravity.size(); ++k) {
        const Vector seen = rotate(shown(byGravity[k], track.samples[k]), track.gravity);
        worst = std::max(worst, degrees(std::acos(std::clamp(seen[2], -1.0, 1.0))));
    }
    EXPECT_LT(worst, 0.01);
}

TEST(Stabilizer, CorrectionsComposeWithTheLevelAndFramesMatchByTime) {
    const MotionTrack track = cameraTrack(30, 20, 1, 4);
    const lens::Level level{-3, 7};
    const StabilizeSettings smooth{StabilizeMode::Smooth, 0.5};
    const std::vector<Quat> turns = stabilizedTurns(track, level, smooth);
    const MotionTrack corrections = correctionTrack(track, level, smooth);
    ASSERT_EQ(corrections.kind, TrackKind::Corrections);
    const Quat levelling = fromRotation(lens::levelRotation(level));
    for (size_t k = 0; k < turns.size(); ++k) {
        // The engine takes the levelled frame at C · o: in all, T⁻¹ · o.
        const Quat whole = multiply(conjugate(levelling), corrections.samples[k].rotation);
        EXPECT_LT(angleBetween(whole, conjugate(turns[k])), 1e-6);
    }
    // Off is the level alone: no correction.
    for (const TrackSample& s : correctionTrack(track, level, {}).samples)
        EXPECT_LT(angleBetween(s.rotation, Quat{}), 1e-6);

    // The sample of a frame is the one nearest its time, within tolerance.
    EXPECT_EQ(sampleNear(track.samples, 0, 1000), 0);
    EXPECT_EQ(sampleNear(track.samples, 33333 + 400, 1000), 1);
    EXPECT_EQ(sampleNear(track.samples, 66667 - 400, 1000), 2);
    EXPECT_EQ(sampleNear(track.samples, 50000, 1000), -1);
    EXPECT_EQ(sampleNear(track.samples, 10 * 1000000, 1000), -1);
    EXPECT_EQ(sampleNear({}, 0, 1000), -1);

    StabilizeMode mode = StabilizeMode::Off;
    for (StabilizeMode m : {StabilizeMode::Off, StabilizeMode::Smooth, StabilizeMode::HorizonLock}) {
        ASSERT_TRUE(modeOfWord(modeWord(m), mode));
        EXPECT_EQ(mode, m);
    }
    EXPECT_FALSE(modeOfWord("Smooth", mode));
}
