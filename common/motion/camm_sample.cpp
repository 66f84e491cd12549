/*
 * Converts camm samples to and from their packed little-endian bytes. cammFieldBytes is the one
 * table of payload lengths that both directions consult. encodeCammSample refuses any type the
 * table gives 0 for, and decodeCammSample uses the table to tell an unknown type apart from a
 * sample of the wrong length. The put helpers and Reader move bit patterns byte by byte, so the
 * layout does not depend on the host's byte order or alignment.
 */
#include "camm_sample.h"

#include <cstring>

namespace vistamo::motion {
namespace {

// Little-endian writes and reads of the bit patterns: a float's bits go
// through unchanged (a NaN keeps its payload), whatever the host's order.
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

void putF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

void putF64(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU64(out, bits);
}

// Reads fields in order from a span whose length the caller has checked.
class Reader {
public:
    explicit Reader(const uint8_t* p) : p_(p) {}
    uint16_t u16() {
        const uint16_t v = uint16_t(p_[0] | p_[1] << 8);
        p_ += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | p_[k];
        p_ += 4;
        return v;
    }
    uint64_t u64() {
        // The low word comes first, because the bytes are little-endian.
        const uint64_t low = u32();
        return uint64_t(u32()) << 32 | low;
    }
    // Reinterprets the unsigned bits, so a negative value written as uint32_t comes back as the
    // same negative number.
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double f64() {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

private:
    const uint8_t* p_;
};

// Stores the reason only when the caller asked for one, and returns false so callers can return
// its result directly.
bool fail(std::string* problem, const std::string& reason) {
    if (problem)
        *problem = reason;
    return false;
}

}  // namespace

size_t cammFieldBytes(uint16_t type) {
    switch (type) {
    // Type 6 adds up to 8 + 4 + 8 + 8 bytes plus seven 4-byte floats, which is 56. With the 4-byte
    // head that makes the largest sample, 60 bytes.
    case 0: case 2: case 3: case 4: case 7: return 12;
    case 1: return 8;
    case 5: return 24;
    case 6: return 56;
    default: return 0;
    }
}

std::vector<uint8_t> encodeCammSample(const CammSample& s) {
    const uint16_t type = uint16_t(s.type);
    const size_t fields = cammFieldBytes(type);
    if (fields == 0)
        return {};
    std::vector<uint8_t> out;
    out.reserve(kCammHeadBytes + fields);
    // The reserved field is always written as 0, which decodeCammSample requires.
    putU16(out, 0);
    putU16(out, type);
    switch (s.type) {
    case CammType::Exposure:
        putU32(out, uint32_t(s.pixelExposureNs));
        putU32(out, uint32_t(s.rollingShutterSkewNs));
        break;
    case CammType::MinimalGps:
        for (double v : s.location)
            putF64(out, v);
        break;
    case CammType::Gps:
        putF64(out, s.gps.timeGpsEpoch);
        putU32(out, uint32_t(s.gps.fixType));
        putF64(out, s.gps.latitude);
        putF64(out, s.gps.longitude);
        for (float v : {s.gps.altitude, s.gps.horizontalAccuracy, s.gps.verticalAccuracy, s.gps.velocityEast,
                        s.gps.velocityNorth, s.gps.velocityUp, s.gps.speedAccuracy})
            putF32(out, v);
        break;
    default:
        for (float v : s.vector)
            putF32(out, v);
        break;
    }
    return out;
}

bool decodeCammSample(const uint8_t* data, size_t size, int64_t timeUs, CammSample& out, std::string* problem,
                      bool* unknownType) {
    // Cleared first, so every failure except an unknown type leaves it false.
    if (unknownType)
        *unknownType = false;
    if (!data || size < kCammHeadBytes)
        return fail(problem, "a sample of " + std::to_string(size) + " bytes is shorter than its head");
    Reader head(data);
    const uint16_t reserved = head.u16();
    const uint16_t type = head.u16();
    if (reserved != 0)
        return fail(problem, "the reserved field is " + std::to_string(reserved) + ", not 0");
    const size_t fields = cammFieldBytes(type);
    // A zero length marks a type outside 0 to 7. This check comes before the size check, so an
    // unknown type is reported as unknown whatever its length.
    if (fields == 0) {
        if (unknownType)
            *unknownType = true;
        return fail(problem, "type " + std::to_string(type) + " is not a camera motion type");
    }
    // Only the exact length is accepted: a type 2 sample must be 4 + 12 = 16 bytes, and both 15
    // and 17 are refused.
    if (size != kCammHeadBytes + fields)
        return fail(problem, "a type " + std::to_string(type) + " sample is " +
                                 std::to_string(kCammHeadBytes + fields) + " bytes, not " + std::to_string(size));

    CammSample s;
    s.timeUs = timeUs;
    // The cast is in range because the length table has already accepted the type.
    s.type = CammType(type);
    Reader r(data + kCammHeadBytes);
    switch (s.type) {
    case CammType::Exposure:
        s.pixelExposureNs = r.i32();
        s.rollingShutterSkewNs = r.i32();
        break;
    case CammType::MinimalGps:
        for (double& v : s.location)
            v = r.f64();
        break;
    case CammType::Gps:
        s.gps.timeGpsEpoch = r.f64();
        s.gps.fixType = r.i32();
        s.gps.latitude = r.f64();
        s.gps.longitude = r.f64();
        for (float* v : {&s.gps.altitude, &s.gps.horizontalAccuracy, &s.gps.verticalAccuracy, &s.gps.velocityEast,
                         &s.gps.velocityNorth, &s.gps.velocityUp, &s.gps.speedAccuracy})
            *v = r.f32();
        break;
    default:
        for (float& v : s.vector)
            v = r.f32();
        break;
    }
    // out is written only here, after every check has passed.
    out = s;
    return true;
}

}  // namespace vistamo::motion
