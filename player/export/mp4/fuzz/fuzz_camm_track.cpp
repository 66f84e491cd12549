// Fuzz target: a camera motion (camm) track added by the box model to
// arbitrary bytes, which reads their movie and track headers and chunk
// offsets. What it accepts must be right: the saved file loads again, the
// new track's one chunk offset points at the samples' bytes, and a second
// track is refused.
#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "camm_track.h"
#include "mp4_log.h"

namespace {

using vistamo::motion::CammSample;
using vistamo::motion::CammType;

std::vector<CammSample> motion() {
    std::vector<CammSample> samples(4);
    samples[0].type = CammType::Gyroscope;
    samples[1].type = CammType::Acceleration;
    samples[1].vector = {0, 9.81f, 0};
    samples[2].type = CammType::AngleAxis;
    samples[2].timeUs = 33333;
    samples[3].type = CammType::Gps;
    samples[3].timeUs = 40000;
    samples[3].gps.latitude = 47.5;
    return samples;
}

QByteArray bytesOf(const std::vector<CammSample>& samples) {
    QByteArray bytes;
    for (const CammSample& s : samples) {
        const std::vector<uint8_t> b = vistamo::motion::encodeCammSample(s);
        bytes.append(reinterpret_cast<const char*>(b.data()), int(b.size()));
    }
    return bytes;
}

mp4::Container* childOf(mp4::Container& parent, const char* type) {
    for (auto& child : parent.children)
        if (child->is(type) && child->boxKind() == 1)
            return static_cast<mp4::Container*>(child.get());
    return nullptr;
}

// The one chunk offset of the track whose sample entry is "camm".
bool cammChunkOffset(mp4::Mpeg4Container& file, QIODevice& input, uint64_t& offset) {
    for (auto& child : static_cast<mp4::Container&>(*file.moov).children) {
        if (!child->is("trak") || child->boxKind() != 1)
            continue;
        mp4::Container* mdia = childOf(static_cast<mp4::Container&>(*child), "mdia");
        mp4::Container* minf = mdia ? childOf(*mdia, "minf") : nullptr;
        mp4::Container* stbl = minf ? childOf(*minf, "stbl") : nullptr;
        mp4::Container* stsd = stbl ? childOf(*stbl, "stsd") : nullptr;
        if (!stsd || stsd->children.size() != 1 || !stsd->children.front()->is("camm"))
            continue;
        for (auto& table : stbl->children) {
            uint32_t versionFlags = 0, count = 0;
            if (table->isChunkOffsetTable() && input.seek(qint64(table->contentStart())) &&
                mp4::readChunkOffsets(input, *table, versionFlags, count, [&](const uint64_t* offsets, uint32_t) {
                    offset = offsets[0];
                    return true;
                }))
                return count == 1;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = [] {
        mp4::setTraceSink(nullptr);
        mp4::setErrorSink(nullptr);
        return true;
    }();
    (void)silenced;
    static const std::vector<CammSample> samples = motion();
    static const QByteArray expected = bytesOf(samples);

    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    std::unique_ptr<mp4::Mpeg4Container> tree = mp4::Mpeg4Container::load(input);
    if (!tree)
        return 0;
    std::string reason;
    if (!mp4::addCameraMotionTrack(*tree, input, samples, reason)) {
        if (reason.empty())
            std::abort();  // a refusal says why
        return 0;
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    if (!tree->save(input, output))
        return 0;  // offsets the save cannot move

    QBuffer written(&out);
    written.open(QIODevice::ReadOnly);
    std::unique_ptr<mp4::Mpeg4Container> again = mp4::Mpeg4Container::load(written);
    uint64_t offset = 0;
    if (!again || !cammChunkOffset(*again, written, offset) || offset > uint64_t(out.size()) ||
        out.mid(int(offset), expected.size()) != expected)
        std::abort();  // the samples are not where the track says
    if (mp4::addCameraMotionTrack(*again, written, samples, reason))
        std::abort();  // one track a file
    return 0;
}
