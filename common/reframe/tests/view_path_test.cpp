// The reframed view's path: through every key, smooth, the short way round,
// still outside the keys; and the projections' geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "view_path.h"
#include "view_projection.h"

namespace motion = vistamo::motion;
using namespace vistamo::reframe;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

motion::Vector ahead(const View& v) { return motion::rotate(v.orientation, {0, 1, 0}); }

double degreesBetween(const motion::Quat& a, const motion::Quat& b) { return motion::angleBetween(a, b) / kDeg; }

// The body rate (degrees per second) at t by a central difference.
motion::Vector rateAt(const std::vector<Keyframe>& keys, double t, double h = 1e-4) {
    const motion::Quat a = viewAt(keys, t - h).orientation, b = viewAt(keys, t + h).orientation;
    motion::Quat d = motion::multiply(motion::conjugate(a), b);
    if (d.w < 0)
        d = {-d.w, -d.x, -d.y, -d.z};
    const motion::Vector v = motion::logOf(d);
    return {v[0] / (2 * h) / kDeg, v[1] / (2 * h) / kDeg, v[2] / (2 * h) / kDeg};
}

double norm(const motion::Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

const std::vector<Keyframe> kTour = {
    {1.0, {0, 0, 0, 90}}, {2.5, {60, 10, 0, 70}}, {3.0, {100, -20, 15, 100}}, {5.0, {-150, 30, -10, 60}},
    {6.0, {-150, 30, -10, 60}}, {8.0, {20, -60, 5, 140}}};

}  // namespace

TEST(ViewAngles, TheAxesAreThePanoramas) {
    // Yaw to the right, pitch up, roll turning the picture clockwise (the
    // output's right edge looks up).
    const motion::Vector right = motion::rotate(viewOrientation({90, 0, 0, 90}), {0, 1, 0});
    EXPECT_NEAR(right[0], 1, 1e-12);
    const motion::Vector up = motion::rotate(viewOrientation({0, 90, 0, 90}), {0, 1, 0});
    EXPECT_NEAR(up[2], -1, 1e-12);
    const motion::Vector edge = motion::rotate(viewOrientation({0, 0, 30, 90}), {1, 0, 0});
    EXPECT_LT(edge[2], -0.49);
    for (const ViewAngles& a : {ViewAngles{35, -20, 12, 90}, ViewAngles{-170, 80, -175, 90}, ViewAngles{0, 0, 0, 90}}) {
        const ViewAngles back = anglesOf(viewOrientation(a));
        EXPECT_NEAR(back.yaw, a.yaw, 1e-9);
        EXPECT_NEAR(back.pitch, a.pitch, 1e-9);
        EXPECT_NEAR(back.roll, a.roll, 1e-9);
    }
}

TEST(ViewPath, PassesThroughEveryKeyAndHoldsOutside) {
    for (const Keyframe& k : kTour) {
        const View v = viewAt(kTour, k.time);
        EXPECT_LT(degreesBetween(v.orientation, viewOrientation(k.view)), 1e-6) << k.time;
        EXPECT_NEAR(v.fov, k.view.fov, 1e-9);
    }
    for (double t : {-3.0, 0.0, 0.99})
        EXPECT_LT(degreesBetween(viewAt(kTour, t).orientation, viewOrientation(kTour.front().view)), 1e-9);
    for (double t : {8.0, 8.5, 1e6}) {
        EXPECT_LT(degreesBetween(viewAt(kTour, t).orientation, viewOrientation(kTour.back().view)), 1e-9);
        EXPECT_EQ(viewAt(kTour, t).fov, 140);
    }
    // A span between two equal keys holds too.
    EXPECT_LT(degreesBetween(viewAt(kTour, 5.5).orientation, viewOrientation(kTour[3].view)), 1e-6);
    EXPECT_LT(degreesBetween(viewAt({}, 3).orientation, {}), 1e-12);
    EXPECT_EQ(viewAt({}, 3).fov, 90);
}

TEST(ViewPath, DirectionAndSpeedHaveNoJumps) {
    // At every key (and between) the rate just before equals the rate just
    // after, and the motion starts and ends at rest.
    for (const Keyframe& k : kTour) {
        const motion::Vector before = rateAt(kTour, k.time - 2e-3, 1e-4), after = rateAt(kTour, k.time + 2e-3, 1e-4);
        const motion::Vector jump{after[0] - before[0], after[1] - before[1], after[2] - before[2]};
        EXPECT_LT(norm(jump), 0.05 * std::max(1.0, norm(before)) + 1.5) << "at " << k.time;
        const double fovJump = (viewAt(kTour, k.time + 3e-3).fov - viewAt(kTour, k.time).fov) / 3e-3 -
                               (viewAt(kTour, k.time).fov - viewAt(kTour, k.time - 3e-3).fov) / 3e-3;
        EXPECT_LT(std::fabs(fovJump), 2.0) << "fov at " << k.time;
    }
    EXPECT_LT(norm(rateAt(kTour, 1.0 + 1e-3)), 1.0);
    EXPECT_LT(norm(rateAt(kTour, 8.0 - 1e-3)), 1.0);
    // Smooth in between: no step between neighbouring samples.
    double previous = norm(rateAt(kTour, 1.01));
    for (double t = 1.02; t < 7.99; t += 0.01) {
        const double now = norm(rateAt(kTour, t));
        EXPECT_LT(std::fabs(now - previous), 12.0) << t;
        previous = now;
    }
}

TEST(ViewPath, TakesTheShortWayAcrossTheBack) {
    // From 170° to −170° is 20° through 180°, not 340° through ahead.
    const std::vector<Keyframe> keys = {{0, {170, 0, 0, 90}}, {2, {-170, 0, 0, 90}}};
    double most = 0;
    for (int k = 0; k <= 40; ++k) {
        const double t = k * 0.05;
        const motion::Vector a = ahead(viewAt(keys, t));
        EXPECT_LT(a[1], -0.98) << t;  // it keeps looking behind
        most = std::max(most, degreesBetween(viewAt(keys, t).orientation, viewOrientation(keys[0].view)));
    }
    EXPECT_NEAR(most, 20, 1e-6);
    // Halfway it looks straight back.
    EXPECT_NEAR(anglesOf(viewAt(keys, 1).orientation).yaw, 180, 1e-6);
}

TEST(ViewPath, EasesAndStaysBetweenItsKeysOnAStraightTurn) {
    const std::vector<Keyframe> keys = {{0, {0, 0, 0, 40}}, {1, {30, 0, 0, 80}}, {3, {90, 0, 0, 80}}};
    double last = -1;
    for (double t = 0; t <= 3; t += 0.01) {
        const ViewAngles a = anglesOf(viewAt(keys, t).orientation);
        EXPECT_GE(a.yaw, last - 1e-9) << t;  // never turns back
        EXPECT_NEAR(a.pitch, 0, 1e-9);
        EXPECT_LE(viewAt(keys, t).fov, 80 + 1e-9);
        last = a.yaw;
    }
    // On its way between keys, at neither end.
    const double middle = anglesOf(viewAt(keys, 2).orientation).yaw;
    EXPECT_GT(middle, 40);
    EXPECT_LT(middle, 80);
}

TEST(ViewPath, KeysArePutInTimeOrderAndReplacedNearby) {
    std::vector<Keyframe> keys;
    putKey(keys, {2, {10, 0, 0, 90}}, 0.02);
    putKey(keys, {1, {20, 0, 0, 90}}, 0.02);
    putKey(keys, {2.01, {30, 0, 0, 90}}, 0.02);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].time, 1);
    EXPECT_EQ(keys[1].view.yaw, 30);
    EXPECT_EQ(keyAt(keys, 1.015, 0.02), 0);
    EXPECT_EQ(keyAt(keys, 1.5, 0.02), -1);
}

TEST(ViewProjection, FlatRaysAndPointsAgree) {
    // The centre looks ahead, the right edge fov/2 to the right, and
    // flatPoint finds every ray's pixel again.
    const motion::Vector centre = viewRay(Projection::Flat, 960, 540, 1920, 1080, 90);
    EXPECT_NEAR(centre[1], 1, 1e-12);
    const motion::Vector edge = viewRay(Projection::Flat, 1920, 540, 1920, 1080, 90);
    EXPECT_NEAR(std::atan2(edge[0], edge[1]) / kDeg, 45, 1e-9);
    for (double x : {0.5, 400.0, 1919.5}) {
        for (double y : {0.5, 777.0}) {
            double px, py;
            ASSERT_TRUE(flatPoint(viewRay(Projection::Flat, x, y, 1080, 1920, 70), 1080, 1920, 70, px, py));
            EXPECT_NEAR(px, x, 1e-6);
            EXPECT_NEAR(py, y, 1e-6);
        }
    }
    double px, py;
    EXPECT_FALSE(flatPoint({0, -1, 0}, 100, 100, 90, px, py));
    // A little planet doubles the angle: its edge looks fov from the axis.
    const motion::Vector rim = viewRay(Projection::Planet, 1080, 540, 1080, 1080, 140);
    EXPECT_NEAR(std::acos(rim[1]) / kDeg, 140, 1e-9);
    Projection p;
    EXPECT_TRUE(parseProjection("planet", p));
    EXPECT_EQ(p, Projection::Planet);
    EXPECT_FALSE(parseProjection("Flat", p));
}
