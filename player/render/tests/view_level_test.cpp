// The horizon's levelling in the view: the sphere model's turn and the
// turns of Shift+drag, without GL.
#include <gtest/gtest.h>

#include <cmath>

#include "sphere_model.h"
#include "view_level.h"

namespace vistamo::render {
namespace {

lens::Vec3 gridOfMesh(const QVector3D& p) { return {-p.z(), -p.x(), -p.y()}; }

// The scene point (a mesh position) that the camera sees at the centre of
// the view through the model matrix.
QVector3D seenAhead(const lens::Level& level, MediaKind kind, double yaw, double pitch) {
    return levelMatrix(level, kind).inverted().map(viewDirection(yaw, pitch));
}

TEST(ViewLevel, TheModelTurnsEveryVertexAsTheLevelTurnsItsDirection) {
    GLSphereStandard mesh;
    mesh.buildMesh();
    const lens::Level level{6, -14};
    for (MediaKind kind : {Sphere, Twins}) {
        const QMatrix4x4 model = levelMatrix(level, kind);
        // A two-lens sphere faces the other way from its export.
        const lens::Rotation turn = lens::levelRotation(kind == Twins ? lens::halfTurned(level) : level);
        for (size_t k = 0; k < mesh.positions.size(); k += 3 * 997) {
            const QVector3D p(mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]);
            const lens::Vec3 moved = gridOfMesh(model.map(p)), expected = lens::rotate(turn, gridOfMesh(p));
            EXPECT_NEAR(moved.x, expected.x, 1e-5f) << k;
            EXPECT_NEAR(moved.y, expected.y, 1e-5f) << k;
            EXPECT_NEAR(moved.z, expected.z, 1e-5f) << k;
        }
    }
    EXPECT_TRUE(levelMatrix({}, Twins).isIdentity());
}

TEST(ViewLevel, ARollTurnsThePictureAboutTheCentreOfTheView) {
    // Looking anywhere, a roll keeps the point at the centre and turns the
    // point above it to the right; the heading goes into the camera's yaw.
    for (MediaKind kind : {Sphere, Twins})
        for (const double yaw : {1.0, 70.0, -150.0})
            for (const double pitch : {0.0, 40.0, -85.0})
                for (const lens::Level start : {lens::Level{}, lens::Level{5, -8}}) {
                    SCOPED_TRACE(std::to_string(yaw) + " " + std::to_string(pitch) + " " + lens::formatLevel(start));
                    const LevelTurn turned = turnLevel(start, kind, yaw, pitch, 10, 0);
                    const QVector3D before = seenAhead(start, kind, yaw, pitch);
                    const QVector3D after = seenAhead(turned.level, kind, turned.yaw, pitch);
                    EXPECT_NEAR((before - after).length(), 0.0f, 2e-3f);
                    // The camera's up and right, and the scene point that was up.
                    const QVector3D ahead = viewDirection(yaw, pitch);
                    const QVector3D right = QVector3D::crossProduct(ahead, QVector3D(0, 1, 0)).normalized();
                    const QVector3D up = QVector3D::crossProduct(right, ahead);
                    const QVector3D wasUp = levelMatrix(start, kind).inverted().map(up);
                    const QVector3D ahead2 = viewDirection(turned.yaw, pitch);
                    const QVector3D right2 = QVector3D::crossProduct(ahead2, QVector3D(0, 1, 0)).normalized();
                    const QVector3D up2 = QVector3D::crossProduct(right2, ahead2);
                    const QVector3D nowAt = levelMatrix(turned.level, kind).map(wasUp);
                    EXPECT_NEAR(QVector3D::dotProduct(nowAt, right2), std::sin(10 * M_PI / 180), 3e-3);
                    EXPECT_NEAR(QVector3D::dotProduct(nowAt, up2), std::cos(10 * M_PI / 180), 3e-3);
                    // And back again.
                    const LevelTurn back = turnLevel(turned.level, kind, turned.yaw, pitch, -10, 0);
                    EXPECT_NEAR(back.level.pitch, start.pitch, 0.02f);
                    EXPECT_NEAR(back.level.roll, start.roll, 0.02f);
                    EXPECT_NEAR(back.yaw, yaw, 0.05);
                }
}

TEST(ViewLevel, APitchRaisesWhatTheCameraSees) {
    // After pitching by 12, the centre of the view shows what lay 12 below
    // it (the camera at a higher pitch sits higher and looks further down).
    for (MediaKind kind : {Sphere, Twins}) {
        const double yaw = 33, pitch = 10;
        const LevelTurn turned = turnLevel({}, kind, yaw, pitch, 0, 12);
        const QVector3D below = viewDirection(yaw, pitch + 12);
        const QVector3D now = seenAhead(turned.level, kind, turned.yaw, pitch);
        EXPECT_NEAR((now - below).length(), 0.0f, 2e-3f) << kind;
    }
    // Looking at the front of a two-lens export's picture (the view's back),
    // a roll is the level's roll and a pitch its pitch.
    const LevelTurn rolled = turnLevel({}, Twins, 180, 0, 10, 0);
    EXPECT_NEAR(rolled.level.roll, 10, 0.01f);
    EXPECT_NEAR(rolled.level.pitch, 0, 0.01f);
    const LevelTurn pitched = turnLevel({}, Twins, 180, 0, 0, 7);
    EXPECT_NEAR(pitched.level.pitch, 7, 0.01f);
    EXPECT_NEAR(pitched.level.roll, 0, 0.01f);
    EXPECT_NEAR(pitched.yaw, 180, 0.01);
}

}  // namespace
}  // namespace vistamo::render
