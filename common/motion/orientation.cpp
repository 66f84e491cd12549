/*
 * Implements the quaternion algebra the motion code works in, converts to and from the lens code's
 * row-major float matrices, and maps equirectangular pixel centres to unit directions and back.
 * normalised returns the identity for a zero or non-finite norm, so logOf, angleBetween,
 * fromRotation and toRotation give the identity for such input too. pixelDirection and
 * directionPixel invert one another: longitude comes from atan2(x, y) and latitude from z.
 */
#include "orientation.h"

#include <algorithm>
#include <cmath>

namespace vistamo::motion {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

Quat multiply(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

Quat normalised(const Quat& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // The negated test also catches a NaN norm.
    if (!(n > 0) || !std::isfinite(n))
        return {};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

Vector rotate(const Quat& q, const Vector& v) {
    // v as a pure quaternion, turned by q·p·q*; rotate does not normalise, so a non-unit q also
    // scales the result by |q|².
    const Quat p{0, v[0], v[1], v[2]};
    const Quat r = multiply(multiply(q, p), conjugate(q));
    return {r.x, r.y, r.z};
}

Quat fromAxisAngle(const Vector& axis, double angle) {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(n > 0))
        return {};
    // Dividing sin by n normalises the axis in the same step.
    const double s = std::sin(angle / 2) / n;
    return {std::cos(angle / 2), axis[0] * s, axis[1] * s, axis[2] * s};
}

Vector logOf(const Quat& q) {
    Quat u = normalised(q);
    // q and −q are the same turn; taking w ≥ 0 keeps the angle within [0, π].
    if (u.w < 0)  // the shorter way round
        u = {-u.w, -u.x, -u.y, -u.z};
    const double s = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    // Near the identity s ≈ angle/2, so 2·(x, y, z) is the rotation vector without dividing by a
    // tiny s.
    if (s < 1e-12)
        return {2 * u.x, 2 * u.y, 2 * u.z};
    const double angle = 2 * std::atan2(s, u.w);
    return {u.x / s * angle, u.y / s * angle, u.z / s * angle};
}

Quat expOf(const Vector& v) {
    const double angle = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // First-order exp for a tiny turn, normalised.
    if (angle < 1e-12)
        return normalised({1, v[0] / 2, v[1] / 2, v[2] / 2});
    return fromAxisAngle(v, angle);
}

double angleBetween(const Quat& a, const Quat& b) {
    const Quat d = multiply(conjugate(normalised(a)), normalised(b));
    // fabs(d.w) measures the shorter way round; a equal to b gives d as the identity and angle 0.
    return 2 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w));
}

Quat fromRotation(const lens::Rotation& r) {
    const float* m = r.m;
    // The branch is chosen by the largest of trace and diagonal, which keeps s away from zero; the
    // identity matrix has trace 3, so s = 4 and q = (1, 0, 0, 0).
    const double trace = double(m[0]) + m[4] + m[8];
    Quat q;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {s / 4, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2;
        q = {(m[7] - m[5]) / s, s / 4, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2;
        q = {(m[2] - m[6]) / s, (m[1] + m[3]) / s, s / 4, (m[5] + m[7]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2;
        q = {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, s / 4};
    }
    return normalised(q);
}

lens::Rotation toRotation(const Quat& q) {
    const Quat u = normalised(q);
    const double w = u.w, x = u.x, y = u.y, z = u.z;
    lens::Rotation r;
    // Row-major, the same indexing fromRotation reads (m[7] − m[5] for x).
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                         2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    for (int k = 0; k < 9; ++k)
        r.m[k] = float(m[k]);
    return r;
}

Vector pixelDirection(double px, double py, int width, int height) {
    // Column centres never reach ±π: width 4, px 0 gives (0.5/4·2 − 1)·π = −0.75π.
    const double longitude = ((px + 0.5) / width * 2 - 1) * kPi;
    const double latitude = ((py + 0.5) / height * 2 - 1) * kPi / 2;  // down is +z
    // Longitude 0 and latitude 0 give (0, 1, 0), straight ahead.
    return {std::cos(latitude) * std::sin(longitude), std::cos(latitude) * std::cos(longitude), std::sin(latitude)};
}

void directionPixel(const Vector& d, int width, int height, double& px, double& py) {
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(n > 0)) {
        px = py = 0;
        return;
    }
    const double longitude = std::atan2(d[0], d[1]);
    // The clamp keeps asin defined when rounding pushes d[2]/n past ±1.
    const double latitude = std::asin(std::clamp(d[2] / n, -1.0, 1.0));
    // Inverts the formula in pixelDirection, so results lie in (−0.5, width − 0.5].
    px = (longitude / kPi + 1) / 2 * width - 0.5;
    py = (latitude / (kPi / 2) + 1) / 2 * height - 0.5;
}

}  // namespace vistamo::motion
