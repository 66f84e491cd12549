// The JPEG completeness probe and the calibration check, as tables.
#include <gtest/gtest.h>

#include <string>

#include "calibration_check.h"
#include "jpeg_probe.h"
#include "sample_calibration.h"
#include "tool_run.h"

using vistamo::lens::calibrationProblem;
using vistamo::picture::jpegFileProblem;
using vistamo::picture::probeJpeg;

namespace {

// A structurally complete baseline JPEG of width x height: SOI, APP0, SOF0,
// SOS, coded bytes with a stuffed 0xFF00 and a restart marker, EOI.
std::string minimalJpeg(int width, int height) { return vistamo::testing::jpegSkeleton(width, height); }

// Substring test, so a message can be matched by one phrase rather than in full.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

// The probe reports completeness, the frame size, the offset where the picture ends and a problem
// text; the skeleton is whole, so each is checked against known values.
TEST(JpegProbe, CompleteCutAndDamagedPictures) {
    const std::string good = minimalJpeg(640, 320);
    // probeJpeg reads raw bytes, so the string's characters are reinterpreted as uint8_t with the
    // string's own length, embedded zero bytes included.
    auto probe = [](const std::string& bytes) {
        return probeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    const auto whole = probe(good);
    EXPECT_TRUE(whole.complete) << whole.problem;
    EXPECT_EQ(whole.width, 640);
    EXPECT_EQ(whole.height, 320);
    // end is the offset just past EOI; with nothing after it, that is the whole length.
    EXPECT_EQ(whole.end, good.size());
    // Bytes after EOI do not make the picture incomplete.
    EXPECT_TRUE(probe(good + "trailing camera data").complete);

    // Every cut before EOI is incomplete, whatever it cuts through.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(probe(good.substr(0, cut)).complete) << "cut at " << cut;

    // Each damaged text is paired with the exact problem string it must produce; byte strings
    // holding 0x00 are built with explicit lengths, since a bare literal would end at the first
    // zero.
    const struct {
        std::string bytes;
        std::string problem;
    } damaged[] = {
        {"\x89PNG\r\n\x1a\n", "not a JPEG picture"},
        {good.substr(0, 20) + "X" + good.substr(21), "the picture is damaged (no marker where one must be)"},
        {std::string("\xFF\xD8\xFF\xDA\x00\x02\x00\xFF\xD9", 9), "the picture is damaged (coded data before the frame header)"},
        {std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), "the picture is damaged (a segment shorter than its header)"},
        {std::string("\xFF\xD8\xFF\xD9", 4), "the picture has no frame header"},
        {minimalJpeg(0, 100), "the picture has no size in its frame header"},
    };
    for (const auto& d : damaged)
        EXPECT_EQ(probe(d.bytes).problem, d.problem);
    // The frame header stores each side in 16 bits, and a size near that limit is read back whole;
    // refusing it as too large is left to jpegFileProblem.
    EXPECT_EQ(probe(minimalJpeg(65500, 65500)).width, 65500);
}

// jpegFileProblem returns an empty string for a usable file and a readable message otherwise,
// given the largest side allowed.
TEST(JpegProbe, FilesOnDisk) {
    vistamo::testing::ScratchFolder dir;
    const std::string sample = std::string(VISTAMO_SAMPLES_DIR) + "/twins.jpg";
    EXPECT_EQ(jpegFileProblem(sample, 16384), "");
    const std::string bytes = vistamo::testing::readBytes(sample);
    // Half of a real file is reported as cut short rather than as damaged.
    vistamo::testing::writeBytes(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(jpegFileProblem(dir / "cut.jpg", 16384), "the picture is cut short");
    // The skeleton's 65500 sides are read by the probe but exceed the 16384 limit passed in, and
    // the message names both.
    vistamo::testing::writeBytes(dir / "huge.jpg", minimalJpeg(65500, 65500));
    EXPECT_EQ(jpegFileProblem(dir / "huge.jpg", 16384),
              "the picture is 65500x65500, larger than the 16384 pixels a side that can be used");
    // Other formats are left to their decoders.
    EXPECT_EQ(jpegFileProblem(std::string(VISTAMO_SAMPLES_DIR) + "/scene.png", 16384), "");
    // A path that does not exist reports the system's text for the missing file.
    EXPECT_EQ(jpegFileProblem(dir / "missing.jpg", 16384), "no such file or directory");
}

// Calibration texts are underscore-separated numbers; an empty text and "standard" both yield no
// problem.
TEST(CalibrationCheck, UsableAndUnusableTexts) {
    const std::string twins = samples::kTwinsCalibText;
    const std::string sphere = "5_700_720_720_1440_1440_236_0_0_0";
    // Replaces the k-th token (0-based) of text.
    auto with = [](std::string text, int k, const std::string& value) {
        size_t start = 0;
        for (int i = 0; i < k; ++i)
            start = text.find('_', start) + 1;
        const size_t end = text.find('_', start);
        return text.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
    };
    EXPECT_EQ(calibrationProblem(twins), "");
    EXPECT_EQ(calibrationProblem(sphere), "");
    EXPECT_EQ(calibrationProblem(with(sphere, 1, "5")), "") << "a small radius asks for detection";
    EXPECT_EQ(calibrationProblem("5_5_0_0_0_0_0_0_0_0"), "") << "detection supplies the rest";
    EXPECT_EQ(calibrationProblem(""), "");
    EXPECT_EQ(calibrationProblem("standard"), "");

    // Problem texts number the tokens from 1 while with counts from 0, so token 4 is reported as
    // number 5; an empty problem marks a text with the wrong count of numbers.
    const struct {
        std::string text;
        std::string problem;
    } bad[] = {
        {with(twins, 4, "nan"), "number 5 (\"nan\") is not a finite number"},
        {with(twins, 4, "inf"), "number 5 (\"inf\") is not a finite number"},
        {with(twins, 4, "1e999"), "number 5 (\"1e999\") is not a finite number"},
        {with(twins, 2, "abc"), "number 3 (\"abc\") is not a finite number"},
        {with(twins, 13, "0x9"), "number 14 (\"0x9\") is not a finite number"},
        {with(twins, 13, "."), "number 14 (\".\") is not a finite number"},
        {with(twins, 1, "0"), "the first lens radius is 0"},
        {with(twins, 7, "-5"), "the second lens radius is negative"},
        {with(twins, 13, "0"), "the calibration width is 0"},
        {with(twins, 13, "0.7"), "the calibration width is 0 as a whole number of pixels (\"0.7\")"},
        {with(twins, 1, "0.0001"), "the first lens radius is 0 as a whole number of pixels (\"0.0001\")"},
        {with(twins, 14, "-1920"), "the calibration height is negative"},
        {with(twins, 25, "0"), "the field of view is 0"},
        {with(twins, 26, "0"), "the second field of view is 0"},
        {with(twins, 25, "400"), "the field of view is over 360 degrees"},
        {with(twins, 25, "7E-070"), "the field of view is 0"},
        {with(twins, 13, "0.5e4"), "the calibration width is 0 as a whole number of pixels (\"0.5e4\")"},
        {with(sphere, 6, "0"), "the field of view is 0"},
        {with(sphere, 4, "0"), "the calibration width is 0"},
        {with(with(sphere, 1, "5"), 6, "nan"), "number 7 (\"nan\") is not a finite number"},
        {"6_1_2_3", ""},
    };
    // Every refusal carries the same prefix; for the short text only the phrase about the 27
    // numbers its layout needs is checked.
    for (const auto& b : bad) {
        const std::string problem = calibrationProblem(b.text);
        if (b.problem.empty())
            EXPECT_TRUE(contains(problem, "numbers, its layout needs 27")) << problem;
        else
            EXPECT_EQ(problem, "the calibration cannot be used: " + b.problem) << b.text;
    }
}
