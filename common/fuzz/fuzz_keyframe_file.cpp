// Fuzz target: the keyframe file's text. What it accepts is in time order,
// within range, reads back from its own text to the same keys, and gives a
// view path that stays a unit turn with a field of view in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keyframe_file.h"

namespace reframe = vistamo::reframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<reframe::Keyframe> keys = {{5, {1, 2, 3, 40}}};
    std::string problem;
    if (!reframe::parseKeyframes(text, "f.txt", keys, problem)) {
        if (problem.rfind("f.txt", 0) != 0 || keys.size() != 1 || keys[0].time != 5)
            std::abort();  // a refusal names the file and changes nothing
        return 0;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        const reframe::Keyframe& key = keys[k];
        if (!(key.time >= 0) || (k > 0 && !(key.time >= keys[k - 1].time + 0.001)) || std::fabs(key.view.yaw) > 360 ||
            std::fabs(key.view.pitch) > 90 || std::fabs(key.view.roll) > 180 || key.view.fov < 20 || key.view.fov > 150)
            std::abort();
    }
    std::vector<reframe::Keyframe> back;
    if (!reframe::parseKeyframes(reframe::formatKeyframes(keys), "again", back, problem) || back.size() != keys.size())
        std::abort();
    for (size_t k = 0; k < keys.size(); ++k) {
        if (std::fabs(back[k].time - keys[k].time) > 1e-6 || std::fabs(back[k].view.yaw - keys[k].view.yaw) > 1e-4 ||
            std::fabs(back[k].view.fov - keys[k].view.fov) > 1e-4)
            std::abort();
    }
    const double end = keys.back().time;
    for (int i = 0; i <= 16; ++i) {
        const reframe::View view = reframe::viewAt(keys, end * i / 16 + (i == 16 ? 1 : 0));
        const auto& q = view.orientation;
        const double n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
        if (!(std::fabs(n - 1) < 1e-6) || !(view.fov >= 20 && view.fov <= 150))
            std::abort();
    }
    return 0;
}
