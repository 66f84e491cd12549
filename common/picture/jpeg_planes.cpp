#include "jpeg_planes.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace vistamo::picture {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the call that set `jump`. Nothing with a destructor lives
// between that call and the jump.
struct ErrorJump {
    jpeg_error_mgr manager;  // first: libjpeg sees only this
    std::jmp_buf jump;
    bool warned;  // damaged data the decoder would fill in and go on with
};

[[noreturn]] void jumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void noteWarning(j_common_ptr info, int level) {
    if (level < 0)
        reinterpret_cast<ErrorJump*>(info->err)->warned = true;
}
void noMessage(j_common_ptr) {}

bool sized(std::vector<uint8_t>& bytes, size_t size) noexcept {
    try {
        bytes.resize(size);
        return true;
    } catch (...) {
        return false;
    }
}

void useErrorJump(ErrorJump& errors) {
    errors.warned = false;
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.emit_message = noteWarning;
    errors.manager.output_message = noMessage;
}

constexpr int kMcuRows = 16;  // luma rows of one MCU row sampled 2 × 2

uint16_t read16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
uint32_t read32(const uint8_t* p, bool big) {
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// How a JPEG's chroma is sampled against its luma, along each axis: 2
// for every other sample (4:2:0 has 2 and 2), 1 for every sample.
struct ChromaStep {
    int x, y;
};

// Whether the decoder's header is a layout taken here (three Y'CbCr
// components, luma full, both chroma alike at full or half resolution on
// each axis, even sides, upright), and its chroma step.
bool takenLayout(const jpeg_decompress_struct& info, int maxSide, ChromaStep& step) {
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr || info.image_width % 2 ||
        info.image_height % 2 || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > JDIMENSION(maxSide) || info.image_height > JDIMENSION(maxSide))
        return false;
    const jpeg_component_info* c = info.comp_info;
    const int maxH = info.max_h_samp_factor, maxV = info.max_v_samp_factor;
    if (maxH > 2 || maxV > 2 || c[0].h_samp_factor != maxH || c[0].v_samp_factor != maxV || c[1].h_samp_factor != c[2].h_samp_factor ||
        c[1].v_samp_factor != c[2].v_samp_factor || c[1].h_samp_factor <= 0 || c[1].v_samp_factor <= 0)
        return false;
    step = ChromaStep{maxH / c[1].h_samp_factor, maxV / c[1].v_samp_factor};
    if (maxH % c[1].h_samp_factor || maxV % c[1].v_samp_factor || step.x > 2 || step.y > 2)
        return false;
    for (const jpeg_saved_marker_ptr* m = &info.marker_list; *m; m = &(*m)->next)
        if ((*m)->marker == JPEG_APP0 + 1) {
            const int orientation = exifOrientation((*m)->data, (*m)->data_length);
            if (orientation > 1)
                return false;
        }
    return true;
}

// One chroma plane's row (width / 2 samples) from the component's rows
// at its own resolution: sampled every other, or the mean of two or four.
void chromaRow(const uint8_t* upper, const uint8_t* lower, ChromaStep step, int half, uint8_t* out) {
    if (step.x == 2 && step.y == 2) {
        std::memcpy(out, upper, size_t(half));
    } else if (step.x == 2) {
        for (int i = 0; i < half; ++i)
            out[i] = uint8_t((upper[i] + lower[i] + 1) >> 1);
    } else if (step.y == 2) {
        for (int i = 0; i < half; ++i)
            out[i] = uint8_t((upper[2 * i] + upper[2 * i + 1] + 1) >> 1);
    } else {
        for (int i = 0; i < half; ++i)
            out[i] = uint8_t((upper[2 * i] + upper[2 * i + 1] + lower[2 * i] + lower[2 * i + 1] + 2) >> 2);
    }
}

// The decoding itself, with the planes and the MCU rows' scratch given:
// only plain data here, for the error jump.
bool decodeInto(const uint8_t* data, size_t size, int maxSide, std::vector<uint8_t>& planes,
                std::vector<uint8_t>& scratch, int& width, int& height) {
    ErrorJump errors;
    jpeg_decompress_struct info;
    info.err = &errors.manager;
    useErrorJump(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    ChromaStep step{2, 2};
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !takenLayout(info, maxSide, step)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.raw_data_out = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    width = int(info.image_width);
    height = int(info.image_height);
    // Raw rows are whole MCUs wide and come a whole MCU row at a time (8
    // or 16 luma rows, always even): decoded into scratch rows, then
    // copied (chroma brought to 4:2:0) into the packed planes.
    const int lumaRows = info.max_v_samp_factor * DCTSIZE, chromaRows = info.comp_info[1].v_samp_factor * DCTSIZE;
    const size_t lumaStride = size_t(info.comp_info[0].width_in_blocks) * DCTSIZE;
    const size_t chromaStride =
        size_t(std::max(info.comp_info[1].width_in_blocks, info.comp_info[2].width_in_blocks)) * DCTSIZE;
    if (!sized(scratch, lumaStride * size_t(lumaRows) + 2 * chromaStride * size_t(chromaRows)) ||
        !sized(planes, size_t(width) * size_t(height) * 3 / 2)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    JSAMPROW luma[2 * DCTSIZE], cb[2 * DCTSIZE], cr[2 * DCTSIZE];
    for (int r = 0; r < lumaRows; ++r)
        luma[r] = scratch.data() + size_t(r) * lumaStride;
    uint8_t* chroma = scratch.data() + lumaStride * size_t(lumaRows);
    for (int r = 0; r < chromaRows; ++r) {
        cb[r] = chroma + size_t(r) * chromaStride;
        cr[r] = chroma + (size_t(chromaRows) + size_t(r)) * chromaStride;
    }
    JSAMPARRAY components[3] = {luma, cb, cr};
    const size_t lumaSize = size_t(width) * size_t(height);
    const int half = width / 2;
    uint8_t* cbPlane = planes.data() + lumaSize;
    uint8_t* crPlane = cbPlane + lumaSize / 4;
    while (info.output_scanline < info.output_height) {
        const int top = int(info.output_scanline);
        if (jpeg_read_raw_data(&info, components, JDIMENSION(lumaRows)) == 0)
            break;
        for (int r = 0; r < lumaRows && top + r < height; ++r)
            std::memcpy(planes.data() + size_t(top + r) * size_t(width), luma[r], size_t(width));
        // Plane row j covers luma rows 2j and 2j + 1.
        for (int j = 0; j < lumaRows / 2 && top / 2 + j < height / 2; ++j) {
            const int upper = step.y == 2 ? j : 2 * j;
            const size_t row = size_t(top / 2 + j) * size_t(half);
            chromaRow(cb[upper], cb[upper + (step.y == 2 ? 0 : 1)], step, half, cbPlane + row);
            chromaRow(cr[upper], cr[upper + (step.y == 2 ? 0 : 1)], step, half, crPlane + row);
        }
    }
    const bool whole = info.output_scanline >= info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole && !errors.warned;
}

bool encodeInto(const uint8_t* const planes[3], const int linesize[3], int width, int height, int quality,
                unsigned char*& buffer, unsigned long& size) {
    ErrorJump errors;
    jpeg_compress_struct info;
    info.err = &errors.manager;
    useErrorJump(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.raw_data_in = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // Whole MCU rows; past the last row the last one is repeated.
    JSAMPROW lumaRows[kMcuRows], cbRows[kMcuRows / 2], crRows[kMcuRows / 2];
    JSAMPARRAY components[3] = {lumaRows, cbRows, crRows};
    while (info.next_scanline < info.image_height) {
        const int top = int(info.next_scanline);
        for (int r = 0; r < kMcuRows; ++r)
            lumaRows[r] = const_cast<JSAMPROW>(planes[0] + size_t(std::min(top + r, height - 1)) * size_t(linesize[0]));
        for (int r = 0; r < kMcuRows / 2; ++r) {
            const size_t row = size_t(std::min(top / 2 + r, height / 2 - 1));
            cbRows[r] = const_cast<JSAMPROW>(planes[1] + row * size_t(linesize[1]));
            crRows[r] = const_cast<JSAMPROW>(planes[2] + row * size_t(linesize[2]));
        }
        jpeg_write_raw_data(&info, components, kMcuRows);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

int exifOrientation(const uint8_t* payload, size_t size) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the first IFD's offset.
    if (!payload || size < 14 || std::memcmp(payload, "Exif\0\0", 6) != 0)
        return 0;
    const uint8_t* tiff = payload + 6;
    const size_t tiffSize = size - 6;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;
    if (read16(tiff + 2, big) != 42)
        return 0;
    const uint32_t ifd = read32(tiff + 4, big);
    if (ifd > tiffSize || tiffSize - ifd < 2)
        return 0;
    const unsigned entries = read16(tiff + ifd, big);
    for (unsigned e = 0; e < entries; ++e) {
        const size_t at = size_t(ifd) + 2 + size_t(e) * 12;
        if (at + 12 > tiffSize)
            return 0;
        if (read16(tiff + at, big) == 0x0112 && read16(tiff + at + 2, big) == 3) {
            const unsigned value = read16(tiff + at + 8, big);
            return value >= 1 && value <= 8 ? int(value) : 0;
        }
    }
    return 0;
}

bool decodeJpegPlanes(const uint8_t* data, size_t size, int maxSide, Yuv420& out) {
    out = Yuv420{};
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    std::vector<uint8_t> scratch;
    int width = 0, height = 0;
    if (!decodeInto(data, size, maxSide, out.bytes, scratch, width, height)) {
        out = Yuv420{};
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

bool encodeJpegPlanes(const uint8_t* const planes[3], const int linesize[3], int width, int height, int quality,
                      std::vector<uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > 65500 || height > 65500)
        return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool done = encodeInto(planes, linesize, width, height, quality, buffer, size);
    if (done && buffer)
        out.assign(buffer, buffer + size);
    std::free(buffer);
    return done && !out.empty();
}

}  // namespace vistamo::picture
