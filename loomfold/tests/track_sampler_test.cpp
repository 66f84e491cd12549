// The stitch's sampler: the vector version gives the plain one's samples,
// both give the bilinear sample at the place rounded to 1/256 of a texel,
// held at the edges, and nothing is written past the promised room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "track_sampler.h"

namespace loomfold {
namespace {

// The bilinear sample (8.8) of an independent float reading: the place
// rounded to 1/256, held so that the footprint lies inside.
int referenceSample(const std::vector<uint8_t>& data, int stride, int width, int height, int32_t x, int32_t y) {
    auto held = [](int32_t place, int size) {
        const double texels = std::floor((double(place) / 65536.0) * 256.0 + 0.5) / 256.0;
        return std::clamp(texels, 0.0, double(size - 1) - 1.0 / 256.0);
    };
    const double px = held(x, width), py = held(y, height);
    const int ix = int(px), iy = int(py);
    const double fx = px - ix, fy = py - iy;
    auto at = [&](int c, int r) { return double(data[size_t(r) * size_t(stride) + size_t(c)]); };
    const double top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
    const double bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
    return int(std::floor((top * (1 - fy) + bottom * fy) * 256.0));
}

TEST(TrackSampler, SamplesAreTheBilinearOnesOnBothPathsAndStayInTheirRoom) {
    std::mt19937 random(7);
    const int width = 301, height = 97, stride = 320;  // odd sizes, a padded stride
    std::vector<uint8_t> data(size_t(stride) * size_t(height));
    for (uint8_t& v : data)
        v = uint8_t(random());
    const SamplePlane plane{data.data(), stride, width, height};
    constexpr int32_t kTexel = 1 << 16;
    std::uniform_int_distribution<int32_t> place(-40 * kTexel, (width + 40) * kTexel),
        rowPlace(-20 * kTexel, (height + 20) * kTexel);
    std::uniform_int_distribution<int32_t> step(-3 * kTexel, 3 * kTexel);
    std::uniform_int_distribution<int> length(1, 45);
    constexpr uint16_t kGuard = 0xBEEF;
    int vectorTracks = 0, compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SampleTrack track{place(random), rowPlace(random), step(random), step(random)};
        if (trial % 3 == 0) {
            // Well inside, as most of a stitch is.
            track.x = (20 << 16) + int32_t(random() % (200 << 16));
            track.y = (10 << 16) + int32_t(random() % (60 << 16));
            track.dx = int32_t(random() % (1 << 17));
            track.dy = int32_t(random() % (1 << 15)) - (1 << 14);
        }
        const int count = length(random);
        std::vector<uint16_t> fast(size_t(count) + 8 + 8, kGuard), plain(size_t(count), 0);
        sampleTrack(plane, track, count, fast.data());
        sampleTrackScalar(plane, track, count, plain.data());
        const size_t room = size_t(count + 7) / 8 * 8;
        for (size_t k = room; k < fast.size(); ++k)
            ASSERT_EQ(fast[k], kGuard) << "written past the room, trial " << trial;
        vectorTracks += fast[size_t(count)] != kGuard ? 1 : 0;
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(fast[size_t(k)], plain[size_t(k)]) << "trial " << trial << " sample " << k;
            const int32_t x = track.x + k * track.dx, y = track.y + k * track.dy;
            ASSERT_NEAR(plain[size_t(k)], referenceSample(data, stride, width, height, x, y), 1)
                << "trial " << trial << " sample " << k;
            ++compared;
        }
    }
    std::printf("%d samples compared, %d tracks went through the vector loop (AVX2 %s)\n", compared, vectorTracks,
                trackSamplerHasAvx2() ? "present" : "absent");
    if (trackSamplerHasAvx2()) {
        EXPECT_GT(vectorTracks, 500);
    }
}

// The plane's last rows and columns are sampled, held, and not read past:
// the plane ends where an unreadable page begins. Planes only two rows
// high, and tracks whose steps would wrap a 32-bit lane, included.
TEST(TrackSampler, ThePlanesEdgesAreHeldWithoutReadingPastThem) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(mapped) + page, page, PROT_NONE), 0);
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{40, 30}, Size{16, 2}, Size{16, 3}, Size{2, 2}}) {
        const int width = size.width, height = size.height;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        uint8_t* data = static_cast<uint8_t*>(mapped) + page - size_t(width) * size_t(height);
        std::vector<uint8_t> copy(size_t(width) * size_t(height));
        for (size_t i = 0; i < copy.size(); ++i)
            data[i] = copy[i] = uint8_t(i * 7 + i / 40 * 13);
        const SamplePlane plane{data, width, width, height};
        // Along the last row and the last column, beyond them, on the last
        // texel, above the first row, along the last rows the vector loop
        // may take, and with steps as large as places may be.
        const SampleTrack tracks[] = {{0, (height - 1) << 16, 1 << 15, 0},
                                      {(width - 1) << 16, 0, 0, 1 << 15},
                                      {(width - 3) << 16, (height - 3) << 16, 1 << 14, 1 << 14},
                                      {(width - 1) << 16, (height - 1) << 16, 0, 0},
                                      {-5 * 65536, (height + 4) << 16, 1 << 16, -(1 << 14)},
                                      {(width - 20) << 16, (height - 3) << 16, 1 << 16, 0},
                                      {20 << 16, -5 * 65536, 0, 0},
                                      {20 << 16, 10 << 16, 0, -(1 << 30)},
                                      {kLargestPlace, -kLargestPlace, -kLargestPlace, kLargestPlace}};
        for (const SampleTrack& track : tracks) {
            // Only places within reach: the steps may leave it after a few.
            const int64_t reachX = track.dx ? (int64_t(kLargestPlace) * 2) / std::abs(int64_t(track.dx)) : 61;
            const int64_t reachY = track.dy ? (int64_t(kLargestPlace) * 2) / std::abs(int64_t(track.dy)) : 61;
            const int count = int(std::min<int64_t>({61, reachX, reachY, 61}));
            std::vector<uint16_t> out(64 + 8);
            sampleTrack(plane, track, std::max(count, 1), out.data());
            for (int k = 0; k < std::max(count, 1); ++k)
                ASSERT_NEAR(out[size_t(k)],
                            referenceSample(copy, width, width, height, int32_t(track.x + int64_t(k) * track.dx),
                                            int32_t(track.y + int64_t(k) * track.dy)),
                            1)
                    << k;
        }
    }
    // The middle of four texels is their mean.
    const int width = 16;
    uint8_t* data = static_cast<uint8_t*>(mapped) + page - 16 * 16;
    const SamplePlane plane{data, width, width, 16};
    std::vector<uint16_t> one(8);
    sampleTrack(plane, SampleTrack{(7 << 16) + (1 << 15), (7 << 16) + (1 << 15), 0, 0}, 1, one.data());
    auto at = [&](int c, int r) { return int(data[size_t(r) * size_t(width) + size_t(c)]); };
    EXPECT_EQ(one[0], (at(7, 7) + at(8, 7) + at(7, 8) + at(8, 8)) * 64);
    munmap(mapped, 2 * page);
}

}  // namespace
}  // namespace loomfold
