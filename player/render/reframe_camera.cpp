#include "reframe_camera.h"

#include <algorithm>
#include <cmath>

#include "orientation.h"

namespace vistamo::render {
namespace {

constexpr double kDeg = M_PI / 180;

// A direction of the export's frame in the two-lens mesh's (view_level.h:
// the lens grid is the export's half turned, the mesh holds grid =
// (−z, −x, −y) of a position).
QVector3D inTwinsMesh(const motion::Vector& e) { return QVector3D(float(e[1]), float(-e[2]), float(e[0])); }

}  // namespace

QRect reframeRect(QSize view, double aspect) {
    const double marginX = view.width() / 16.0, marginY = view.height() / 16.0;
    const double w = std::max(16.0, view.width() - 2 * marginX);
    const double h = std::max(16.0, view.height() - 2 * marginY - kControlBarHeight);
    const double width = std::min(w, h * aspect), height = width / aspect;
    return QRect(int(std::lround((view.width() - width) / 2)), int(std::lround(marginY + (h - height) / 2)),
                 int(std::lround(width)), int(std::lround(height)));
}

CameraMatrices reframeCamera(const reframe::ViewAngles& view, QSize size, QRect frame) {
    const motion::Quat q = reframe::viewOrientation(view);
    const QVector3D ahead = inTwinsMesh(motion::rotate(q, {0, 1, 0}));
    const QVector3D up = inTwinsMesh(motion::rotate(q, {0, 0, -1}));
    CameraMatrices m;
    m.view.lookAt(QVector3D(0, 0, 0), ahead, up);
    // fov spans the frame's width, and the frame's centre is the axis: an
    // off-centre frustum, in pixels at the focal length scaled to the near
    // plane.
    const double focal = std::max(1, frame.width()) / 2.0 / std::tan(view.fov * kDeg / 2);
    const double cx = frame.x() + frame.width() / 2.0, cy = frame.y() + frame.height() / 2.0;
    const double near = 0.001, scale = near / focal;
    m.projection.frustum(float(-cx * scale), float((size.width() - cx) * scale), float(-(size.height() - cy) * scale),
                         float(cy * scale), float(near), 1100.0f);
    return m;
}

reframe::ViewAngles draggedView(const reframe::ViewAngles& view, double dx, double dy, int frameWidth) {
    // Degrees per pixel at the centre of the frame.
    const double perPixel = std::atan(std::tan(view.fov * kDeg / 2) / std::max(1, frameWidth / 2)) / kDeg;
    reframe::ViewAngles moved = view;
    moved.yaw = std::remainder(view.yaw - dx * perPixel, 360.0);
    moved.pitch = std::clamp(view.pitch + dy * perPixel, -90.0, 90.0);
    return moved;
}

reframe::ViewAngles zoomedView(const reframe::ViewAngles& view, int steps) {
    reframe::ViewAngles zoomed = view;
    zoomed.fov = std::clamp(view.fov + 5.0 * steps, reframe::kMinFov, reframe::kMaxFov);
    return zoomed;
}

}  // namespace vistamo::render
