#include "shake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace samplegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// A right-handed turn by angle radians about the unit axis (x, y, z).
Turn axisTurn(double x, double y, double z, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), q = 1 - c;
    Turn t;
    const double m[9] = {c + x * x * q,     x * y * q - z * s, x * z * q + y * s,
                         y * x * q + z * s, c + y * y * q,     y * z * q - x * s,
                         z * x * q - y * s, z * y * q + x * s, c + z * z * q};
    for (int k = 0; k < 9; ++k)
        t.m[k] = m[k];
    return t;
}

// Smooth noise: a few fast sines whose phases come from a fixed sequence.
double noise(double t, int axis) {
    double v = 0;
    unsigned seed = 2654435761u * unsigned(axis + 1);
    for (int k = 0; k < 4; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const double phase = (seed >> 8) / double(1u << 24) * 2 * kPi;
        v += std::sin(2 * kPi * (9.5 + 1.7 * k) * t + phase);
    }
    return v / 4;
}

}  // namespace

Turn multiply(const Turn& a, const Turn& b) {
    Turn r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    return r;
}

Turn transposed(const Turn& t) {
    Turn r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = t.m[3 * j + i];
    return r;
}

void apply(const Turn& t, const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = t.m[3 * i] * in[0] + t.m[3 * i + 1] * in[1] + t.m[3 * i + 2] * in[2];
}

namespace {

Turn shakeAt(double t) {
    // Pitch about x, roll about y (the first lens' axis), yaw about z (down).
    const double hertz[3][2] = {{2.3, 5.9}, {3.1, 7.3}, {4.4, 6.7}};
    const double amplitude[3][2] = {{1.0, 0.6}, {0.9, 0.5}, {0.8, 0.6}};
    double angle[3];
    for (int a = 0; a < 3; ++a)
        angle[a] = (amplitude[a][0] * std::sin(2 * kPi * hertz[a][0] * t + a) +
                    amplitude[a][1] * std::sin(2 * kPi * hertz[a][1] * t + 2 * a) + 0.05 * noise(t, a)) *
                   kDeg;
    return multiply(axisTurn(0, 0, 1, angle[2]), multiply(axisTurn(0, 1, 0, angle[1]), axisTurn(1, 0, 0, angle[0])));
}

}  // namespace

Turn ShakeMotion::at(double t) const {
    // The camera starts level: the shake is taken from where it starts.
    const Turn shake = multiply(shakeAt(t), transposed(shakeAt(0)));
    // A steady pan about the vertical.
    const Turn pan = axisTurn(0, 0, 1, panDegreesPerSecond * kDeg * t);
    return multiply(pan, shake);
}

void exportQuaternion(const Turn& camera0, const Turn& cameraK, double q[4]) {
    Turn a = multiply(transposed(camera0), cameraK);
    // The export's frame: x and y change sign, so do the entries that mix
    // z with x or y.
    for (int k : {2, 5, 6, 7})
        a.m[k] = -a.m[k];
    const double* m = a.m;
    const double trace = m[0] + m[4] + m[8];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q[0] = s / 4, q[1] = (m[7] - m[5]) / s, q[2] = (m[2] - m[6]) / s, q[3] = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1 + m[0] - m[4] - m[8]) * 2;
        q[0] = (m[7] - m[5]) / s, q[1] = s / 4, q[2] = (m[1] + m[3]) / s, q[3] = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1 + m[4] - m[0] - m[8]) * 2;
        q[0] = (m[2] - m[6]) / s, q[1] = (m[1] + m[3]) / s, q[2] = s / 4, q[3] = (m[5] + m[7]) / s;
    } else {
        const double s = std::sqrt(1 + m[8] - m[0] - m[4]) * 2;
        q[0] = (m[3] - m[1]) / s, q[1] = (m[2] + m[6]) / s, q[2] = (m[5] + m[7]) / s, q[3] = s / 4;
    }
}

namespace {

// The camera's turn in the track's frame: the export's (x, y, z turned half
// round from the lens frame's x, y) seen through x, −z, −y.
Turn trackTurn(const Turn& lensTurn) {
    Turn e = lensTurn;
    for (int k : {2, 5, 6, 7})
        e.m[k] = -e.m[k];
    const double* a = e.m;
    // Pᵀ · E · P with P = [[1,0,0],[0,0,−1],[0,−1,0]] (P is its own inverse).
    Turn t;
    const double m[9] = {a[0], -a[2], -a[1], -a[6], a[8], a[7], -a[3], a[5], a[4]};
    for (int k = 0; k < 9; ++k)
        t.m[k] = m[k];
    return t;
}

// The rotation vector of r (axis · angle).
void rotationVector(const Turn& r, double v[3]) {
    const double* m = r.m;
    const double angle = std::acos(std::clamp((m[0] + m[4] + m[8] - 1) / 2, -1.0, 1.0));
    const double s = std::sin(angle);
    const double k = std::fabs(s) > 1e-12 ? angle / (2 * s) : 0.5;
    v[0] = (m[7] - m[5]) * k;
    v[1] = (m[2] - m[6]) * k;
    v[2] = (m[3] - m[1]) * k;
}

}  // namespace

std::vector<MotionReading> motionReadings(const ShakeMotion& motion, double seconds, long long periodUs) {
    std::vector<MotionReading> readings;
    const double dt = double(periodUs) / 1e6;
    for (long long t = 0; t <= static_cast<long long>(seconds * 1e6); t += periodUs) {
        const double now = double(t) / 1e6;
        const Turn here = trackTurn(motion.at(now)), next = trackTurn(motion.at(now + dt));
        // The body's rate: the turn from here to next, in the camera's frame.
        double w[3];
        rotationVector(multiply(transposed(here), next), w);
        readings.push_back({t, 2, {w[0] / dt, w[1] / dt, w[2] / dt}});
        // At rest an accelerometer reads 9.81 m/s² up: the world's up (+y of
        // the track's world) in the camera's frame.
        const double up[3] = {0, 9.81, 0};
        double seen[3];
        apply(transposed(here), up, seen);
        readings.push_back({t, 3, {seen[0], seen[1], seen[2]}});
    }
    return readings;
}

bool writeTruth(const std::string& path, const std::vector<long long>& timesUs, const std::vector<Turn>& turns) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (size_t k = 0; k < turns.size(); ++k) {
        double q[4];
        exportQuaternion(turns[0], turns[k], q);
        // %f follows the locale: the generator never sets one, so it is "C".
        std::fprintf(f, "%lld %.9f %.9f %.9f %.9f\n", timesUs[k], q[0], q[1], q[2], q[3]);
    }
    return std::fclose(f) == 0;
}

}  // namespace samplegen
