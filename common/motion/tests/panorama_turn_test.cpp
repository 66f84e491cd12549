// A panorama turned on the sphere: what each pixel shows, to within a
// level of the exact turn, across the wrap and at the poles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panorama_turn.h"

using namespace vistamo::motion;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A smooth picture with detail everywhere, poles included.
std::vector<uint8_t> testPicture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double lon = (x + 0.5) / w * 2 * kPi, lat = (y + 0.5) / h * kPi;
            p[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t(128 + 60 * std::sin(5 * lon) * std::sin(lat) + 50 * std::cos(7 * lat));
        }
    return p;
}

// The exact bilinear sample of p at (sx, sy), columns wrapped, rows clamped.
double exactSample(const std::vector<uint8_t>& p, int w, int h, double sx, double sy) {
    sy = std::clamp(sy, 0.0, double(h - 1));
    const double fx = std::floor(sx), fy = std::floor(sy);
    const double ax = sx - fx, ay = sy - fy;
    auto at = [&](int x, int y) {
        x = ((x % w) + w) % w;
        return double(p[size_t(std::min(y, h - 1)) * size_t(w) + size_t(x)]);
    };
    const int x0 = int(fx), y0 = int(fy);
    return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
           (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
}

}  // namespace

TEST(PanoramaTurn, EveryPixelShowsWhatTheTurnBringsThere) {
    const int w = 1280, h = 640;
    const std::vector<uint8_t> source = testPicture(w, h);
    std::vector<uint8_t> out(source.size());
    PanoramaTurn turn;

    // No turn: the picture itself.
    turn.prepare(Quat{}, w, h);
    turn.turnPlane(source.data(), w, out.data(), w, 2);
    EXPECT_EQ(out, source);

    // A right-handed quarter turn about the vertical (+z, down): each pixel
    // shows the column a quarter of the way round to its left, exactly.
    turn.prepare(fromAxisAngle({0, 0, 1}, kPi / 2), w, h);
    turn.turnPlane(source.data(), w, out.data(), w, 2);
    EXPECT_LE(turn.nodeRows(), h / (w / 128) + 2);  // a turn about the vertical bends no row
    EXPECT_EQ(turn.exactCells(), 0);
    int moved = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            moved += std::abs(int(out[size_t(y) * w + x]) - int(source[size_t(y) * w + (x + 3 * w / 4) % w])) <= 1;
    EXPECT_EQ(moved, w * h);

    // Tilts of the size a shake has, and a large one: within two levels of
    // the exact turn everywhere, the rows at the poles and the wrap too.
    for (const Quat& q : {expOf({0.03, -0.02, 0.05}), expOf({0.6, 0.2, -0.3})}) {
        turn.prepare(q, w, h);
        turn.turnPlane(source.data(), w, out.data(), w, 2);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double px, py;
                directionPixel(rotate(q, pixelDirection(x, y, w, h)), w, h, px, py);
                worst = std::max(worst, std::abs(int(out[size_t(y) * w + x]) - int(std::lround(exactSample(source, w, h, px, py)))));
            }
        EXPECT_LE(worst, 2);
        std::printf("turn of %.1f°: %d rows of nodes, %d cells pixel by pixel, worst %d levels\n",
                    angleBetween(q, Quat{}) * 180 / kPi, turn.nodeRows(), turn.exactCells(), worst);
    }

    // Planes with their own strides, and a size that is no multiple of the grid.
    const int w2 = 100, h2 = 50, stride = 128;
    const std::vector<uint8_t> small = testPicture(w2, h2);
    std::vector<uint8_t> padded(size_t(stride) * h2, 7), turned(size_t(stride) * h2, 7);
    for (int y = 0; y < h2; ++y)
        std::copy(small.begin() + y * w2, small.begin() + (y + 1) * w2, padded.begin() + y * stride);
    turn.prepare(expOf({0.02, 0.01, 0.3}), w2, h2);
    turn.turnPlane(padded.data(), stride, turned.data(), stride, 3);
    for (int y = 0; y < h2; ++y) {
        EXPECT_EQ(turned[size_t(y) * stride + w2], 7) << "past the row";
        for (int x = 0; x < w2; ++x) {
            double px, py;
            directionPixel(rotate(expOf({0.02, 0.01, 0.3}), pixelDirection(x, y, w2, h2)), w2, h2, px, py);
            EXPECT_NEAR(turned[size_t(y) * stride + x], exactSample(small, w2, h2, px, py), 2.5) << x << "," << y;
        }
    }
}
