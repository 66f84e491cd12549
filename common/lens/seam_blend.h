// The two-lens seam blend, as a weight: how much of lens B a direction at
// longitude `degree` shows. Mirrored in stitch_glsl.h (VST_GLSL_SEAM_BLEND,
// which the engine's offscreen program runs per fragment): change both.
#pragma once

#include <cstdint>
#include <vector>

namespace vistamo::lens {

// For seams s0 < s1 (degrees, 0..360) and half-band m: lens B fills the
// longitudes from s0 + m up to s1 − m, lens A those outside [s0 − m,
// s1 + m], and each seam is a linear cross-fade 2m wide, from A to B
// across s0 and from B to A across s1. Longitudes near 0 and 360 are
// wrapped into a band that crosses them. Returns B's weight, 0 to 1.
// (Inline: the CPU stitch asks it for every pixel of its maps.)
inline float seamWeightB(float degree, float s0, float s1, float m) {
    if (s1 + m > 360.0f && degree < 2.0f * m)
        degree += 360.0f;
    if (s0 - m < 0.0f && degree > 360.0f - 2.0f * m)
        degree -= 360.0f;
    if (s0 + m < degree && degree <= s1 - m)
        return 1.0f;
    if (s1 - m < degree && degree <= s1 + m)
        return 1.0f - (degree - (s1 - m)) / (2.0f * m);
    if (s0 - m < degree && degree <= s0 + m)
        return (degree - (s0 - m)) / (2.0f * m);
    return 0.0f;
}

// The view's Twins rule, whichever seam comes first: lens B between yaw0
// and yaw1 going upwards, A elsewhere; equal seams show A everywhere.
float twinsWeightB(float degree, float yaw0, float yaw1, float m);

// The half-band m (degrees) of the two-lens blend at height p of the
// recorded sphere (0 at the bottom pole, 180 at the top) for a lens mask of
// maskDegree (the second field of view less 180): m = mask / 2 in the lower
// half; in the upper half a band that widens towards the top as the
// meridians close in, and 90 (a half-and-half mix) within mask / 2 of the
// top. The engine's fragment program mirrors it (its Twins fragment): change
// both.
float seamHalfBand(float maskDegree, float p);

// twinsWeightB at every vertex of the sphere strip (kStripVertices floats),
// from each vertex's longitude and, through seamHalfBand, its height: the
// view interpolates the weight between vertices 2.25 degrees apart instead
// of finding each pixel's longitude.
void twinsStripWeights(float yaw0, float yaw1, float maskDegree, float* weights);

// The strip's triangles (vertices t, t+1, t+2 for t = 0 .. vertices − 3),
// as index triples split by what they show: lens A alone (all three
// weights 0), lens B alone (all 1), and both. A software rasteriser then
// samples one lens where only one is seen, and blends only in the bands.
struct TwinsTriangles {
    std::vector<uint32_t> lensA, lensB, blend;
};
TwinsTriangles twinsStripTriangles(const float* weights, int vertices);

}  // namespace vistamo::lens
