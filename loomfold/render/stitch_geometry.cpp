/*
 * Computes the per-job vertex arrays of the stitch strip on the CPU: clip-space positions,
 * per-lens texture coordinates and per-vertex recorded directions. All of them follow the same
 * strip order, and the projection itself is left to the vistamo::lens functions called here. The
 * renderer builds them from its first frame and passes them to GL as attribute arrays.
 */
#include "stitch_geometry.h"


namespace loomfold {
namespace {

namespace lm = vistamo::lens;

}  // namespace

float distortRadius(float rho, const EngineLens& l) { return lm::distortRadius(rho, l.coefA, l.coefB, l.coefC); }

std::vector<float> gridPositions() {
    std::vector<float> p;
    p.reserve(size_t(kGridVertices) * 2);
    for (int r = 0; r < kGridRows; ++r) {
        for (int j = 0; j <= kGridColumns; ++j) {
            // Columns 0 to 160 span x from -1 to 1 in steps of 0.0125, and rows span y from 1 down
            // to -1 in steps of 0.025. Each strip position pushes the row's upper vertex and then
            // its lower one, 80 × 161 × 2 = 25760 vertices in all.
            const float x = gridColumn(r, j) * 0.0125f - 1;
            p.insert(p.end(), {x, 1 - r * 0.025f, x, 1 - (r + 1) * 0.025f});
        }
    }
    return p;
}

std::vector<float> twinsTexCoords(const LensRecord& record, int lens, int lumaStride, const lm::Rotation& level) {
    std::vector<float> t(size_t(kGridVertices) * 2);
    const EngineLens& l = record.lenses[lens];
    const lm::FisheyeLens fisheye = lm::fisheyeLensOf(l);
    // The engine keeps the offsets with each lens (both hold the same).
    const lm::LensFrame frame{record.fov, l.offsetX, l.offsetY, float(record.calibWidth), float(record.calibHeight),
                              float(record.frameWidth), float(record.frameHeight)};
    // A zero or negative luma stride or frame height is passed on as 1.
    lm::twinsStripCoords(&fisheye, frame, float(lumaStride > 0 ? lumaStride : 1),
                         float(record.frameHeight > 0 ? record.frameHeight : 1), t.data(), &level);
    return t;
}

std::vector<float> recordedDirections(const lm::Rotation& level) {
    std::vector<float> d(size_t(kGridVertices) * 3);
    for (int r = 0; r < kGridRows; ++r)
        for (int j = 0; j <= kGridColumns; ++j)
            for (int edge = 0; edge < 2; ++edge) {
                // r + edge picks the row's upper (edge 0) or lower (edge 1) boundary, matching the
                // vertex order of gridPositions.
                const lm::Vec3 v = lm::rotateBack(level, lm::gridDirection(gridColumn(r, j), r + edge));
                const size_t k = vistamo::lens::stripIndex(r, j, edge, 3);
                d[k] = v.x;
                d[k + 1] = v.y;
                d[k + 2] = v.z;
            }
    return d;
}

std::vector<float> sphereTexCoords(const LensRecord& record, const lm::Rotation& level) {
    std::vector<float> t(size_t(kGridVertices) * 2, 0.0f);
    const EngineLens& l = record.lenses[0];
    // Without a calibration width, a frame size or a field of view, every coordinate stays (0, 0).
    if (record.calibWidth <= 0 || record.frameWidth <= 0 || record.frameHeight <= 0 || record.fov <= 0)
        return t;
    // The circle scaled to the frame; rings are spaced by the lens radius.
    const float m = float(record.frameWidth) / record.calibWidth;
    const int radius = lm::saturatedInt(double(l.radius) * m), cx = lm::saturatedInt(double(l.centerX) * m),
              cy = lm::saturatedInt(double(l.centerY) * m);
    lm::sphereStripCoords(float(cx), float(cy), radius, record.fov, float(record.frameWidth),
                          float(record.frameHeight), t.data(), &level);
    return t;
}

}  // namespace loomfold
