// The Pano view while reframing: a camera at the sphere's centre looking as
// the reframed view says, which is the pinhole the flat export renders
// (view_projection.h), and the output's frame it draws over the picture.
// Pure functions of the view's state, no GL.
#pragma once

#include <QMatrix4x4>
#include <QRect>
#include <QSize>

#include "view_path.h"

namespace vistamo::render {

// The output's frame in the view: the largest rectangle of aspect (width /
// height) that leaves a margin of a sixteenth of the view on every side
// and the control bar's height more at the bottom, centred in what is left.
constexpr int kControlBarHeight = 48;
QRect reframeRect(QSize view, double aspect);

// The projection and view matrices of the two-lens sphere mesh that show
// view (in the export's frame) with view.fov across frame, in a view of
// this size: the frame's centre is the direction of view, wherever the
// frame lies in the view.
struct CameraMatrices {
    QMatrix4x4 projection, view;
};
CameraMatrices reframeCamera(const reframe::ViewAngles& view, QSize size, QRect frame);

// The view after the pointer moved by (dx, dy) pixels over a frame this
// wide: what was under it stays under it (pitch held within ±90).
reframe::ViewAngles draggedView(const reframe::ViewAngles& view, double dx, double dy, int frameWidth);
// The field of view zoomed by steps of 5° (negative: closer), within 20 to 150.
reframe::ViewAngles zoomedView(const reframe::ViewAngles& view, int steps);

}  // namespace vistamo::render
