/*
 * Turns 8-bit planes by a correction: exactSource follows an output pixel's direction through the
 * turn to a source pixel, prepare does this on a grid of nodes, and turnPlane interpolates between
 * nodes in 16.16 fixed point and samples the source bilinearly. prepare must run before turnPlane;
 * until then ready() is false and turnPlane writes nothing. prepare sets node columns, picks node
 * rows by halving bands whose middle strays from linear interpolation, stores each node's source
 * position and flags cells to work out pixel by pixel. turnPlane hands bands to threads; each
 * writes only its own rows and reads the state prepare left.
 */
#include "panorama_turn.h"

#include <algorithm>
#include <cmath>

#include "row_bands.h"

namespace vistamo::motion {
namespace {

// The interpolation must hold to this (source pixels) at the cells' middles.
constexpr float kMiss = 0.25f;
// Corners further apart than this in the source are never interpolated.
constexpr float kSpread = 64;

// x brought within half a turn of near (the same column seen round the wrap).
inline float unwrapped(float x, float near, int width) {
    // Moves by whole widths: width 1000, near 5 and x 995 give −5.
    const float w = float(width);
    while (x - near > w / 2)
        x -= w;
    while (near - x > w / 2)
        x += w;
    return x;
}

inline int wrapColumn(int x, int width) {
    // C++ % keeps the dividend's sign, so −3 % 10 is −3, moved to 7.
    x %= width;
    return x < 0 ? x + width : x;
}

float spread(const float v[4]) { return *std::max_element(v, v + 4) - *std::min_element(v, v + 4); }

}  // namespace

void PanoramaTurn::exactSource(double x, double y, float& sx, float& sy) const {
    double px, py;
    // Output pixel to direction o, turned to C·o, back to source pixel coordinates, neither
    // rounded nor wrapped.
    directionPixel(rotate(correction_, pixelDirection(x, y, width_, height_)), width_, height_, px, py);
    sx = float(px);
    sy = float(py);
}

void PanoramaTurn::corners(int band, int column, float cx[4], float cy[4]) const {
    const size_t columns = nodeX_.size();
    // i is the cell's top-left node in the row-major node arrays; +1 is to its right and +columns
    // below, so band and column must leave room for both.
    const size_t i = size_t(band) * columns + size_t(column);
    const float base = sourceX_[i];
    cx[0] = base;
    // Unwrapped so a cell on the seam interpolates across it rather than through the whole width.
    cx[1] = unwrapped(sourceX_[i + 1], base, width_);
    cx[2] = unwrapped(sourceX_[i + columns], base, width_);
    cx[3] = unwrapped(sourceX_[i + columns + 1], base, width_);
    cy[0] = sourceY_[i];
    cy[1] = sourceY_[i + 1];
    cy[2] = sourceY_[i + columns];
    cy[3] = sourceY_[i + columns + 1];
}

void PanoramaTurn::prepare(const Quat& correction, int width, int height) {
    correction_ = normalised(correction);
    width_ = std::max(2, width);
    height_ = std::max(2, height);
    // Width 3840 gives 30, clamped to 16; width 640 gives 5; width 256 gives 2, raised to 4.
    step_ = std::clamp(width_ / 128, 4, 16);
    nodeX_.clear();
    // The last column is always a node: width 10 with step 4 gives nodes 0, 4, 8, 9.
    for (int x = 0; x < width_ - 1; x += step_)
        nodeX_.push_back(x);
    nodeX_.push_back(width_ - 1);

    // Rows of nodes: every step_ rows, halved where a band's middle row is
    // missed by the interpolation between its edges (tried on every fourth
    // column).
    auto misses = [&](int y0, int y1) {
        const double mid = (y0 + y1) / 2.0;
        for (size_t c = 0; c < nodeX_.size(); c += 4) {
            float ax, ay, bx, by, mx, my;
            exactSource(nodeX_[c], y0, ax, ay);
            exactSource(nodeX_[c], y1, bx, by);
            exactSource(nodeX_[c], mid, mx, my);
            const float t = float((mid - y0) / (y1 - y0));
            // Unwrapped against the top so a seam crossing is not mistaken for a miss.
            bx = unwrapped(bx, ax, width_);
            mx = unwrapped(mx, ax, width_);
            if (std::fabs(ax + (bx - ax) * t - mx) > kMiss || std::fabs(ay + (by - ay) * t - my) > kMiss)
                return true;
        }
        return false;
    };
    nodeY_.assign(1, 0);
    for (int y = 0; y < height_ - 1;) {
        // The min keeps the last node row at height − 1.
        int next = std::min(y + step_, height_ - 1);
        // With step 16 this tries 16, 8, 4 and 2 rows; a one-row band is taken untested.
        while (next - y > 1 && misses(y, next))
            next = y + (next - y) / 2;
        nodeY_.push_back(next);
        y = next;
    }

    const size_t columns = nodeX_.size();
    sourceX_.assign(columns * nodeY_.size(), 0);
    sourceY_.assign(sourceX_.size(), 0);
    for (size_t r = 0; r < nodeY_.size(); ++r)
        for (size_t c = 0; c < columns; ++c)
            exactSource(nodeX_[c], nodeY_[r], sourceX_[r * columns + c], sourceY_[r * columns + c]);

    // Cells that cannot be interpolated: far-apart corners, or a middle the
    // interpolation misses.
    exact_.assign((columns - 1) * (nodeY_.size() - 1), 0);
    for (size_t r = 0; r + 1 < nodeY_.size(); ++r)
        for (size_t c = 0; c + 1 < columns; ++c) {
            float cx[4], cy[4];
            corners(int(r), int(c), cx, cy);
            // Corners more than 64 source pixels apart, as where a pole lands, are not
            // interpolated.
            bool exact = spread(cx) > kSpread || spread(cy) > kSpread;
            if (!exact) {
                float sx, sy;
                exactSource((nodeX_[c] + nodeX_[c + 1]) / 2.0, (nodeY_[r] + nodeY_[r + 1]) / 2.0, sx, sy);
                const float mx = (cx[0] + cx[1] + cx[2] + cx[3]) / 4, my = (cy[0] + cy[1] + cy[2] + cy[3]) / 4;
                // The mean of the corners is the bilinear value at the cell's middle; it must lie
                // within a quarter pixel of the exact one.
                exact = std::fabs(unwrapped(sx, mx, width_) - mx) > kMiss || std::fabs(sy - my) > kMiss;
            }
            exact_[r * (columns - 1) + c] = exact ? 1 : 0;
        }
}

int PanoramaTurn::exactCells() const { return int(std::count(exact_.begin(), exact_.end(), 1)); }

void PanoramaTurn::turnPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int threads) const {
    if (!ready())
        return;
    const int w = width_, h = height_;
    // The last row in 16.16, the highest fy that sample reads.
    const int32_t lastRow = (h - 1) << 16;
    // One bilinear sample at 16.16 fixed-point (fx, fy): columns wrap
    // (fx within a turn of the picture), rows clamp.
    auto sample = [&](int32_t fx, int32_t fy) -> uint8_t {
        const int32_t yy = std::clamp(fy, 0, lastRow);
        int ix = fx >> 16;
        // Weights are the top 8 bits of the 16-bit fraction, 0 to 255.
        const int ax = (fx >> 8) & 0xFF, ay = (yy >> 8) & 0xFF;
        if (ix < 0)
            ix += w;
        else if (ix >= w)
            ix -= w;
        // The right neighbour of the last column is column 0.
        const int ix1 = ix + 1 == w ? 0 : ix + 1;
        // The bottom row repeats itself rather than reading past the picture.
        const int iy = yy >> 16, iy1 = iy + 1 < h ? iy + 1 : iy;
        const uint8_t* a = src + size_t(iy) * size_t(srcStride);
        const uint8_t* b = src + size_t(iy1) * size_t(srcStride);
        const int top = a[ix] * (256 - ax) + a[ix1] * ax;
        const int bottom = b[ix] * (256 - ax) + b[ix1] * ax;
        // The weights total 256·256 = 65536; +32768 rounds, so a flat 200 stays (200·65536 +
        // 32768) >> 16 = 200.
        return uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
    };
    const size_t columns = nodeX_.size();
    const int bands = int(nodeY_.size()) - 1;
    threads::forRowBands(bands, threads, [&](int firstBand, int endBand) {
        for (int r = firstBand; r < endBand; ++r) {
            const int y0 = nodeY_[size_t(r)], y1 = nodeY_[size_t(r) + 1];
            // A band owns its rows from y0 up to y1; the last band y1 too.
            const int rows = r == bands - 1 ? y1 - y0 + 1 : y1 - y0;
            for (size_t c = 0; c + 1 < columns; ++c) {
                const int x0 = nodeX_[c], x1 = nodeX_[c + 1];
                const int pixels = c + 2 == columns ? x1 - x0 + 1 : x1 - x0;
                if (exact_[size_t(r) * (columns - 1) + c]) {
                    for (int j = 0; j < rows; ++j)
                        for (int i = 0; i < pixels; ++i) {
                            float sx, sy;
                            exactSource(x0 + i, y0 + j, sx, sy);
                            // Integer part wrapped and fraction kept, so fx lies in [0, w); sy is
                            // clamped in sample.
                            const float fx = float(wrapColumn(int(std::floor(sx)), w)) + (sx - std::floor(sx));
                            dst[size_t(y0 + j) * size_t(dstStride) + size_t(x0 + i)] =
                                sample(int32_t(fx * 65536.0f), int32_t(sy * 65536.0f));
                        }
                    continue;
                }
                float cx[4], cy[4];
                corners(r, int(c), cx, cy);
                const float dw = float(x1 - x0), dh = float(y1 - y0);
                for (int j = 0; j < rows; ++j) {
                    // ty runs from 0 towards 1, reaching 1 only on the last band's extra row.
                    const float ty = float(j) / dh;
                    const float lx = cx[0] + (cx[2] - cx[0]) * ty, rx = cx[1] + (cx[3] - cx[1]) * ty;
                    const float ly = cy[0] + (cy[2] - cy[0]) * ty, ry = cy[1] + (cy[3] - cy[1]) * ty;
                    int32_t fx = int32_t(std::lround(lx * 65536.0f)), fy = int32_t(std::lround(ly * 65536.0f));
                    // Stepping by the width over dw brings the last cell column's extra pixel onto
                    // the right corners.
                    const int32_t stepX = int32_t(std::lround((rx - lx) / dw * 65536.0f));
                    const int32_t stepY = int32_t(std::lround((ry - ly) / dw * 65536.0f));
                    uint8_t* out = dst + size_t(y0 + j) * size_t(dstStride) + size_t(x0);
                    const int32_t endX = fx + stepX * (pixels - 1), endY = fy + stepY * (pixels - 1);
                    // Most runs lie inside the picture: no wrap, no clamp.
                    if (std::min(fx, endX) >= 0 && std::max(fx, endX) < (w - 1) << 16 && std::min(fy, endY) >= 0 &&
                        std::max(fy, endY) < (h - 1) << 16) {
                        for (int i = 0; i < pixels; ++i, fx += stepX, fy += stepY) {
                            const int ax = (fx >> 8) & 0xFF, ay = (fy >> 8) & 0xFF;
                            const uint8_t* a = src + size_t(fy >> 16) * size_t(srcStride) + size_t(fx >> 16);
                            const int top = a[0] * (256 - ax) + a[1] * ax;
                            const int bottom = a[srcStride] * (256 - ax) + a[srcStride + 1] * ax;
                            out[i] = uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
                        }
                        continue;
                    }
                    // Runs that leave the picture go through sample, which wraps columns and
                    // clamps rows.
                    for (int i = 0; i < pixels; ++i, fx += stepX, fy += stepY)
                        out[i] = sample(fx, fy);
                }
            }
        }
    });
}

}  // namespace vistamo::motion
