#include "twins_remap.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "row_bands.h"
#include "seam_blend.h"
#include "stitch_geometry.h"
#include "track_sampler.h"

namespace loomfold {

namespace {

constexpr int kFrac = 8;
constexpr int kOne = 1 << kFrac;

// A place in 16.16 fixed point. Places far off the frame (and NaN) are held
// within the sampler's reach; they sample the frame's edge anyway.
inline int32_t placeFixed(float place) {
    constexpr float kHigh = float(kLargestPlace / 65536), kLow = -kHigh;
    const float held = !(place > kLow) ? kLow : (place < kHigh ? place : kHigh);
    const float scaled = held * 65536.0f;
    return int32_t(scaled + (scaled >= 0 ? 0.5f : -0.5f));
}

// The chroma place (16.16) of a luma place: chroma texels sit at half the
// luma position, (x + 0.5) / 2 − 0.5.
inline int32_t chromaPlace(int32_t luma) { return ((luma + 32768) >> 1) - 32768; }
inline float chromaPlace(float luma) { return (luma + 0.5f) / 2.0f - 0.5f; }

// The seam blend of the Twins fragment program: the weight of colB (after
// the program's lens swap) at clip position (x, y) of the recorded sphere.
float seamWeightOfB(float x, float y, float maskDegree) {
    const float m = vistamo::lens::seamHalfBand(maskDegree, (y + 1.0f) * 90.0f);
    return vistamo::lens::seamWeightB(x * 180.0f + 180.0f, 90.0f, 270.0f, m);
}

// A vertex attribute (u, v) interpolated as the rasteriser does over the
// strip's triangles at cell position (s, t) of column ci, row ri.
void interpolate(const std::vector<float>& coords, int ri, int ci, float s, float t, float& u, float& v) {
    // Strip index of column c in row r: the zig-zag runs right on even rows.
    // (stripColumn is its own inverse.)
    auto at = [&](int c, int lower, int comp) {
        return coords[vistamo::lens::stripIndex(ri, vistamo::lens::stripColumn(ri, c), lower, 2) + size_t(comp)];
    };
    for (int comp = 0; comp < 2; ++comp) {
        const float U0 = at(ci, 0, comp), U1 = at(ci + 1, 0, comp);
        const float L0 = at(ci, 1, comp), L1 = at(ci + 1, 1, comp);
        float value;
        if (ri % 2 == 0) {
            // Diagonal from lower-left to upper-right.
            value = s + t <= 1.0f ? U0 + s * (U1 - U0) + t * (L0 - U0)
                                  : L1 + (1.0f - s) * (L0 - L1) + (1.0f - t) * (U1 - L1);
        } else {
            // Diagonal from upper-left to lower-right.
            value = s >= t ? U0 + s * (U1 - U0) + t * (L1 - U1) : U0 + t * (L0 - U0) + s * (L1 - L0);
        }
        (comp == 0 ? u : v) = value;
    }
}

// The lens coordinate (u, v) at clip position (xn, yn).
void lensCoordinate(const std::vector<float>& coords, float xn, float yn, float& u, float& v) {
    const float r = std::clamp((1.0f - yn) / 0.025f, 0.0f, float(kGridRows) - 1e-3f);
    const float c = std::clamp((xn + 1.0f) / 0.0125f, 0.0f, float(kGridColumns) - 1e-3f);
    const int ri = int(r), ci = int(c);
    interpolate(coords, ri, ci, c - float(ci), r - float(ri), u, v);
}

// Where a clip position lies on the grid: its cell along one axis and the
// fraction across it, as interpolate() finds them.
struct GridPlace {
    int cell;
    float fraction;
};
GridPlace gridColumnOf(float xn) {
    const float c = std::clamp((xn + 1.0f) * 80.0f, 0.0f, float(kGridColumns) - 1e-3f);
    return GridPlace{int(c), c - float(int(c))};
}
GridPlace gridRowOf(float yn) {
    const float r = std::clamp((1.0f - yn) * 40.0f, 0.0f, float(kGridRows) - 1e-3f);
    return GridPlace{int(r), r - float(int(r))};
}

// The triangle of the grid that a place lies in, as interpolate() picks
// it; a lens place is linear within one. (Right on an edge it may name the
// neighbour: both give the same place there.)
inline int triangleOf(const GridPlace& column, const GridPlace& row) {
    const float s = column.fraction, t = row.fraction;
    const bool second = row.cell % 2 == 0 ? s + t > 1.0f : s < t;
    return 2 * column.cell + (second ? 1 : 0);
}

// The lenses a pixel of lens 1's weight w1 (of 256) shows: bit 0 lens 0,
// bit 1 lens 1.
inline uint8_t lensesOf(int w1) { return uint8_t((w1 < kOne ? 1 : 0) | (w1 > 0 ? 2 : 0)); }

inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

TwinsRemap::ViewLenses TwinsRemap::viewLenses(const Setup& setup, const ViewMap& view, bool swapped) const {
    ViewLenses l;
    l.columns = (width_ + ViewLenses::kStep - 1) / ViewLenses::kStep + 1;
    l.rows = (height_ + ViewLenses::kStep - 1) / ViewLenses::kStep + 1;
    l.nodes.resize(size_t(l.columns) * size_t(l.rows) * 5);
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    split(l.rows, threads, [&](int first, int end) {
        std::vector<float> places(size_t(l.columns) * 4);
        for (int r = first; r < end; ++r) {
            view.positions(double(std::min(r * ViewLenses::kStep, height_)), 0, ViewLenses::kStep, l.columns,
                           places.data());
            for (int c = 0; c < l.columns; ++c) {
                const float* p = &places[size_t(c) * 4];
                float* node = &l.nodes[(size_t(r) * size_t(l.columns) + size_t(c)) * 5];
                const float b = seamWeightOfB(p[2], p[3], setup.maskDegree);
                node[4] = std::clamp(swapped ? 1.0f - b : b, 0.0f, 1.0f);
                for (int lens = 0; lens < 2; ++lens) {
                    float u = 0, v = 0;
                    lensCoordinate(lens == 0 ? *setup.coordsA : *setup.coordsB, p[0], p[1], u, v);
                    node[2 * lens] = u * float(frameW_) - 0.5f;
                    node[2 * lens + 1] = v * float(frameH_) - 0.5f;
                }
            }
        }
    });
    return l;
}

void TwinsRemap::ViewLenses::rowAt(float y, float* out) const {
    const float fy = std::clamp(y / float(kStep), 0.0f, float(rows - 1) - 1e-4f);
    const int r = int(fy);
    const float t = fy - float(r);
    const float* top = &nodes[size_t(r) * size_t(columns) * 5];
    const float* bottom = top + size_t(columns) * 5;
    for (size_t k = 0; k < size_t(columns) * 5; ++k)
        out[k] = top[k] + t * (bottom[k] - top[k]);
}

void TwinsRemap::ViewLenses::along(const float* row, float x, float out[5]) const {
    const float fx = std::clamp(x / float(kStep), 0.0f, float(columns - 1) - 1e-4f);
    const int c = int(fx);
    const float s = fx - float(c);
    const float* left = row + size_t(c) * 5;
    for (int k = 0; k < 5; ++k)
        out[k] = left[k] + s * (left[k + 5] - left[k]);
}

template <typename Place>
void TwinsRemap::appendRow(const uint16_t* weight1, const int* keys, int columns, Place place, PieceBand& rows) {
    rows.rowStart.push_back(uint32_t(rows.pieces.size()));
    int x = 0;
    while (x < columns) {
        const uint8_t lenses = lensesOf(weight1[x]);
        int end = x + 1;
        while (end < columns && keys[end] == keys[x] && lensesOf(weight1[end]) == lenses)
            ++end;
        Piece piece{};
        piece.begin = x;
        piece.end = end;
        piece.lenses = lenses;
        piece.weights = uint32_t(rows.weights.size());
        if (lenses == 3)
            rows.weights.insert(rows.weights.end(), weight1 + x, weight1 + end);
        for (int lens = 0; lens < 2; ++lens) {
            if (!(lenses & (1 << lens)))
                continue;
            // The place is linear along the piece: its two ends give it.
            float x0 = 0, y0 = 0;
            place(lens, x, x0, y0);
            SampleTrack& track = piece.track[lens];
            track = SampleTrack{placeFixed(x0), placeFixed(y0), 0, 0};
            if (end - x > 1) {
                // Rounded towards zero: every place stays between the ends.
                float x1 = 0, y1 = 0;
                place(lens, end - 1, x1, y1);
                auto step = [&](int32_t from, int32_t to) {
                    return int32_t(std::clamp<int64_t>((int64_t(to) - from) / (end - 1 - x), INT32_MIN, INT32_MAX));
                };
                track.dx = step(track.x, placeFixed(x1));
                track.dy = step(track.y, placeFixed(y1));
            }
        }
        rows.pieces.push_back(piece);
        x = end;
    }
}

void TwinsRemap::PieceRows::reset(int bandCount) {
    bands.resize(size_t(bandCount));
    for (PieceBand& band : bands) {
        band.pieces.clear();
        band.weights.clear();
        band.rowStart.clear();
    }
    rows.clear();
}

void TwinsRemap::PieceRows::index() {
    for (const PieceBand& band : bands)
        for (size_t r = 0; r < band.rowStart.size(); ++r) {
            const size_t end = r + 1 < band.rowStart.size() ? band.rowStart[r + 1] : band.pieces.size();
            rows.push_back(Row{band.pieces.data() + band.rowStart[r], band.pieces.data() + end, band.weights.data()});
        }
}

bool TwinsRemap::prepare(const Setup& setup) {
    // The chroma planes need two texels a side for a bilinear footprint.
    if (setup.width <= 0 || setup.height <= 0 || setup.frameWidth < 4 || setup.frameHeight < 4 || !setup.coordsA ||
        !setup.coordsB || setup.coordsA->size() != size_t(kGridVertices) * 2 ||
        setup.coordsB->size() != size_t(kGridVertices) * 2)
        return false;
    width_ = setup.width;
    height_ = setup.height;
    {
        const vistamo::colour::RgbToYuv m = vistamo::colour::rgbToYuv(setup.outputColour);
        auto fixed = [](float v) { return int(std::lround(double(v) * (1 << 15))); };
        output_ = OutputCoefficients{fixed(m.m[0]), fixed(m.m[1]), fixed(m.m[2]), fixed(m.m[3]), fixed(m.m[4]),
                                     fixed(m.m[5]), fixed(m.m[6]), fixed(m.m[7]), fixed(m.m[8]), 0,
                                     int(m.offset[0]), int(m.offset[1])};
        output_.ySum = output_.yr + output_.yg + output_.yb;
    }
    frameW_ = setup.frameWidth;
    frameH_ = setup.frameHeight;
    outputRule_ = setup.outputColour;
    // The program swaps the lenses when yaw0 > yaw1: colB is then lens 0.
    const bool swapped = setup.yaw0 > setup.yaw1;
    const ViewMap* view = setup.view && setup.view->width() == width_ && setup.view->height() == height_
                              ? setup.view : nullptr;
    // A reframed output's view moves every frame: its lens places and
    // weights are worked out on nodes 8 pixels apart and interpolated, so
    // that the maps cost little more than writing them.
    ViewLenses lenses;
    if (view)
        lenses = viewLenses(setup, *view, swapped);
    const auto nodeSpan = [&lenses](float x) {
        return int(std::clamp(x / float(ViewLenses::kStep), 0.0f, float(lenses.columns - 1) - 1e-4f));
    };
    const std::vector<float>* coords[2] = {setup.coordsA, setup.coordsB};
    const bool levelled = !setup.level.isIdentity();

    // Each column's place on the grid, the same on every row.
    std::vector<GridPlace> pixelColumns(static_cast<size_t>(width_)), blockGrid(static_cast<size_t>(width_ / 2));
    for (int x = 0; x < width_; ++x)
        pixelColumns[size_t(x)] = gridColumnOf((float(x) + 0.5f) / float(width_) * 2.0f - 1.0f);
    for (int bx = 0; bx < width_ / 2; ++bx)
        blockGrid[size_t(bx)] = gridColumnOf(float(2 * bx + 1) / float(width_) * 2.0f - 1.0f);

    // Bands of rows on every core, each with its own pieces, joined in row
    // order afterwards.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    std::vector<uint16_t> weight1(size_t(width_) * size_t(height_));  // lens 1's, per pixel, for the blocks
    const int bandRows = (height_ + threads - 1) / threads;
    pixels_.reset(threads);
    split(height_, threads, [&](int firstRow, int endRow) {
        PieceBand& band = pixels_.bands[size_t(firstRow / bandRows)];
        std::vector<int> keys(static_cast<size_t>(width_));
        std::vector<float> row5(view ? size_t(lenses.columns) * 5 : 0);
        for (int row = firstRow; row < endRow; ++row) {
            uint16_t* weights = weight1.data() + size_t(row) * size_t(width_);
            // Output row 0 is the top: the framebuffer's last row.
            const float yn = (float(height_ - 1 - row) + 0.5f) / float(height_) * 2.0f - 1.0f;
            if (view) {
                lenses.rowAt(float(row) + 0.5f, row5.data());
                // Along each span between two nodes the weight changes by
                // the same step from pixel to pixel.
                constexpr int kStep = ViewLenses::kStep;
                for (int c = 0; c * kStep < width_; ++c) {
                    const int span = std::min(c, lenses.columns - 2);
                    const float* a = row5.data() + size_t(span) * 5;
                    const float step = (a[9] - a[4]) / float(kStep);
                    float w = a[4] + (float(c * kStep - span * kStep) + 0.5f) * step;
                    for (int x = c * kStep; x < std::min(width_, (c + 1) * kStep); ++x, w += step) {
                        weights[x] = uint16_t(int(std::clamp(w, 0.0f, 1.0f) * kOne + 0.5f));
                        keys[size_t(x)] = span;
                    }
                }
                appendRow(weights, keys.data(), width_,
                          [&](int lens, int x, float& px, float& py) {
                              float v[5];
                              lenses.along(row5.data(), float(x) + 0.5f, v);
                              px = v[2 * lens];
                              py = v[2 * lens + 1];
                          },
                          band);
                continue;
            }
            auto xnOf = [this](int x) { return (float(x) + 0.5f) / float(width_) * 2.0f - 1.0f; };
            // Unlevelled, the recorded sphere is the output's: a row's
            // seam band is the same along it.
            const float rowBand = vistamo::lens::seamHalfBand(setup.maskDegree, (yn + 1.0f) * 90.0f);
            const GridPlace gridRow = gridRowOf(yn);
            for (int x = 0; x < width_; ++x) {
                float b;
                if (levelled) {
                    float recordedX, recordedY;
                    vistamo::lens::recordedClipPosition(setup.level, xnOf(x), yn, recordedX, recordedY);
                    b = seamWeightOfB(recordedX, recordedY, setup.maskDegree);
                } else {
                    b = vistamo::lens::seamWeightB(xnOf(x) * 180.0f + 180.0f, 90.0f, 270.0f, rowBand);
                }
                weights[x] = uint16_t(int(std::clamp(swapped ? 1.0f - b : b, 0.0f, 1.0f) * kOne + 0.5f));
                keys[size_t(x)] = triangleOf(pixelColumns[size_t(x)], gridRow);
            }
            appendRow(weights, keys.data(), width_,
                      [&](int lens, int x, float& px, float& py) {
                          // Texture coordinates are in units of the luma
                          // stride, the frame width for a tightly packed frame.
                          float u = 0, v = 0;
                          lensCoordinate(*coords[lens], xnOf(x), yn, u, v);
                          px = u * float(frameW_) - 0.5f;
                          py = v * float(frameH_) - 0.5f;
                      },
                      band);
        }
    });
    pixels_.index();

    // Each 2 × 2 block samples each lens's chroma once, at its centre (the
    // chroma planes have a quarter of the samples), with the block's mean
    // weight.
    const int blockRows = height_ / 2, blockColumns = width_ / 2;
    const int bandBlockRows = (blockRows + threads - 1) / threads;
    blocks_.reset(threads);
    split(blockRows, threads, [&](int firstBlockRow, int endBlockRow) {
        PieceBand& band = blocks_.bands[size_t(firstBlockRow / std::max(1, bandBlockRows))];
        std::vector<int> keys(static_cast<size_t>(blockColumns));
        std::vector<uint16_t> weights(static_cast<size_t>(blockColumns));
        std::vector<float> row5(view ? size_t(lenses.columns) * 5 : 0);
        for (int by = firstBlockRow; by < endBlockRow; ++by) {
            const float yn = float(height_ - 1 - 2 * by) / float(height_) * 2.0f - 1.0f;
            if (view)
                lenses.rowAt(2.0f * float(by) + 1.0f, row5.data());
            const GridPlace blockGridRow = gridRowOf(yn);
            for (int bx = 0; bx < blockColumns; ++bx) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += weight1[size_t(2 * by + k / 2) * size_t(width_) + size_t(2 * bx + k % 2)];
                weights[size_t(bx)] = uint16_t((sum + 2) / 4);
                keys[size_t(bx)] = view ? nodeSpan(2.0f * float(bx) + 1.0f)
                                        : triangleOf(blockGrid[size_t(bx)], blockGridRow);
            }
            appendRow(weights.data(), keys.data(), blockColumns,
                      [&](int lens, int bx, float& px, float& py) {
                          float lumaX = 0, lumaY = 0;
                          if (view) {
                              float v[5];
                              lenses.along(row5.data(), 2.0f * float(bx) + 1.0f, v);
                              lumaX = v[2 * lens];
                              lumaY = v[2 * lens + 1];
                          } else {
                              float u = 0, w = 0;
                              lensCoordinate(*coords[lens], float(2 * bx + 1) / float(width_) * 2.0f - 1.0f, yn, u,
                                             w);
                              lumaX = u * float(frameW_) - 0.5f;
                              lumaY = w * float(frameH_) - 0.5f;
                          }
                          px = chromaPlace(lumaX);
                          py = chromaPlace(lumaY);
                      },
                      band);
        }
    });
    blocks_.index();
    return true;
}

namespace {

constexpr int kCoefficientBits = 13;
constexpr int kShift = kFrac + kCoefficientBits;  // 2^21 per level
constexpr int kRound = 1 << (kShift - 1);
// Gains in 1/2048, below 4: a colour (8.8, within ±2^17) times its gain
// stays within int32.
constexpr int kGainBits = 11;
constexpr float kLargestGain = 3.99f;
constexpr int kColourLimit = 1 << 17;

// A tightly packed frame's plane.
SamplePlane planeOf(const stitch_frame& frame, int plane, int width, int height) {
    return SamplePlane{frame.data[plane], width, width, height};
}

// A tightly packed 4:2:0 frame's three planes.
struct FramePlanes {
    SamplePlane luma, chroma[2];
};
FramePlanes planesOf(const stitch_frame& frame, int width, int height) {
    return FramePlanes{planeOf(frame, 0, width, height),
                       {planeOf(frame, 1, width / 2, height / 2), planeOf(frame, 2, width / 2, height / 2)}};
}

// The plane's sample (8.8) at one 16.16 place.
inline int sampleOne(const SamplePlane& plane, int32_t x, int32_t y) {
    uint16_t sample = 0;
    sampleTrackScalar(plane, SampleTrack{x, y, 0, 0}, 1, &sample);
    return sample;
}

// Rows of samples, each with the room sampleTrack may write past its end.
class RowBuffers {
public:
    RowBuffers(size_t columns, int rows) : stride_(columns + 8), data_(stride_ * size_t(rows)) {}
    uint16_t* operator[](int row) { return data_.data() + size_t(row) * stride_; }

private:
    size_t stride_;
    std::vector<uint16_t> data_;
};

// One band's scratch for a 4:2:0 render: both lenses' samples and lens
// 1's weights along a row, and along its row of blocks.
struct LensRows {
    explicit LensRows(size_t width) : pixels(width, 3), blocks(width / 2, 3) {}
    RowBuffers pixels, blocks;
    uint16_t* const lens[2] = {pixels[0], pixels[1]};
    uint16_t* const weight1 = pixels[2];
    uint16_t* const blockLens[2] = {blocks[0], blocks[1]};
    uint16_t* const blockWeight = blocks[2];
};

// out = a · (1 − w) + b · w, 8.8 samples, w of 256.
__attribute__((target_clones("avx2", "default"))) void blendSamples(const uint16_t* a, const uint16_t* b,
                                                                   const uint16_t* w1, int count, uint16_t* out) {
    for (int x = 0; x < count; ++x)
        out[x] = uint16_t((a[x] * (kOne - w1[x]) + b[x] * w1[x]) >> kFrac);
}

// The same rounded to 8 bits.
__attribute__((target_clones("avx2", "default"))) void blendToBytes(const uint16_t* a, const uint16_t* b,
                                                                   const uint16_t* w1, int count, uint8_t* out) {
    for (int x = 0; x < count; ++x)
        out[x] = uint8_t((((a[x] * (kOne - w1[x]) + b[x] * w1[x]) >> kFrac) + kOne / 2) >> kFrac);
}

// The input rule and the lenses' gains, for matchedRow.
struct MatchedRule {
    int y, rv, gu, gv, bu, yOffset, cOffset;
    int gain[2][3];
};

// One row of the stitch under the lenses' gains: per column each lens's
// R'G'B' from its samples, under its gain and at most white, blended by
// lens 1's weight, as 8-bit R', G' and B' planes.
__attribute__((target_clones("avx2", "default"))) void matchedRow(
    const uint16_t* y0, const uint16_t* y1, const uint16_t* w1, const uint16_t* u0, const uint16_t* v0,
    const uint16_t* u1, const uint16_t* v1, int count, const MatchedRule& rule, int32_t* red, int32_t* green,
    int32_t* blue) {
    constexpr int kWhite = 255 << 8;
    for (int x = 0; x < count; ++x) {
        int channel[2][3];
        for (int lens = 0; lens < 2; ++lens) {
            const int Y = ((lens ? y1 : y0)[x] - rule.yOffset) * rule.y;
            const int U = (lens ? u1 : u0)[x] - rule.cOffset, V = (lens ? v1 : v0)[x] - rule.cOffset;
            const int raw[3] = {Y + rule.rv * V, Y - rule.gu * U - rule.gv * V, Y + rule.bu * U};  // 2^21 a level
            for (int c = 0; c < 3; ++c) {
                const int level = std::clamp(raw[c] >> kCoefficientBits, -kColourLimit, kColourLimit);
                channel[lens][c] = std::min((level * rule.gain[lens][c]) >> kGainBits, kWhite);
            }
        }
        const int w = w1[x];
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
            const int level = (channel[0][c] * (kOne - w) + channel[1][c] * w) >> kFrac;
            rgb[c] = std::clamp((level + 128) >> 8, 0, 255);
        }
        red[x] = rgb[0];
        green[x] = rgb[1];
        blue[x] = rgb[2];
    }
}

}  // namespace

void TwinsRemap::sampleLenses(const PieceRows& rows, int row, const SamplePlane& plane, uint16_t* const samples[2],
                              uint16_t* weight1, bool chromaOfLuma) {
    for (const Piece* p = rows.begin(row); p != rows.end(row); ++p) {
        const int count = p->end - p->begin;
        for (int lens = 0; lens < 2; ++lens) {
            if (!(p->lenses & (1 << lens)))
                continue;
            SampleTrack track = p->track[lens];
            if (chromaOfLuma)
                track = SampleTrack{chromaPlace(track.x), chromaPlace(track.y), track.dx / 2, track.dy / 2};
            sampleTrack(plane, track, count, samples[lens] + p->begin);
        }
        if (!weight1)
            continue;
        if (p->lenses == 3)
            std::copy_n(rows.weights(row) + p->weights, count, weight1 + p->begin);
        else
            std::fill_n(weight1 + p->begin, count, uint16_t(p->lenses == 2 ? kOne : 0));
    }
}

template <typename Pixel>
void TwinsRemap::walkRow(int row, Pixel pixel) const {
    for (const Piece* piece = pixels_.begin(row); piece != pixels_.end(row); ++piece) {
        const uint16_t* w = pixels_.weights(row) + piece->weights;
        const int single = piece->lenses == 2 ? kOne : 0;
        for (int x = piece->begin; x < piece->end; ++x) {
            const int64_t k = x - piece->begin;
            SampleTrack at[2];
            for (int lens = 0; lens < 2; ++lens) {
                const SampleTrack& t = piece->track[lens];
                at[lens] = SampleTrack{int32_t(t.x + k * t.dx), int32_t(t.y + k * t.dy), t.dx, t.dy};
            }
            pixel(x, int(piece->lenses), piece->lenses == 3 ? int(*w++) : single, at);
        }
    }
}

TwinsRemap::InputCoefficients TwinsRemap::inputCoefficients(const vistamo::colour::ColourRule& rule) {
    // The rule's matrix has no Cb in red and no Cr in blue, and one luma
    // weight for all three: five numbers.
    const vistamo::colour::YuvToRgb m = vistamo::colour::yuvToRgb(rule);
    auto fixed = [](float v) { return int(std::lround(double(v) * (1 << kCoefficientBits))); };
    InputCoefficients c{};
    c.y = fixed(m.m[0]);
    c.rv = fixed(m.m[2]);
    c.gu = -fixed(m.m[4]);
    c.gv = -fixed(m.m[5]);
    c.bu = fixed(m.m[7]);
    c.yOffset = int(std::lround(double(m.offset[0]) * 255 * kOne));
    c.cOffset = int(std::lround(double(m.offset[1]) * 255 * kOne));
    return c;
}

void TwinsRemap::pixelColour(const stitch_frame& frame, const InputCoefficients& in, int lenses, int weight1,
                             const SampleTrack (&at)[2], int rgb[3]) const {
    const FramePlanes framePlanes = planesOf(frame, frameW_, frameH_);
    const SamplePlane planes[3] = {framePlanes.luma, framePlanes.chroma[0], framePlanes.chroma[1]};
    if (!matched_) {
        // The lenses' samples blended, then converted.
        auto yuvOf = [&](const SampleTrack& t, int yuv[3]) {
            const int32_t cx = chromaPlace(t.x), cy = chromaPlace(t.y);
            yuv[0] = sampleOne(planes[0], t.x, t.y);
            yuv[1] = sampleOne(planes[1], cx, cy);
            yuv[2] = sampleOne(planes[2], cx, cy);
        };
        int yuv[3];
        yuvOf(at[lenses == 2 ? 1 : 0], yuv);
        if (lenses == 3) {
            int other[3];
            yuvOf(at[1], other);
            for (int c = 0; c < 3; ++c)
                yuv[c] = (yuv[c] * (kOne - weight1) + other[c] * weight1) >> kFrac;
        }
        const int Y = (yuv[0] - in.yOffset) * in.y;
        const int U = yuv[1] - in.cOffset, V = yuv[2] - in.cOffset;
        rgb[0] = clampByte((Y + in.rv * V + kRound) >> kShift);
        rgb[1] = clampByte((Y - in.gu * U - in.gv * V + kRound) >> kShift);
        rgb[2] = clampByte((Y + in.bu * U + kRound) >> kShift);
        return;
    }
    constexpr int kWhite = 255 << 8;
    // One lens' R'G'B' (8.8) under its gain, at most white.
    auto lensColour = [&](int lens, int out[3]) {
        const SampleTrack& t = at[lens];
        const int32_t cx = chromaPlace(t.x), cy = chromaPlace(t.y);
        const int Y = (sampleOne(planes[0], t.x, t.y) - in.yOffset) * in.y;
        const int U = sampleOne(planes[1], cx, cy) - in.cOffset;
        const int V = sampleOne(planes[2], cx, cy) - in.cOffset;
        const int raw[3] = {Y + in.rv * V, Y - in.gu * U - in.gv * V, Y + in.bu * U};  // 2^21 a level
        for (int c = 0; c < 3; ++c) {
            const int level = std::clamp(raw[c] >> kCoefficientBits, -kColourLimit, kColourLimit);
            out[c] = std::min((level * gain_[lens][c]) >> kGainBits, kWhite);
        }
    };
    int a[3];
    lensColour(lenses == 2 ? 1 : 0, a);
    if (lenses == 3) {
        int b[3];
        lensColour(1, b);
        for (int c = 0; c < 3; ++c)
            a[c] = (a[c] * (kOne - weight1) + b[c] * weight1) >> kFrac;
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = clampByte((a[c] + 128) >> 8);
}

void TwinsRemap::renderRows(const stitch_frame& frame, uint8_t* rgba, int firstRow, int endRow) const {
    const InputCoefficients in = inputCoefficients(frame.colour);
    for (int row = firstRow; row < endRow; ++row) {
        uint8_t* out = rgba + size_t(row) * size_t(width_) * 4;
        walkRow(row, [&](int x, int lenses, int weight1, const SampleTrack (&at)[2]) {
            int rgb[3];
            pixelColour(frame, in, lenses, weight1, at, rgb);
            out[4 * x + 0] = uint8_t(rgb[0]);
            out[4 * x + 1] = uint8_t(rgb[1]);
            out[4 * x + 2] = uint8_t(rgb[2]);
            out[4 * x + 3] = 255;
        });
    }
}

void TwinsRemap::renderYuvRows(const stitch_frame& frame, const Planes& out, int firstPair, int endPair) const {
    const InputCoefficients in = inputCoefficients(frame.colour);
    const OutputCoefficients o = output_;
    constexpr int kHalf = 1 << 14;
    const FramePlanes planes = planesOf(frame, frameW_, frameH_);
    const SamplePlane& luma = planes.luma;
    const SamplePlane* const chroma = planes.chroma;
    // Each pair of rows' blended samples (8.8), then their colour.
    const size_t n = size_t(width_), half = n / 2;
    LensRows scratch(n);
    uint16_t* const* lens = scratch.lens;
    uint16_t* const weight1 = scratch.weight1;
    uint16_t* const* blockLens = scratch.blockLens;
    uint16_t* const blockWeight = scratch.blockWeight;
    RowBuffers blended(n, 2), blendedBlocks(half, 2);
    uint16_t* const lumaSamples[2] = {blended[0], blended[1]};
    uint16_t* const blockChroma[2] = {blendedBlocks[0], blendedBlocks[1]};
    const int64_t lumaBase = int64_t(o.yOffset) << kShift;
    for (int pair = firstPair; pair < endPair; ++pair) {
        for (int h = 0; h < 2; ++h) {
            sampleLenses(pixels_, 2 * pair + h, luma, lens, weight1);
            blendSamples(lens[0], lens[1], weight1, width_, lumaSamples[h]);
        }
        for (int c = 0; c < 2; ++c) {
            sampleLenses(blocks_, pair, chroma[c], blockLens, c == 0 ? blockWeight : nullptr);
            blendSamples(blockLens[0], blockLens[1], blockWeight, int(half), blockChroma[c]);
        }
        uint8_t* lumaRows[2] = {out.data[0] + size_t(2 * pair) * size_t(out.linesize[0]),
                                out.data[0] + size_t(2 * pair + 1) * size_t(out.linesize[0])};
        uint8_t* cb = out.data[1] + size_t(pair) * size_t(out.linesize[1]);
        uint8_t* cr = out.data[2] + size_t(pair) * size_t(out.linesize[2]);
        for (int x = 0; x + 1 < width_; x += 2) {
            const int U = blockChroma[0][x / 2] - in.cOffset, V = blockChroma[1][x / 2] - in.cOffset;
            // Chroma offsets of R, G and B (2^21 a level) shared by the block.
            const int r = in.rv * V, g = -in.gu * U - in.gv * V, b = in.bu * U;
            int Y[4];
            bool inRange = true;
            const int low = -kRound - std::min({r, g, b}), high = (255 << kShift) + kRound - std::max({r, g, b});
            for (int k = 0; k < 4; ++k) {
                Y[k] = (lumaSamples[k / 2][x + k % 2] - in.yOffset) * in.y;
                inRange = inRange && Y[k] >= low && Y[k] < high;
            }
            if (inRange) {
                // No channel clips: the output's luma is linear in Y, and its
                // chroma does not depend on Y (each chroma row sums to 0).
                const int64_t yFromChroma = int64_t(o.yr) * r + int64_t(o.yg) * g + int64_t(o.yb) * b;
                for (int k = 0; k < 4; ++k) {
                    const int64_t level = int64_t(o.ySum) * Y[k] + yFromChroma;
                    lumaRows[k / 2][x + k % 2] = clampByte(int(((level >> 15) + lumaBase + kRound) >> kShift));
                }
                const int64_t cbSum = int64_t(o.ur) * r + int64_t(o.ug) * g + int64_t(o.ub) * b;
                const int64_t crSum = int64_t(o.vr) * r + int64_t(o.vg) * g + int64_t(o.vb) * b;
                constexpr int kChromaShift = kShift + 15;
                cb[x / 2] = clampByte(int((cbSum + (int64_t(1) << (kChromaShift - 1))) >> kChromaShift) + o.cOffset);
                cr[x / 2] = clampByte(int((crSum + (int64_t(1) << (kChromaShift - 1))) >> kChromaShift) + o.cOffset);
                continue;
            }
            int sumR = 0, sumG = 0, sumB = 0;
            for (int k = 0; k < 4; ++k) {
                const int R = clampByte((Y[k] + r + kRound) >> kShift), G = clampByte((Y[k] + g + kRound) >> kShift),
                          B = clampByte((Y[k] + b + kRound) >> kShift);
                lumaRows[k / 2][x + k % 2] = clampByte(((o.yr * R + o.yg * G + o.yb * B + kHalf) >> 15) + o.yOffset);
                sumR += R;
                sumG += G;
                sumB += B;
            }
            cb[x / 2] = clampByte(((o.ur * sumR + o.ug * sumG + o.ub * sumB + 4 * kHalf) >> 17) + o.cOffset);
            cr[x / 2] = clampByte(((o.vr * sumR + o.vg * sumG + o.vb * sumB + 4 * kHalf) >> 17) + o.cOffset);
        }
    }
}

void TwinsRemap::setLensGains(const vistamo::lens::LensGains& gains) {
    matched_ = !(gains == vistamo::lens::LensGains());
    auto fixed = [](float gain) {
        return int(std::lround(double(std::clamp(gain, 0.0f, kLargestGain)) * (1 << kGainBits)));
    };
    for (int c = 0; c < 3; ++c) {
        gain_[0][c] = fixed(gains.a[size_t(c)]);
        gain_[1][c] = fixed(gains.b[size_t(c)]);
    }
}

void TwinsRemap::renderMatchedYuvRows(const stitch_frame& frame, const Planes& out, int firstPair,
                                      int endPair) const {
    // Each lens's samples at each pixel, the pixel's stitched colour, then
    // the output's luma per pixel and its chroma from each 2 × 2 block's
    // mean colour.
    const InputCoefficients in = inputCoefficients(frame.colour);
    const OutputCoefficients o = output_;
    constexpr int kHalf = 1 << 14;
    MatchedRule rule{in.y, in.rv, in.gu, in.gv, in.bu, in.yOffset, in.cOffset, {}};
    std::copy(&gain_[0][0], &gain_[0][0] + 6, &rule.gain[0][0]);
    const FramePlanes framePlanes = planesOf(frame, frameW_, frameH_);
    const SamplePlane planes[3] = {framePlanes.luma, framePlanes.chroma[0], framePlanes.chroma[1]};
    const size_t n = size_t(width_);
    RowBuffers rows(n, 7);
    uint16_t* const weight1 = rows[0];
    uint16_t* const samples[3][2] = {{rows[1], rows[2]}, {rows[3], rows[4]}, {rows[5], rows[6]}};
    std::vector<int32_t> colour(n * 3), sums((n / 2) * 3);
    int32_t* const red = colour.data();
    int32_t* const green = red + n;
    int32_t* const blue = green + n;
    for (int pair = firstPair; pair < endPair; ++pair) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int h = 0; h < 2; ++h) {
            const int row = 2 * pair + h;
            for (int p = 0; p < 3; ++p)
                sampleLenses(pixels_, row, planes[p], samples[p], p == 0 ? weight1 : nullptr, p > 0);
            matchedRow(samples[0][0], samples[0][1], weight1, samples[1][0], samples[2][0], samples[1][1],
                       samples[2][1], width_, rule, red, green, blue);
            uint8_t* lumaRow = out.data[0] + size_t(row) * size_t(out.linesize[0]);
            for (int x = 0; x < width_; ++x)
                lumaRow[x] = clampByte(((o.yr * red[x] + o.yg * green[x] + o.yb * blue[x] + kHalf) >> 15) + o.yOffset);
            for (int x = 0; x + 1 < width_; x += 2) {
                int32_t* s = &sums[size_t(x / 2) * 3];
                s[0] += red[x] + red[x + 1];
                s[1] += green[x] + green[x + 1];
                s[2] += blue[x] + blue[x + 1];
            }
        }
        uint8_t* cb = out.data[1] + size_t(pair) * size_t(out.linesize[1]);
        uint8_t* cr = out.data[2] + size_t(pair) * size_t(out.linesize[2]);
        for (int bx = 0; bx < width_ / 2; ++bx) {
            const int32_t* s = &sums[size_t(bx) * 3];
            cb[bx] = clampByte(((o.ur * s[0] + o.ug * s[1] + o.ub * s[2] + 4 * kHalf) >> 17) + o.cOffset);
            cr[bx] = clampByte(((o.vr * s[0] + o.vg * s[1] + o.vb * s[2] + 4 * kHalf) >> 17) + o.cOffset);
        }
    }
}

template <typename Rows>
void TwinsRemap::split(int rows, int threads, Rows work) const {
    vistamo::threads::forRowBands(rows, std::clamp(threads, 1, 16), work);
}

void TwinsRemap::render(const stitch_frame& frame, uint8_t* rgba, int threads) const {
    split(height_, threads, [&](int first, int end) { renderRows(frame, rgba, first, end); });
}

void TwinsRemap::renderYuv420(const stitch_frame& frame, const Planes& out, int threads) const {
    // Coded as the encoder codes, with the lenses as recorded: the samples
    // themselves, blended, are the output's; no colour passes through RGB.
    const bool asCoded = !matched_ && frame.colour == outputRule_;
    split(height_ / 2, threads, [&](int first, int end) {
        if (matched_)
            renderMatchedYuvRows(frame, out, first, end);
        else if (asCoded)
            renderCodedYuvRows(frame, out, first, end);
        else
            renderYuvRows(frame, out, first, end);
    });
}

void TwinsRemap::renderCodedYuvRows(const stitch_frame& frame, const Planes& out, int firstPair, int endPair) const {
    const FramePlanes planes = planesOf(frame, frameW_, frameH_);
    const SamplePlane& luma = planes.luma;
    const SamplePlane* const chroma = planes.chroma;
    const size_t half = size_t(width_) / 2;
    LensRows scratch(static_cast<size_t>(width_));
    for (int pair = firstPair; pair < endPair; ++pair) {
        for (int h = 0; h < 2; ++h) {
            sampleLenses(pixels_, 2 * pair + h, luma, scratch.lens, scratch.weight1);
            blendToBytes(scratch.lens[0], scratch.lens[1], scratch.weight1, width_,
                         out.data[0] + size_t(2 * pair + h) * size_t(out.linesize[0]));
        }
        for (int c = 0; c < 2; ++c) {
            sampleLenses(blocks_, pair, chroma[c], scratch.blockLens, c == 0 ? scratch.blockWeight : nullptr);
            blendToBytes(scratch.blockLens[0], scratch.blockLens[1], scratch.blockWeight, int(half),
                         out.data[1 + c] + size_t(pair) * size_t(out.linesize[1 + c]));
        }
    }
}

}  // namespace loomfold
