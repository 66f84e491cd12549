/*
 * Maps each pixel of a reframed view to where it looks on the panorama, and maps the panorama's
 * grid vertices back into the view. prepare folds the correction and the view into one turn, then
 * computes exact positions on a node grid step_ pixels apart. positions interpolates those nodes
 * along a row, and computes exact positions in cells that cross the wrap or turn fast near a pole.
 * Each node and each output holds four floats: the direction's clip position, then the same after
 * undoing the level (a plain copy when the level is the identity).
 */
#include "view_map.h"

#include <algorithm>
#include <cmath>

#include "stitch_geometry.h"
#include "view_projection.h"

namespace loomfold {
namespace {

// x unwrapped to lie within 1 of reference.
float near(float x, float reference) {
    // Coordinates repeat with period 2; for example x = 0.9 against reference −0.9 differ by 1.8,
    // so x becomes −1.1.
    if (x - reference > 1)
        return x - 2;
    if (reference - x > 1)
        return x + 2;
    return x;
}

// Brings an interpolated value back into [−1, 1); for example 1.1 becomes −0.9.
float wrapped(float x) {
    if (x >= 1)
        return x - 2;
    if (x < -1)
        return x + 2;
    return x;
}

}  // namespace

void ViewMap::prepare(const Setup& setup) {
    setup_ = setup;
    turn_ = vistamo::motion::multiply(setup.correction, setup.view);
    columns_ = rows_ = 0;
    nodes_.clear();
    if (setup.width < 1 || setup.height < 1)
        return;
    // Nodes at most half a degree apart, so that the straight lines between
    // them stay within a tenth of a pixel.
    const double pixelDegrees =
        setup.fov * (setup.projection == vistamo::reframe::Projection::Planet ? 2 : 1) / setup.width;
    // For example, fov 90 over 1920 pixels gives 0.047° a pixel and 10 pixels a half degree,
    // clamped to 8. A planet of fov 180 over 720 pixels gives 0.5° a pixel, clamped up to 2.
    step_ = std::clamp(int(0.5 / pixelDegrees), 2, 8);
    // One more node than steps, so the last node reaches or passes the right edge: width 1920 with
    // step 8 gives 241 nodes, the last at pixel 1920.
    columns_ = (setup.width + step_ - 1) / step_ + 1;
    rows_ = (setup.height + step_ - 1) / step_ + 1;
    nodes_.resize(size_t(columns_) * size_t(rows_) * 4);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            exact(double(c * step_), double(r * step_), &nodes_[(size_t(r) * size_t(columns_) + size_t(c)) * 4]);
}

std::vector<float> ViewMap::gridPositions() const {
    const std::vector<float> grid = loomfold::gridPositions();
    const size_t vertices = grid.size() / 2;
    std::vector<float> out(vertices * 4);
    // Before prepare, out keeps its zeros.
    if (!ready())
        return out;
    const double tanH = std::tan(setup_.fov * 3.14159265358979323846 / 360);
    const double tanV = tanH * setup_.height / setup_.width;
    // A grid vertex at direction d of the levelled panorama lies at
    // (correction · view)⁻¹ · d in the view's own frame.
    const vistamo::motion::Quat back = vistamo::motion::conjugate(turn_);
    const bool planet = setup_.projection == vistamo::reframe::Projection::Planet;
    for (size_t i = 0; i < vertices; ++i) {
        const vistamo::lens::Vec3 d = vistamo::lens::clipDirection(grid[2 * i], grid[2 * i + 1]);
        const vistamo::motion::Vector v = vistamo::motion::rotate(back, {d.x, d.y, d.z});
        float* o = &out[4 * i];
        // Rectilinear: x and y are scaled by the half-fov tangents, and v[1], the component along
        // the view axis, is kept as the fourth value.
        if (!planet) {
            o[0] = float(v[0] / tanH);
            o[1] = float(-v[2] / tanV);
            o[2] = 0;
            o[3] = float(v[1]);
            continue;
        }
        // Stereographic: a direction θ from the axis lies tan(θ / 2) out.
        const double theta = std::acos(std::clamp(v[1], -1.0, 1.0));
        const double rho = std::hypot(v[0], v[2]);
        // Past 170° the stereographic radius grows without bound, and at rho 0 the direction is
        // undefined. Such vertices collapse to the origin, with a fourth value of 1 on the axis (θ
        // = 0) and −1 near its opposite.
        if (theta > 170 * 3.14159265358979323846 / 180 || rho <= 0) {
            o[0] = o[1] = o[2] = 0;
            o[3] = theta > 1 ? -1.0f : 1.0f;
            continue;
        }
        // Scales the unit-length (v[0], v[2]) part to length tan(θ/2); for example θ = 90° gives
        // rho 1 and r 1.
        const double r = std::tan(theta / 2) / rho;
        o[0] = float(v[0] * r / tanH);
        o[1] = float(-v[2] * r / tanV);
        o[2] = 0;
        o[3] = 1;
    }
    return out;
}

void ViewMap::exact(double x, double y, float* out) const {
    const vistamo::motion::Vector ray =
        vistamo::reframe::viewRay(setup_.projection, x, y, setup_.width, setup_.height, setup_.fov);
    const vistamo::motion::Vector d = vistamo::motion::rotate(turn_, ray);
    const vistamo::lens::Vec3 v{float(d[0]), float(d[1]), float(d[2])};
    vistamo::lens::clipPosition(v, out[0], out[1]);
    if (setup_.level.isIdentity()) {
        out[2] = out[0];
        out[3] = out[1];
    } else {
        vistamo::lens::clipPosition(vistamo::lens::rotateBack(setup_.level, v), out[2], out[3]);
    }
}

void ViewMap::positions(double y, double x0, double dx, int count, float* out) const {
    if (!ready())
        return;
    // Clamped just below the last row, so that r + 1 is always a node row.
    const double fy = std::clamp(y / step_, 0.0, double(rows_ - 1) - 1e-9);
    const int r = int(fy);
    const float t = float(fy - r);
    int cachedCell = -1;
    bool cellExact = false;
    float corner[4][4];  // top-left, top-right, bottom-left, bottom-right; x unwrapped
    for (int k = 0; k < count; ++k) {
        const double x = x0 + k * dx;
        const double fx = std::clamp(x / step_, 0.0, double(columns_ - 1) - 1e-9);
        const int c = int(fx);
        float* o = out + size_t(k) * 4;
        // Neighbouring x usually stay in the same cell, so the corners are read and checked only
        // when the cell changes.
        if (c != cachedCell) {
            cachedCell = c;
            const float* n[4] = {&nodes_[(size_t(r) * size_t(columns_) + size_t(c)) * 4],
                                 &nodes_[(size_t(r) * size_t(columns_) + size_t(c + 1)) * 4],
                                 &nodes_[(size_t(r + 1) * size_t(columns_) + size_t(c)) * 4],
                                 &nodes_[(size_t(r + 1) * size_t(columns_) + size_t(c + 1)) * 4]};
            cellExact = false;
            for (int i = 0; i < 4; ++i) {
                for (int q = 0; q < 4; ++q)
                    corner[i][q] = n[i][q];
                // Corners are unwrapped against the top-left corner, so that a cell crossing the
                // ±1 seam interpolates across it rather than back around.
                corner[i][0] = near(corner[i][0], n[0][0]);
                corner[i][2] = near(corner[i][2], n[0][2]);
            }
            // Across the back seam, or about a pole where the longitude
            // turns fast, the nodes do not span a straight line.
            for (int q : {0, 2}) {
                float low = corner[0][q], high = corner[0][q];
                for (int i = 1; i < 4; ++i) {
                    low = std::min(low, corner[i][q]);
                    high = std::max(high, corner[i][q]);
                }
                // A spread of more than 0.05 in either longitude sends the whole cell to exact.
                if (high - low > 0.05f)
                    cellExact = true;
            }
        }
        if (cellExact) {
            exact(x, y, o);
            continue;
        }
        const float s = float(fx - c);
        for (int q = 0; q < 4; ++q) {
            const float top = corner[0][q] + s * (corner[1][q] - corner[0][q]);
            const float bottom = corner[2][q] + s * (corner[3][q] - corner[2][q]);
            o[q] = top + t * (bottom - top);
        }
        // Interpolation between unwrapped corners can leave [−1, 1); the result is wrapped back.
        o[0] = wrapped(o[0]);
        o[2] = wrapped(o[2]);
    }
}

}  // namespace loomfold
