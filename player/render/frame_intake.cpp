/*
 * Turns decoded video frames into packed four-byte YUV pictures for drawing, and builds lens data
 * for a sphere or twins model. FrameIntake::prepare chooses the picture size through intakeSize
 * and converts a frame to YUV420P when planeFormatOf cannot read its layout, or when it must be
 * halved and is not 8-bit. It then reuses a buffer of its pool of four that only the pool still
 * holds, and fills it through packYuv, which hands bands of rows to worker threads. build either
 * scales a stored calibration to the frame or detects the fisheye circle on it. twinsBandPairs
 * samples a packed picture at pairs of texture coordinates and turns each sample into RGB by the
 * picture's colour rule.
 */
#include "frame_intake.h"

#include <QDebug>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "circle_detection.h"
#include "row_bands.h"

namespace vistamo::render {

namespace {

// The presentation thread packs with one helper (a few milliseconds for a
// 3840 × 1920 frame here) while the GUI thread and GL draw the last one.
constexpr int kPackThreads = 2;

}  // namespace

// Wider than 8192 gives an empty size, which prepare refuses; narrower than 2160 is kept;
// otherwise each side is halved and rounded down to even, e.g. 3840 × 1920 gives 1920 × 960 and
// 2162 × 1081 gives 1080 × 540.
QSize intakeSize(QSize frame) {
    if (frame.width() > 8192)
        return {};
    if (frame.width() < 2160)
        return frame;
    return QSize((frame.width() / 4) * 2, (frame.height() / 4) * 2);
}

PlaneFormat planeFormatOf(AVPixelFormat format) {
    PlaneFormat out;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Only three-component YUV formats in little-endian memory pass: RGB, palette, big-endian,
    // hardware, bitstream and float formats get layout None.
    if (!d || d->nb_components != 3 || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                                                    AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM |
                                                    AV_PIX_FMT_FLAG_FLOAT)))
        return out;
    const AVComponentDescriptor& y = d->comp[0];
    const AVComponentDescriptor& cb = d->comp[1];
    const AVComponentDescriptor& cr = d->comp[2];
    for (const AVComponentDescriptor* c : {&y, &cb, &cr})
        if (c->depth != y.depth || c->shift != 0)
            return out;  // mixed depths, or samples in the high bits (P010)
    // Either 8-bit samples one byte apart, or 9- to 16-bit samples in 2-byte words.
    const bool eightBit = y.depth == 8 && y.step == 1;
    const bool wide = y.depth > 8 && y.depth <= 16 && y.step == 2;
    if (!eightBit && !wide)
        return out;
    out.bits = y.depth;
    out.bytesPerSample = eightBit ? 1 : 2;
    // Planar means three planes, each starting at offset 0 with the same step; interleaved is the
    // 8-bit case with Cb then Cr alternating in plane 1, as in NV12, while Cr-first order leaves
    // the layout None.
    if (y.plane == 0 && cb.plane == 1 && cr.plane == 2 && cb.step == y.step && cr.step == y.step &&
        y.offset == 0 && cb.offset == 0 && cr.offset == 0) {
        out.layout = PlaneLayout::Planar;
    } else if (eightBit && y.plane == 0 && cb.plane == 1 && cr.plane == 1 && cb.step == 2 && cr.step == 2 &&
               cb.offset == 0 && cr.offset == 1) {
        out.layout = PlaneLayout::Interleaved;
    }
    // A layout of None tells the caller to convert the frame first.
    return out;
}

namespace {

// Rows [first, end) of an 8-bit frame: one 32-bit texel (Y, Cb, Cr, 255 in
// memory order) per pixel. chromaStep is 1 for planar chroma, 2 when Cb
// and Cr alternate in one plane (then vPlane is uPlane + 1).
void packRows8(const uint8_t* yPlane, int yStride, const uint8_t* uPlane, const uint8_t* vPlane, int cStride,
               int chromaStep, int shiftW, int shiftH, int width, uint8_t* out, int first, int end) {
    for (int row = first; row < end; ++row) {
        const uint8_t* y = yPlane + size_t(row) * size_t(yStride);
        const uint8_t* u = uPlane + size_t(row >> shiftH) * size_t(cStride);
        const uint8_t* v = vPlane + size_t(row >> shiftH) * size_t(cStride);
        uint8_t* o = out + size_t(row) * size_t(width) * 4;
        // Fast path for chroma halved across and stored planar: each Cb/Cr pair is read once and
        // written into two texels.
        if (shiftW == 1 && chromaStep == 1) {
            // 4:2:0 and 4:2:2: one chroma pair per two pixels.
            const int pairs = width / 2;
            for (int c = 0; c < pairs; ++c) {
                const uint8_t cb = u[c], cr = v[c];
                uint8_t* t = o + 8 * c;
                t[0] = y[2 * c];
                t[1] = cb;
                t[2] = cr;
                t[3] = 255;
                t[4] = y[2 * c + 1];
                t[5] = cb;
                t[6] = cr;
                t[7] = 255;
            }
            // An odd width leaves one pixel with chroma of its own: for width 5, pairs is 2 and
            // pixel 4 takes u[2] and v[2].
            if (width % 2) {
                uint8_t* t = o + 4 * (width - 1);
                t[0] = y[width - 1];
                t[1] = u[pairs];
                t[2] = v[pairs];
                t[3] = 255;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // General case: for NV12 at x = 5 with shiftW 1, c is 2 × 2 = 4, so Cb is u[4] and Cr,
            // through vPlane = uPlane + 1, is u[5].
            const int c = (x >> shiftW) * chromaStep;
            uint8_t* t = o + 4 * x;
            t[0] = y[x];
            t[1] = u[c];
            t[2] = v[c];
            t[3] = 255;
        }
    }
}

// Rows [first, end) of the half-size picture of an 8-bit frame: each texel
// the mean of a 2 × 2 block of luma and the chroma sample at the block's
// corner (for 4:2:0 exactly the block's own chroma).
void packHalfRows8(const uint8_t* yPlane, int yStride, const uint8_t* uPlane, const uint8_t* vPlane, int cStride,
                   int chromaStep, int shiftW, int shiftH, int width, uint8_t* out, int first, int end) {
    for (int row = first; row < end; ++row) {
        // Output row r is built from source rows 2r and 2r + 1.
        const uint8_t* y0 = yPlane + size_t(2 * row) * size_t(yStride);
        const uint8_t* y1 = y0 + yStride;
        const uint8_t* u = uPlane + size_t((2 * row) >> shiftH) * size_t(cStride);
        const uint8_t* v = vPlane + size_t((2 * row) >> shiftH) * size_t(cStride);
        uint8_t* o = out + size_t(row) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const int c = ((2 * x) >> shiftW) * chromaStep;
            uint8_t* t = o + 4 * x;
            // Adding 2 rounds to nearest: samples 10, 11, 11 and 12 sum to 44, and (44 + 2) >> 2
            // is 11.
            t[0] = uint8_t((y0[2 * x] + y0[2 * x + 1] + y1[2 * x] + y1[2 * x + 1] + 2) >> 2);
            t[1] = u[c];
            t[2] = v[c];
            t[3] = 255;
        }
    }
}

// The same for samples of `bits` bits in 16-bit little-endian words,
// rounded to 8 bits.
void packRows16(const uint8_t* yPlane, int yStride, const uint8_t* uPlane, const uint8_t* vPlane, int cStride,
                int bits, int shiftW, int shiftH, int width, uint8_t* out, int first, int end) {
    // Half of the dropped range is added before shifting: for 10 bits, drop is 2 and 1023 gives
    // (1023 + 2) >> 2 = 256, clamped to 255.
    const int drop = bits - 8;
    const int maxIn = (1 << bits) - 1;
    auto eight = [&](const uint8_t* p, int i) {
        // Words are assembled byte by byte as little-endian, and any value above the format's
        // maximum is cut to it.
        int v = p[2 * i] | (p[2 * i + 1] << 8);
        v = std::min(v, maxIn);
        return uint8_t(std::min(255, (v + (drop > 0 ? 1 << (drop - 1) : 0)) >> drop));
    };
    for (int row = first; row < end; ++row) {
        const uint8_t* y = yPlane + size_t(row) * size_t(yStride);
        const uint8_t* u = uPlane + size_t(row >> shiftH) * size_t(cStride);
        const uint8_t* v = vPlane + size_t(row >> shiftH) * size_t(cStride);
        uint8_t* o = out + size_t(row) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* t = o + 4 * x;
            t[0] = eight(y, x);
            t[1] = eight(u, x >> shiftW);
            t[2] = eight(v, x >> shiftW);
            t[3] = 255;
        }
    }
}

}  // namespace

bool packYuv(const media::VideoFrame& frame, std::vector<uint8_t>& out, int threads, bool half) {
    const PlaneFormat format = planeFormatOf(frame.avFormat());
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(frame.avFormat());
    if (format.layout == PlaneLayout::None || !d || !frame.isValid())
        return false;
    // Halving exists only for 8-bit samples, which is why prepare converts wider frames it must
    // halve.
    if (half && format.bytesPerSample != 1)
        return false;
    // The halved size uses the same arithmetic as intakeSize, so the buffer matches the size
    // prepare reports.
    const int width = half ? frame.width() / 4 * 2 : frame.width();
    const int height = half ? frame.height() / 4 * 2 : frame.height();
    // Every texel is four bytes; a reused vector keeps its storage when the size is unchanged.
    out.resize(size_t(width) * size_t(height) * 4);
    const uint8_t* yPlane = frame.constBits(0);
    const uint8_t* uPlane = frame.constBits(1);
    const bool interleaved = format.layout == PlaneLayout::Interleaved;
    // For interleaved chroma Cr sits one byte after Cb in the same plane.
    const uint8_t* vPlane = interleaved ? uPlane + 1 : frame.constBits(2);
    if (!yPlane || !uPlane || !vPlane)
        return false;
    const int shiftW = d->log2_chroma_w, shiftH = d->log2_chroma_h;
    auto rows = [&](int first, int end) {
        if (half)
            packHalfRows8(yPlane, frame.bytesPerLine(0), uPlane, vPlane, frame.bytesPerLine(1), interleaved ? 2 : 1,
                          shiftW, shiftH, width, out.data(), first, end);
        else if (format.bytesPerSample == 1)
            packRows8(yPlane, frame.bytesPerLine(0), uPlane, vPlane, frame.bytesPerLine(1), interleaved ? 2 : 1,
                      shiftW, shiftH, width, out.data(), first, end);
        else
            packRows16(yPlane, frame.bytesPerLine(0), uPlane, vPlane, frame.bytesPerLine(1), format.bits, shiftW,
                       shiftH, width, out.data(), first, end);
    };
    // Threads are clamped to 1 to 8; each call of rows writes only output rows [first, end).
    vistamo::threads::forRowBands(height, std::clamp(threads, 1, 8), rows);
    return true;
}

PackedPicture FrameIntake::prepare(const media::VideoFrame& frame) {
    if (!frame.isValid() || intakeSize(frame.size()).isEmpty())
        return {};
    // Frames 2160 pixels wide or wider are shown at half size: software GL
    // samples a picture of a quarter of the bytes about twice as fast.
    const bool half = intakeSize(frame.size()) != frame.size();
    // The frame is kept as it is unless its format cannot be packed directly.
    media::VideoFrame source = frame;
    const PlaneFormat format = planeFormatOf(frame.avFormat());
    if (format.layout == PlaneLayout::None || (half && format.bytesPerSample != 1))
        source = frame.to(media::VideoFormat::Format_YUV420P);
    // A buffer that the view no longer holds is filled again.
    std::shared_ptr<std::vector<uint8_t>> buffer;
    // A use count of 1 means only the pool still holds the buffer, so no earlier picture is
    // overwritten while in use.
    for (const auto& b : buffers_)
        if (b.use_count() == 1) {
            buffer = b;
            break;
        }
    if (!buffer) {
        buffer = std::make_shared<std::vector<uint8_t>>();
        // The pool holds at most four buffers; a fifth is used for this picture only and freed
        // when the picture lets it go.
        if (buffers_.size() < 4)
            buffers_.push_back(buffer);
    }
    if (!packYuv(source, *buffer, kPackThreads, half))
        return {};
    PackedPicture picture;
    picture.texels = buffer;
    // The size is taken from the source, which matches the dimensions packYuv used, halved or not.
    const QSize size = intakeSize(source.size());
    picture.width = size.width();
    picture.height = size.height();
    picture.rule = source.colourRule();
    picture.source = source;
    return picture;
}

bool FrameIntake::build(const media::VideoFrame& frame, const Request& request) {
    if (!request.buildCoordinates || !frame.isValid())
        return false;
    // For twins only the frame size of the given record is filled in.
    if (request.kind == Twins) {
        ImageData record = request.record;
        record.frameWidth = frame.width();
        record.frameHeight = frame.height();
        twins_.setImageData(record);
        return true;
    }
    if (request.kind != Sphere)
        return false;
    if (request.record.calibrated) {
        // The calibration was measured on a picture of its own width: scale
        // circle and sizes to this frame.
        ImageData record = request.record;
        record.frameWidth = frame.width();
        record.frameHeight = frame.height();
        // x is frame width over calibration width, e.g. calibration 1920 and frame 3840 give x =
        // 2, so a radius of 900 becomes 1800; std::max avoids dividing by zero, and the circle is
        // scaled only when there is exactly one lens.
        const double x = double(record.frameWidth) / std::max(record.calibWidth, 1);
        record.calibWidth = saturatedInt(record.calibWidth * x);
        record.calibHeight = saturatedInt(record.calibHeight * x);
        if (record.lenses.size() == 1) {
            LenParam& lens = record.lenses[0];
            lens.radius = saturatedInt(lens.radius * x);
            lens.centerX = saturatedInt(lens.centerX * x);
            lens.centerY = saturatedInt(lens.centerY * x);
        }
        sphere_.setImageData(record);
        return true;
    }
    // The circle is searched on the picture as B, G, R, A, converted by the
    // frame's colour rule.
    const QImage image = frame.toImage(QImage::Format_ARGB32, intakeSize(frame.size()));
    if (image.isNull())
        return false;
    // The matrix wraps the image's bytes and row stride without copying, so it is valid only while
    // image lives.
    const cv::Mat pixels(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         size_t(image.bytesPerLine()));
    const vision::CircleFit fit = vision::detectFisheyeCircle(pixels);
    ImageData record;
    record.calibrated = true;
    record.frameWidth = fit.width;
    record.frameHeight = fit.height;
    record.fov = vision::kDetectedFov;
    LenParam lens;
    lens.radius = saturatedInt(fit.radius);
    lens.centerX = saturatedInt(fit.centerX);
    lens.centerY = saturatedInt(fit.centerY);
    record.lenses.push_back(lens);
    sphere_.setImageData(record);
    return true;
}

std::vector<lens::LensPair> twinsBandPairs(const PackedPicture& picture, const float* coordsA, const float* coordsB,
                                           const float* weightsB, size_t vertices) {
    std::vector<lens::LensPair> pairs;
    if (!picture.isValid())
        return pairs;
    const colour::YuvToRgb toRgb = colour::yuvToRgb(picture.rule);
    const std::vector<uint8_t>& texels = *picture.texels;
    // A coordinate outside [0, 1], or NaN, which fails every comparison, gives no sample.
    auto sample = [&](float u, float v, uint8_t rgb[3]) {
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
            return false;
        // Nearest texel: u = 1.0 gives x = width, which is clamped to the last column.
        const int x = std::min(int(u * float(picture.width)), picture.width - 1);
        const int y = std::min(int(v * float(picture.height)), picture.height - 1);
        const uint8_t* t = &texels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
        for (int c = 0; c < 3; ++c) {
            float value = 0;
            for (int k = 0; k < 3; ++k)
                value += toRgb.m[3 * c + k] * (float(t[k]) / 255.0f - toRgb.offset[k]);
            rgb[c] = uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
        }
        return true;
    };
    for (size_t i = 0; i < vertices; ++i) {
        // Only vertices whose weightsB lies strictly between 0 and 1 give a pair; NaN weights are
        // skipped as well.
        if (!(weightsB[i] > 0.0f && weightsB[i] < 1.0f))
            continue;
        lens::LensPair pair;
        // A pair is kept only when both of its coordinates fall inside the picture.
        if (sample(coordsA[2 * i], coordsA[2 * i + 1], pair.a) && sample(coordsB[2 * i], coordsB[2 * i + 1], pair.b))
            pairs.push_back(pair);
    }
    return pairs;
}

}  // namespace vistamo::render
