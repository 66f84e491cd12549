// Fuzz target: a JPEG's own planes. What it takes has even sides within
// the limit and planes of their size, and written back out it is taken
// again at the same size; the EXIF orientation it reads is 0 to 8.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jpeg_planes.h"

using vistamo::picture::decodeJpegPlanes;
using vistamo::picture::encodeJpegPlanes;
using vistamo::picture::exifOrientation;
using vistamo::picture::Yuv420;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int orientation = exifOrientation(data, size);
    if (orientation < 0 || orientation > 8)
        std::abort();
    constexpr int kMaxSide = 512;
    Yuv420 picture;
    if (!decodeJpegPlanes(data, size, kMaxSide, picture)) {
        if (!picture.bytes.empty())
            std::abort();
        return 0;
    }
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || w % 2 || h % 2 || w > kMaxSide || h > kMaxSide ||
        picture.bytes.size() != size_t(w) * size_t(h) * 3 / 2)
        std::abort();
    const uint8_t* planes[3] = {picture.plane(0), picture.plane(1), picture.plane(2)};
    const int linesize[3] = {picture.linesize(0), picture.linesize(1), picture.linesize(2)};
    std::vector<uint8_t> again;
    if (!encodeJpegPlanes(planes, linesize, w, h, 90, again))
        std::abort();
    Yuv420 back;
    if (!decodeJpegPlanes(again.data(), again.size(), kMaxSide, back) || back.width != w || back.height != h)
        std::abort();
    return 0;
}
