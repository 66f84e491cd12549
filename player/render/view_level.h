// The horizon's levelling as the view shows it: the sphere model turned by
// the level (horizon_level.h), and the turns of Shift+drag and Shift+arrow
// keys, which act about the camera's own axes. Pure functions of the view's
// state, no GL.
//
// The sphere mesh's frame (world: +y up, the camera at yaw 0 looking along
// −x) holds the lens grid's directions as grid = (−z, −x, −y) of a mesh
// position. A two-lens picture faces the other way from its export (the
// engine turns the lenses half around), so its level is half turned here.
#pragma once

#include <QMatrix4x4>

#include "horizon_level.h"
#include "render_types.h"

namespace vistamo::render {

// Whether files of this kind can be levelled: the kinds an export stitches
// (a Standard file's export is a copy of it, which no turn reaches).
inline bool levelsKind(MediaKind kind) { return kind == Sphere || kind == Twins; }

// The model matrix that turns the sphere of a file of `kind` by level.
QMatrix4x4 levelMatrix(const lens::Level& level, MediaKind kind);
// The same for any turn given in the export's frame (a stabilized frame's
// whole turn, its level included).
QMatrix4x4 turnMatrix(const lens::Rotation& turn, MediaKind kind);

// The camera's direction of view at (yaw, pitch) degrees, in the mesh frame
// (pitch held within ±85): GLView's eye lies opposite it.
QVector3D viewDirection(double yaw, double pitch);

// A levelling turned further about the camera's axes: by roll degrees about
// the direction of view (clockwise as the camera sees it) and by pitch
// degrees about the camera's horizontal axis (what the camera sees rises).
// A turn about the camera's axes holds a turn about the vertical too; the
// camera's yaw takes it, so that the picture stays where the user put it.
struct LevelTurn {
    lens::Level level;
    double yaw = 0;  // the camera's new yaw, degrees
};
LevelTurn turnLevel(const lens::Level& level, MediaKind kind, double yaw, double pitch, double roll,
                    double pitchBy);

}  // namespace vistamo::render
