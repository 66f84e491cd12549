#include "track_sampler.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include <immintrin.h>

namespace loomfold {

namespace {

// The last 8.8 place on an axis of size texels whose footprint (it and the
// next texel) lies inside.
inline int32_t lastPlace(int size) { return std::max(0, (size - 1) * 256 - 1); }

inline int bilinear(const uint8_t* p, int stride, int fx, int fy) {
    const int top = p[0] * (256 - fx) + p[1] * fx;
    const int bottom = p[stride] * (256 - fx) + p[stride + 1] * fx;
    return (top * (256 - fy) + bottom * fy) >> 8;
}

inline int sampleAt(const SamplePlane& plane, int32_t lastX, int32_t lastY, int64_t x, int64_t y) {
    const int32_t px = int32_t(std::clamp<int64_t>((x + 128) >> 8, 0, lastX));
    const int32_t py = int32_t(std::clamp<int64_t>((y + 128) >> 8, 0, lastY));
    return bilinear(plane.data + size_t(py >> 8) * size_t(plane.stride) + size_t(px >> 8), plane.stride, px & 255,
                    py & 255);
}

// Where the track's places all lie: inside (no place needs holding), and
// with room for the vector loads (4 bytes from each footprint's left
// texel, so no footprint's lower row may be the plane's last).
struct Reach {
    bool inside, roomy;
};

Reach reachOf(const SamplePlane& plane, const SampleTrack& t, int count) {
    // The places are linear in k: the two ends bound them all.
    const int64_t endX = int64_t(t.x) + int64_t(count - 1) * t.dx;
    const int64_t endY = int64_t(t.y) + int64_t(count - 1) * t.dy;
    const int64_t x0 = (int64_t(t.x) + 128) >> 8, x1 = (endX + 128) >> 8;
    const int64_t y0 = (int64_t(t.y) + 128) >> 8, y1 = (endY + 128) >> 8;
    const int64_t maxX = lastPlace(plane.width), maxY = lastPlace(plane.height);
    const bool inside = std::min(x0, x1) >= 0 && std::max(x0, x1) <= maxX && std::min(y0, y1) >= 0 &&
                        std::max(y0, y1) <= maxY;
    // The vector loop's lanes are int32, eight steps a time: every place
    // and eight steps must fit. Held places stay on their row or column;
    // the lowest held row must leave the one below it above the last.
    auto fits = [](int64_t place) { return place >= -int64_t(kLargestPlace) && place <= kLargestPlace; };
    const bool lanesFit = fits(t.x) && fits(t.y) && fits(endX) && fits(endY) && std::abs(int64_t(t.dx)) < (1 << 27) &&
                          std::abs(int64_t(t.dy)) < (1 << 27);
    const int64_t lowestRow = std::clamp<int64_t>(std::max(y0, y1), 0, maxY);
    return Reach{inside, lanesFit && plane.height >= 3 && lowestRow < int64_t(plane.height - 2) * 256};
}

// The samples of a track whose places are all inside: no holding.
void sampleInside(const SamplePlane& plane, const SampleTrack& t, int count, uint16_t* out) {
    const uint8_t* const data = plane.data;
    const size_t stride = size_t(plane.stride);
    int64_t x = int64_t(t.x) + 128, y = int64_t(t.y) + 128;  // rounded to 1/256 by the shifts below
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = data + size_t(y >> 16) * stride + size_t(x >> 16);
        const int fx = int(x >> 8) & 255, fy = int(y >> 8) & 255;
        const int top = p[0] * 256 + (p[1] - p[0]) * fx;
        const int bottom = p[stride] * 256 + (p[stride + 1] - p[stride]) * fx;
        out[k] = uint16_t((top * 256 + (bottom - top) * fy) >> 8);
        x += t.dx;
        y += t.dy;
    }
}

// Every sample of a roomy track, eight at a time, the last eight past
// count too; places are held inside as sampleAt holds them.
__attribute__((target("avx2"))) void sampleRoomyAvx2(const SamplePlane& plane, const SampleTrack& t, int count,
                                                     uint16_t* out) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(t.x + 128), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(t.dx)));
    __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(t.y + 128), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(t.dy)));
    const __m256i stepX = _mm256_set1_epi32(t.dx * 8), stepY = _mm256_set1_epi32(t.dy * 8);
    const __m256i stride = _mm256_set1_epi32(plane.stride), low = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256(), lastX = _mm256_set1_epi32(lastPlace(plane.width)),
                  lastY = _mm256_set1_epi32(lastPlace(plane.height));
    const int* top = reinterpret_cast<const int*>(plane.data);
    const int* bottom = reinterpret_cast<const int*>(plane.data + plane.stride);
    for (int k = 0; k < count; k += 8) {
        const __m256i px = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(xs, 8), zero), lastX);
        const __m256i py = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(ys, 8), zero), lastY);
        const __m256i fx = _mm256_and_si256(px, low), fy = _mm256_and_si256(py, low);
        const __m256i at =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(py, 8), stride), _mm256_srai_epi32(px, 8));
        const __m256i upper = _mm256_i32gather_epi32(top, at, 1);
        const __m256i lower = _mm256_i32gather_epi32(bottom, at, 1);
        const __m256i u0 = _mm256_and_si256(upper, low), u1 = _mm256_and_si256(_mm256_srli_epi32(upper, 8), low);
        const __m256i l0 = _mm256_and_si256(lower, low), l1 = _mm256_and_si256(_mm256_srli_epi32(lower, 8), low);
        // a·(256 − f) + b·f = 256·a + (b − a)·f, first across, then down.
        const __m256i across0 =
            _mm256_add_epi32(_mm256_slli_epi32(u0, 8), _mm256_mullo_epi32(_mm256_sub_epi32(u1, u0), fx));
        const __m256i across1 =
            _mm256_add_epi32(_mm256_slli_epi32(l0, 8), _mm256_mullo_epi32(_mm256_sub_epi32(l1, l0), fx));
        const __m256i sample = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(across0, 8),
                             _mm256_mullo_epi32(_mm256_sub_epi32(across1, across0), fy)),
            8);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(sample), _mm256_extracti128_si256(sample, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
        xs = _mm256_add_epi32(xs, stepX);
        ys = _mm256_add_epi32(ys, stepY);
    }
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void sampleTrackScalar(const SamplePlane& plane, const SampleTrack& track, int count, uint16_t* out) {
    const int32_t lastX = lastPlace(plane.width), lastY = lastPlace(plane.height);
    int64_t x = track.x, y = track.y;
    for (int k = 0; k < count; ++k) {
        out[k] = uint16_t(sampleAt(plane, lastX, lastY, x, y));
        x += track.dx;
        y += track.dy;
    }
}

void sampleTrack(const SamplePlane& plane, const SampleTrack& track, int count, uint16_t* out) {
    if (count <= 0)
        return;
    // The vector loop samples whole eights: the places of the last one's
    // spare lanes must leave room for its loads too.
    const int whole = (count + 7) / 8 * 8;
    if (kHasAvx2 && plane.stride >= plane.width && reachOf(plane, track, whole).roomy) {
        sampleRoomyAvx2(plane, track, whole, out);
        return;
    }
    if (reachOf(plane, track, count).inside)
        sampleInside(plane, track, count, out);
    else
        sampleTrackScalar(plane, track, count, out);
}

bool trackSamplerHasAvx2() { return kHasAvx2; }

}  // namespace loomfold
