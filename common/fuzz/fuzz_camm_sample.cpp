// Fuzz target: one camera motion (camm) sample. What the decoder accepts
// must encode back to the very same bytes; a refusal says why, leaves the
// sample as it was, and flags an unknown type only when the head is sound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camm_sample.h"

namespace motion = vistamo::motion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    motion::CammSample sample;
    sample.timeUs = -7;
    sample.vector = {1, 2, 3};
    std::string problem;
    bool unknown = true;
    if (!motion::decodeCammSample(data, size, 123456789, sample, &problem, &unknown)) {
        if (problem.empty() || sample.timeUs != -7 || sample.vector[2] != 3)
            std::abort();
        const bool soundHead = size >= 4 && data[0] == 0 && data[1] == 0;
        if (unknown != (soundHead && motion::cammFieldBytes(uint16_t(data[2] | data[3] << 8)) == 0))
            std::abort();
        return 0;
    }
    if (unknown || sample.timeUs != 123456789 || size > motion::kCammMaxSampleBytes)
        std::abort();
    const std::vector<uint8_t> again = motion::encodeCammSample(sample);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
