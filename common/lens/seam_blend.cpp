/*
 * Turns the seam rule of seamWeightB into lens B weights for the sphere strip and sorts the
 * strip's triangles by them. twinsWeightB puts the seams in rising order for seamWeightB, and
 * seamHalfBand gives the band width from a vertex's height. twinsStripWeights runs both over every
 * strip vertex. twinsStripTriangles then groups each run of three vertices by those weights.
 */
#include "seam_blend.h"

#include <algorithm>
#include <cmath>

#include "fisheye_lens.h"

namespace vistamo::lens {

float twinsWeightB(float degree, float yaw0, float yaw1, float m) {
    if (yaw0 == yaw1)
        return 0.0f;
    // With the seams given in falling order, B covers the other side of them, so its weight is 1
    // minus the ordered weight; the clamp keeps it within 0..1.
    const float w = yaw0 < yaw1 ? seamWeightB(degree, yaw0, yaw1, m) : 1.0f - seamWeightB(degree, yaw1, yaw0, m);
    return std::clamp(w, 0.0f, 1.0f);
}

float seamHalfBand(float maskDegree, float p) {
    if (p <= 90.0f)
        return maskDegree / 2.0f;
    const float R = 90.0f, R1 = maskDegree / 2.0f;
    // Within R1 of the top the band is 90, a half-and-half mix.
    if (p < R1 || p > 180.0f - R1)
        return 90.0f;
    const float q = 90.0f - p;
    const float outer = std::sqrt(R * R - q * q);
    const float inner = std::sqrt(std::max(0.0f, (R - R1) * (R - R1) - q * q));
    // Example: mask 20 (R1 = 10) at p = 135 gives q = −45, outer ≈ 77.94, inner ≈ 66.14, m ≈ 13.6.
    return (outer - inner) / outer * 90.0f;
}

void twinsStripWeights(float yaw0, float yaw1, float maskDegree, float* weights) {
    for (int row = 0; row < kGridRows; ++row)
        for (int edge = 0; edge < 2; ++edge) {
            // Grid row 0 is the top pole: p runs from 180 there to 0 at row 80.
            const float p = 180.0f - float(row + edge) * (180.0f / float(kGridRows));
            const float m = seamHalfBand(maskDegree, p);
            for (int j = 0; j <= kGridColumns; ++j) {
                // The strip's column j on this row lies on meridian stripColumn(row, j).
                const float degree = float(stripColumn(row, j)) * (360.0f / float(kGridColumns));
                weights[stripIndex(row, j, edge, 1)] = twinsWeightB(degree, yaw0, yaw1, m);
            }
        }
}

TwinsTriangles twinsStripTriangles(const float* weights, int vertices) {
    TwinsTriangles out;
    for (int t = 0; t + 2 < vertices; ++t) {
        const float a = weights[t], b = weights[t + 1], c = weights[t + 2];
        // Only exact 0 or 1 weights count as one lens; any fractional weight puts the triangle in
        // blend.
        std::vector<uint32_t>& into = a == 0.0f && b == 0.0f && c == 0.0f   ? out.lensA
                                      : a == 1.0f && b == 1.0f && c == 1.0f ? out.lensB
                                                                            : out.blend;
        into.insert(into.end(), {uint32_t(t), uint32_t(t + 1), uint32_t(t + 2)});
    }
    return out;
}

}  // namespace vistamo::lens
