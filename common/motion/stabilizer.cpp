#include "stabilizer.h"

#include <algorithm>
#include <cmath>

namespace vistamo::motion {
namespace {

constexpr double kPi = 3.14159265358979323846;

Vector minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The levelling that makes gravity point down (+z): the smallest turn that
// takes g to +z.
Quat gravityLevelling(const Vector& g) {
    const Vector down{0, 0, 1};
    const Vector axis{g[1] * down[2] - g[2] * down[1], g[2] * down[0] - g[0] * down[2],
                      g[0] * down[1] - g[1] * down[0]};
    const double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double c = g[0] * down[0] + g[1] * down[1] + g[2] * down[2];
    if (s < 1e-12)
        return c > 0 ? Quat{} : fromAxisAngle({1, 0, 0}, kPi);
    return fromAxisAngle(axis, std::atan2(s, c));
}

// The heading part of r about the world's vertical (+z), as a quaternion.
Quat headingOf(const Quat& r) {
    float heading = 0;
    lens::levelOf(toRotation(r), &heading);
    return fromRotation(lens::headingRotation(heading));
}

// Each orientation smoothed: a line fitted, with Gaussian weights in time,
// to the neighbours' rotation vectors about the frame's own orientation,
// and taken at the frame. A constant-speed turn stays exact, also at the
// clip's ends, where a plain mean would lag.
std::vector<Quat> smoothed(const std::vector<Quat>& turns, const std::vector<int64_t>& timesUs, double seconds) {
    const size_t n = turns.size();
    std::vector<Quat> out(n);
    const double sigma = std::max(seconds, kMinSmoothSeconds) / 2 * 1e6;
    const int64_t reach = int64_t(3 * sigma);
    size_t first = 0;
    for (size_t k = 0; k < n; ++k) {
        while (timesUs[first] < timesUs[k] - reach)
            ++first;
        double sw = 0, st = 0, stt = 0;
        Vector sv{0, 0, 0}, stv{0, 0, 0};
        const Quat inverse = conjugate(turns[k]);
        for (size_t j = first; j < n && timesUs[j] <= timesUs[k] + reach; ++j) {
            const double t = double(timesUs[j] - timesUs[k]);
            const double w = std::exp(-t * t / (2 * sigma * sigma));
            const Vector v = logOf(multiply(inverse, turns[j]));
            const double ts = t / sigma;  // scaled for a well-conditioned fit
            sw += w;
            st += w * ts;
            stt += w * ts * ts;
            for (int c = 0; c < 3; ++c) {
                sv[c] += w * v[c];
                stv[c] += w * ts * v[c];
            }
        }
        // Weighted least squares v ≈ a + b·t, taken at t = 0: a.
        const double det = sw * stt - st * st;
        Vector a{0, 0, 0};
        for (int c = 0; c < 3; ++c)
            a[c] = det > 1e-12 * sw * sw ? (sv[c] * stt - stv[c] * st) / det : sv[c] / sw;
        out[k] = normalised(multiply(turns[k], expOf(a)));
    }
    return out;
}

}  // namespace

std::vector<Quat> stabilizedTurns(const MotionTrack& orientations, const lens::Level& level,
                                  const StabilizeSettings& settings) {
    const Quat levelling = fromRotation(lens::levelRotation(level));
    const size_t n = orientations.samples.size();
    if (settings.mode == StabilizeMode::Off || n == 0)
        return std::vector<Quat>(n, levelling);
    // The world: levelled frame 0, or gravity's when the track knows it and
    // the horizon is to be held.
    const bool byGravity = orientations.gravityKnown && settings.mode == StabilizeMode::HorizonLock;
    const Quat world = byGravity ? gravityLevelling(orientations.gravity) : levelling;
    std::vector<Quat> inWorld(n);
    std::vector<int64_t> times(n);
    for (size_t k = 0; k < n; ++k) {
        inWorld[k] = normalised(multiply(world, multiply(orientations.samples[k].rotation, conjugate(world))));
        times[k] = orientations.samples[k].timeUs;
    }
    std::vector<Quat> virtualCamera = smoothed(inWorld, times, settings.smoothSeconds);
    if (settings.mode == StabilizeMode::HorizonLock)
        for (Quat& v : virtualCamera)
            v = headingOf(v);
    std::vector<Quat> turns(n);
    for (size_t k = 0; k < n; ++k)
        turns[k] = normalised(multiply(conjugate(virtualCamera[k]), multiply(inWorld[k], world)));
    return turns;
}

Quat correctionOf(const Quat& turn, const lens::Level& level) {
    return normalised(multiply(fromRotation(lens::levelRotation(level)), conjugate(turn)));
}

MotionTrack correctionTrack(const MotionTrack& orientations, const lens::Level& level,
                            const StabilizeSettings& settings) {
    MotionTrack corrections = orientations;
    corrections.kind = TrackKind::Corrections;
    const std::vector<Quat> turns = stabilizedTurns(orientations, level, settings);
    for (size_t k = 0; k < turns.size(); ++k)
        corrections.samples[k].rotation = correctionOf(turns[k], level);
    return corrections;
}

int sampleNear(const std::vector<TrackSample>& samples, int64_t timeUs, int64_t toleranceUs) {
    const auto after = std::lower_bound(samples.begin(), samples.end(), timeUs,
                                        [](const TrackSample& s, int64_t t) { return s.timeUs < t; });
    int best = -1;
    int64_t bestGap = toleranceUs + 1;
    for (auto it : {after, after == samples.begin() ? samples.end() : after - 1}) {
        if (it == samples.end())
            continue;
        const int64_t gap = std::llabs(it->timeUs - timeUs);
        if (gap < bestGap) {
            bestGap = gap;
            best = int(it - samples.begin());
        }
    }
    return best;
}

}  // namespace vistamo::motion
