// The one road by which a file is rewritten with boxes added (the spherical
// metadata, a camera motion track): the input opened as a regular file only,
// the output checked (never a device, a FIFO or the input under any name),
// the tree loaded, fragmented files refused, the change made, and the result
// written where it appears complete or not at all (an existing output
// survives every failure).
#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <string>

#include "mpeg4_container.h"

namespace mp4 {

// Movie fragments carry absolute offsets of their own (base data offsets in
// "tfhd", fragment positions in "tfra"), which the box model does not move.
bool isFragmented(const Mpeg4Container& file);

enum class RewriteStatus { Ok, SameFile, CannotOpenInput, NotMp4, Fragmented, CannotChange, CannotWrite, CannotMoveOffsets };

struct RewriteResult {
    RewriteStatus status = RewriteStatus::Ok;
    QString detail;  // the reason, for a one-line message
};

// change adds to the loaded tree (the input open for its reads); false,
// with reason, refuses the file (CannotChange) and nothing is written.
using TreeChange = std::function<bool(Mpeg4Container& tree, QIODevice& input, std::string& reason)>;
RewriteResult rewriteMp4(const QString& inputPath, const QString& outputPath, const TreeChange& change);

}  // namespace mp4
