/*
 * Checks ExifRecord::parse and parseSegment against payloads built by ExifBuilder, in both byte
 * orders where order matters, and against fixture stills on disk. The status tests drive each
 * failure code in turn. The decoding tests fill every directory and compare each record field. The
 * fault tests place offsets and counts whose 32-bit sums would wrap, and expect those entries to
 * be dropped while the parse still succeeds.
 */
#include "exif_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "exif_builder.h"

namespace lensmeta {
namespace {

using test::Bytes;
using test::ExifBuilder;

int parseBytes(ExifRecord& record, const Bytes& bytes) {
    return record.parse(bytes.data(), bytes.size());
}

TEST(ExifReaderStatus, RejectsWhatIsNoJpeg) {
    ExifRecord r;
    // A null pointer is refused before length is looked at, so 100 is never read.
    EXPECT_EQ(r.parse(nullptr, 100), kExifNotJpeg);
    const Bytes shortFile{0xFF, 0xD8, 0xFF};
    // Three bytes are fewer than the four parse requires, even though they begin FF D8.
    EXPECT_EQ(parseBytes(r, shortFile), kExifNotJpeg);
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(parseBytes(r, png), kExifNotJpeg);
}

TEST(ExifReaderStatus, NoExifBlock) {
    ExifRecord r;
    // A JPEG without any APP1 marker pair.
    const Bytes plain{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
    // FF E0 is an APP0 marker, so the scan finds no FF E1 pair at all.
    EXPECT_EQ(parseBytes(r, plain), kExifNoBlock);
    // The marker pair in the last two bytes leaves no room for a length.
    const Bytes atEnd{0xFF, 0xD8, 0x00, 0xFF, 0xE1};
    // The pair sits at index 3 of 5 bytes; 3 + 4 exceeds 5, so parse stops with no block.
    EXPECT_EQ(parseBytes(r, atEnd), kExifNoBlock);
    // An APP1 that is XMP alone is no EXIF block.
    std::string xmp = "http://ns.adobe.com/xap/1.0/";
    Bytes payload(xmp.begin(), xmp.end());
    payload.resize(40, 0);
    // The payload does not begin "Exif\0\0", so the scan passes over it and ends with no block.
    EXPECT_EQ(parseBytes(r, test::jpegWithApp1(payload)), kExifNoBlock);
}

// Editors put their XMP (also APP1) before the EXIF block: the block is the
// first APP1 whose payload starts "Exif\0\0", wherever it lies.
TEST(ExifReader, XmpBeforeExifIsPassedOver) {
    for (bool intel : {true, false}) {
        const Bytes exif = test::jpegWithApp1(ExifBuilder(intel).ascii(ExifBuilder::kIfd0, 0x010F, "Maker").payload());
        std::string xmp = "http://ns.adobe.com/xap/1.0/";
        Bytes xmpPayload(xmp.begin(), xmp.end());
        xmpPayload.resize(300, ' ');
        const Bytes xmpFirst = test::jpegWithApp1(xmpPayload);
        // SOI, the XMP segment, then the EXIF file less its SOI.
        Bytes file(xmpFirst.begin(), xmpFirst.end() - 2);
        file.insert(file.end(), exif.begin() + 2, exif.end());
        ExifRecord r;
        ASSERT_EQ(parseBytes(r, file), kExifOk) << intel;
        EXPECT_EQ(r.Make, "Maker");
        // Damaged EXIF after the XMP is damaged, not absent.
        Bytes broken = file;
        // xmpFirst.size() - 2 is where the EXIF APP1 marker lands; 4 skips marker and length, 6
        // skips "Exif\0\0", 2 skips the byte order, leaving the magic's first byte.
        broken[xmpFirst.size() - 2 + 4 + 6 + 2] ^= 0x55;  // the TIFF magic
        EXPECT_EQ(parseBytes(r, broken), kExifCorrupt);
    }
}

TEST(ExifReaderStatus, UnknownByteOrderAndBadMagic) {
    ExifRecord r;
    Bytes payload = ExifBuilder(true).ascii(ExifBuilder::kIfd0, 0x010F, "Maker").payload();
    Bytes bad = payload;
    bad[6] = 'X';
    bad[7] = 'X';
    // Neither "II" nor "MM" at payload bytes 6 and 7.
    EXPECT_EQ(parseBytes(r, test::jpegWithApp1(bad)), kExifUnknownByteOrder);
    bad = payload;
    // In this little-endian payload byte 8 is the low byte of the magic, so it now reads 43.
    bad[8] = 43;
    EXPECT_EQ(parseBytes(r, test::jpegWithApp1(bad)), kExifCorrupt);
}

TEST(ExifReaderStatus, SegmentLengthChecks) {
    ExifRecord r;
    Bytes jpeg = ExifBuilder(false).ascii(ExifBuilder::kIfd0, 0x010F, "Maker").jpeg();
    Bytes tooShort = jpeg;
    // Bytes 4 and 5 of the built file are the APP1 length, big-endian.
    tooShort[4] = 0;
    tooShort[5] = 15;  // below the 16-byte minimum
    EXPECT_EQ(parseBytes(r, tooShort), kExifCorrupt);
    Bytes pastEnd = jpeg;
    pastEnd[4] = 0xFF;
    pastEnd[5] = 0xF0;  // runs past the end of the file
    EXPECT_EQ(parseBytes(r, pastEnd), kExifCorrupt);
    // A payload of "Exif\0\0" and fewer than 8 TIFF bytes.
    Bytes header{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0};
    // Thirteen bytes pass the "Exif\0\0" test but fall short of the 14 needed.
    EXPECT_EQ(r.parseSegment(header.data(), header.size()), kExifCorrupt);
    // Four bytes cannot hold "Exif\0\0", so this counts as no block rather than corrupt.
    EXPECT_EQ(r.parseSegment(header.data(), 4), kExifNoBlock);
}

TEST(ExifReaderStatus, DirectoryOffsetsOutsideThePayload) {
    ExifRecord r;
    // 0xFFFFFFFA + 6 is exactly 2^32 and 0xFFFFFFFF + 6 is 2^32 + 5; in 32 bits these would wrap
    // to 0 and 5, but here both lie past the payload.
    for (uint32_t offset : {0x00001000u, 0xFFFFFFFAu, 0xFFFFFFFFu}) {
        Bytes payload = ExifBuilder(true).ascii(ExifBuilder::kIfd0, 0x010F, "M").payload();
        std::memcpy(&payload[10], &offset, 4);  // little-endian IFD0 offset
        EXPECT_EQ(r.parseSegment(payload.data(), payload.size()), kExifCorrupt) << offset;
    }
    // An entry count that runs past the end.
    Bytes payload = ExifBuilder(true).ascii(ExifBuilder::kIfd0, 0x010F, "M").payload();
    // 0xFFFF entries need 2 + 12 · 65535 + 4 bytes, far more than the payload holds.
    payload[14] = 0xFF;
    payload[15] = 0xFF;
    EXPECT_EQ(r.parseSegment(payload.data(), payload.size()), kExifCorrupt);
}

class ExifReaderByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(ExifReaderByteOrder, DecodesTheTagsOfEachDirectory) {
    ExifBuilder b(GetParam());
    b.ascii(ExifBuilder::kIfd0, 0x010E, "A description")
        .ascii(ExifBuilder::kIfd0, 0x010F, "Maker")
        .ascii(ExifBuilder::kIfd0, 0x0110, "Mdl")  // short enough to sit in the entry
        .shortValue(ExifBuilder::kIfd0, 0x0112, 6)
        .ascii(ExifBuilder::kIfd0, 0x0131, "Software 1.0")
        .ascii(ExifBuilder::kIfd0, 0x0132, "2026:12:09 10:00:00")
        .ascii(ExifBuilder::kIfd0, 0x8298, "(c) nobody")
        .rationals(ExifBuilder::kExifIfd, 0x829A, {{1, 250}})
        .rationals(ExifBuilder::kExifIfd, 0x829D, {{28, 10}})
        .shortValue(ExifBuilder::kExifIfd, 0x8827, 400)
        .rationals(ExifBuilder::kExifIfd, 0x920A, {{19, 10}})
        .shortValue(ExifBuilder::kExifIfd, 0x9209, 1)
        .shortValue(ExifBuilder::kExifIfd, 0xA002, 5760)
        .longValue(ExifBuilder::kExifIfd, 0xA003, 2880)
        .rationals(ExifBuilder::kExifIfd, 0xA432, {{18, 10}, {19, 10}, {20, 10}, {22, 10}})
        .ascii(ExifBuilder::kExifIfd, 0xA431, "SN-0001")
        .ascii(ExifBuilder::kExifIfd, 0xA433, "LensCo")
        .ascii(ExifBuilder::kExifIfd, 0xA434, "6_1_2_3")
        .ascii(ExifBuilder::kExifIfd, 0x9003, "2026:12:09 10:00:01")
        .rawEntry(ExifBuilder::kGpsIfd, 0x0001, 2, 2, GetParam() ? 'S' : uint32_t('S') << 24)
        .rationals(ExifBuilder::kGpsIfd, 0x0002, {{35, 1}, {30, 1}, {36, 1}})
        .rawEntry(ExifBuilder::kGpsIfd, 0x0003, 2, 2, GetParam() ? 'W' : uint32_t('W') << 24)
        .rationals(ExifBuilder::kGpsIfd, 0x0004, {{139, 1}, {15, 1}, {0, 1}})
        .rawEntry(ExifBuilder::kGpsIfd, 0x0005, 1, 1, GetParam() ? 1 : 1u << 24)
        .rationals(ExifBuilder::kGpsIfd, 0x0006, {{125, 10}})
        .rationals(ExifBuilder::kGpsIfd, 0x000B, {{3, 2}});

    ExifRecord r;
    ASSERT_EQ(parseBytes(r, b.jpeg()), kExifOk);
    EXPECT_EQ(r.byteOrder, GetParam());
    EXPECT_EQ(r.ImageDescription, "A description");
    EXPECT_EQ(r.Make, "Maker");
    EXPECT_EQ(r.Model, "Mdl");
    EXPECT_EQ(r.Orientation, 6);
    EXPECT_EQ(r.Software, "Software 1.0");
    EXPECT_EQ(r.DateTime, "2026:12:09 10:00:00");
    EXPECT_EQ(r.RightsNotice, "(c) nobody");
    // 1/250 is 0.004; 28/10 gives the f-number 2.8.
    EXPECT_DOUBLE_EQ(r.ExposureTime, 0.004);
    EXPECT_DOUBLE_EQ(r.FNumber, 2.8);
    EXPECT_EQ(r.ISOSpeedRatings, 400);
    EXPECT_DOUBLE_EQ(r.FocalLength, 1.9);
    EXPECT_TRUE(r.Flash);
    // Width is stored as SHORT and height as LONG, covering both branches of applyExif.
    EXPECT_EQ(r.ImageWidth, 5760u);
    EXPECT_EQ(r.ImageHeight, 2880u);
    EXPECT_DOUBLE_EQ(r.FocalLengthMin, 1.8);
    EXPECT_DOUBLE_EQ(r.FocalLengthMax, 1.9);
    EXPECT_DOUBLE_EQ(r.FStopMin, 2.0);
    EXPECT_DOUBLE_EQ(r.FStopMax, 2.2);
    EXPECT_EQ(r.BodySerialNumber, "SN-0001");
    EXPECT_EQ(r.LensMake, "LensCo");
    EXPECT_EQ(r.LensModel, "6_1_2_3");
    EXPECT_EQ(r.DateTimeOriginal, "2026:12:09 10:00:01");
    EXPECT_EQ(r.LatComponents.direction, 'S');
    // 35 + 30/60 + 36/3600 = 35.51, negated by the "S" reference.
    EXPECT_DOUBLE_EQ(r.Latitude, -(35 + 30 / 60.0 + 36 / 3600.0));
    EXPECT_EQ(r.LonComponents.direction, 'W');
    EXPECT_DOUBLE_EQ(r.Longitude, -(139 + 15 / 60.0));
    EXPECT_DOUBLE_EQ(r.Altitude, -12.5);
    EXPECT_DOUBLE_EQ(r.DOP, 1.5);
}

TEST_P(ExifReaderByteOrder, EntriesPointingOutsideAreSkipped) {
    // Offsets and counts whose 32-bit sums wrap around to small numbers.
    ExifBuilder b(GetParam());
    b.ascii(ExifBuilder::kIfd0, 0x010F, "Maker")
        .rawEntry(ExifBuilder::kExifIfd, 0xA434, 2, 0x20, 0xFFFFFFF0u)
        .rawEntry(ExifBuilder::kExifIfd, 0xA431, 2, 0xFFFFFFFFu, 0)
        .rawEntry(ExifBuilder::kExifIfd, 0x829A, 5, 0x20000001u, 8)
        .rawEntry(ExifBuilder::kExifIfd, 0xA432, 5, 4, 0xFFFFFFFCu)
        .rawEntry(ExifBuilder::kGpsIfd, 0x0002, 5, 3, 0xFFFFFFF8u)
        .rawEntry(ExifBuilder::kGpsIfd, 0x0006, 5, 1, 0xFFFFFFFEu)
        .ascii(ExifBuilder::kExifIfd, 0xA433, "Still here");
    ExifRecord r;
    ASSERT_EQ(parseBytes(r, b.jpeg()), kExifOk);
    EXPECT_EQ(r.Make, "Maker");
    EXPECT_EQ(r.LensModel, "");
    EXPECT_EQ(r.BodySerialNumber, "");
    EXPECT_EQ(r.ExposureTime, 0);
    EXPECT_EQ(r.FocalLengthMin, 0);
    EXPECT_EQ(r.Latitude, 0);
    EXPECT_EQ(r.Altitude, 0);
    EXPECT_EQ(r.LensMake, "Still here");
}

TEST_P(ExifReaderByteOrder, SubDirectoryFaults) {
    // An EXIF pointer outside the payload: no EXIF tags, still a success.
    ExifBuilder outside(GetParam());
    outside.ascii(ExifBuilder::kIfd0, 0x010F, "Maker")
        .rawEntry(ExifBuilder::kIfd0, 0x8769, 4, 1, 0xFFFFFFFFu);
    ExifRecord r;
    EXPECT_EQ(parseBytes(r, outside.jpeg()), kExifOk);
    EXPECT_EQ(r.Make, "Maker");

    // An EXIF directory whose entry count runs past the end: corrupt, and
    // what IFD0 held is kept.
    ExifBuilder overlong(GetParam());
    overlong.ascii(ExifBuilder::kIfd0, 0x010F, "Maker")
        .ascii(ExifBuilder::kExifIfd, 0xA434, "6_lens");
    Bytes payload = overlong.payload();
    ExifRecord probe;
    ASSERT_EQ(probe.parseSegment(payload.data(), payload.size()), kExifOk);
    // IFD0 holds the EXIF pointer first; find the EXIF directory's count.
    const uint64_t tiff = 6;
    // TIFF header 8 bytes, entry count 2, then tag, format and count 8 bytes: this is the first
    // entry's value field.
    const uint8_t* ptr = &payload[tiff + 8 + 2 + 8];
    uint32_t exifOffset = GetParam()
        ? uint32_t(ptr[0] | ptr[1] << 8 | ptr[2] << 16 | uint32_t(ptr[3]) << 24)
        : uint32_t(uint32_t(ptr[0]) << 24 | ptr[1] << 16 | ptr[2] << 8 | ptr[3]);
    // 0x7F7F entries (32639) need far more bytes than the payload holds.
    payload[tiff + exifOffset] = 0x7F;
    payload[tiff + exifOffset + 1] = 0x7F;
    EXPECT_EQ(r.parseSegment(payload.data(), payload.size()), kExifCorrupt);
    // IFD0 is decoded before the EXIF directory's check fails, so its fields survive the corrupt
    // result.
    EXPECT_EQ(r.Make, "Maker");
    EXPECT_EQ(r.LensModel, "");
}

TEST_P(ExifReaderByteOrder, UnknownFormatsAndWrongTypesAreIgnored) {
    ExifBuilder b(GetParam());
    // FLOAT (11) is not an accepted format, so the entry is invalid and Make stays empty.
    b.rawEntry(ExifBuilder::kIfd0, 0x010F, 11, 1, 0)  // FLOAT: not decoded
        .shortValue(ExifBuilder::kIfd0, 0x0110, 7)    // Model as SHORT: ignored
        .ascii(ExifBuilder::kIfd0, 0x0112, "six");    // Orientation as ASCII: ignored
    ExifRecord r;
    ASSERT_EQ(parseBytes(r, b.jpeg()), kExifOk);
    EXPECT_EQ(r.Make, "");
    EXPECT_EQ(r.Model, "");
    EXPECT_EQ(r.Orientation, 0);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExifReaderByteOrder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "II" : "MM"; });

TEST(ExifReader, ParseStartsFromAFreshRecord) {
    ExifRecord r;
    ASSERT_EQ(parseBytes(r, ExifBuilder(true).ascii(ExifBuilder::kIfd0, 0x010F, "First").jpeg()), kExifOk);
    ASSERT_EQ(parseBytes(r, ExifBuilder(true).ascii(ExifBuilder::kIfd0, 0x0110, "Second").jpeg()), kExifOk);
    // parse resets the record, so the first file's Make does not carry over.
    EXPECT_EQ(r.Make, "");
    EXPECT_EQ(r.Model, "Second");
}

TEST(ExifReader, AsciiWithoutTrailingZeroKeepsAllBytes) {
    ExifBuilder b(false);
    // Big-endian, count 4: the four letters fill the inline field, high byte first, with no zero
    // to drop.
    b.rawEntry(ExifBuilder::kIfd0, 0x010F, 2, 4, uint32_t('A') << 24 | 'B' << 16 | 'C' << 8 | 'D');
    ExifRecord r;
    ASSERT_EQ(parseBytes(r, b.jpeg()), kExifOk);
    EXPECT_EQ(r.Make, "ABCD");
}

// Stills tagged by exiftool, the tool cameras' files are usually checked with.
class ExifReaderExiftoolFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ExifReaderExiftoolFiles, ReadsWhatExiftoolWrote) {
    const std::string order = GetParam();
    const Bytes file = test::readFileBytes(std::string(LENSMETA_FIXTURES_DIR) + "/tagged-" + order + ".jpg");
    ExifRecord r;
    ASSERT_EQ(parseBytes(r, file), kExifOk);
    EXPECT_EQ(r.byteOrder, order == "II");
    EXPECT_EQ(r.Make, "TestMake");
    EXPECT_EQ(r.Model, "TestModel");
    EXPECT_EQ(r.Orientation, 6);
    EXPECT_EQ(r.LensMake, "TestLens");
    EXPECT_EQ(r.LensModel,
              "6_952_960_960_0_0.8_-0.6_952_2880_960_180_-0.5_0.7_3840_1920_0_0_0_0_0.02_-0.05_0.08_-0.03_0.04_0.06_200_200");
    EXPECT_EQ(r.BodySerialNumber, "SN-" + order + "-42");
    EXPECT_DOUBLE_EQ(r.ExposureTime, 0.004);
    EXPECT_DOUBLE_EQ(r.FNumber, 2.8);
    EXPECT_EQ(r.ISOSpeedRatings, 200);
    EXPECT_DOUBLE_EQ(r.FocalLength, 1.9);
    EXPECT_EQ(r.DateTimeOriginal, "2026:12:01 10:20:30");
    // 35°30'0" gives 35.5 and 139°15' gives 139.25, both negated by their references.
    EXPECT_DOUBLE_EQ(r.Latitude, -35.5);
    EXPECT_DOUBLE_EQ(r.Longitude, -139.25);
    EXPECT_DOUBLE_EQ(r.Altitude, -12.5);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExifReaderExiftoolFiles, ::testing::Values("II", "MM"));

TEST(ExifReader, ExiftoolXmpOnlyStillHasNoExifBlock) {
    const Bytes file = test::readFileBytes(std::string(LENSMETA_FIXTURES_DIR) + "/xmp-only.jpg");
    ExifRecord r;
    // The fixture's only APP1 is XMP, so the scan finds no EXIF payload.
    EXPECT_EQ(parseBytes(r, file), kExifNoBlock);
}

}  // namespace
}  // namespace lensmeta
