/*
 * Loads a whole MP4 file as a root container and saves it with every chunk offset moved by how far
 * the first media data box travels. load records the top-level moov, mdat, free and ftyp boxes and
 * the first mdat's content position. save calls planChunkOffsets, which scans each chunk-offset
 * table from the input, takes the shift from mdatShift (which resizes the tree first) and widens
 * 32-bit tables that would overflow. Each child then saves itself with that one delta.
 */
#include "mpeg4_container.h"

#include <cstring>
#include <limits>
#include <map>

#include "box_io.h"
#include "mp4_log.h"

namespace mp4 {
namespace {

// smallest starts at the maximum and largest at 0, so the first entry sets both; a table with no
// entries keeps these values and is skipped when planning.
struct OffsetRange {
    uint32_t count = 0;
    uint64_t smallest = std::numeric_limits<uint64_t>::max();
    uint64_t largest = 0;
};

// The smallest and largest entry of a chunk-offset table in the input.
bool scanChunkOffsets(QIODevice& input, const Box& box, OffsetRange& range) {
    // Offsets arrive in batches, each folded into the range; false means the table could not be
    // read within its box.
    if (!io::seek(input, box.contentStart()))
        return false;
    uint32_t versionFlags;
    return readChunkOffsets(input, box, versionFlags, range.count, [&range](const uint64_t* offsets, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            range.smallest = std::min(range.smallest, offsets[k]);
            range.largest = std::max(range.largest, offsets[k]);
        }
        return true;
    });
}

}  // namespace

std::unique_ptr<Mpeg4Container> Mpeg4Container::load(QIODevice& input) {
    auto file = std::make_unique<Mpeg4Container>();
    // Four spaces stand for the root's type, since the file itself has no header.
    file->setType("    ");
    const qint64 size = input.size();
    if (size > 0)
        file->children = loadChildren(input, 0, uint64_t(size));
    if (file->children.empty()) {
        error("Error, failed to load .mp4 file.");
        return nullptr;
    }
    // Only the first "mdat" is kept, because the shift is measured from it; a later "moov", "free"
    // or "ftyp" replaces an earlier one.
    for (const auto& child : file->children) {
        if (child->is("moov")) file->moov = child.get();
        else if (child->is("free")) file->free = child.get();
        else if (child->is("ftyp")) file->ftyp = child.get();
        else if (child->is("mdat") && !file->mdat) file->mdat = child.get();
    }
    if (!file->moov) {
        error("Error, file does not contain moov box.");
        return nullptr;
    }
    if (!file->mdat) {
        error("Error, file does not contain mdat box.");
        return nullptr;
    }
    // The input position of the first media data; mdatShift subtracts it from the new position.
    file->firstMdatPosition = file->mdat->contentStart();
    uint64_t total = 0;
    for (const auto& child : file->children)
        total += child->totalSize();  // each lies inside the file: no wrap
    file->contentSize = total;
    trace("mdat %d,%d,%d \r\n", low32(file->firstMdatPosition), high32(file->firstMdatPosition),
          low32(file->mdat->headerSize));
    return file;
}

void Mpeg4Container::print(const std::string& indent) const {
    (void)indent;  // the file itself has no header line to indent
    trace("mpeg4 [%llu]\n", (unsigned long long)contentSize);
    printChildren("");
}

// Example: if the boxes before mdat total 1000 bytes after resizing and mdat's header is 8 bytes,
// the new content start is 1008; with firstMdatPosition 960 the shift is +48.
int64_t Mpeg4Container::mdatShift() {
    resize();
    uint64_t newPosition = 0;
    for (const auto& child : children) {
        if (child.get() == mdat)
            break;
        newPosition += child->totalSize();
    }
    newPosition += mdat->headerSize;
    return int64_t(newPosition - firstMdatPosition);
}

bool Mpeg4Container::planChunkOffsets(QIODevice& input, int64_t& delta) {
    std::map<const Box*, OffsetRange> ranges;
    bool scanFailed = false;
    forEachLeaf(*this, [&](Box& box) {
        // Boxes that carry a payload were built in memory and have no table in the input to scan.
        if (box.payload || !box.isChunkOffsetTable())
            return;
        OffsetRange range;
        if (!scanChunkOffsets(input, box, range))
            scanFailed = true;
        ranges[&box] = range;
    });
    if (scanFailed) {
        error("Error, chunk offset table is larger than its box.");
        return false;
    }
    // Widening a table grows "moov", which moves the media data further:
    // repeat until no further table needs it (each round widens one or more).
    for (;;) {
        delta = mdatShift();
        bool widened = false;
        for (auto& [constBox, range] : ranges) {
            Box& box = const_cast<Box&>(*constBox);
            if (range.count == 0)
                continue;
            int64_t moved;
            // Refused when the largest offset exceeds int64, adding delta overflows, or the
            // smallest offset would become negative.
            if (range.largest > uint64_t(std::numeric_limits<int64_t>::max()) ||
                __builtin_add_overflow(int64_t(range.largest), delta, &moved) ||
                int64_t(range.smallest) + delta < 0) {
                error("Error, chunk offsets cannot be moved by " + std::to_string(delta) + ".");
                return false;
            }
            // An "stco" whose moved largest offset no longer fits in 32 bits becomes "co64" and
            // grows 4 bytes per entry; with 1000 entries that is 4000 bytes, which grows moov, so
            // delta is recomputed.
            if (box.is("stco") && uint64_t(moved) > 0xFFFFFFFFu) {
                box.setType("co64");
                box.widenOffsets = true;
                box.contentSize = box.inputContentSize + 4 * uint64_t(range.count);
                widened = true;
            }
        }
        // The loop ends because a round only turns an "stco" into "co64", and each table can
        // change at most once.
        if (!widened)
            return true;
    }
}

bool Mpeg4Container::save(QIODevice& input, QIODevice& output) {
    int64_t delta = 0;
    if (!planChunkOffsets(input, delta))
        return false;
    for (const auto& child : children)
        if (!child->save(input, output, delta))
            return false;
    return true;
}

}  // namespace mp4
