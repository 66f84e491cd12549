// An equirectangular picture turned on the sphere: the output pixel in
// direction o shows what the source has in direction C · o. The stabilized
// export turns each stitched, levelled frame so, one 8-bit plane at a time
// (luma, then each chroma plane at its own size).
//
// Where to sample is worked out exactly on a grid of nodes and interpolated
// between them: columns of nodes up to 16 pixels apart (a 128th of the
// width on small pictures), rows of nodes 16 pixels apart where the
// interpolation holds to a quarter of a pixel and closer towards the poles,
// where the turn bends the rows. A cell that even so cannot be interpolated
// (where a pole of the source lands) is worked out pixel by pixel. Columns
// wrap round the sphere; rows stop at the poles.
#pragma once

#include <cstdint>
#include <vector>

#include "orientation.h"

namespace vistamo::motion {

class PanoramaTurn {
public:
    // The turn for planes of width × height (at least 2 × 2).
    void prepare(const Quat& correction, int width, int height);
    bool ready() const { return width_ > 0; }

    // dst (width × height, its own stride) from src (the same size), by
    // bilinear samples, on `threads` threads.
    void turnPlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int threads) const;

    // How many rows of nodes, and cells worked out pixel by pixel: for tests.
    int nodeRows() const { return int(nodeY_.size()); }
    int exactCells() const;

private:
    void exactSource(double x, double y, float& sx, float& sy) const;
    // Corner positions of cell (band, column), unwrapped against the first.
    void corners(int band, int column, float cx[4], float cy[4]) const;

    Quat correction_;
    int width_ = 0, height_ = 0;
    int step_ = 16;
    std::vector<int> nodeX_, nodeY_;       // the pixel columns and rows of the nodes
    std::vector<float> sourceX_, sourceY_;  // the source position of each node, row by row
    std::vector<uint8_t> exact_;            // per cell: worked out pixel by pixel
};

}  // namespace vistamo::motion
