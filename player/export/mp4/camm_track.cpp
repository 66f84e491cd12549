/*
 * Adds a camera-motion ("camm") metadata track to an MP4 box tree that rewriteMp4 then writes out.
 * addTrack first encodes every sample, reads the movie header and the track headers, and checks
 * the timing and the track IDs, all before changing anything. Only then does it replace mvhd with
 * a copy holding the new next-track ID and duration, insert the new trak after the last track, and
 * put the samples into a new mdat. The sample offset depends on the size of everything in front of
 * that mdat, so the track is rebuilt until the widened 32-bit tables and its own offset width
 * settle; then its single chunk offset is written.
 */
#include "camm_track.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "box_io.h"
#include "mp4_log.h"
#include "mp4_rewrite.h"

namespace mp4 {
namespace {

using vistamo::motion::CammSample;

// More samples than a day of 1 kHz readings: keeps every table of the
// track, and the track box itself, far below 4 GiB.
constexpr size_t kMaxCammSamples = 100000000;
// A movie header is 100 or 112 bytes; one much larger is not read whole.
constexpr uint64_t kMaxHeaderRead = 4096;
// The duration, in µs, that a last sample gets when no nonzero gap comes before it; for example, a
// single sample lasts 1000 µs.
constexpr int64_t kLoneSampleUs = 1000;

// Big-endian fields appended to a byte vector.
struct Bytes {
    std::vector<char> data;
    void u8(uint8_t v) { data.push_back(char(v)); }
    void u16(uint16_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            u8(uint8_t(v >> shift));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    void zeros(size_t n) { data.insert(data.end(), n, '\0'); }
    void type(const char* fourCharacters) { data.insert(data.end(), fourCharacters, fourCharacters + 4); }
    void append(const std::vector<char>& more) { data.insert(data.end(), more.begin(), more.end()); }
};

// A box with a 32-bit size around content (every box of the track is far
// below 4 GiB: kMaxCammSamples).
std::vector<char> box(const char* type, const std::vector<char>& content) {
    Bytes b;
    b.u32(uint32_t(8 + content.size()));
    b.type(type);
    b.append(content);
    return b.data;
}

// A full box: version and flags, then the fields.
std::vector<char> fullBox(const char* type, uint8_t version, uint32_t flags, const std::vector<char>& fields) {
    Bytes b;
    // The version takes the top byte and the flags the low 24 bits: version 1 with flags 1 gives
    // 0x01000001.
    b.u32(uint32_t(version) << 24 | (flags & 0xffffff));
    b.append(fields);
    return box(type, b.data);
}

uint32_t be32(const char* p) {
    // Each byte goes through uint8_t, so a negative char is not sign-extended into the upper bits.
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8 |
           uint32_t(uint8_t(p[3]));
}

uint64_t be64(const char* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

void putBe32(char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = char(v >> (24 - 8 * k));
}

void putBe64(char* p, uint64_t v) {
    putBe32(p, uint32_t(v >> 32));
    putBe32(p + 4, uint32_t(v));
}

// The first up to limit bytes of a box's content, from memory or the input.
bool readContent(QIODevice& input, const Box& box, uint64_t limit, std::vector<char>& out) {
    // A box replaced in memory is read from its payload; otherwise the bytes come from the input
    // at the box's content start, up to the limit.
    if (box.payload) {
        const uint64_t n = std::min<uint64_t>(limit, box.payload->size());
        out.assign(box.payload->begin(), box.payload->begin() + ptrdiff_t(n));
        return true;
    }
    out.resize(size_t(std::min(limit, box.contentSize)));
    return io::seek(input, box.contentStart()) && io::readExact(input, out.data(), out.size());
}

Box* childOf(Container& parent, const char* type) {
    for (auto& child : parent.children)
        if (child->is(type))
            return child.get();
    return nullptr;
}

bool hasCammEntry(const Container& container) {
    for (const auto& child : container.children) {
        if (child->is("camm"))
            return true;
        // The search descends into every container (boxKind 1), so a camm sample entry nested
        // under mdia, minf, stbl and stsd is still found.
        if (child->boxKind() == 1 && hasCammEntry(static_cast<const Container&>(*child)))
            return true;
    }
    return false;
}

// value · to / from, rounded up or to nearest; false past 2^64 − 1.
bool rescale(uint64_t value, uint64_t to, uint64_t from, bool up, uint64_t& out) {
    // The 128-bit product cannot overflow. Rounding up adds from − 1 and rounding to nearest adds
    // from / 2, for example 4 · 1 / 3 gives 2 when rounded up and 1 to nearest.
    const unsigned __int128 product = (unsigned __int128)value * to;
    const unsigned __int128 result = (product + (up ? from - 1 : from / 2)) / from;
    if (result > std::numeric_limits<uint64_t>::max())
        return false;
    out = uint64_t(result);
    return true;
}

// The movie header's fields that the new track changes.
struct MovieHeader {
    std::vector<char> content;
    bool version1 = false;
    uint32_t timescale = 0;
    uint64_t duration = 0;
    size_t durationAt = 0, nextTrackAt = 0;
    uint32_t nextTrackId = 0;
};

bool readMovieHeader(QIODevice& input, const Box& mvhd, MovieHeader& h, std::string& reason) {
    if (mvhd.boxKind() != 0 || !readContent(input, mvhd, kMaxHeaderRead, h.content)) {
        reason = "the movie header cannot be read";
        return false;
    }
    const uint8_t version = h.content.empty() ? 0xff : uint8_t(h.content[0]);
    if (mvhd.contentSize > kMaxHeaderRead || version > 1 || h.content.size() < (version == 1 ? 112u : 100u)) {
        reason = "the movie header is damaged";
        return false;
    }
    h.version1 = version == 1;
    // Version 1 has 8-byte creation and modification times, which puts the time scale at 20
    // instead of 12; the next track ID is the last field, at 96 or 108, so the content must hold
    // 100 or 112 bytes.
    const size_t timescaleAt = h.version1 ? 20 : 12;
    h.durationAt = timescaleAt + 4;
    h.nextTrackAt = h.version1 ? 108 : 96;
    h.timescale = be32(&h.content[timescaleAt]);
    h.duration = h.version1 ? be64(&h.content[h.durationAt]) : be32(&h.content[h.durationAt]);
    h.nextTrackId = be32(&h.content[h.nextTrackAt]);
    if (h.timescale == 0) {
        reason = "the movie's time scale is 0";
        return false;
    }
    return true;
}

// The largest track ID in moov, and whether a track holds a camm entry.
bool scanTracks(QIODevice& input, Container& moov, uint32_t& largestId, bool& hasCamm, std::string& reason) {
    largestId = 0;
    hasCamm = false;
    for (auto& child : moov.children) {
        // A trak that is not a container is neither counted nor checked.
        if (!child->is("trak") || child->boxKind() != 1)
            continue;
        auto& trak = static_cast<Container&>(*child);
        hasCamm = hasCamm || hasCammEntry(trak);
        Box* tkhd = childOf(trak, "tkhd");
        std::vector<char> fields;
        // Only 24 bytes are read: the track ID lies at 12 in version 0 (16 bytes needed) and at 20
        // in version 1 (24 needed).
        if (!tkhd || tkhd->boxKind() != 0 || !readContent(input, *tkhd, 24, fields) || fields.size() < 16 ||
            (fields[0] == 1 && fields.size() < 24)) {
            reason = "a track header cannot be read";
            return false;
        }
        largestId = std::max(largestId, be32(&fields[fields[0] == 1 ? 20 : 12]));
    }
    return true;
}

// What the track's boxes say about time, from the samples.
struct Timing {
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // (count, delta) in µs
    uint64_t mediaDuration = 0;  // µs
    uint64_t emptyTicks = 0;     // the empty edit, movie ticks
    uint64_t mediaTicks = 0;     // the media's edit, movie ticks
};

// Each sample lasts until the next one, and equal deltas are merged into runs. For example, times
// 0, 1000, 2000, 2000 give deltas 1000, 1000, 0 and, for the last sample, the last nonzero gap
// 1000; the runs are (2, 1000), (1, 0), (1, 1000) and the media lasts 3000 µs.
bool timingOf(const std::vector<CammSample>& samples, uint32_t movieTimescale, Timing& t, std::string& reason) {
    uint32_t lastGap = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
        if (samples[k].timeUs < 0) {
            reason = "sample " + std::to_string(k) + " has a negative time";
            return false;
        }
        uint32_t delta;
        if (k + 1 < samples.size()) {
            const int64_t gap = samples[k + 1].timeUs - samples[k].timeUs;
            if (gap < 0 || gap > int64_t(std::numeric_limits<uint32_t>::max())) {
                reason = gap < 0 ? "sample " + std::to_string(k + 1) + " is earlier than the one before it"
                                 : "the gap after sample " + std::to_string(k) + " is longer than 71 minutes";
                return false;
            }
            delta = uint32_t(gap);
            if (delta != 0)
                lastGap = delta;
        } else {
            delta = lastGap != 0 ? lastGap : uint32_t(kLoneSampleUs);
        }
        if (!t.runs.empty() && t.runs.back().second == delta)
            ++t.runs.back().first;
        else
            t.runs.emplace_back(1, delta);
        t.mediaDuration += delta;  // at most 2^32 · 10^8: no wrap
    }
    // The empty edit is the first sample's time rounded to the nearest tick, and the media's edit
    // is rounded up so it never falls short. Their sum must also fit in 64 bits, since it becomes
    // the track's duration.
    if (!rescale(uint64_t(samples.front().timeUs), movieTimescale, kCammTimescale, false, t.emptyTicks) ||
        !rescale(t.mediaDuration, movieTimescale, kCammTimescale, true, t.mediaTicks) ||
        t.emptyTicks > std::numeric_limits<uint64_t>::max() - t.mediaTicks) {
        reason = "the samples' times do not fit the movie's time scale";
        return false;
    }
    return true;
}

// The whole "trak" content. chunkOffsetAt is where the one chunk offset
// lies in it, to be filled in once the media data's place is known.
std::vector<char> trackContent(uint32_t trackId, const Timing& t, const std::vector<uint32_t>& sizes,
                               bool offsets64, size_t& chunkOffsetAt) {
    const uint64_t trackTicks = t.emptyTicks + t.mediaTicks;
    // If either duration needs more than 32 bits, tkhd, elst and mdhd all switch to version 1
    // together.
    const bool long64 = trackTicks > 0xffffffffu || t.mediaDuration > 0xffffffffu;

    Bytes tkhd;
    if (long64) {
        // In version 1 the times and the duration are 8 bytes each; the 4 zero bytes after the ID
        // are reserved.
        tkhd.zeros(16);  // creation, modification
        tkhd.u32(trackId);
        tkhd.zeros(4);
        tkhd.u64(trackTicks);
    } else {
        tkhd.zeros(8);
        tkhd.u32(trackId);
        tkhd.zeros(4);
        tkhd.u32(uint32_t(trackTicks));
    }
    tkhd.zeros(8 + 2 + 2 + 2 + 2);  // reserved, layer, alternate group, volume, reserved
    for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        tkhd.u32(v);  // the identity matrix
    tkhd.zeros(8);    // width, height
    Bytes trak;
    trak.append(fullBox("tkhd", long64 ? 1 : 0, 0x000001 /* enabled */, tkhd.data));

    // When the first sample rounds to tick 0 there is no edit list, and the media starts with the
    // movie.
    if (t.emptyTicks != 0) {
        // Nothing until the first sample, then the media from its start;
        // each entry is a duration, a media time (−1: empty) and rate 1.0.
        Bytes elst;
        elst.u32(2);
        for (const auto& [ticks, mediaTime] : {std::pair<uint64_t, int64_t>{t.emptyTicks, -1}, {t.mediaTicks, 0}}) {
            if (long64) {
                elst.u64(ticks);
                elst.u64(uint64_t(mediaTime));
            } else {
                elst.u32(uint32_t(ticks));
                // As a 32-bit field, −1 becomes 0xffffffff, the empty-edit marker.
                elst.u32(uint32_t(mediaTime));
            }
            elst.u32(0x00010000);
        }
        trak.append(box("edts", fullBox("elst", long64 ? 1 : 0, 0, elst.data)));
    }

    Bytes mdhd;
    if (long64) {
        mdhd.zeros(16);
        mdhd.u32(kCammTimescale);
        mdhd.u64(t.mediaDuration);
    } else {
        mdhd.zeros(8);
        mdhd.u32(kCammTimescale);
        mdhd.u32(uint32_t(t.mediaDuration));
    }
    mdhd.u16(0x55c4);  // "und", packed
    mdhd.u16(0);

    Bytes hdlr;
    hdlr.zeros(4);
    hdlr.type("meta");
    hdlr.zeros(12);
    const char name[] = "CameraMotionHandler";
    // sizeof counts the terminating NUL, so the name ends with a zero byte.
    hdlr.data.insert(hdlr.data.end(), name, name + sizeof name);  // with its NUL

    Bytes url;  // the media data is in this file
    Bytes dref;
    dref.u32(1);
    dref.append(fullBox("url ", 0, 1, url.data));

    Bytes camm;  // a plain sample entry
    camm.zeros(6);
    camm.u16(1);  // data reference index
    Bytes stsd;
    stsd.u32(1);
    stsd.append(box("camm", camm.data));

    Bytes stts;
    stts.u32(uint32_t(t.runs.size()));
    for (const auto& [count, delta] : t.runs) {
        stts.u32(count);
        stts.u32(delta);
    }

    Bytes stsc;  // one entry: from chunk 1 on, every sample in a chunk, entry 1
    // A single chunk holds every sample, so the offset table needs exactly one entry.
    for (uint32_t v : {1u, 1u, uint32_t(sizes.size()), 1u})
        stsc.u32(v);

    Bytes stsz;
    // The check reads sizes.front(), which addTrack keeps safe by refusing an empty sample list.
    // When all sizes are equal, stsz stores that size once and no per-sample table.
    const bool sameSize = std::all_of(sizes.begin(), sizes.end(), [&](uint32_t s) { return s == sizes.front(); });
    stsz.u32(sameSize ? sizes.front() : 0);
    stsz.u32(uint32_t(sizes.size()));
    if (!sameSize)
        for (uint32_t s : sizes)
            stsz.u32(s);

    Bytes stbl;
    stbl.append(fullBox("stsd", 0, 0, stsd.data));
    stbl.append(fullBox("stts", 0, 0, stts.data));
    stbl.append(fullBox("stsc", 0, 0, stsc.data));
    stbl.append(fullBox("stsz", 0, 0, stsz.data));
    Bytes offsets;  // one chunk, filled in by the caller
    offsets.u32(1);
    // A zero placeholder with the width chosen by the caller's loop; it is overwritten through
    // chunkOffsetAt.
    offsets.zeros(offsets64 ? 8 : 4);
    stbl.append(fullBox(offsets64 ? "co64" : "stco", 0, 0, offsets.data));

    Bytes minf;
    minf.append(fullBox("nmhd", 0, 0, {}));
    minf.append(box("dinf", fullBox("dref", 0, 0, dref.data)));
    minf.append(box("stbl", stbl.data));

    Bytes mdia;
    mdia.append(fullBox("mdhd", long64 ? 1 : 0, 0, mdhd.data));
    mdia.append(fullBox("hdlr", 0, 0, hdlr.data));
    mdia.append(box("minf", minf.data));
    trak.append(box("mdia", mdia.data));

    // The offset table closes stbl, minf and mdia, which close the track.
    chunkOffsetAt = trak.data.size() - (offsets64 ? 8 : 4);
    return trak.data;
}

std::unique_ptr<Box> leafWith(const char* type, std::vector<char> content) {
    auto leaf = std::make_unique<Box>();
    leaf->setType(type);
    // Content too large for a 32-bit size field needs the 16-byte header that carries a 64-bit
    // size.
    leaf->headerSize = content.size() > 0xffffffffu - 8 ? 16 : 8;
    leaf->contentSize = content.size();
    leaf->payload = std::make_unique<std::vector<char>>(std::move(content));
    return leaf;
}

struct OffsetTable {
    uint32_t count = 0;
    uint64_t largest = 0;
};

// The count and largest entry of each 32-bit chunk-offset table in the input.
bool scanOffsetTables(QIODevice& input, Container& file, std::map<Box*, OffsetTable>& tables) {
    bool ok = true;
    // Only 32-bit tables still read from the input are scanned; once a read fails, the remaining
    // leaves are skipped.
    forEachLeaf(file, [&](Box& box) {
        if (!ok || box.payload || !box.is("stco"))
            return;
        OffsetTable table;
        uint32_t versionFlags;
        ok = io::seek(input, box.contentStart()) &&
             readChunkOffsets(input, box, versionFlags, table.count, [&table](const uint64_t* offsets, uint32_t n) {
                 for (uint32_t k = 0; k < n; ++k)
                     table.largest = std::max(table.largest, offsets[k]);
                 return true;
             });
        tables[&box] = table;
    });
    return ok;
}

bool addTrack(Mpeg4Container& file, QIODevice& input, const std::vector<CammSample>& samples, std::string& reason) {
    // Before anything else, the sample count is kept between 1 and kMaxCammSamples so that every
    // 32-bit size below holds.
    if (samples.empty() || samples.size() > kMaxCammSamples) {
        reason = samples.empty() ? "there are no samples" : "there are more than 10^8 samples";
        return false;
    }
    // Without a movie container and a media data box, there is nothing to add the track to.
    if (!file.moov || file.moov->boxKind() != 1 || !file.mdat) {
        reason = "the movie box cannot be read";
        return false;
    }
    if (isFragmented(file)) {
        reason = "movie fragments hold offsets of their own, which are not moved";
        return false;
    }
    auto& moov = static_cast<Container&>(*file.moov);

    // Everything is read and checked before the tree changes.
    std::vector<char> media;
    std::vector<uint32_t> sizes;
    sizes.reserve(samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
        // An empty encoding is the sign of a sample without a motion type, and it stops the whole
        // addition.
        const std::vector<uint8_t> bytes = vistamo::motion::encodeCammSample(samples[k]);
        if (bytes.empty()) {
            reason = "sample " + std::to_string(k) + " has no camera motion type";
            return false;
        }
        media.insert(media.end(), bytes.begin(), bytes.end());
        sizes.push_back(uint32_t(bytes.size()));
    }
    auto mvhdAt = std::find_if(moov.children.begin(), moov.children.end(),
                               [](const std::unique_ptr<Box>& b) { return b->is("mvhd"); });
    MovieHeader movie;
    if (mvhdAt == moov.children.end()) {
        reason = "the movie has no header";
        return false;
    }
    if (!readMovieHeader(input, **mvhdAt, movie, reason))
        return false;
    Timing timing;
    if (!timingOf(samples, movie.timescale, timing, reason))
        return false;
    uint32_t largestId = 0;
    bool hasCamm = false;
    if (!scanTracks(input, moov, largestId, hasCamm, reason))
        return false;
    if (hasCamm) {
        reason = "the file has a camera motion track already";
        return false;
    }
    // The new ID passes both the header's next ID and every existing ID: a next ID of 3 with a
    // largest ID of 5 gives 6, and the header's next ID becomes 7.
    const uint32_t trackId = std::max(movie.nextTrackId, largestId + 1);
    // The movie only grows: it is lengthened when the new track ends later than its current
    // duration.
    const uint64_t movieDuration = std::max(movie.duration, timing.emptyTicks + timing.mediaTicks);
    // Both limits keep trackId + 1, written into the header below, from wrapping to 0.
    if (largestId == 0xffffffffu || trackId == 0xffffffffu) {
        reason = "no track ID is left";
        return false;
    }
    // A version-0 header is not upgraded, so a duration beyond 32 bits stops the addition.
    if (!movie.version1 && movieDuration > 0xffffffffu) {
        reason = "the movie header cannot hold the track's duration";
        return false;
    }
    std::map<Box*, OffsetTable> offsetTables;
    if (!scanOffsetTables(input, file, offsetTables)) {
        reason = "a chunk offset table is larger than its box";
        return false;
    }

    // The movie header, with the next track ID and the duration.
    putBe32(&movie.content[movie.nextTrackAt], trackId + 1);
    if (movie.version1)
        putBe64(&movie.content[movie.durationAt], movieDuration);
    else
        putBe32(&movie.content[movie.durationAt], uint32_t(movieDuration));
    auto header = leafWith("mvhd", std::move(movie.content));  // all of it: readMovieHeader saw to that
    header->position = (*mvhdAt)->position;
    header->inputContentSize = (*mvhdAt)->inputContentSize;
    *mvhdAt = std::move(header);

    // The track after the last one, the media data beside the first "mdat".
    auto lastTrack = std::find_if(moov.children.rbegin(), moov.children.rend(),
                                  [](const std::unique_ptr<Box>& b) { return b->is("trak"); });
    // base() of the reverse iterator points just past the last trak; a moov with no trak gets the
    // track at its end.
    const auto trackAt = lastTrack == moov.children.rend() ? moov.children.end() : lastTrack.base();
    // It starts as an empty leaf; the loop below fills it with the track's content.
    Box* track = moov.children.insert(trackAt, leafWith("trak", {}))->get();
    auto moovAt = std::find_if(file.children.begin(), file.children.end(),
                               [&](const std::unique_ptr<Box>& b) { return b.get() == file.moov; });
    const bool moovAfterMedia = file.moov->position > file.mdat->position;
    // When moov comes after the media data, the new mdat goes just in front of moov; otherwise it
    // goes at the end of the file.
    Box* data = file.children.insert(moovAfterMedia ? moovAt : file.children.end(), leafWith("mdat", std::move(media)))
                    ->get();

    // Where the samples land depends on the size of all in front of them,
    // which the 32-bit tables widened by the save (the same rule as its
    // planning, applied here first) and this track's own table change.
    bool offsets64 = false;
    size_t chunkOffsetAt = 0;
    uint64_t position = 0;
    // Each pass rebuilds the track with the current offset width. Any 32-bit table whose largest
    // offset, moved by the current shift, would pass 2^32 − 1 becomes co64 and grows by 4 bytes
    // per entry; that growth changes the shift, so the pass repeats. A widened table is no longer
    // "stco", and offsets64 is only ever set once, so the loop ends.
    for (;;) {
        std::vector<char> content = trackContent(trackId, timing, sizes, offsets64, chunkOffsetAt);
        track->headerSize = content.size() > 0xffffffffu - 8 ? 16 : 8;
        track->contentSize = content.size();
        track->payload = std::make_unique<std::vector<char>>(std::move(content));
        const int64_t delta = file.mdatShift();
        bool widened = false;
        for (auto& [table, scanned] : offsetTables) {
            if (table->is("stco") && scanned.count != 0 && int64_t(scanned.largest) + delta > int64_t(0xffffffffu)) {
                table->setType("co64");
                table->widenOffsets = true;
                table->contentSize = table->inputContentSize + 4 * uint64_t(scanned.count);
                widened = true;
            }
        }
        if (widened)
            continue;
        // The new mdat's samples begin after the total size of every top-level box in front of it
        // plus its own header.
        position = 0;
        for (const auto& child : file.children) {
            if (child.get() == data)
                break;
            position += child->totalSize();
        }
        position += data->headerSize;
        // When that position needs 64 bits, the track's own table becomes co64; this makes the
        // trak 4 bytes larger and moves the position, so it is computed again.
        if (!offsets64 && position > 0xffffffffu) {
            offsets64 = true;
            continue;
        }
        break;
    }
    // The final offset goes into the placeholder in the track's payload, with the width that the
    // loop settled on.
    char* at = track->payload->data() + chunkOffsetAt;
    offsets64 ? putBe64(at, position) : putBe32(at, uint32_t(position));
    file.resize();
    trace("camm track %u: %zu samples at %llu\n", trackId, samples.size(), (unsigned long long)position);
    return true;
}

}  // namespace

bool addCameraMotionTrack(Mpeg4Container& file, QIODevice& input, const std::vector<CammSample>& samples,
                          std::string& reason) {
    // The samples' bytes and tables are as large as the caller's samples.
    try {
        return addTrack(file, input, samples, reason);
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
        return false;
    }
}

CammResult addCameraMotionTrack(const QString& inputPath, const QString& outputPath,
                                const std::vector<CammSample>& samples) {
    // The tree is changed inside rewriteMp4's callback, so that a failed addition reports its
    // reason through the rewrite.
    const RewriteResult rewritten =
        rewriteMp4(inputPath, outputPath, [&samples](Mpeg4Container& tree, QIODevice& input, std::string& reason) {
            return addCameraMotionTrack(tree, input, samples, reason);
        });
    CammResult result;
    result.detail = rewritten.detail;
    // Each rewrite status maps to a camm status, with CannotChange (a refusal from the callback)
    // named CannotAdd. Ok leaves the status as CammResult sets it, and the detail is passed
    // through unchanged.
    switch (rewritten.status) {
    case RewriteStatus::Ok: break;
    case RewriteStatus::SameFile: result.status = CammStatus::SameFile; break;
    case RewriteStatus::CannotOpenInput: result.status = CammStatus::CannotOpenInput; break;
    case RewriteStatus::NotMp4: result.status = CammStatus::NotMp4; break;
    case RewriteStatus::Fragmented: result.status = CammStatus::Fragmented; break;
    case RewriteStatus::CannotChange: result.status = CammStatus::CannotAdd; break;
    case RewriteStatus::CannotWrite: result.status = CammStatus::CannotWrite; break;
    case RewriteStatus::CannotMoveOffsets: result.status = CammStatus::CannotMoveOffsets; break;
    }
    return result;
}

}  // namespace mp4
