// One sample of a camera motion metadata ("camm") track, as bytes and back.
//
// A sample is a u16 reserved field (0), a u16 type, then the type's fields,
// every number little-endian and packed:
//   0 angle-axis orientation  f32[3]  radians (axis · angle), camera to world
//   1 exposure                i32 pixel exposure, i32 rolling-shutter skew (ns)
//   2 gyroscope               f32[3]  rad/s
//   3 accelerometer           f32[3]  m/s²
//   4 position                f32[3]
//   5 GPS, minimal            f64 latitude, longitude (degrees), altitude (m)
//   6 GPS                     f64 GPS-epoch time (s), i32 fix type, f64 latitude,
//                             longitude, f32 altitude, horizontal and vertical
//                             accuracy, velocity east, north, up, speed accuracy
//   7 magnetic field          f32[3]  µT
// The time is not in the sample: the container gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistamo::motion {

enum class CammType : uint16_t {
    AngleAxis = 0,
    Exposure = 1,
    Gyroscope = 2,
    Acceleration = 3,
    Position = 4,
    MinimalGps = 5,
    Gps = 6,
    MagneticField = 7,
};

// The full GPS record (type 6).
struct CammGps {
    double timeGpsEpoch = 0;  // seconds since the GPS epoch
    int32_t fixType = 0;      // 0 none, 2 two-dimensional, 3 three-dimensional
    double latitude = 0, longitude = 0;  // degrees
    float altitude = 0;                  // m
    float horizontalAccuracy = 0, verticalAccuracy = 0;  // m
    float velocityEast = 0, velocityNorth = 0, velocityUp = 0;  // m/s
    float speedAccuracy = 0;  // m/s
};

// One sample; only the fields of its type are written and read.
struct CammSample {
    int64_t timeUs = 0;  // presentation time in the track, microseconds
    CammType type = CammType::Gyroscope;
    std::array<float, 3> vector{};  // types 0, 2, 3, 4 and 7
    int32_t pixelExposureNs = 0, rollingShutterSkewNs = 0;  // type 1
    std::array<double, 3> location{};  // type 5: latitude, longitude, altitude
    CammGps gps;                       // type 6
};

// Bytes after the 4-byte head that a type's fields take; 0 for a type the
// format does not define.
size_t cammFieldBytes(uint16_t type);
constexpr size_t kCammHeadBytes = 4;
// The largest encoded sample (type 6).
constexpr size_t kCammMaxSampleBytes = 60;

// The sample's bytes; empty when its type is not one of the eight.
std::vector<uint8_t> encodeCammSample(const CammSample& sample);

// Reads one sample of exactly size bytes, taking timeUs as its time. False,
// with the reason, for a short or long sample, a reserved field that is not
// 0 or a type the format does not define (unknownType tells that last case
// apart, for readers that pass over such samples); out is then unchanged.
bool decodeCammSample(const uint8_t* data, size_t size, int64_t timeUs, CammSample& out,
                      std::string* problem = nullptr, bool* unknownType = nullptr);

}  // namespace vistamo::motion
