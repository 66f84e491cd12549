/*
 * Stores a motion track as a small binary file and caches such files per source media file.
 * encodeTrack and decodeTrack define the format: an eight-byte magic whose last byte is the
 * version, the header fields, fixed-size samples, and a trailing CRC-32. identityOf fingerprints a
 * media file by its size, its modification time and a hash of its first mebibyte. cacheFileOf
 * turns that fingerprint into a file name, so readCachedTrack finds what writeCachedTrack stored
 * only while the media file is unchanged.
 */
#include "motion_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "atomic_output.h"
#include "file_guard.h"

namespace vistamo::motion {
namespace {

const char kMagic[8] = {'V', 'S', 'T', 'M', 'O', 'T', 'N', 1};
// The head hash covers at most this many bytes (1 MiB), so fingerprinting reads no more than that.
constexpr size_t kHeadBytes = 1 << 20;

// Table-driven CRC-32 with the reflected polynomial. The table is filled once, on the first call,
// by the static initialiser.
uint32_t crc32(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    static const bool made = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)made;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// 64-bit FNV-1a. The seed parameter lets calls be chained, so one hash can run over several
// buffers.
uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

class Writer {
public:
    void bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
    void u16(uint16_t v) { little(v, 2); }
    void u32(uint32_t v) { little(v, 4); }
    void u64(uint64_t v) { little(v, 8); }
    // Narrows to float, so gravity and rotations are stored at single precision.
    void f32(double v) {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    std::string out;

private:
    void little(uint64_t v, int n) {
        for (int k = 0; k < n; ++k)
            out.push_back(char((v >> (8 * k)) & 0xFF));
    }
};

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    uint64_t little(int n) {
        uint64_t v = 0;
        for (int k = 0; k < n; ++k)
            v |= uint64_t(p_[k]) << (8 * k);
        p_ += n;
        return v;
    }
    float f32() {
        const uint32_t bits = uint32_t(little(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    size_t left() const { return size_t(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

bool refuse(std::string* problem, const char* why) {
    if (problem)
        *problem = why;
    return false;
}

}  // namespace

// Writes 60 bytes before the samples, 28 per sample, then the 4-byte CRC. A track of 10 samples
// therefore takes 60 + 280 + 4 = 344 bytes.
std::string encodeTrack(const MotionTrack& track) {
    Writer w;
    w.bytes(kMagic, 8);
    w.u32(uint32_t(track.kind));
    w.u32(uint32_t(track.method));
    w.u32(track.gravityKnown ? 1u : 0u);
    w.u64(track.source.size);
    w.u64(uint64_t(track.source.modifiedNs));
    w.u64(track.source.headHash);
    for (double g : track.gravity)
        w.f32(g);
    w.u32(uint32_t(track.samples.size()));
    for (const TrackSample& s : track.samples) {
        w.u64(uint64_t(s.timeUs));
        // Normalised before narrowing, so decodeTrack's unit-length check (within 1e-3) passes.
        const Quat q = normalised(s.rotation);
        w.f32(q.w);
        w.f32(q.x);
        w.f32(q.y);
        w.f32(q.z);
        w.u16(s.inliers);
        w.u16(s.predicted ? 1 : 0);
    }
    // The CRC covers every byte before it, the magic included.
    w.u32(crc32(reinterpret_cast<const uint8_t*>(w.out.data()), w.out.size()));
    return w.out;
}

bool decodeTrack(const std::string& bytes, MotionTrack& track, std::string* problem) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < kTrackHeaderBytes + 4)
        return refuse(problem, "too short for a motion track");
    // The first seven bytes are compared separately from the eighth, so a file of another version
    // gets its own message.
    if (std::memcmp(data, kMagic, 7) != 0)
        return refuse(problem, "not a motion track");
    if (data[7] != kMagic[7])
        return refuse(problem, "a motion track of another version");
    Reader r(data + 8, bytes.size() - 8);
    MotionTrack read;
    const uint32_t kind = uint32_t(r.little(4)), method = uint32_t(r.little(4)), flags = uint32_t(r.little(4));
    // Values above the enums' last members are refused, as is any flag bit other than the gravity
    // one.
    if (kind > uint32_t(TrackKind::Corrections) || method > uint32_t(TrackMethod::CameraGyroscope) || flags > 1)
        return refuse(problem, "a motion track of an unknown kind");
    read.kind = TrackKind(kind);
    read.method = TrackMethod(method);
    read.gravityKnown = flags & 1;
    read.source.size = r.little(8);
    read.source.modifiedNs = int64_t(r.little(8));
    read.source.headHash = r.little(8);
    for (double& g : read.gravity)
        g = r.f32();
    const uint32_t count = uint32_t(r.little(4));
    // The length must match the count exactly before any sample is read, which also keeps the
    // reader inside the buffer. The count cap bounds the sizes involved.
    if (count > kMaxTrackSamples || bytes.size() != kTrackHeaderBytes + size_t(count) * kTrackSampleBytes + 4)
        return refuse(problem, "a motion track whose length does not match its frames");
    const size_t body = bytes.size() - 4;
    const uint32_t stored = uint32_t(Reader(data + body, 4).little(4));
    // The CRC is checked only after the length, because the stored value sits at the end that the
    // length fixes.
    if (stored != crc32(data, body))
        return refuse(problem, "a damaged motion track");
    if (read.gravityKnown) {
        const double n = std::sqrt(read.gravity[0] * read.gravity[0] + read.gravity[1] * read.gravity[1] +
                                   read.gravity[2] * read.gravity[2]);
        if (!(std::fabs(n - 1) < 1e-3))
            return refuse(problem, "a motion track whose gravity is not a direction");
    }
    read.samples.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        TrackSample& s = read.samples[k];
        s.timeUs = int64_t(r.little(8));
        const double w = r.f32(), x = r.f32(), y = r.f32(), z = r.f32();
        s.inliers = uint16_t(r.little(2));
        const uint16_t sampleFlags = uint16_t(r.little(2));
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        // Each stored quaternion must be unit length within 1e-3, with flags of only 0 or 1. Times
        // must rise strictly, so duplicate times are refused.
        if (!(std::fabs(n - 1) < 1e-3) || sampleFlags > 1)
            return refuse(problem, "a motion track with a rotation that is no rotation");
        if (k > 0 && s.timeUs <= read.samples[k - 1].timeUs)
            return refuse(problem, "a motion track whose times do not rise");
        s.rotation = normalised({w, x, y, z});
        s.predicted = sampleFlags & 1;
    }
    // track is replaced only on success; any refusal leaves it as it was.
    track = std::move(read);
    return true;
}

bool identityOf(const std::string& path, FileIdentity& identity, std::string* problem) {
    std::string reason;
    const int fd = files::openInput(path, reason);
    if (fd < 0)
        return refuse(problem, "the file cannot be read");
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return refuse(problem, "the file cannot be read");
    }
    // For a file shorter than the head, or a read that stops early, only the bytes actually read
    // are hashed.
    std::string head(kHeadBytes, '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, &head[got], head.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    identity.size = uint64_t(st.st_size);
    // Combines whole seconds and nanoseconds: for example, 12 s and 5 ns give 12000000005.
    identity.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.headHash = fnv1a(reinterpret_cast<const uint8_t*>(head.data()), got);
    return true;
}

bool readTrackFile(const std::string& path, MotionTrack& track, std::string* problem) {
    std::string reason;
    const int fd = files::openInput(path, reason);
    if (fd < 0)
        return refuse(problem, "the motion track cannot be read");
    struct stat st {};
    // The size is capped before the buffer is allocated. A short read leaves fewer bytes, which
    // decodeTrack then refuses by length.
    const size_t limit = kTrackHeaderBytes + size_t(kMaxTrackSamples) * kTrackSampleBytes + 4;
    if (fstat(fd, &st) != 0 || st.st_size < 0 || size_t(st.st_size) > limit) {
        ::close(fd);
        return refuse(problem, "the motion track cannot be read");
    }
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return decodeTrack(bytes, track, problem);
}

bool writeTrackFile(const std::string& path, const MotionTrack& track, std::string* problem) {
    const std::string bytes = encodeTrack(track);
    std::string reason;
    if (!files::writeFileAtomically(path, bytes.data(), bytes.size(), {}, reason)) {
        if (problem)
            *problem = reason;
        return false;
    }
    return true;
}

std::string cacheFileOf(const std::string& folder, const FileIdentity& identity) {
    // Chains headHash as the seed, then size, then modifiedNs, each hashed as its 8 in-memory
    // bytes. The file name is the key as 16 hex digits plus .motion.
    const uint64_t key =
        fnv1a(reinterpret_cast<const uint8_t*>(&identity.modifiedNs), 8,
              fnv1a(reinterpret_cast<const uint8_t*>(&identity.size), 8, identity.headHash));
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.motion", static_cast<unsigned long long>(key));
    return folder + "/" + name;
}

bool readCachedTrack(const std::string& folder, const std::string& path, MotionTrack& track) {
    FileIdentity identity;
    if (!identityOf(path, identity))
        return false;
    MotionTrack cached;
    // Any failure counts as a cache miss. Only an orientations track whose recorded source matches
    // the file as it is now gets used.
    if (!readTrackFile(cacheFileOf(folder, identity), cached) || cached.kind != TrackKind::Orientations ||
        !(cached.source == identity))
        return false;
    track = std::move(cached);
    return true;
}

// Starting the search at 1 skips the leading slash, so for /a/b/c the loop makes /a, then /a/b,
// then /a/b/c. mkdir errors, such as an existing folder, are not checked; only the write's result
// is returned.
bool writeCachedTrack(const std::string& folder, const MotionTrack& track, std::string* problem) {
    // The folder and its parents, as the user's cache has them or not yet.
    for (size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        ::mkdir(folder.substr(0, at).c_str(), 0700);
        if (at == std::string::npos)
            break;
    }
    return writeTrackFile(cacheFileOf(folder, track.source), track, problem);
}

std::string defaultCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // XDG_CACHE_HOME is used only when it is an absolute path. Otherwise the base is HOME's
    // .cache, or /tmp/.cache when HOME is unset or empty.
    if (cache && *cache == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    return base + "/VistamoPlayer/motion";
}

}  // namespace vistamo::motion
