#include "view_level.h"

#include <algorithm>
#include <cmath>

namespace vistamo::render {
namespace {

// Grid directions of mesh positions: grid = kGridOfMesh · mesh.
const lens::Rotation kGridOfMesh{{0, 0, -1, -1, 0, 0, 0, -1, 0}};

lens::Level gridLevel(const lens::Level& level, MediaKind kind) {
    return kind == Twins ? lens::halfTurned(level) : level;
}

lens::Vec3 vec(const QVector3D& v) { return {v.x(), v.y(), v.z()}; }

// A turn of grid directions as the same turn of mesh positions.
lens::Rotation inMesh(const lens::Rotation& grid) {
    return lens::multiply(lens::transposed(kGridOfMesh), lens::multiply(grid, kGridOfMesh));
}

lens::Rotation inGrid(const lens::Rotation& mesh) {
    return lens::multiply(kGridOfMesh, lens::multiply(mesh, lens::transposed(kGridOfMesh)));
}

}  // namespace

QMatrix4x4 levelMatrix(const lens::Level& level, MediaKind kind) {
    return turnMatrix(lens::levelRotation(level), kind);
}

QMatrix4x4 turnMatrix(const lens::Rotation& turn, MediaKind kind) {
    const lens::Rotation r = inMesh(kind == Twins ? lens::halfTurned(turn) : turn);
    return QMatrix4x4(r.m[0], r.m[1], r.m[2], 0, r.m[3], r.m[4], r.m[5], 0, r.m[6], r.m[7], r.m[8], 0, 0, 0, 0, 1);
}

QVector3D viewDirection(double yaw, double pitch) {
    // The camera sits at (yaw, pitch) on a sphere round the centre and looks
    // through it; θ is measured from the top pole, φ from +x towards +z.
    const double theta = (90 - std::clamp(pitch, -85.0, 85.0)) * M_PI / 180, phi = yaw * M_PI / 180;
    return -QVector3D(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                      float(std::sin(theta) * std::sin(phi)));
}

LevelTurn turnLevel(const lens::Level& level, MediaKind kind, double yaw, double pitch, double roll, double pitchBy) {
    const QVector3D ahead = viewDirection(yaw, pitch);
    const QVector3D right = QVector3D::crossProduct(ahead, QVector3D(0, 1, 0)).normalized();
    // Clockwise as seen along the view is right-handed about it; a
    // right-handed turn about `right` lifts what lies ahead.
    const lens::Rotation turn = lens::multiply(lens::axisRotation(vec(ahead), float(roll)),
                                               lens::axisRotation(vec(right), float(pitchBy)));
    const lens::Rotation before = inMesh(lens::levelRotation(gridLevel(level, kind)));
    float heading = 0;
    const lens::Level turned = lens::levelOf(inGrid(lens::multiply(turn, before)), &heading);
    // The sphere is drawn without the heading: the camera turns the same
    // way about the vertical instead.
    const lens::Rotation spin = lens::transposed(inMesh(lens::headingRotation(heading)));
    const lens::Vec3 eye = lens::rotate(spin, vec(-ahead));
    const double from = std::atan2(-double(ahead.z()), -double(ahead.x())), to = std::atan2(double(eye.z), double(eye.x));
    const double delta = std::remainder(to - from, 2 * M_PI) * 180 / M_PI;
    return {lens::normalisedLevel(kind == Twins ? lens::halfTurned(turned) : turned), yaw + delta};
}

}  // namespace vistamo::render
