// One camera motion (camm) sample as bytes: every type written and read
// back bit for bit, the byte order pinned, and damaged samples refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "camm_sample.h"

namespace {

using namespace vistamo::motion;

// Builds a sample that carries only a vector. The damage test also uses it with Position to seed a
// recognisable state that a failed decode must leave alone.
CammSample vectorSample(CammType type, float x, float y, float z) {
    CammSample s;
    s.type = type;
    s.vector = {x, y, z};
    return s;
}

// One sample of each type, every field set to something distinct.
std::vector<CammSample> oneOfEach() {
    // The order matters: the damage test takes index 6 as the full GPS record.
    std::vector<CammSample> all;
    all.push_back(vectorSample(CammType::AngleAxis, 0.25f, -1.5f, 3.0f));
    CammSample exposure;
    exposure.type = CammType::Exposure;
    exposure.pixelExposureNs = 8333333;
    exposure.rollingShutterSkewNs = -16000;
    all.push_back(exposure);
    all.push_back(vectorSample(CammType::Gyroscope, 0.01f, -0.02f, 6.5f));
    all.push_back(vectorSample(CammType::Acceleration, 0.1f, 9.81f, -0.3f));
    all.push_back(vectorSample(CammType::Position, 1e6f, -2.5e-3f, 7.0f));
    CammSample minimal;
    minimal.type = CammType::MinimalGps;
    minimal.location = {51.477928, -0.001545, 46.25};
    all.push_back(minimal);
    CammSample gps;
    gps.type = CammType::Gps;
    // The braces follow the record's field order. The last value lands in speedAccuracy, which the
    // round-trip test checks together with latitude.
    gps.gps = {1.3e9 + 0.125, 3, -33.856784, 151.215297, 12.5f, 4.0f, 6.0f, 1.5f, -0.5f, 0.25f, 0.75f};
    all.push_back(gps);
    all.push_back(vectorSample(CammType::MagneticField, 21.0f, -4.5f, 43.25f));
    return all;
}

// Comparing the encoded bytes, not the floats, lets NaN payloads and signed zeros count as equal
// bit for bit, where == on a NaN would always fail.
void expectSameSample(const CammSample& a, const CammSample& b) {
    EXPECT_EQ(a.timeUs, b.timeUs);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(encodeCammSample(a), encodeCammSample(b));  // every field of the type, bit for bit
}

}  // namespace

TEST(CammSample, EveryTypeComesBackBitForBit) {
    for (CammSample sample : oneOfEach()) {
        SCOPED_TRACE(int(sample.type));
        const std::vector<uint8_t> bytes = encodeCammSample(sample);
        // The encoding is a four-byte head plus the type's packed fields, with nothing after them.
        ASSERT_EQ(bytes.size(), kCammHeadBytes + cammFieldBytes(uint16_t(sample.type)));
        EXPECT_LE(bytes.size(), kCammMaxSampleBytes);
        EXPECT_EQ(bytes[0] | bytes[1], 0);  // reserved
        // The shift binds tighter than |, so this reads bytes 2 and 3 as a little-endian uint16.
        EXPECT_EQ(bytes[2] | bytes[3] << 8, int(sample.type));
        CammSample back;
        std::string problem;
        // The time comes from the caller, here the container, and decode stores it in timeUs.
        ASSERT_TRUE(decodeCammSample(bytes.data(), bytes.size(), 987654321012, back, &problem)) << problem;
        sample.timeUs = 987654321012;  // the container's time, not the sample's
        expectSameSample(back, sample);
        EXPECT_EQ(back.vector, sample.vector);
        EXPECT_EQ(back.pixelExposureNs, sample.pixelExposureNs);
        EXPECT_EQ(back.rollingShutterSkewNs, sample.rollingShutterSkewNs);
        EXPECT_EQ(back.location, sample.location);
        EXPECT_EQ(back.gps.latitude, sample.gps.latitude);
        EXPECT_EQ(back.gps.speedAccuracy, sample.gps.speedAccuracy);
    }
    // Field sizes as the format packs them.
    EXPECT_EQ(cammFieldBytes(0), 12u);
    // Exposure takes two 4-byte integers, minimal GPS three doubles, and the full GPS record 56
    // bytes. Type 8 is outside the known types and has no size.
    EXPECT_EQ(cammFieldBytes(1), 8u);
    EXPECT_EQ(cammFieldBytes(5), 24u);
    EXPECT_EQ(cammFieldBytes(6), 56u);
    EXPECT_EQ(cammFieldBytes(7), 12u);
    EXPECT_EQ(cammFieldBytes(8), 0u);
    // A type outside the eight is not written.
    CammSample stray;
    // For an unknown type, the encoder writes nothing at all, not even a head.
    stray.type = CammType(8);
    EXPECT_TRUE(encodeCammSample(stray).empty());
}

TEST(CammSample, BytesAreLittleEndianAndPacked) {
    // Type 2 is the gyroscope; each float is written in little-endian order.
    EXPECT_EQ(encodeCammSample(vectorSample(CammType::Gyroscope, 1.0f, -2.0f, 0.5f)),
              (std::vector<uint8_t>{0, 0, 2, 0,                 // reserved, type
                                    0x00, 0x00, 0x80, 0x3f,     // 1.0
                                    0x00, 0x00, 0x00, 0xc0,     // −2.0
                                    0x00, 0x00, 0x00, 0x3f}));  // 0.5
    CammSample exposure;
    exposure.type = CammType::Exposure;
    exposure.pixelExposureNs = 0x01020304;
    exposure.rollingShutterSkewNs = -2;
    // 0x01020304 comes out as 04 03 02 01, and −2 as its two's-complement bytes, low byte first.
    EXPECT_EQ(encodeCammSample(exposure), (std::vector<uint8_t>{0, 0, 1, 0, 4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff}));
    // In the full GPS record the fix type (i32) sits between two doubles,
    // with no padding: latitude starts at byte 16.
    CammSample gps;
    gps.type = CammType::Gps;
    gps.gps.fixType = 3;
    gps.gps.latitude = 1.0;   // 0x3ff0000000000000
    gps.gps.speedAccuracy = 2.0f;  // 0x40000000, the last field
    const std::vector<uint8_t> bytes = encodeCammSample(gps);
    // 4 head bytes plus 56 field bytes.
    ASSERT_EQ(bytes.size(), 60u);
    // Byte 12 is 4 + 8: the fix type follows the first double directly.
    EXPECT_EQ(bytes[12], 3);
    // Latitude fills bytes 16 to 23, so 1.0's two high bytes land at 22 and 23.
    EXPECT_EQ(bytes[22], 0xf0);
    EXPECT_EQ(bytes[23], 0x3f);
    // The top byte of 2.0f is the record's very last byte.
    EXPECT_EQ(bytes[59], 0x40);
}

TEST(CammSample, NanPayloadsAndExtremesSurvive) {
    const std::vector<uint8_t> bytes = {0, 0, 3, 0, 0x01, 0x00, 0xa0, 0x7f,  // a signalling NaN
                                        0x00, 0x00, 0x80, 0xff,              // −∞
                                        0x01, 0x00, 0x00, 0x00};             // the smallest subnormal
    CammSample s;
    // Type 3 is decoded here as a plain three-float vector.
    ASSERT_TRUE(decodeCammSample(bytes.data(), bytes.size(), 0, s));
    EXPECT_TRUE(std::isnan(s.vector[0]));
    EXPECT_EQ(s.vector[1], -std::numeric_limits<float>::infinity());
    // Re-encoding gives the same bytes: decode neither quiets the NaN nor flushes the subnormal.
    EXPECT_EQ(encodeCammSample(s), bytes);
}

TEST(CammSample, DamagedSamplesAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> gyro = encodeCammSample(vectorSample(CammType::Gyroscope, 1, 2, 3));
    // Index 6 of oneOfEach is the full GPS record.
    std::vector<uint8_t> gps = encodeCammSample(oneOfEach()[6]);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool unknownType;
    };
    // A 16-byte GPS sample is a valid length for a vector type, so the length must be checked
    // against the type read from the head.
    std::vector<Case> cases = {
        {"empty", {}, false},
        {"head cut short", {0, 0, 2}, false},
        {"head only", {0, 0, 2, 0}, false},
        {"fields cut short", {gyro.begin(), gyro.end() - 1}, false},
        {"a byte too many", gyro, false},
        {"GPS cut at the fix type", {gps.begin(), gps.begin() + 14}, false},
        {"GPS as long as a vector", {gps.begin(), gps.begin() + 16}, false},
        {"reserved set", gyro, false},
        {"type 8", gyro, true},
        {"type 0xffff", gyro, true},
        {"big-endian type", gyro, true},  // reads as type 512
    };
    // These edits reach the cases by their index in the list above, so reordering the list breaks
    // them.
    cases[4].bytes.push_back(0);
    cases[7].bytes[1] = 1;
    cases[8].bytes[2] = 8;
    cases[9].bytes[2] = cases[9].bytes[3] = 0xff;
    // Read little-endian, these bytes give type 512.
    cases[10].bytes[2] = 0, cases[10].bytes[3] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sample is preset to a distinct state so any partial write by a failing decode shows
        // up.
        CammSample s = vectorSample(CammType::Position, 7, 8, 9);
        s.timeUs = 42;
        std::string problem;
        // The flag starts as the opposite of what is expected, so the check proves decode set it.
        bool unknown = !c.unknownType;
        EXPECT_FALSE(decodeCammSample(c.bytes.data(), c.bytes.size(), 1000, s, &problem, &unknown));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(unknown, c.unknownType);
        EXPECT_EQ(s.type, CammType::Position);
        EXPECT_EQ(s.timeUs, 42);
        EXPECT_EQ(s.vector[0], 7.0f);
    }
    CammSample s;
    // A null pointer with a nonzero length is refused.
    EXPECT_FALSE(decodeCammSample(nullptr, 16, 0, s));
}
