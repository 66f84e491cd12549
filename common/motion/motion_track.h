// A clip's motion, kept: per frame its time and a rotation, with what the
// rotations mean and where they came from. Two kinds share one file form:
// the camera's orientations as the analysis found them (cached per file),
// and the corrections an export applies after the level (handed to the
// Converter).
//
// File form, every number little-endian:
//   "VSTMOTN" 0x01                       magic and format version
//   u32 kind, u32 method, u32 flags       flags bit 0: gravity known
//   u64 source size, i64 source mtime (ns), u64 hash of the source's first MiB
//   f32 gravity x, y, z                   frame 0's gravity as the camera records it
//   u32 count
//   count × { i64 time (µs), f32 w, x, y, z, u16 inliers, u16 flags (bit 0: predicted) }
//   u32 CRC-32 of everything before it
// 28 bytes a frame. A file that is short, long, damaged, out of order or
// holds a rotation that is no rotation is refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orientation.h"

namespace vistamo::motion {

enum class TrackKind : uint32_t { Orientations = 0, Corrections = 1 };
enum class TrackMethod : uint32_t { Picture = 0, CameraOrientation = 1, CameraGyroscope = 2 };

struct TrackSample {
    int64_t timeUs = 0;
    Quat rotation;
    uint16_t inliers = 0;
    bool predicted = false;
};

// Which file a cached track belongs to: a changed size, time or start
// makes the track stale.
struct FileIdentity {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t headHash = 0;
    bool operator==(const FileIdentity& o) const {
        return size == o.size && modifiedNs == o.modifiedNs && headHash == o.headHash;
    }
};

struct MotionTrack {
    TrackKind kind = TrackKind::Orientations;
    TrackMethod method = TrackMethod::Picture;
    FileIdentity source;
    bool gravityKnown = false;
    Vector gravity{0, 0, 1};  // unit, in frame 0's directions
    std::vector<TrackSample> samples;  // times strictly rising
};

constexpr size_t kTrackHeaderBytes = 60;
constexpr size_t kTrackSampleBytes = 28;
// More frames than any clip has at 1000 frames a second for 24 hours.
constexpr uint32_t kMaxTrackSamples = 100000000;

std::string encodeTrack(const MotionTrack& track);
// False, with the reason, for anything that is not a whole, sound track.
bool decodeTrack(const std::string& bytes, MotionTrack& track, std::string* problem = nullptr);

// The file's identity; false with the reason when it cannot be read.
bool identityOf(const std::string& path, FileIdentity& identity, std::string* problem = nullptr);

// Tracks on disk: a track file, read whole and checked; written complete
// or not at all.
bool readTrackFile(const std::string& path, MotionTrack& track, std::string* problem = nullptr);
bool writeTrackFile(const std::string& path, const MotionTrack& track, std::string* problem = nullptr);

// The analysis cache: one file per source identity in folder.
std::string cacheFileOf(const std::string& folder, const FileIdentity& identity);
// The cached orientations of the file at path; false when there are none,
// or they are damaged or stale (never trusted then).
bool readCachedTrack(const std::string& folder, const std::string& path, MotionTrack& track);
bool writeCachedTrack(const std::string& folder, const MotionTrack& track, std::string* problem = nullptr);
// $XDG_CACHE_HOME/VistamoPlayer/motion, else ~/.cache/VistamoPlayer/motion.
std::string defaultCacheFolder();

}  // namespace vistamo::motion
