// Where each pixel of a reframed output looks: the flat (rectilinear) and
// the little-planet (stereographic) projections of a view. The engine's
// export and the player's frame marks use these, so that both frame the
// same picture.
#pragma once

#include <string>

#include "orientation.h"
#include "projection.h"
#include "view_path.h"

namespace vistamo::reframe {

// The direction, in the view's own frame (+y through the centre, +x right,
// +z down), of point (x, y) of a width × height output (pixel centres at
// k + 0.5, y from the top) with fov degrees across its width.
//   Flat: a pinhole camera.
//   Planet: a camera on the sphere looking through its centre, which sees
//   the stereographic projection: a ray at angle α from the axis meets the
//   sphere 2α from the axis, so the picture spans twice fov.
motion::Vector viewRay(Projection projection, double x, double y, int width, int height, double fov);

// Where direction d of the view's own frame lies in a Flat output, as
// viewRay's (x, y); false when it lies behind the camera.
bool flatPoint(const motion::Vector& d, int width, int height, double fov, double& x, double& y);

// The view of a planet held still: looking straight down, 140° wide.
ViewAngles planetView();

}  // namespace vistamo::reframe
