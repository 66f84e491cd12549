/*
 * Maps output pixels to directions of the view's own frame and back. viewRay scales pixel offsets
 * by the tangent of half the fov, then either normalises them (Flat) or doubles their angle from
 * the axis (Planet), and flatPoint inverts the Flat case.
 */
#include "view_projection.h"

#include <cmath>

#include "view_path.h"

namespace vistamo::reframe {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

motion::Vector viewRay(Projection projection, double x, double y, int width, int height, double fov) {
    const double half = std::tan(fov * kPi / 360);
    const double u = (2 * x / width - 1) * half;                 // right
    // v is divided by width, not height, so both axes share one scale; at 1920 × 1080, y = 0 gives
    // v = −0.5625 · half.
    const double v = (2 * y - height) / width * half;            // down, same scale
    if (projection != Projection::Planet) {
        const double n = std::sqrt(u * u + v * v + 1);
        return {u / n, 1 / n, v / n};
    }
    const double r = std::sqrt(u * u + v * v);
    if (r == 0)
        return {0, 1, 0};
    const double angle = 2 * std::atan(r);  // from the axis
    const double s = std::sin(angle) / r;
    return {u * s, std::cos(angle), v * s};
}

bool flatPoint(const motion::Vector& d, int width, int height, double fov, double& x, double& y) {
    if (!(d[1] > 1e-9))
        return false;
    const double half = std::tan(fov * kPi / 360);
    x = (d[0] / d[1] / half + 1) * width / 2;
    y = (d[2] / d[1] / half * width + height) / 2;
    return true;
}

ViewAngles planetView() { return {0, -90, 0, 140}; }

}  // namespace vistamo::reframe
