/*
 * Builds the test scenes: a seeded cube-map world of random shapes and noise, a copy of it faded
 * to grey outside a cone, a camera that renders that world as a panorama at a given orientation,
 * and seeded hand-shake paths. PanoramaCamera stores every pixel's direction once, in its
 * constructor. render turns those directions by the camera quaternion, finds each on the cube with
 * cubeTexel, and resamples the world through that map in parallel row bands. texelDirection
 * inverts cubeTexel at texel centres, so that worldPatch can measure each texel's angle from the
 * centre.
 */
#include "synthetic_panorama.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vistamo::motion::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

Quat axisTurn(const Vector& axis, double degrees) { return fromAxisAngle(axis, degrees * kPi / 180); }

// Where direction (x, y, z) lies on the cube's faces: face 0..5 (+x, −x,
// +y, −y, +z, −z), placed three to a row, each faceSide texels square.
template <typename T>
void cubeTexel(T x, T y, T z, T faceSide, T& column, T& row) {
    // The face is the axis with the largest absolute coordinate, and ties go to x before y.
    // Dividing the other two coordinates by it puts them in [-1, 1] on that face.
    const T ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
    int face;
    T a, b;
    if (ax >= ay && ax >= az) {
        face = x > 0 ? 0 : 1;
        a = y / ax;
        b = z / ax;
    } else if (ay >= az) {
        face = y > 0 ? 2 : 3;
        a = x / ay;
        b = z / ay;
    } else {
        face = z > 0 ? 4 : 5;
        a = x / az;
        b = y / az;
    }
    // This maps [-1, 1] across the face so that texel centres fall on whole numbers, as cv::remap
    // expects. For example, with faceSide 512, direction (0, 0, 1) is face 4, and a = 0 gives
    // column 512 + 256 − 0.5 = 767.5.
    column = T(face % 3) * faceSide + (a + 1) / 2 * faceSide - T(0.5);
    row = T(face / 3) * faceSide + (b + 1) / 2 * faceSide - T(0.5);
}

Vector texelDirection(int column, int row, int faceSide) {
    const int face = (row / faceSide) * 3 + column / faceSide;
    // These are a and b at the texel's centre. With faceSide 512, column 0 gives a = 1/512 − 1 ≈
    // −0.998.
    const double a = ((column % faceSide) + 0.5) * 2 / faceSide - 1, b = ((row % faceSide) + 0.5) * 2 / faceSide - 1;
    // Even faces lie on the positive axis and odd faces on the negative one, matching cubeTexel's
    // face order.
    const double major = face % 2 == 0 ? 1 : -1;
    Vector d = face < 2 ? Vector{major, a, b} : face < 4 ? Vector{a, major, b} : Vector{a, b, major};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / n, d[1] / n, d[2] / n};
}

}  // namespace

cv::Mat texturedWorld(int faceSide, unsigned seed) {
    cv::RNG rng(seed);
    const cv::Size size(3 * faceSide, 2 * faceSide);
    cv::Mat world(size, CV_8UC1, cv::Scalar(128));
    // Shape counts grow with face area and shape sizes with face side, so any faceSide gets the
    // same texture as 512 at its own scale.
    const double scale = faceSide / 512.0, count = scale * scale;
    auto at = [&] { return cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)); };
    auto shade = [&] { return cv::Scalar(rng.uniform(0, 256)); };
    auto length = [&](double from, double to) { return int(rng.uniform(from, to) * scale); };
    for (int i = 0; i < int(520 * count); ++i)
        cv::ellipse(world, at(), cv::Size(length(6, 40), length(6, 40)), rng.uniform(0.0, 180.0), 0, 360, shade(),
                    cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < int(380 * count); ++i) {
        const cv::Point c = at();
        cv::rectangle(world, c, c + cv::Point(length(-30, 30), length(-30, 30)), shade(), cv::FILLED, cv::LINE_AA);
    }
    for (int i = 0; i < int(1900 * count); ++i)
        cv::circle(world, at(), std::max(1, length(2, 9)), shade(), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < int(300 * count); ++i) {
        const cv::Point a = at();
        cv::line(world, a, a + cv::Point(length(-80, 80), length(-80, 80)), shade(), rng.uniform(1, 4), cv::LINE_AA);
    }
    // The noise is added in signed 16 bits so that negative sums do not wrap. convertTo then
    // saturates the result back into 0 to 255.
    cv::Mat noise(size, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat sum;
    cv::add(world, noise, sum, cv::noArray(), CV_16S);
    sum.convertTo(world, CV_8U);
    cv::GaussianBlur(world, world, cv::Size(), 1.2 * scale);
    return world;
}

cv::Mat worldPatch(const cv::Mat& world, const Vector& centre, double radius) {
    cv::Mat patch(world.size(), CV_8UC1);
    const int faceSide = world.rows / 2;
    const double edge = 4 * kPi / 180;
    for (int y = 0; y < world.rows; ++y)
        for (int x = 0; x < world.cols; ++x) {
            const Vector d = texelDirection(x, y, faceSide);
            const double cosine = d[0] * centre[0] + d[1] * centre[1] + d[2] * centre[2];
            const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
            // keep ramps from 1 at four degrees inside the radius down to 0 at the radius. For
            // example, two degrees inside it gives keep 0.5, a texel halfway to grey.
            const double keep = std::clamp((radius - angle) / edge, 0.0, 1.0);
            patch.at<uchar>(y, x) = cv::saturate_cast<uchar>(128 + keep * (world.at<uchar>(y, x) - 128));
        }
    return patch;
}

PanoramaCamera::PanoramaCamera(cv::Mat world, cv::Size picture)
    : world_(std::move(world)), picture_(picture), directions_(picture, CV_32FC3) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Vector d = pixelDirection(x, y, picture.width, picture.height);
            directions_.at<cv::Vec3f>(y, x) = cv::Vec3f(float(d[0]), float(d[1]), float(d[2]));
        }
}

cv::Mat PanoramaCamera::render(const Quat& camera) const {
    float m[9];
    // Each column of m is the camera's image of one unit axis, so m · v turns v as rotate(camera,
    // v) would.
    for (int column = 0; column < 3; ++column) {
        Vector axis{0, 0, 0};
        axis[size_t(column)] = 1;
        const Vector turned = rotate(camera, axis);
        for (int row = 0; row < 3; ++row)
            m[row * 3 + column] = float(turned[size_t(row)]);
    }
    const float faceSide = float(world_.rows / 2);
    cv::Mat picture(picture_, CV_8UC1);
    // Every band builds its own map and remaps only its own rows, so no two threads write the same
    // pixels.
    cv::parallel_for_(cv::Range(0, picture_.height), [&](const cv::Range& band) {
        cv::Mat map(band.size(), picture_.width, CV_32FC2);
        for (int y = band.start; y < band.end; ++y) {
            const cv::Vec3f* d = directions_.ptr<cv::Vec3f>(y);
            cv::Vec2f* out = map.ptr<cv::Vec2f>(y - band.start);
            for (int x = 0; x < picture_.width; ++x) {
                const cv::Vec3f& v = d[x];
                cubeTexel(m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                          m[6] * v[0] + m[7] * v[1] + m[8] * v[2], faceSide, out[x][0], out[x][1]);
            }
        }
        cv::Mat rows = picture.rowRange(band.start, band.end);
        // BORDER_REPLICATE supplies the half texel that lies past the atlas's outer edges.
        cv::remap(world_, rows, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    });
    return picture;
}

std::vector<Quat> shake(int frames, double degrees, unsigned seed) {
    cv::RNG rng(seed);
    double frequency[3][3], phase[3][3], amplitude[3][3];
    for (int a = 0; a < 3; ++a)
        for (int j = 0; j < 3; ++j) {
            frequency[a][j] = rng.uniform(2.0, 8.0);
            phase[a][j] = rng.uniform(0.0, 2 * kPi);
            amplitude[a][j] = rng.uniform(0.3, 1.0);
        }
    // A negative frame count gives an empty path.
    std::vector<Vector> turns(size_t(std::max(frames, 0)));
    double largest = 0;
    for (int k = 0; k < frames; ++k) {
        const double t = k / 30.0;
        Vector& v = turns[size_t(k)];
        for (int a = 0; a < 3; ++a) {
            double sum = rng.gaussian(0.05);
            for (int j = 0; j < 3; ++j)
                sum += amplitude[a][j] * std::sin(2 * kPi * frequency[a][j] * t + phase[a][j]);
            v[size_t(a)] = sum;
        }
        largest = std::max(largest, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    std::vector<Quat> out;
    // This scales every rotation vector so that the largest has a length of `degrees`, in radians.
    // A path whose vectors are all zero gives unit turns.
    const double factor = largest > 0 ? degrees * kPi / 180 / largest : 0;
    for (const Vector& v : turns)
        out.push_back(expOf({v[0] * factor, v[1] * factor, v[2] * factor}));
    return out;
}

// Heading turns about z, pitch about x, and roll about y.
Quat heading(double degrees) { return axisTurn({0, 0, 1}, degrees); }
Quat pitch(double degrees) { return axisTurn({1, 0, 0}, degrees); }
Quat roll(double degrees) { return axisTurn({0, 1, 0}, degrees); }

}  // namespace vistamo::motion::testing
