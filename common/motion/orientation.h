// Rotations as unit quaternions in double precision: the form in which the
// motion code estimates, keeps and smooths a camera's orientation. The
// lens code's float matrices (horizon_level.h) are what the renderers take;
// these convert to and from them.
//
// Frame: the exported panorama's (the lens grid's): +x right, +y ahead,
// +z down. A camera orientation A_k takes a direction as frame k records it
// to the direction frame 0 records it at: d0 = A_k · dk.
#pragma once

#include <array>

#include "horizon_level.h"

namespace vistamo::motion {

struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
};

using Vector = std::array<double, 3>;

// a · b: b's turn first, then a's.
Quat multiply(const Quat& a, const Quat& b);
// The inverse of a unit quaternion.
Quat conjugate(const Quat& q);
Quat normalised(const Quat& q);
Vector rotate(const Quat& q, const Vector& v);
// The turn by angle radians about axis (normalised here; a zero axis gives
// no turn).
Quat fromAxisAngle(const Vector& axis, double angle);
// The rotation vector (axis · angle, radians, angle in [0, π]) and back.
Vector logOf(const Quat& q);
Quat expOf(const Vector& v);
// The angle of the turn that takes a to b, radians in [0, π].
double angleBetween(const Quat& a, const Quat& b);

Quat fromRotation(const lens::Rotation& r);
lens::Rotation toRotation(const Quat& q);

// The direction of the centre of pixel (px, py) of a width × height
// equirectangular picture (column 0 at longitude −180°, row 0 at the top),
// as lens::clipDirection has it, and back (pixel coordinates, not rounded).
Vector pixelDirection(double px, double py, int width, int height);
void directionPixel(const Vector& d, int width, int height, double& px, double& py);

}  // namespace vistamo::motion
