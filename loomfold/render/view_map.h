// Where each pixel of a reframed output (a flat view or a little planet)
// looks on the stitched panorama. Worked out exactly on nodes 8 pixels apart
// (closer on small or narrow outputs: half a degree at most) and
// interpolated between them; a cell across the panorama's back seam or
// near a pole, where the positions do not vary linearly, is worked out pixel
// by pixel. The CPU stitch then samples the lenses there directly: one
// resample from the lenses to the output, as for the panorama itself.
#pragma once

#include <vector>

#include "horizon_level.h"
#include "orientation.h"
#include "projection.h"

namespace loomfold {

class ViewMap {
public:
    struct Setup {
        vistamo::reframe::Projection projection = vistamo::reframe::Projection::Flat;
        int width = 0, height = 0;
        vistamo::motion::Quat view;        // the view's orientation (view_path.h)
        double fov = 90;
        // The stabilized panorama shows at o what the levelled one has at
        // correction · o (panorama_turn.h).
        vistamo::motion::Quat correction;
        vistamo::lens::Rotation level;     // the panorama's levelling
    };

    void prepare(const Setup& setup);
    bool ready() const { return columns_ > 0; }
    int width() const { return setup_.width; }
    int height() const { return setup_.height; }

    // The GL path: clip positions (x, y, z, w) of every vertex of the
    // panorama's grid strip (stitch_geometry.h) as this output sees them. A
    // flat view is a true perspective (w is the depth, so the rasteriser
    // interpolates perspective-correctly and clips what lies behind); a
    // planet places each vertex stereographically (w = 1), and vertices
    // near the point opposite the view are clipped away (w < 0).
    std::vector<float> gridPositions() const;

    // For samples at (x0 + k·dx, y), k < count, in output pixels (centres at
    // k + 0.5, y from the top): four floats each, the clip position of the
    // levelled panorama (x −1 .. 1 from longitude −180°, y 1 at the top) and
    // that of the recorded sphere (where the seams lie).
    void positions(double y, double x0, double dx, int count, float* out) const;

private:
    void exact(double x, double y, float* out) const;

    Setup setup_;
    vistamo::motion::Quat turn_;  // correction · view
    int step_ = 8, columns_ = 0, rows_ = 0;
    std::vector<float> nodes_;  // 4 floats per node, row by row
};

}  // namespace loomfold
