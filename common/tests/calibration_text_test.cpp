// The one reading of the calibration text: each layout's fields where the
// device table puts them, its readers, and the same numbers in every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "calibration_text.h"
#include "media_kind.h"
#include "comma_locale.h"

namespace vistamo::lens {
namespace {

const std::string kTwins = "6_952_960_960_-30_0.8_-0.6_952_2880_960_30_-0.5_0.7_3840_1920"
                           "_1.5_-2.5_0.25_0.75_0.02_-0.05_0.08_-0.03_0.04_0.06_200_190";

TEST(CalibrationText, EachLayoutsFieldsWhereTheTableSays) {
    const CalibrationRecord twins = readCalibration(kTwins);
    ASSERT_NE(twins.device, nullptr);
    EXPECT_EQ(twins.device->layout, CalibLayout::TwoLens);
    EXPECT_EQ(twins.deviceType, 6);
    EXPECT_EQ(twins.lenses[1].centerX, 2880);
    EXPECT_FLOAT_EQ(twins.lenses[0].yaw, -30);
    EXPECT_FLOAT_EQ(twins.offsetY, -2.5f);
    EXPECT_FLOAT_EQ(twins.lenses[1].coefC, 0.06f);
    EXPECT_FLOAT_EQ(twins.fov, 200);
    EXPECT_FLOAT_EQ(twins.fov2, 190);
    EXPECT_TRUE(twins.has(twins.device->recordTokens));

    const CalibrationRecord type4 = readCalibration("4_900_960_960_0_0_0_900_2880_960_180_0_0_3840_1920_195_196_0.5");
    EXPECT_FLOAT_EQ(type4.fov, 195);
    EXPECT_FLOAT_EQ(type4.fov2, 196);
    EXPECT_FLOAT_EQ(type4.lenses[1].coefC, 0.5f);
    const CalibrationRecord general = readCalibration("2_900_960_960_0_0_0_900_2880_960_180_0_0_3840_1920_7_8_195_196");
    EXPECT_EQ(general.panoHeight, 8);
    EXPECT_FLOAT_EQ(general.fov2, 196);
    const CalibrationRecord single = readCalibration("5_700.9_960_940_1920_1920_236_0.1_0.2_0.3");
    EXPECT_EQ(single.device->layout, CalibLayout::SingleLens);
    EXPECT_EQ(single.lenses[0].radius, 700);
    EXPECT_FLOAT_EQ(single.fov, 236);
    EXPECT_FLOAT_EQ(single.lenses[0].coefC, 0.3f);

    // Fields the text does not reach are 0; no layout, no fields.
    const CalibrationRecord cut = readCalibration("6_952_960");
    EXPECT_FALSE(cut.has(cut.device->recordTokens));
    EXPECT_EQ(cut.calibWidth, 0);
    for (const char* text : {"", "7_1_2", "6", " 6_1", "x_1"})
        EXPECT_EQ(readCalibration(text).device, nullptr) << text;
}

// One table gives each type its layout and the player's kind.
TEST(CalibrationText, TheDeviceTableDecidesTheKind) {
    EXPECT_EQ(mediaKindOf(kTwins), MediaKind::Twins);
    EXPECT_EQ(mediaKindOf("5_1"), MediaKind::Sphere);
    for (const char* text : {"2_1", "3_1", "4_1", "7_1", ""})
        EXPECT_EQ(mediaKindOf(text), MediaKind::Standard) << text;
    for (char type : {'2', '3', '4', '6'})
        EXPECT_EQ(deviceTypeOf(std::string(1, type) + "_1")->layout, CalibLayout::TwoLens);
}

TEST(CalibrationText, Readers) {
    EXPECT_EQ(readInteger("952"), 952);
    EXPECT_EQ(readInteger("3.9"), 3);
    EXPECT_EQ(readInteger("5e3"), 5);
    EXPECT_EQ(readInteger(" -12x"), -12);
    EXPECT_EQ(readInteger("abc"), 0);
    EXPECT_FLOAT_EQ(readNumber("0.8"), 0.8f);
    EXPECT_FLOAT_EQ(readNumber("3abc"), 3);
    EXPECT_EQ(readNumber("inf"), 0);
    EXPECT_EQ(readNumber("nan"), 0);
}

// A program that follows the user's locale may read "0.8" as 0 where the
// locale writes decimals with a comma (the engine's strtod once did).
TEST(CalibrationText, TheSameNumbersInEveryLocale) {
    const vistamo::testing::CommaLocale comma(::testing::TempDir() + "/locales");
    ASSERT_TRUE(comma.problem().empty()) << comma.problem();
    const CalibrationRecord twins = readCalibration(kTwins);
    EXPECT_FLOAT_EQ(twins.lenses[0].pitch, 0.8f);
    EXPECT_FLOAT_EQ(twins.lenses[1].coefB, 0.04f);
    EXPECT_FLOAT_EQ(readNumber("0,8"), 0);  // a comma is no point, whatever the locale
}

}  // namespace
}  // namespace vistamo::lens
