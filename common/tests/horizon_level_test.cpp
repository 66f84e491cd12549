#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fisheye_lens.h"
#include "horizon_level.h"
#include "comma_locale.h"

namespace lens = vistamo::lens;

namespace {

void expectNear(lens::Vec3 a, lens::Vec3 b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

const lens::Vec3 kAhead{0, 1, 0}, kRight{1, 0, 0}, kUp{0, 0, -1};

}  // namespace

TEST(HorizonLevel, PitchRaisesWhatLiesAheadAndRollTurnsClockwise) {
    // Positive pitch: what lies ahead goes up; the axis to the right stays.
    const lens::Rotation pitch = lens::levelRotation({30, 0});
    expectNear(lens::rotate(pitch, kAhead), {0, std::cos(0.5236f), -std::sin(0.5236f)}, 1e-5f, "pitch ahead");
    expectNear(lens::rotate(pitch, kRight), kRight, 1e-6f, "pitch right");
    // Positive roll: seen looking ahead, the top goes to the right.
    const lens::Rotation roll = lens::levelRotation({0, 30});
    expectNear(lens::rotate(roll, kUp), {std::sin(0.5236f), 0, -std::cos(0.5236f)}, 1e-5f, "roll up");
    expectNear(lens::rotate(roll, kAhead), kAhead, 1e-6f, "roll ahead");
    // A heading turns what lies ahead to the right.
    expectNear(lens::rotate(lens::headingRotation(90), kAhead), kRight, 1e-6f, "heading");
    EXPECT_TRUE(lens::levelRotation({0, 0}).isIdentity());
    EXPECT_FALSE(lens::levelRotation({0, 0.01f}).isIdentity());
    // Roll applies first: pitch then moves the rolled picture.
    const lens::Rotation both = lens::levelRotation({20, 40});
    const lens::Vec3 d{0.3f, 0.5f, -0.81f};
    expectNear(lens::rotate(both, d),
               lens::rotate(lens::levelRotation({20, 0}), lens::rotate(lens::levelRotation({0, 40}), d)), 1e-5f,
               "roll, then pitch");
    // rotateBack undoes rotate.
    expectNear(lens::rotateBack(both, lens::rotate(both, d)), d, 1e-5f, "inverse");
}

TEST(HorizonLevel, AnyTurnSplitsIntoHeadingAndLevel) {
    for (float heading : {-170.0f, -45.0f, 0.0f, 12.5f, 179.0f})
        for (float pitch : {-80.0f, -10.0f, 0.0f, 3.0f, 60.0f})
            for (float roll : {-175.0f, -20.0f, 0.0f, 10.0f, 135.0f}) {
                const lens::Rotation r =
                    lens::multiply(lens::headingRotation(heading), lens::levelRotation({pitch, roll}));
                float h = 0;
                const lens::Level level = lens::levelOf(r, &h);
                const std::string at = std::to_string(heading) + " " + std::to_string(pitch) + " " + std::to_string(roll);
                EXPECT_NEAR(level.pitch, pitch, 2e-3f) << at;
                EXPECT_NEAR(level.roll, roll, 2e-3f) << at;
                EXPECT_NEAR(h, heading, 2e-3f) << at;
            }
    // A turn about an axis of its own (as a drag makes it) splits too, and
    // the parts give the turn back.
    const lens::Rotation drag = lens::axisRotation({0.2f, 0.9f, -0.3f}, 25);
    float h = 0;
    const lens::Level level = lens::levelOf(drag, &h);
    const lens::Rotation again = lens::multiply(lens::headingRotation(h), lens::levelRotation(level));
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(again.m[k], drag.m[k], 1e-5f) << k;
}

TEST(HorizonLevel, AxisTurnsAreRightHanded) {
    // A right-handed quarter turn about +z takes +x to +y.
    expectNear(lens::rotate(lens::axisRotation({0, 0, 2}, 90), kRight), kAhead, 1e-6f, "about z");
    expectNear(lens::rotate(lens::axisRotation({1, 0, 0}, 90), kAhead), {0, 0, 1}, 1e-6f, "about x");
}

TEST(HorizonLevel, AHalfTurnedFrameSeesTheOppositeAngles) {
    const lens::Rotation half = lens::headingRotation(180);
    for (const lens::Level level : {lens::Level{10, 0}, lens::Level{0, -25}, lens::Level{-7.5f, 33}}) {
        const lens::Rotation seen =
            lens::multiply(half, lens::multiply(lens::levelRotation(level), lens::transposed(half)));
        const lens::Rotation expected = lens::levelRotation(lens::halfTurned(level));
        const lens::Rotation turned = lens::halfTurned(lens::levelRotation(level));
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(seen.m[k], expected.m[k], 1e-6f) << k;
            EXPECT_NEAR(turned.m[k], expected.m[k], 1e-6f) << k;
        }
    }
}

TEST(HorizonLevel, ClipPositionsAndDirectionsAgree) {
    for (float x = -0.95f; x < 1.0f; x += 0.1f)
        for (float y = -0.95f; y < 1.0f; y += 0.1f) {
            float bx, by;
            lens::clipPosition(lens::clipDirection(x, y), bx, by);
            EXPECT_NEAR(bx, x, 1e-5f);
            EXPECT_NEAR(by, y, 1e-5f);
        }
    // The top row looks up, the centre ahead, a quarter to the right right.
    expectNear(lens::clipDirection(0.3f, 1), kUp, 1e-6f, "top");
    expectNear(lens::clipDirection(0, 0), kAhead, 1e-6f, "centre");
    expectNear(lens::clipDirection(0.5f, 0), kRight, 1e-6f, "right");
    // The grid's own directions are clip directions.
    expectNear(lens::clipDirection(2.0f * 30 / lens::kGridColumns - 1, 1 - 2.0f * 20 / lens::kGridRows),
               lens::gridDirection(30, 20), 1e-6f, "grid");
    // Identity is exact; a roll keeps the centre and turns the rest.
    float rx, ry;
    lens::recordedClipPosition(lens::Rotation(), 0.123f, -0.456f, rx, ry);
    EXPECT_EQ(rx, 0.123f);
    EXPECT_EQ(ry, -0.456f);
    lens::recordedClipPosition(lens::levelRotation({0, 10}), 0, 0, rx, ry);
    EXPECT_NEAR(rx, 0, 1e-6f);
    EXPECT_NEAR(ry, 0, 1e-6f);
    // Pitched up by 10: the levelled picture's horizon ahead was recorded
    // 10 degrees below it.
    lens::recordedClipPosition(lens::levelRotation({10, 0}), 0, 0, rx, ry);
    EXPECT_NEAR(rx, 0, 1e-6f);
    EXPECT_NEAR(ry, -10.0f / 90.0f, 1e-5f);
}

TEST(HorizonLevel, TextFormReadsBackAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        float pitch, roll;
    };
    const Case cases[] = {
        {"1.5,-10", true, 1.5f, -10},     {"0,0", true, 0, 0},          {"-90,180", true, -90, 180},
        {" 2, 3", false, 0, 0},            {"0.004,0", true, 0, 0},      {"1e1,2", false, 0, 0},
        {"-180,0", false, 0, 0},           {"0,-180", true, 0, 180},     {"91,0", false, 0, 0},
        {"0,181", false, 0, 0},            {"nan,0", false, 0, 0},       {"0,inf", false, 0, 0},
        {"1", false, 0, 0},                {"1,2,3", false, 0, 0},       {",2", false, 0, 0},
        {"1,", false, 0, 0},               {"1,2x", false, 0, 0},        {"", false, 0, 0},
        {"4 ,10 ", false, 0, 0},           {"+4,-0", false, 0, 0},       {".5,5.", false, 0, 0},
        {"4, 10", false, 0, 0},            {"-0.5,-0", true, -0.5f, 0},  {"0.5,5", true, 0.5f, 5},
        {"0x10,0", false, 0, 0},           {"0x1p3,0", false, 0, 0},     {"4,+-1", false, 0, 0},
        {"-inf,0", false, 0, 0},           {"1,2\nConverter: x", false, 0, 0}, {"1;2", false, 0, 0},
    };
    for (const Case& c : cases) {
        lens::Level level{99, 99};
        std::string problem;
        EXPECT_EQ(lens::parseLevel(c.text, level, &problem), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(level.pitch, c.pitch) << c.text;
            EXPECT_FLOAT_EQ(level.roll, c.roll) << c.text;
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_FLOAT_EQ(level.pitch, 99) << "a refused text leaves the level: " << c.text;
            EXPECT_FALSE(problem.empty()) << c.text;
        }
    }
    EXPECT_EQ(lens::formatLevel({1.5f, -10}), "1.5,-10");
    EXPECT_EQ(lens::formatLevel({-0.0f, 0.125f}), "0,0.13");
    EXPECT_EQ(lens::formatLevel({0, -180}), "0,180");
    lens::Level back;
    ASSERT_TRUE(lens::parseLevel(lens::formatLevel({-12.34f, 56.78f}), back));
    EXPECT_FLOAT_EQ(back.pitch, -12.34f);
    EXPECT_FLOAT_EQ(back.roll, 56.78f);
    // Out of range values are brought in, non-finite ones are none.
    const lens::Level wrapped = lens::normalisedLevel({100, 190});
    EXPECT_FLOAT_EQ(wrapped.pitch, 90);
    EXPECT_FLOAT_EQ(wrapped.roll, -170);
    EXPECT_TRUE(lens::normalisedLevel({NAN, INFINITY}).isLevel());
}

// A program that follows the user's locale may write its decimals with a
// comma (Qt's do); the text form is the same whatever the locale says.
TEST(HorizonLevel, TheTextIsTheSameInEveryLocale) {
    const vistamo::testing::CommaLocale comma(::testing::TempDir() + "/locales");
    ASSERT_TRUE(comma.problem().empty()) << comma.problem();
    lens::Level level;
    EXPECT_TRUE(lens::parseLevel("1.5,-2.25", level));
    EXPECT_FLOAT_EQ(level.pitch, 1.5f);
    EXPECT_FLOAT_EQ(level.roll, -2.25f);
    EXPECT_EQ(lens::formatLevel(level), "1.5,-2.25");
    EXPECT_EQ(lens::formatLevel({4, 10}), "4,10");
}

TEST(HorizonLevel, LevelledLensTablesShowTheTurnedSphere) {
    const lens::FisheyeLens l{900, 960, 960, 0, 1.5f, -2, 0.02f, -0.05f, 0.08f};
    const lens::LensFrame frame{200, 0, 0, 3840, 1920, 3840, 1920};
    std::vector<float> plain(size_t(lens::kStripVertices) * 2), turned(plain.size()), none(plain.size());
    lens::twinsStripCoords(&l, frame, 3840, 1920, plain.data());
    // No turn changes nothing.
    const lens::Rotation identity;
    lens::twinsStripCoords(&l, frame, 3840, 1920, none.data(), &identity);
    EXPECT_EQ(none, plain);
    // Rolled by half a turn, grid point (c, r) shows what (160 − c, 80 − r)
    // showed: (x, y, z) becomes (−x, y, −z).
    const lens::Rotation half = lens::levelRotation({0, 180});
    lens::twinsStripCoords(&l, frame, 3840, 1920, turned.data(), &half);
    for (int r = 0; r < lens::kGridRows; r += 7)
        for (int j = 0; j <= lens::kGridColumns; j += 9) {
            const int c = lens::stripColumn(r, j);
            // Vertex (c, r + 1) is (160 − c, 79 − r)'s upper edge.
            const size_t at = lens::stripIndex(r, j, 1, 2);
            const int mirroredRow = lens::kGridRows - 1 - r;
            const size_t from = lens::stripIndex(mirroredRow, lens::stripColumn(mirroredRow, lens::kGridColumns - c), 0, 2);
            EXPECT_NEAR(turned[at], plain[from], 2e-4f) << c << " " << r;
            EXPECT_NEAR(turned[at + 1], plain[from + 1], 2e-4f) << c << " " << r;
        }
}

TEST(HorizonLevel, LevelledSingleLensTableKeepsTheRingRule) {
    // A turn too small to see gives the ring table back wherever it is
    // written (rows within the lens).
    std::vector<float> rings(size_t(lens::kStripVertices) * 2, 0.0f), directions(rings.size(), 0.0f);
    lens::sphereStripCoords(960, 960, 900, 200, 1920, 1920, rings.data());
    const lens::Rotation tiny = lens::levelRotation({0, 1e-4f});
    lens::sphereStripCoords(960, 960, 900, 200, 1920, 1920, directions.data(), &tiny);
    for (int r = 1; r <= lens::sphereLastRing(200); ++r)
        for (int j = 0; j <= lens::kGridColumns; ++j)
            for (int edge = 0; edge < 2; ++edge) {
                const size_t k = lens::stripIndex(r, j, edge, 2);
                ASSERT_NEAR(directions[k] * 1920, rings[k] * 1920, 0.05f) << r << " " << j;
                ASSERT_NEAR(directions[k + 1] * 1920, rings[k + 1] * 1920, 0.05f) << r << " " << j;
            }
    // Pitched by 13 rows (29.25 degrees), the pole the lens looks at moves
    // as far from the top: the vertex there shows the circle's centre.
    const lens::Rotation pitched = lens::levelRotation({29.25f, 0});
    lens::sphereStripCoords(960, 960, 900, 200, 1920, 1920, directions.data(), &pitched);
    const lens::Vec3 pole = lens::rotate(pitched, kUp);
    float x, y;
    lens::clipPosition(pole, x, y);
    const int row = int(std::lround((1 - y) / 2 * lens::kGridRows)), column = int(std::lround((x + 1) / 2 * lens::kGridColumns));
    const size_t k = lens::stripIndex(row, lens::stripColumn(row, column), 0, 2);
    EXPECT_NEAR(directions[k] * 1920, 960, 1.0f);
    EXPECT_NEAR(directions[k + 1] * 1920, 960, 1.0f);
}
