/*
 * Maps directions on a sphere grid to pixels of fisheye pictures and writes them as texture
 * coordinates for strips. gridDirection turns a grid column and row into a unit vector from
 * longitude and latitude. lensPixelAt turns that vector by the lens's yaw, pitch and roll,
 * measures its angle from the +y axis against half the field of view, bends it with the lens
 * polynomial, places it by the lens radius and centre, then scales calibration pixels to frame
 * pixels. The two strip writers put two floats per vertex at stripIndex, and when the level is not
 * the identity they first turn each direction back by it.
 */
#include "fisheye_lens.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "horizon_level.h"

namespace vistamo::lens {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegToRad = 0.017453292f;

}  // namespace

// NaN fails value == value and gives 0; infinities and 1e20 clamp to the int limits.
int saturatedInt(double value) {
    if (!(value == value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

Vec3 gridDirection(int c, int r) {
    // Columns 0 to kGridColumns span longitude −π to π and rows span latitude −π/2 to π/2. The
    // middle column points along +y.
    const float column = float(c) * 2 / float(kGridColumns) - 1;
    const float row = float(r) * 2 / float(kGridRows) - 1;
    const float longitude = column * kPi, latitude = row * kHalfPi;
    return {std::cos(latitude) * std::sin(longitude), std::cos(latitude) * std::cos(longitude), std::sin(latitude)};
}

Vec3 rotateAbout(Vec3 v, Vec3 axis, float t) {
    const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The axis is normalised, so only its direction matters and the length of v is kept.
    const float ax = axis.x / n, ay = axis.y / n, az = axis.z / n;
    const float c = std::cos(t), s = std::sin(t), q = 1 - c;
    return {(c + ax * ax * q) * v.x + (ax * ay * q + az * s) * v.y + (ax * az * q - ay * s) * v.z,
            (ax * ay * q - az * s) * v.x + (c + ay * ay * q) * v.y + (ay * az * q + ax * s) * v.z,
            (ax * az * q + ay * s) * v.x + (ay * az * q - ax * s) * v.y + (c + az * az * q) * v.z};
}

float distortRadius(float rho, float a, float b, float c) {
    // The coefficients of the four powers add up to 1, so ρ 0 stays 0 and ρ 1 stays 1 for any a,
    // b, c. For a = 0.1 and b = c = 0, ρ 0.5 gives 0.1·0.0625 + 0.9·0.5 = 0.45625.
    return a * rho * rho * rho * rho + b * rho * rho * rho + c * rho * rho + (1 - a - b - c) * rho;
}

void lensPixel(const FisheyeLens* lens, const LensFrame& frame, int c, int r, float& px, float& py) {
    lensPixelAt(lens, frame, gridDirection(c, r), px, py);
}

void lensPixelAt(const FisheyeLens* lens, const LensFrame& frame, Vec3 d, float& px, float& py) {
    // With no lens, only the offsets and the scaling below act on a pixel that starts at 0.
    px = py = 0;
    if (lens) {
        if (lens->yaw != 0) d = rotateAbout(d, kYawAxis, lens->yaw * kDegToRad);
        if (lens->pitch != 0) d = rotateAbout(d, kPitchAxis, lens->pitch * kDegToRad);
        if (lens->roll != 0) d = rotateAbout(d, kRollAxis, lens->roll * kDegToRad);
        // theta is the angle from +y, and rho is theta in degrees over half the field of view.
        // With fov 200, theta 100° gives rho 1, so the point lands radius pixels from the centre;
        // fov 0 puts every direction on the centre.
        const float theta = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y);
        const float rho = frame.fov != 0 ? (theta * 180.0f / kPi) / (frame.fov / 2) : 0;
        // +x lies right of the centre (psi 0) and +z lies below it (psi π/2).
        const float psi = std::atan2(d.z, d.x);
        const float bent = distortRadius(rho, lens->coefA, lens->coefB, lens->coefC);
        px = std::cos(psi) * bent * lens->radius + lens->centerX;
        py = std::sin(psi) * bent * lens->radius + lens->centerY;
    }
    px += frame.offsetX;
    py += frame.offsetY;
    // The offsets are added in calibration pixels before this scaling. A 3840-wide calibration on
    // a 1920-wide frame halves px; a calibration size of 0 gives 0.
    px = frame.calibWidth != 0 ? frame.frameWidth * px / frame.calibWidth : 0;
    py = frame.calibHeight != 0 ? frame.frameHeight * py / frame.calibHeight : 0;
}

void twinsStripCoords(const FisheyeLens* lens, const LensFrame& frame, float divideX, float divideY, float* uv,
                      const Rotation* level) {
    const bool levelled = level && !level->isIdentity();
    for (int r = 0; r < kGridRows; ++r) {
        for (int j = 0; j <= kGridColumns; ++j) {
            const int c = stripColumn(r, j);
            for (int edge = 0; edge < 2; ++edge) {
                // The levelled panorama shows here what the camera saw in
                // the direction turned back by the level.
                Vec3 d = gridDirection(c, r + edge);
                if (levelled)
                    d = rotateBack(*level, d);
                float px, py;
                lensPixelAt(lens, frame, d, px, py);
                // Each column gives a vertex on row r and on row r + 1, each of them a u and a v.
                const size_t k = stripIndex(r, j, edge, 2);
                uv[k] = px / divideX;
                uv[k + 1] = py / divideY;
            }
        }
    }
}

float seamAngle(float lensYaw) {
    // Only values over 360 wrap, and only once: yaw 180 gives 90, yaw 90 gives 360.
    const float angle = lensYaw + 270;
    return angle > 360 ? angle - 360 : angle;
}

int sphereLastRing(float fov) {
    // rows is the number of grid rows the field of view covers, e.g. ceil(kGridRows / 2) for fov
    // 180. Fewer than 2 gives −1, so no ring is drawn.
    const int rows = saturatedInt(std::ceil(double(fov) * kGridRows / 360.0));
    return rows < 2 ? -1 : std::min(rows - 2, kGridRows - 1);
}

void sphereStripCoords(float centerX, float centerY, double ringRadius, float fov, float frameWidth,
                       float frameHeight, float* uv, const Rotation* level) {
    // delta is pixels per ring step, chosen so that a direction at half the field of view from the
    // pole lands exactly ringRadius from the centre.
    const float delta = float(ringRadius * kRingStep / (double(fov) * 3.14159265358979 / 360.0));
    if (level && !level->isIdentity()) {
        // Grid point (c, r) lies r·π/80 from the top pole (−z) at azimuth
        // c·π/80; the same for the turned-back direction of every vertex.
        for (int r = 0; r < kGridRows; ++r)
            for (int j = 0; j <= kGridColumns; ++j)
                for (int edge = 0; edge < 2; ++edge) {
                    const Vec3 d = rotateBack(*level, gridDirection(stripColumn(r, j), r + edge));
                    // The clamp keeps acos from giving NaN when rounding pushes −d.z just past ±1.
                    const float polar = std::acos(std::clamp(-d.z, -1.0f, 1.0f));
                    // A direction along −y gives alpha 0, which falls below the centre, as on the
                    // unlevelled path.
                    const float alpha = std::atan2(-d.x, -d.y);
                    const float radius = polar / kRingStep * delta;
                    const size_t k = stripIndex(r, j, edge, 2);
                    uv[k] = (centerX + std::sin(alpha) * radius) / frameWidth;
                    uv[k + 1] = (centerY + std::cos(alpha) * radius) / frameHeight;
                }
        return;
    }
    // Without a level, ring i's vertices sit at radii i·delta and (i+1)·delta. Rings after
    // lastRing are not written, so their uv entries keep what they held.
    const int lastRing = sphereLastRing(fov);
    for (int i = 0; i <= lastRing; ++i) {
        for (int j = 0; j <= kGridColumns; ++j) {
            const float alpha = kRingStep * float(stripColumn(i, j));
            for (int edge = 0; edge < 2; ++edge) {
                const float radius = float(i + edge) * delta;
                const size_t k = stripIndex(i, j, edge, 2);
                uv[k] = (centerX + std::sin(alpha) * radius) / frameWidth;
                uv[k + 1] = (centerY + std::cos(alpha) * radius) / frameHeight;
            }
        }
    }
}

}  // namespace vistamo::lens
