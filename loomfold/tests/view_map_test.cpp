// The reframed view's map: what it interpolates between its nodes is where
// each pixel really looks, across the panorama's back seam and at the poles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view_map.h"
#include "view_path.h"
#include "view_projection.h"

namespace reframe = vistamo::reframe;
namespace motion = vistamo::motion;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A clip position's direction, in double precision.
motion::Vector directionOf(float x, float y) {
    const double longitude = double(x) * kPi, latitude = -double(y) * kPi / 2;
    return {std::cos(latitude) * std::sin(longitude), std::cos(latitude) * std::cos(longitude), std::sin(latitude)};
}

// The angle between unit vectors, exact near zero too.
double degreesBetween(const motion::Vector& a, const motion::Vector& b) {
    const double cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2], cz = a[0] * b[1] - a[1] * b[0];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) * 180 / kPi;
}

}  // namespace

TEST(ViewMap, InterpolatedPlacesAreWhereThePixelsLook) {
    struct Case {
        reframe::Projection projection;
        reframe::ViewAngles view;
        int width, height;
    };
    const Case cases[] = {
        {reframe::Projection::Flat, {180, 0, 0, 90}, 320, 180},    // across the back seam
        {reframe::Projection::Flat, {30, 85, 10, 120}, 180, 320},  // round the top pole
        {reframe::Projection::Planet, reframe::planetView(), 240, 240},
        {reframe::Projection::Flat, {-100, -20, 35, 25}, 200, 200},
    };
    const vistamo::lens::Rotation level = vistamo::lens::levelRotation({6, -12});
    for (const Case& c : cases) {
        loomfold::ViewMap map;
        loomfold::ViewMap::Setup setup;
        setup.projection = c.projection;
        setup.width = c.width;
        setup.height = c.height;
        setup.view = reframe::viewOrientation(c.view);
        setup.fov = c.view.fov;
        setup.correction = motion::fromAxisAngle({0.2, 1, 0.1}, 0.05);
        setup.level = level;
        map.prepare(setup);
        ASSERT_TRUE(map.ready());
        std::vector<float> places(size_t(c.width) * 4);
        double worst = 0;
        for (int row = 0; row < c.height; row += 3) {
            map.positions(row + 0.5, 0.5, 1.0, c.width, places.data());
            for (int x = 0; x < c.width; ++x) {
                // The exact direction, by the same chain written out here.
                const motion::Vector ray =
                    reframe::viewRay(c.projection, x + 0.5, row + 0.5, c.width, c.height, c.view.fov);
                const motion::Vector d = motion::rotate(setup.correction, motion::rotate(setup.view, ray));
                const float* p = &places[size_t(x) * 4];
                // The recorded sphere's direction, levelled, is the same.
                const motion::Vector recorded = directionOf(p[2], p[3]);
                const motion::Vector back = {
                    level.m[0] * recorded[0] + level.m[1] * recorded[1] + level.m[2] * recorded[2],
                    level.m[3] * recorded[0] + level.m[4] * recorded[1] + level.m[5] * recorded[2],
                    level.m[6] * recorded[0] + level.m[7] * recorded[1] + level.m[8] * recorded[2]};
                worst = std::max({worst, degreesBetween(directionOf(p[0], p[1]), d), degreesBetween(back, d)});
            }
        }
        // Within a seventh of a pixel (the planet's pixels span twice the angle).
        const double pixel = c.view.fov * (c.projection == reframe::Projection::Planet ? 2 : 1) / c.width;
        EXPECT_LT(worst, pixel / 7) << int(c.projection) << " yaw " << c.view.yaw;
    }
}
