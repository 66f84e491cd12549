// Fuzz target: a motion track file (the analysis cache, the Converter's
// corrections). What it accepts has rising times and unit rotations, and
// writes bytes that read back as the same track and write themselves again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "motion_track.h"

namespace motion = vistamo::motion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    motion::MotionTrack track;
    track.samples.resize(3);
    std::string problem;
    if (!motion::decodeTrack(bytes, track, &problem)) {
        if (problem.empty() || track.samples.size() != 3)
            std::abort();  // a refusal says why and changes nothing
        return 0;
    }
    for (size_t k = 0; k < track.samples.size(); ++k) {
        const motion::Quat& q = track.samples[k].rotation;
        if (std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1) > 1e-6)
            std::abort();
        if (k > 0 && track.samples[k].timeUs <= track.samples[k - 1].timeUs)
            std::abort();
    }
    const std::string again = motion::encodeTrack(track);
    motion::MotionTrack back;
    if (!motion::decodeTrack(again, back) || back.samples.size() != track.samples.size() ||
        motion::encodeTrack(back) != again)
        std::abort();
    return 0;
}
