// A JPEG's own 4:2:0 planes, decoded and encoded without a pass through
// R'G'B': a two-lens still is stitched in those planes, so its picture is
// converted neither on the way in nor on the way out. The usual layouts
// are taken (three Y'CbCr components with chroma at full or half
// resolution on each axis, even sides, upright), their chroma brought to
// 4:2:0 by the mean of each 2 × 2 block; any other file is left to a
// general decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistamo::picture {

// Tightly packed planes: Y' (width × height), then Cb and Cr (each
// width / 2 × height / 2), in JPEG's own rule (BT.601, full range).
struct Yuv420 {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    uint8_t* plane(int p) { return bytes.data() + offset(p); }
    const uint8_t* plane(int p) const { return bytes.data() + offset(p); }
    int linesize(int p) const { return p == 0 ? width : width / 2; }

private:
    size_t offset(int p) const {
        const size_t luma = size_t(width) * size_t(height);
        return p == 0 ? 0 : luma + size_t(p - 1) * (luma / 4);
    }
};

// Decodes bytes into out when they are a JPEG of such a layout, no larger
// than maxSide a side; false (out empty) for any other file, a damaged
// one included.
bool decodeJpegPlanes(const uint8_t* data, size_t size, int maxSide, Yuv420& out);

// Encodes width × height of the planes (each with its own row stride) as
// a baseline 4:2:0 JPEG at quality (1 to 100); false when the sides are
// not even and positive.
bool encodeJpegPlanes(const uint8_t* const planes[3], const int linesize[3], int width, int height, int quality,
                      std::vector<uint8_t>& out);

// The orientation (EXIF tag 0x0112, 1 to 8) an APP1 segment's payload
// gives, or 0 when it gives none.
int exifOrientation(const uint8_t* payload, size_t size);

}  // namespace vistamo::picture
