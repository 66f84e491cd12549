// Bilinear samples of an 8-bit plane along a straight track: the CPU
// stitch's inner loop. An AVX2 version is picked at run time on CPUs that
// have it; both give the same samples.
#pragma once

#include <cstdint>

namespace loomfold {

struct SamplePlane {
    const uint8_t* data = nullptr;
    int stride = 0, width = 0, height = 0;  // stride >= width >= 2, height >= 2
};

// Where a lens is sampled along a run of output columns: the first place
// and the step to the next column, in 16.16 fixed-point texels.
struct SampleTrack {
    int32_t x, y, dx, dy;
};

// The farthest a place may lie from the plane's origin: 20 000 texels.
constexpr int32_t kLargestPlace = 20000 * 65536;

// out[k], k < count: the plane's bilinear sample (8.8 fixed point) at
// (x + k·dx, y + k·dy), the place rounded to 1/256 of a texel and held
// where its footprint lies inside the plane, as clamp-to-edge does. The
// places (k < count) must lie within ±kLargestPlace. It may write up to 7
// samples past out[count − 1] as well: out has room for count rounded up
// to 8.
void sampleTrack(const SamplePlane& plane, const SampleTrack& track, int count, uint16_t* out);

// The plain version, and whether sampleTrack uses the vector one.
void sampleTrackScalar(const SamplePlane& plane, const SampleTrack& track, int count, uint16_t* out);
bool trackSamplerHasAvx2();

}  // namespace loomfold
