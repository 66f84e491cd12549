// Fuzz target: the text form of a horizon levelling ("PITCH,ROLL"), as the
// command lines and the playlist give it. What it accepts lies within the
// ranges, reads back from its own text within a hundredth of a degree, and
// gives a turn that keeps directions unit long.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "horizon_level.h"

namespace lens = vistamo::lens;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    lens::Level level{123, 456};
    std::string problem;
    if (!lens::parseLevel(text, level, &problem)) {
        if (problem.empty() || level.pitch != 123 || level.roll != 456)
            std::abort();  // a refusal says why and changes nothing
        return 0;
    }
    if (!std::isfinite(level.pitch) || !std::isfinite(level.roll) || std::fabs(level.pitch) > 90 ||
        level.roll <= -180 || level.roll > 180)
        std::abort();
    lens::Level back;
    if (!lens::parseLevel(lens::formatLevel(level), back) || std::fabs(back.pitch - level.pitch) > 0.006f ||
        std::fabs(back.roll - level.roll) > 0.006f)
        std::abort();
    const lens::Vec3 d = lens::rotate(lens::levelRotation(level), {0.6f, 0.0f, -0.8f});
    if (std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0f) > 1e-4f)
        std::abort();
    return 0;
}
