#include "horizon_level.h"

#include "decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistamo::lens {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

Rotation fromColumns(const double x[3], const double y[3], const double z[3]) {
    Rotation r;
    for (int row = 0; row < 3; ++row) {
        r.m[3 * row + 0] = float(x[row]);
        r.m[3 * row + 1] = float(y[row]);
        r.m[3 * row + 2] = float(z[row]);
    }
    return r;
}

// Rounds to hundredths of a degree: what the text form keeps.
float hundredths(double degrees) { return float(std::round(degrees * 100.0) / 100.0); }

}  // namespace

bool Rotation::isIdentity() const {
    static const Rotation identity;
    return std::equal(m, m + 9, identity.m);
}

Rotation levelRotation(const Level& level) {
    // Roll about +y: up (−z) goes towards the right (+x). Pitch about +x:
    // ahead (+y) goes up (−z). Each as the images of the axes.
    const double r = double(level.roll) * kDegToRad, p = double(level.pitch) * kDegToRad;
    const double cr = std::cos(r), sr = std::sin(r), cp = std::cos(p), sp = std::sin(p);
    const double rx[3] = {cr, 0, sr}, ry[3] = {0, 1, 0}, rz[3] = {-sr, 0, cr};
    const double px[3] = {1, 0, 0}, py[3] = {0, cp, -sp}, pz[3] = {0, sp, cp};
    return multiply(fromColumns(px, py, pz), fromColumns(rx, ry, rz));
}

Rotation headingRotation(float heading) {
    // Ahead (+y) goes towards the right (+x).
    const double h = double(heading) * kDegToRad, c = std::cos(h), s = std::sin(h);
    const double x[3] = {c, -s, 0}, y[3] = {s, c, 0}, z[3] = {0, 0, 1};
    return fromColumns(x, y, z);
}

Rotation axisRotation(Vec3 axis, float angle) {
    Rotation r;
    const Vec3 basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float t = float(double(angle) * kDegToRad);
    for (int column = 0; column < 3; ++column) {
        // rotateAbout turns the other way round: a right-handed turn by t
        // is its turn by −t.
        const Vec3 v = vistamo::lens::rotateAbout(basis[column], axis, -t);
        r.m[column] = v.x;
        r.m[3 + column] = v.y;
        r.m[6 + column] = v.z;
    }
    return r;
}

Vec3 rotate(const Rotation& r, Vec3 d) {
    const float* m = r.m;
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
            m[6] * d.x + m[7] * d.y + m[8] * d.z};
}

Vec3 rotateBack(const Rotation& r, Vec3 d) {
    const float* m = r.m;
    return {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
            m[2] * d.x + m[5] * d.y + m[8] * d.z};
}

Rotation multiply(const Rotation& a, const Rotation& b) {
    Rotation out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += double(a.m[3 * row + k]) * double(b.m[3 * k + column]);
            out.m[3 * row + column] = float(sum);
        }
    return out;
}

Rotation transposed(const Rotation& r) {
    Rotation out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.m[3 * row + column] = r.m[3 * column + row];
    return out;
}

Rotation halfTurned(const Rotation& r) {
    // H = diag(−1, −1, 1): the entries that mix z with x or y change sign.
    Rotation h = r;
    for (int k : {2, 5, 6, 7})
        h.m[k] = -h.m[k];
    return h;
}

Level levelOf(const Rotation& r, float* heading) {
    // The heading leaves the bottom row alone: it is the level's,
    // (cos p · sin r, −sin p, cos p · cos r).
    const double down[3] = {r.m[6], r.m[7], r.m[8]};
    const double pitch = std::asin(std::clamp(-down[1], -1.0, 1.0));
    const double roll = std::atan2(down[0], down[2]);
    Level level{float(pitch / kDegToRad), float(roll / kDegToRad)};
    if (heading) {
        // What is left, r · levelᵀ, turns about the vertical alone.
        const Rotation rest = multiply(r, transposed(levelRotation(level)));
        *heading = float(std::atan2(double(rest.m[1]), double(rest.m[0])) / kDegToRad);
    }
    return level;
}

Vec3 clipDirection(float x, float y) {
    // Column x runs through longitudes −π .. π, row y from the top (down is
    // +z) at y = 1 to the bottom at y = −1.
    const double longitude = double(x) * kPi, latitude = -double(y) * kPi / 2;
    return {float(std::cos(latitude) * std::sin(longitude)), float(std::cos(latitude) * std::cos(longitude)),
            float(std::sin(latitude))};
}

void clipPosition(Vec3 d, float& x, float& y) {
    const double n = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    if (!(n > 0)) {
        x = y = 0;
        return;
    }
    x = float(std::atan2(double(d.x), double(d.y)) / kPi);
    y = float(-std::asin(std::clamp(double(d.z) / n, -1.0, 1.0)) / (kPi / 2));
}

void recordedClipPosition(const Rotation& level, float x, float y, float& rx, float& ry) {
    if (level.isIdentity()) {
        rx = x;
        ry = y;
        return;
    }
    clipPosition(rotateBack(level, clipDirection(x, y)), rx, ry);
}

Level normalisedLevel(const Level& level) {
    auto finite = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
    double roll = std::remainder(finite(level.roll), 360.0);  // −180 .. 180
    if (roll <= -180.0)
        roll += 360.0;
    const double pitch = std::clamp(finite(level.pitch), -90.0, 90.0);
    Level out{hundredths(pitch), hundredths(roll)};
    if (out.roll == -180.0f)
        out.roll = 180.0f;
    // −0 prints as "-0".
    out.pitch += 0.0f;
    out.roll += 0.0f;
    return out;
}

bool parseLevel(const std::string& text, Level& level, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem)
            *problem = why;
        return false;
    };
    const size_t comma = text.find(',');
    double values[2];
    if (comma == std::string::npos || !vistamo::text::readDecimal(text.substr(0, comma), values[0]) ||
        !vistamo::text::readDecimal(text.substr(comma + 1), values[1]))
        return fail("a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)");
    if (std::fabs(values[0]) > 90.0)
        return fail("the pitch of a level lies between -90 and 90 degrees");
    if (std::fabs(values[1]) > 180.0)
        return fail("the roll of a level lies between -180 and 180 degrees");
    level = normalisedLevel({float(values[0]), float(values[1])});
    return true;
}

std::string formatLevel(const Level& level) {
    // Hundredths at most, without trailing zeros ("1.5,-10"), with a point
    // in every locale.
    auto number = [](float value) { return vistamo::text::formatDecimal(double(value), 2); };
    const Level l = normalisedLevel(level);
    return number(l.pitch) + "," + number(l.roll);
}

}  // namespace vistamo::lens
