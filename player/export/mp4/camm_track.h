// Camera motion metadata ("camm") tracks: one is added to an MP4 file with
// its samples (camm_sample.h) in media data of its own. The track is a
// "meta" track with a null media header, one "camm" sample entry, one tick
// a microsecond and all samples in one chunk.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "camm_sample.h"
#include "mpeg4_container.h"

namespace mp4 {

// One tick a microsecond: sample times come back exact.
constexpr uint32_t kCammTimescale = 1000000;

// Adds a camm track holding samples to the tree loaded from input, then
// resizes it. Times are in microseconds from the movie's start, never
// negative and never falling; a first time after 0 becomes an empty edit,
// rounded to the movie's time scale (a millisecond in most files), while
// the times between samples stay exact. The last sample lasts as long as
// the last gap between two times (1 ms when all are one). The samples go into a new
// "mdat" on the same side of "moov" as the first one, so that this save and
// any later one, which move every chunk offset by the same growth, keep
// them right. The track takes the next free track ID; the movie's duration
// grows to cover it. False, with the reason and the tree unchanged, for
// samples that cannot be written, a fragmented file, a tree that has a camm
// track already, or a movie header or chunk-offset table that cannot be read
// (short of memory, the tree may be left changed: discard it then).
bool addCameraMotionTrack(Mpeg4Container& file, QIODevice& input,
                          const std::vector<vistamo::motion::CammSample>& samples, std::string& reason);

enum class CammStatus { Ok, SameFile, CannotOpenInput, NotMp4, Fragmented, CannotAdd, CannotWrite, CannotMoveOffsets };

struct CammResult {
    CammStatus status = CammStatus::Ok;
    QString detail;  // the reason, for a one-line message
    bool ok() const { return status == CammStatus::Ok; }
};

// Writes input with a camm track of samples as output, as injectSpherical
// writes its output: the input is a regular file and never written; the
// output is a regular file or absent, not the input, and appears complete
// or not at all (an existing file there survives every failure).
// Fragmented files are refused.
CammResult addCameraMotionTrack(const QString& inputPath, const QString& outputPath,
                                const std::vector<vistamo::motion::CammSample>& samples);

}  // namespace mp4
