#include "view_path.h"

#include <algorithm>
#include <cmath>

namespace vistamo::reframe {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

using motion::Quat;
using motion::Vector;

Vector scaled(const Vector& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }
Vector plus(const Vector& a, const Vector& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vector& v) { return std::sqrt(dot(v, v)); }
Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The turn from a to b in a's own frame: the shorter one.
Vector turnBetween(const Quat& a, const Quat& b) {
    Quat d = motion::multiply(motion::conjugate(a), b);
    if (d.w < 0)
        d = {-d.w, -d.x, -d.y, -d.z};
    return motion::logOf(d);
}

// J_r(v)⁻¹ · w: the rate of the rotation vector v that gives the body rate w
// at exp(v). Exact for |v| ≤ π.
Vector inverseRightJacobian(const Vector& v, const Vector& w) {
    const double t = length(v);
    const Vector vw = cross(v, w), vvw = cross(v, vw);
    double c;
    if (t < 1e-4)
        c = 1.0 / 12 + t * t / 720;
    else
        c = 1 / (t * t) - (1 + std::cos(t)) / (2 * t * std::sin(t));
    return plus(plus(w, scaled(vw, 0.5)), scaled(vvw, c));
}

// The rate at a key from the mean rates of the spans on either side: the
// parabola's through the three points, none where the motion stops or turns
// back, and at most three times the slower span's so that the curve does not
// overshoot a key.
Vector vectorRate(const Vector& before, double hBefore, const Vector& after, double hAfter) {
    if (dot(before, after) <= 0)
        return {0, 0, 0};
    Vector rate = plus(scaled(before, hAfter / (hBefore + hAfter)), scaled(after, hBefore / (hBefore + hAfter)));
    const double limit = 3 * std::min(length(before), length(after));
    const double n = length(rate);
    return n > limit ? scaled(rate, limit / n) : rate;
}

double scalarRate(double before, double hBefore, double after, double hAfter) {
    if (before * after <= 0)
        return 0;
    const double rate = (before * hAfter + after * hBefore) / (hBefore + hAfter);
    const double limit = 3 * std::min(std::fabs(before), std::fabs(after));
    return std::clamp(rate, -limit, limit);
}

// Hermite basis at s.
void hermite(double s, double& h00, double& h10, double& h01, double& h11) {
    const double s2 = s * s, s3 = s2 * s;
    h00 = 2 * s3 - 3 * s2 + 1;
    h10 = s3 - 2 * s2 + s;
    h01 = -2 * s3 + 3 * s2;
    h11 = s3 - s2;
}

}  // namespace

Quat viewOrientation(const ViewAngles& view) {
    // Yaw about up (−z), pitch about +x towards up, roll about ahead so that
    // the output's right edge looks further up: the picture turns clockwise.
    const Quat yaw = motion::fromAxisAngle({0, 0, -1}, view.yaw * kDeg);
    const Quat pitch = motion::fromAxisAngle({-1, 0, 0}, view.pitch * kDeg);
    const Quat roll = motion::fromAxisAngle({0, 1, 0}, view.roll * kDeg);
    return motion::normalised(motion::multiply(yaw, motion::multiply(pitch, roll)));
}

ViewAngles anglesOf(const Quat& orientation) {
    const Vector ahead = motion::rotate(orientation, {0, 1, 0});
    ViewAngles a;
    a.pitch = std::asin(std::clamp(-ahead[2], -1.0, 1.0)) / kDeg;
    a.yaw = std::fabs(a.pitch) > 89.999 ? 0 : std::atan2(ahead[0], ahead[1]) / kDeg;
    // What is left once yaw and pitch are undone is a turn about ahead.
    const Quat rest = motion::multiply(
        motion::conjugate(viewOrientation({a.yaw, a.pitch, 0, a.fov})), orientation);
    const Vector right = motion::rotate(rest, {1, 0, 0});
    a.roll = std::atan2(-right[2], right[0]) / kDeg;
    if (a.yaw <= -180)
        a.yaw += 360;
    if (a.roll <= -180)
        a.roll += 360;
    return a;
}

View viewAt(const std::vector<Keyframe>& keys, double seconds) {
    if (keys.empty())
        return {};
    if (!(seconds > keys.front().time))
        return {viewOrientation(keys.front().view), keys.front().view.fov};
    if (seconds >= keys.back().time)
        return {viewOrientation(keys.back().view), keys.back().view.fov};
    const size_t i = size_t(std::upper_bound(keys.begin(), keys.end(), seconds,
                                             [](double t, const Keyframe& k) { return t < k.time; }) -
                            keys.begin()) - 1;
    const size_t last = keys.size() - 1;
    auto q = [&](size_t k) { return viewOrientation(keys[k].view); };
    auto span = [&](size_t k) { return keys[k + 1].time - keys[k].time; };
    // Mean body rates (rad/s) and fov rates of the spans around i and i + 1.
    auto turnRate = [&](size_t k) { return scaled(turnBetween(q(k), q(k + 1)), 1 / span(k)); };
    auto fovRate = [&](size_t k) { return (keys[k + 1].view.fov - keys[k].view.fov) / span(k); };
    const Vector zero{0, 0, 0};
    const Vector rate0 = i == 0 ? zero : vectorRate(turnRate(i - 1), span(i - 1), turnRate(i), span(i));
    const Vector rate1 = i + 1 == last ? zero : vectorRate(turnRate(i), span(i), turnRate(i + 1), span(i + 1));
    const double fov0 = i == 0 ? 0 : scalarRate(fovRate(i - 1), span(i - 1), fovRate(i), span(i));
    const double fov1 = i + 1 == last ? 0 : scalarRate(fovRate(i), span(i), fovRate(i + 1), span(i + 1));

    const double h = span(i), s = (seconds - keys[i].time) / h;
    double h00, h10, h01, h11;
    hermite(s, h00, h10, h01, h11);
    // A cubic in the rotation vector about key i, whose rate at the far end
    // gives key i + 1's body rate there.
    const Vector delta = turnBetween(q(i), q(i + 1));
    const Vector end = inverseRightJacobian(delta, rate1);
    const Vector v = plus(plus(scaled(rate0, h10 * h), scaled(delta, h01)), scaled(end, h11 * h));
    View view;
    view.orientation = motion::normalised(motion::multiply(q(i), motion::expOf(v)));
    view.fov = std::clamp(h00 * keys[i].view.fov + h10 * h * fov0 + h01 * keys[i + 1].view.fov + h11 * h * fov1,
                          kMinFov, kMaxFov);
    return view;
}

int keyAt(const std::vector<Keyframe>& keys, double seconds, double tolerance) {
    int best = -1;
    for (size_t k = 0; k < keys.size(); ++k) {
        const double d = std::fabs(keys[k].time - seconds);
        if (d <= tolerance && (best < 0 || d < std::fabs(keys[size_t(best)].time - seconds)))
            best = int(k);
    }
    return best;
}

void putKey(std::vector<Keyframe>& keys, const Keyframe& key, double tolerance) {
    const int same = keyAt(keys, key.time, tolerance);
    if (same >= 0) {
        keys[size_t(same)] = key;
        return;
    }
    keys.insert(std::upper_bound(keys.begin(), keys.end(), key.time,
                                 [](double t, const Keyframe& k) { return t < k.time; }),
                key);
}

}  // namespace vistamo::reframe
