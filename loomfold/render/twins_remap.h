// The Twins stitch on the CPU: the same picture the offscreen renderer
// draws (the grid's interpolated lens coordinates, bilinear plane samples,
// the seam blend and the colour matrix). The maps, built once per job, are
// pieces of rows along which each lens's place moves linearly, as it does
// across each of the renderer's triangles; the samples are taken along
// them (track_sampler.h). An export runs it on every core instead of a
// software GL rasteriser, and gives the renderer's pixels to within
// rounding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour_rule.h"
#include "horizon_level.h"
#include "lens_match.h"
#include "media_frames.h"
#include "track_sampler.h"
#include "view_map.h"

namespace loomfold {

class TwinsRemap {
public:
    struct Setup {
        int width = 0, height = 0;          // output (render target) size
        int frameWidth = 0, frameHeight = 0;
        const std::vector<float>* coordsA = nullptr;  // per strip vertex, as the renderer's
        const std::vector<float>* coordsB = nullptr;
        float yaw0 = 0, yaw1 = 0;
        float maskDegree = 0;               // fov2 − 180
        // The panorama's levelling: the seams lie where the recorded sphere
        // has them (the coordinates are levelled already).
        vistamo::lens::Rotation level;
        // How renderYuv420 codes its output (the encoder's rule).
        vistamo::colour::ColourRule outputColour;
        // A reframed output: where each pixel looks on the panorama (its
        // size is the output's). None: the panorama itself.
        const ViewMap* view = nullptr;
    };

    // Builds the maps; false when the sizes cannot be used. A reframed
    // output's view moves: its maps are built again for every frame.
    bool prepare(const Setup& setup);
    bool ready() const { return !pixels_.rows.empty(); }
    // Whether frame has the size the maps were built for.
    bool fits(const stitch_frame& frame) const { return frame.width == frameW_ && frame.height == frameH_; }

    // Stitches a tightly packed frame of the prepared size into rgba
    // (width × height × 4 bytes, rows from the top), on `threads` threads;
    // the frame's samples are read by its own colour rule.
    void render(const stitch_frame& frame, uint8_t* rgba, int threads) const;

    // The same picture straight into YUV 4:2:0 planes coded by the setup's
    // output rule, as the encoder takes it: luma per pixel from the stitched RGB, chroma over
    // each 2 × 2 block (even sizes only), whose source chroma is sampled
    // once per lens at the block's centre. A frame coded by the output's
    // rule, stitched with unit gains, is blended sample by sample with no
    // pass through RGB.
    struct Planes {
        uint8_t* data[3];
        int linesize[3];
    };
    void renderYuv420(const stitch_frame& frame, const Planes& out, int threads) const;

    // The lenses' gains (lens_match.h), as the Twins program applies them:
    // each lens' colour under its gain, at most white, then the seam blend.
    // Unit gains (the default) keep the fast paths, which blend samples
    // before converting them; other gains convert each lens' sample alone.
    void setLensGains(const vistamo::lens::LensGains& gains);

private:
    // The colour rules in fixed point. Input: R'G'B' in units of 2^21 per
    // level from 8.8 samples, R = y·Y + rv·V, G = y·Y − gu·U − gv·V,
    // B = y·Y + bu·U with Y, U, V the samples less their offsets (8.8), the
    // coefficients in 2.13. Output: code values from 8-bit R'G'B' in 1.15.
    struct InputCoefficients {
        int y, rv, gu, gv, bu;
        int yOffset, cOffset;  // 8.8
    };
    struct OutputCoefficients {
        int yr, yg, yb, ur, ug, ub, vr, vg, vb;  // 1.15
        int ySum;                               // yr + yg + yb
        int yOffset, cOffset;                   // code values
    };
    static InputCoefficients inputCoefficients(const vistamo::colour::ColourRule& rule);

    // A run of one row over which each lens it shows moves linearly: it
    // ends at the renderer's triangle edges (or a reframed view's nodes)
    // and where the lenses shown change. The maps are a few pieces a row
    // instead of a tap a pixel: the stitch reads little but the frame.
    struct Piece {
        int32_t begin, end;       // columns [begin, end)
        uint32_t weights;         // both lenses shown: the index of lens 1's first weight
        uint8_t lenses;           // bit 0: lens 0 shown, bit 1: lens 1
        SampleTrack track[2];     // per lens
    };
    // The pieces of consecutive rows, as one thread built them.
    struct PieceBand {
        std::vector<Piece> pieces;
        std::vector<uint16_t> weights;   // lens 1's weight (1 to 255 of 256) where both show
        std::vector<uint32_t> rowStart;  // per row, its first piece
    };
    // Every row's pieces, kept in the bands that built them.
    struct PieceRows {
        struct Row {
            const Piece* begin;
            const Piece* end;
            const uint16_t* weights;  // the base of its pieces' weight indices
        };
        std::vector<PieceBand> bands;
        std::vector<Row> rows;
        // Empties the bands (keeping their memory for the next build).
        void reset(int bandCount);
        // Finds each row in the bands, once they are built.
        void index();
        const Piece* begin(int row) const { return rows[size_t(row)].begin; }
        const Piece* end(int row) const { return rows[size_t(row)].end; }
        const uint16_t* weights(int row) const { return rows[size_t(row)].weights; }
    };
    // Appends one row's pieces: lens 1's weight (0 to 256) and the piece
    // key (the triangle or node span) of each column, and place(lens,
    // column, x, y), the lens's place there, asked at the pieces' ends.
    template <typename Place>
    static void appendRow(const uint16_t* weight1, const int* keys, int columns, Place place, PieceBand& band);

    // Each lens's samples of plane along a row's pieces into samples[lens],
    // and lens 1's weight (0 to 256) of each column into weight1 (if given);
    // chromaOfLuma: a chroma plane sampled at each pixel of luma pieces.
    // A column keeps its old sample of a lens it does not show (whose
    // weight there is 0). Each row of samples has room for 8 more.
    static void sampleLenses(const PieceRows& rows, int row, const SamplePlane& plane, uint16_t* const samples[2],
                             uint16_t* weight1, bool chromaOfLuma = false);
    // Calls pixel(column, lenses, weight1, places) along an output row.
    template <typename Pixel>
    void walkRow(int row, Pixel pixel) const;
    // One output pixel's stitched 8-bit colour, under the lenses' gains.
    void pixelColour(const stitch_frame& frame, const InputCoefficients& in, int lenses, int weight1,
                     const SampleTrack (&at)[2], int rgb[3]) const;
    void renderRows(const stitch_frame& frame, uint8_t* rgba, int firstRow, int endRow) const;
    void renderYuvRows(const stitch_frame& frame, const Planes& out, int firstPair, int endPair) const;
    // The same when the frame is coded as the output is and the lenses are
    // as recorded: the blended samples are the output, with no colour pass.
    void renderCodedYuvRows(const stitch_frame& frame, const Planes& out, int firstPair, int endPair) const;
    // The same under the lenses' gains.
    void renderMatchedYuvRows(const stitch_frame& frame, const Planes& out, int firstPair, int endPair) const;
    template <typename Rows>
    void split(int rows, int threads, Rows work) const;

    // A reframed output's lenses on nodes kStep pixels apart (node k at
    // pixel k · kStep): each lens's sample position in luma pixels and lens
    // 1's weight, 5 floats a node; interpolated per pixel.
    struct ViewLenses {
        static constexpr int kStep = 8;
        int columns = 0, rows = 0;
        std::vector<float> nodes;
        // The nodes of a row of the output at y, interpolated (columns × 5).
        void rowAt(float y, float* out) const;
        // The five values at x along such a row.
        void along(const float* row, float x, float out[5]) const;
    };
    ViewLenses viewLenses(const Setup& setup, const ViewMap& view, bool swapped) const;

    int width_ = 0, height_ = 0, frameW_ = 0, frameH_ = 0;
    OutputCoefficients output_{};
    vistamo::colour::ColourRule outputRule_;
    bool matched_ = false;  // gains other than unit are set
    int gain_[2][3] = {};   // per lens and channel, 1 << kGainBits is 1
    PieceRows pixels_;      // the output's rows, places in luma pixels
    PieceRows blocks_;      // its rows of 2 × 2 blocks, places in chroma pixels at each block's centre
};

}  // namespace loomfold
