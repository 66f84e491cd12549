#include "rotation_estimator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace vistamo::motion {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Pyramidal Lucas–Kanade on the picture and three halvings of it.
constexpr int kWindowSide = 15;
constexpr int kLevels = 3;
// Columns copied from each side of the picture onto the other, so that a
// window at the seam reads what lies across it, on the coarsest level too.
constexpr int kWrap = (kWindowSide / 2 + 2) << kLevels;
// Corners are taken within this latitude only: nearer the poles a turn
// shears the picture more than a window can follow.
constexpr double kCornerLatitude = 75 * kPi / 180;
// A feature predicted beyond this latitude is not looked for.
constexpr double kTrackLatitude = 85 * kPi / 180;
constexpr double kCornerQuality = 0.01;  // of the strongest corner's
constexpr int kCornerBlock = 5;
// RANSAC stops once a sample of two inliers is this sure, or at the cap.
constexpr double kRansacConfidence = 0.999;
constexpr int kRansacRounds = 200;

// Features of one picture: where they lie and their directions in that
// frame.
struct Features {
    std::vector<cv::Point2f> pixels;
    std::vector<Vector> directions;

    size_t size() const { return pixels.size(); }
    void add(cv::Point2f p, cv::Size picture) {
        pixels.push_back(p);
        directions.push_back(pixelDirection(p.x, p.y, picture.width, picture.height));
    }
};

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// False for a vector too short to give a direction.
bool unit(Vector& v) {
    const double n = std::sqrt(dot(v, v));
    if (!(n > 0.05))
        return false;
    v = {v[0] / n, v[1] / n, v[2] / n};
    return true;
}

// A rotation as a row-major matrix: cheaper than a quaternion for scoring
// many vectors against one turn.
struct Matrix {
    double m[9];
    Vector apply(const Vector& v) const {
        return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    }
};

Matrix matrixOf(const Quat& q) {
    Matrix r;
    for (int column = 0; column < 3; ++column) {
        Vector axis{0, 0, 0};
        axis[size_t(column)] = 1;
        const Vector turned = rotate(q, axis);
        for (int row = 0; row < 3; ++row)
            r.m[row * 3 + column] = turned[size_t(row)];
    }
    return r;
}

// Three orthonormal axes built alike from either side of a pair: the
// bisector, the normal and their cross product. False for a pair too close
// together or too nearly opposite to fix a turn.
bool pairAxes(const Vector& a, const Vector& b, Vector axes[3]) {
    axes[0] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    axes[1] = cross(a, b);
    if (!unit(axes[0]) || !unit(axes[1]))
        return false;
    axes[2] = cross(axes[0], axes[1]);
    return true;
}

// The turn that takes the pair (from1, from2) onto (to1, to2), balanced
// between the two: the minimal sample of the robust fit.
bool pairTurn(const Vector& from1, const Vector& from2, const Vector& to1, const Vector& to2, Matrix& r) {
    Vector a[3], b[3];
    if (!pairAxes(from1, from2, a) || !pairAxes(to1, to2, b))
        return false;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            r.m[i * 3 + j] = b[0][i] * a[0][j] + b[1][i] * a[1][j] + b[2][i] * a[2][j];
    return true;
}

int countInliers(const Matrix& r, const std::vector<Vector>& from, const std::vector<Vector>& to, double chord2,
                 std::vector<char>* inlier = nullptr) {
    int count = 0;
    if (inlier)
        inlier->assign(from.size(), 0);
    for (size_t i = 0; i < from.size(); ++i) {
        const Vector t = r.apply(from[i]);
        const double dx = t[0] - to[i][0], dy = t[1] - to[i][1], dz = t[2] - to[i][2];
        if (dx * dx + dy * dy + dz * dz < chord2) {
            ++count;
            if (inlier)
                (*inlier)[i] = 1;
        }
    }
    return count;
}

int roundsFor(double inlierShare) {
    const double bothInliers = inlierShare * inlierShare;
    if (bothInliers >= 1)
        return 1;
    if (bothInliers <= 0)
        return kRansacRounds;
    const double rounds = std::log(1 - kRansacConfidence) / std::log(1 - bothInliers);
    return int(std::clamp(std::ceil(rounds), 1.0, double(kRansacRounds)));
}

struct Fit {
    Quat turn;
    int inliers = 0;
    std::vector<char> inlier;
};

// RANSAC on pairs, the guess scored first, then fitRotation on the inliers
// twice over: the turn that takes most `from` onto their `to`.
Fit robustFit(const std::vector<Vector>& from, const std::vector<Vector>& to, const Quat& guess, double inlierAngle,
              cv::RNG& rng) {
    Fit fit;
    fit.turn = guess;
    fit.inlier.assign(from.size(), 0);
    const int n = int(from.size());
    if (n < 2)
        return fit;
    const double chord = 2 * std::sin(std::max(inlierAngle, 1e-9) / 2), chord2 = chord * chord;
    Matrix best = matrixOf(guess);
    int bestCount = countInliers(best, from, to, chord2);
    int rounds = roundsFor(double(bestCount) / n);
    for (int round = 0; round < rounds; ++round) {
        const int i = rng.uniform(0, n), j = rng.uniform(0, n);
        // A turn keeps angles: a pair whose angle changed holds an outlier.
        if (i == j || std::fabs(dot(from[size_t(i)], from[size_t(j)]) - dot(to[size_t(i)], to[size_t(j)])) > 2 * chord)
            continue;
        Matrix r;
        if (!pairTurn(from[size_t(i)], from[size_t(j)], to[size_t(i)], to[size_t(j)], r))
            continue;
        const int count = countInliers(r, from, to, chord2);
        if (count > bestCount) {
            best = r;
            bestCount = count;
            rounds = std::min(rounds, roundsFor(double(count) / n));
        }
    }
    std::vector<char> inlier;
    std::vector<Vector> a, b;
    for (int pass = 0; pass < 2 && bestCount >= 2; ++pass) {
        countInliers(best, from, to, chord2, &inlier);
        a.clear();
        b.clear();
        for (size_t i = 0; i < from.size(); ++i)
            if (inlier[i]) {
                a.push_back(from[i]);
                b.push_back(to[i]);
            }
        fit.turn = fitRotation(a, b);
        best = matrixOf(fit.turn);
    }
    fit.inliers = countInliers(best, from, to, chord2, &fit.inlier);
    return fit;
}

float wrapColumn(double x, int width) {
    x = std::fmod(x, double(width));
    return float(x < 0 ? x + width : x);
}

std::vector<cv::Mat> pyramidOf(const cv::Mat& wrapped, bool derivatives) {
    std::vector<cv::Mat> pyramid;
    cv::buildOpticalFlowPyramid(wrapped, pyramid, cv::Size(kWindowSide, kWindowSide), kLevels, derivatives);
    return pyramid;
}

// Fresh corners, spread out and away from the poles. A few wrapped columns
// on either side let corners at the seam be scored as the picture has them.
Features corners(const cv::Mat& wrapped, cv::Size picture, int most) {
    Features found;
    const int top = std::max(0, int(std::ceil((0.5 - kCornerLatitude / kPi) * picture.height)));
    const int bottom = std::min(picture.height, int(std::floor((0.5 + kCornerLatitude / kPi) * picture.height)));
    const int margin = kCornerBlock;
    if (most <= 0 || bottom - top <= 2 * margin)
        return found;
    const cv::Mat band = wrapped(cv::Rect(kWrap - margin, top, picture.width + 2 * margin, bottom - top));
    std::vector<cv::Point2f> points;
    const double spacing = std::max(4.0, picture.width / 96.0);
    cv::goodFeaturesToTrack(band, points, most, kCornerQuality, spacing, cv::noArray(), kCornerBlock);
    for (const cv::Point2f& p : points) {
        const float x = p.x - float(margin);
        if (x >= 0 && x < float(picture.width))
            found.add({x, p.y + float(top)}, picture);
    }
    return found;
}

struct Measurement {
    Quat turn;      // the current frame's directions to the reference's
    int inliers = 0;
    Features seen;  // the inliers, where the current frame has them
};

// The reference picture's features looked for in the current one, each
// sought where the turn `guess` (current directions to the reference's)
// puts it, and the turn fitted to those found.
Measurement measure(const std::vector<cv::Mat>& reference, const Features& features,
                    const std::vector<cv::Mat>& current, cv::Size picture, const Quat& guess,
                    const EstimatorSettings& settings, cv::RNG& rng) {
    const Quat back = conjugate(guess);
    const double polar = std::sin(kTrackLatitude);
    std::vector<cv::Point2f> from, at;
    std::vector<size_t> which;
    for (size_t i = 0; i < features.size(); ++i) {
        const Vector d = rotate(back, features.directions[i]);
        if (std::fabs(d[2]) > polar)
            continue;
        double px, py;
        directionPixel(d, picture.width, picture.height, px, py);
        from.push_back(features.pixels[i] + cv::Point2f(float(kWrap), 0));
        at.emplace_back(wrapColumn(px, picture.width) + float(kWrap), float(py));
        which.push_back(i);
    }
    Measurement m;
    m.turn = guess;
    if (from.size() < 2)
        return m;
    std::vector<uchar> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(reference, current, from, at, status, error, cv::Size(kWindowSide, kWindowSide), kLevels,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01),
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    Features found;
    std::vector<Vector> seenThere;
    for (size_t k = 0; k < at.size(); ++k) {
        const float y = at[k].y;
        if (!status[k] || !(y >= 0 && y <= float(picture.height - 1)))
            continue;
        found.add({wrapColumn(at[k].x - kWrap, picture.width), y}, picture);
        seenThere.push_back(features.directions[which[k]]);
    }
    const Fit fit = robustFit(found.directions, seenThere, guess, settings.inlierAngle, rng);
    m.turn = fit.turn;
    m.inliers = fit.inliers;
    for (size_t k = 0; k < found.size(); ++k)
        if (fit.inlier[k]) {
            m.seen.pixels.push_back(found.pixels[k]);
            m.seen.directions.push_back(found.directions[k]);
        }
    return m;
}

// How far a turn tips the vertical.
double tilt(const Quat& turn) {
    const Vector down = rotate(turn, {0, 0, 1});
    return std::acos(std::clamp(down[2], -1.0, 1.0));
}

// Half the turn: a run of predicted frames slows to a stop.
Quat halved(const Quat& q) {
    const Vector v = logOf(q);
    return expOf({v[0] / 2, v[1] / 2, v[2] / 2});
}

}  // namespace

struct RotationEstimator::State {
    cv::Size picture;  // the first usable frame's; every later one must match
    Quat last;         // the last frame's orientation
    Quat step;         // its turn from the frame before, in its own frame
    // The keyframe: its pyramid (with derivatives: tracked from every frame),
    // its features and orientation.
    std::vector<cv::Mat> keyPyramid;
    Features key;
    Quat keyOrientation;
    // The last usable frame: its pyramid, its inliers, its orientation.
    std::vector<cv::Mat> previousPyramid;
    Features previous;
    Quat previousOrientation;
    cv::RNG rng{0x2545F491};  // the same frames give the same estimates

    // Measures the frame and moves the keyframe on. False when the frame is
    // refused or too few features agree: `out` then keeps the prediction.
    bool take(const cv::Mat& gray, bool first, const EstimatorSettings& settings, FrameEstimate& out);
};

bool RotationEstimator::State::take(const cv::Mat& gray, bool first, const EstimatorSettings& settings,
                                    FrameEstimate& out) {
    if (gray.empty() || gray.type() != CV_8UC1 || gray.cols < 2 * kWrap || gray.rows < kWrap)
        return false;
    if (!picture.empty() && gray.size() != picture)
        return false;
    const cv::Size size = gray.size();
    cv::Mat wrapped;
    // Isolated: a picture that is part of a larger one wraps onto itself.
    cv::copyMakeBorder(gray, wrapped, 0, 0, kWrap, kWrap, cv::BORDER_WRAP | cv::BORDER_ISOLATED);
    std::vector<cv::Mat> pyramid = pyramidOf(wrapped, false);

    const int enough = std::max(settings.minInliers, 2);
    Measurement m;
    Quat orientation = out.orientation;
    bool measured = first, anchor = true;
    if (!first && int(key.size()) >= enough) {
        m = measure(keyPyramid, key, pyramid, size, multiply(conjugate(keyOrientation), orientation), settings, rng);
        if (m.inliers >= enough) {
            measured = true;
            orientation = multiply(keyOrientation, m.turn);
            anchor = m.inliers < settings.reanchorShare * double(key.size()) || tilt(m.turn) > settings.reanchorTilt;
        }
    }
    if (!measured && int(previous.size()) >= enough) {
        m = measure(previousPyramid, previous, pyramid, size, multiply(conjugate(previousOrientation), orientation),
                    settings, rng);
        if (m.inliers >= enough) {
            measured = true;
            orientation = multiply(previousOrientation, m.turn);
        }
    }
    // A new keyframe only where enough fresh corners are found: a blank
    // frame keeps the old one, to be found again when the picture returns.
    Features fresh;
    std::vector<cv::Mat> freshPyramid;
    if (anchor) {
        fresh = corners(wrapped, size, settings.maxFeatures);
        if (int(fresh.size()) >= enough)
            freshPyramid = pyramidOf(wrapped, true);
        else
            anchor = false;
    }

    picture = size;
    previousPyramid = std::move(pyramid);
    previousOrientation = orientation;
    previous = measured && !first ? std::move(m.seen) : anchor ? fresh : Features{};
    if (anchor) {
        keyPyramid = std::move(freshPyramid);
        key = std::move(fresh);
        keyOrientation = orientation;
    }
    out.orientation = orientation;
    // The first frame's corners agree with it by definition.
    out.inliers = first ? int(key.size()) : measured ? m.inliers : 0;
    out.keyframe = anchor;
    return measured;
}

RotationEstimator::RotationEstimator(EstimatorSettings settings)
    : settings_(settings), state_(std::make_unique<State>()) {}

RotationEstimator::~RotationEstimator() = default;

FrameEstimate RotationEstimator::add(const cv::Mat& gray) {
    State& s = *state_;
    const bool first = frames_ == 0;
    ++frames_;
    const Quat prediction = normalised(multiply(s.last, s.step));
    FrameEstimate out;
    out.orientation = prediction;
    bool measured = false;
    try {
        measured = s.take(gray, first, settings_, out);
    } catch (const std::exception&) {
        measured = false;
    }
    if (!measured) {
        const bool keyframe = out.keyframe;
        out = {};
        out.orientation = prediction;
        out.keyframe = keyframe;
        out.predicted = true;
        ++predicted_;
        s.step = halved(s.step);
    } else {
        out.orientation = normalised(out.orientation);
        s.step = normalised(multiply(conjugate(s.last), out.orientation));
    }
    s.last = out.orientation;
    return out;
}

Quat fitRotation(const std::vector<Vector>& from, const std::vector<Vector>& to) {
    const size_t n = std::min(from.size(), to.size());
    if (n < 2)
        return {};
    double s[3][3] = {};
    for (size_t i = 0; i < n; ++i)
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 3; ++b)
                s[a][b] += from[i][a] * to[i][b];
    // Horn's symmetric form: its leading eigenvector is the unit quaternion
    // that best turns `from` onto `to`.
    const double xx = s[0][0], xy = s[0][1], xz = s[0][2], yx = s[1][0], yy = s[1][1], yz = s[1][2], zx = s[2][0],
                 zy = s[2][1], zz = s[2][2];
    double h[16] = {xx + yy + zz, yz - zy,       zx - xz,       xy - yx,        //
                    yz - zy,      xx - yy - zz,  xy + yx,       zx + xz,        //
                    zx - xz,      xy + yx,       -xx + yy - zz, yz + zy,        //
                    xy - yx,      zx + xz,       yz + zy,       -xx - yy + zz};
    try {
        cv::Mat values, vectors;
        if (!cv::eigen(cv::Mat(4, 4, CV_64F, h), values, vectors))
            return {};
        return normalised({vectors.at<double>(0, 0), vectors.at<double>(0, 1), vectors.at<double>(0, 2),
                           vectors.at<double>(0, 3)});
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vistamo::motion
