#include "camm_motion.h"

#include <algorithm>
#include <cmath>

namespace vistamo::motion {
namespace {

// The track's frame (right-handed) to the panorama's: x, −z, −y. A turn
// of the track's frame is the same physical turn in the panorama's frame
// once conjugated by that axis map.
Quat panoramaTurn(const Quat& q) {
    const lens::Rotation m = toRotation(q);
    const float* a = m.m;
    // P · M · Pᵀ with P = [[1,0,0],[0,0,−1],[0,−1,0]].
    lens::Rotation r;
    const float p[9] = {a[0], -a[2], -a[1], -a[6], a[8], a[7], -a[3], a[5], a[4]};
    for (int k = 0; k < 9; ++k)
        r.m[k] = p[k];
    return fromRotation(r);
}

// q at time t between samples (a, ta) and (b, tb), by spherical interpolation.
Quat between(const Quat& a, int64_t ta, const Quat& b, int64_t tb, int64_t t) {
    if (tb <= ta)
        return a;
    const double u = std::clamp(double(t - ta) / double(tb - ta), 0.0, 1.0);
    const Vector step = logOf(multiply(conjugate(a), b));
    return normalised(multiply(a, expOf({step[0] * u, step[1] * u, step[2] * u})));
}

// Orientations sampled at times, taken at each frame time; false when the
// samples do not cover the frames (half a second of slack at either end).
bool atFrames(const std::vector<int64_t>& times, const std::vector<Quat>& turns,
              const std::vector<int64_t>& frameTimesUs, std::vector<Quat>& out) {
    if (times.empty() || frameTimesUs.empty() || frameTimesUs.front() < times.front() - 500000 ||
        frameTimesUs.back() > times.back() + 500000)
        return false;
    out.clear();
    size_t i = 0;
    for (int64_t t : frameTimesUs) {
        while (i + 1 < times.size() && times[i + 1] <= t)
            ++i;
        out.push_back(i + 1 < times.size() ? between(turns[i], times[i], turns[i + 1], times[i + 1], t) : turns[i]);
    }
    return true;
}

}  // namespace

Vector panoramaVector(const std::array<float, 3>& v) { return {v[0], -double(v[2]), -double(v[1])}; }

bool motionFromCamm(const std::vector<CammSample>& samples, const std::vector<int64_t>& frameTimesUs,
                    MotionTrack& track) {
    std::vector<int64_t> orientationTimes, gyroTimes;
    std::vector<Quat> orientations;
    std::vector<std::array<float, 3>> rates;
    std::vector<int64_t> accelerationTimes;
    std::vector<std::array<float, 3>> accelerations;
    const int64_t start = frameTimesUs.empty() ? 0 : frameTimesUs.front();
    for (const CammSample& s : samples) {
        const bool finite = std::isfinite(s.vector[0]) && std::isfinite(s.vector[1]) && std::isfinite(s.vector[2]);
        if (!finite)
            continue;
        if (s.type == CammType::AngleAxis && (orientationTimes.empty() || s.timeUs > orientationTimes.back())) {
            orientationTimes.push_back(s.timeUs);
            orientations.push_back(expOf({s.vector[0], s.vector[1], s.vector[2]}));
        } else if (s.type == CammType::Gyroscope && (gyroTimes.empty() || s.timeUs > gyroTimes.back())) {
            gyroTimes.push_back(s.timeUs);
            rates.push_back(s.vector);
        } else if (s.type == CammType::Acceleration && s.timeUs >= start - 100000 && s.timeUs <= start + 1000000) {
            accelerationTimes.push_back(s.timeUs);
            accelerations.push_back(s.vector);
        }
    }
    std::vector<Quat> atFrame;
    MotionTrack made;
    // The orientations as sampled (the camera's own, or its rates
    // integrated: R(t + dt) = R(t) · exp(ω dt)).
    std::vector<int64_t> times;
    std::vector<Quat> sampled;
    if (!orientations.empty()) {
        times = orientationTimes;
        sampled = orientations;
        made.method = TrackMethod::CameraOrientation;
    } else if (gyroTimes.size() >= 2) {
        sampled.push_back(Quat{});
        for (size_t k = 1; k < gyroTimes.size(); ++k) {
            const double dt = double(gyroTimes[k] - gyroTimes[k - 1]) / 1e6;
            const std::array<float, 3>& w = rates[k - 1];
            sampled.push_back(normalised(multiply(sampled.back(), expOf({w[0] * dt, w[1] * dt, w[2] * dt}))));
        }
        times = gyroTimes;
        made.method = TrackMethod::CameraGyroscope;
    } else {
        return false;
    }
    if (!atFrames(times, sampled, frameTimesUs, atFrame))
        return false;
    // Gravity in the first frame's directions: each reading of the first
    // second (pointing up) turned back to where the camera was at the start,
    // so that the camera's own motion meanwhile cancels out.
    Vector gravity{0, 0, 0};
    std::vector<Quat> atReadings;
    if (!accelerationTimes.empty() && atFrames(times, sampled, accelerationTimes, atReadings))
        for (size_t k = 0; k < atReadings.size(); ++k) {
            const Quat sinceStart = multiply(conjugate(atFrame.front()), atReadings[k]);
            const Vector up = rotate(sinceStart, {accelerations[k][0], accelerations[k][1], accelerations[k][2]});
            for (int c = 0; c < 3; ++c)
                gravity[c] -= up[c];
        }
    // Relative to the first frame, in the panorama's frame.
    const Quat first = conjugate(atFrame.front());
    for (size_t k = 0; k < atFrame.size(); ++k) {
        TrackSample sample;
        sample.timeUs = frameTimesUs[k];
        sample.rotation = panoramaTurn(multiply(first, atFrame[k]));
        made.samples.push_back(sample);
    }
    const double g = std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
    if (g > 0) {
        const Vector down = panoramaVector({float(gravity[0] / g), float(gravity[1] / g), float(gravity[2] / g)});
        made.gravityKnown = true;
        made.gravity = down;
    }
    made.source = track.source;
    track = std::move(made);
    return true;
}

}  // namespace vistamo::motion
