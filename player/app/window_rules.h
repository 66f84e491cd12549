// The main window's small decisions, as free functions tested without a
// window: how times are written, what a capture is called.
#pragma once

#include <QString>

namespace vistamo::app {

// hh:mm:ss of a position, wrapping at 24 hours (3 725 000 ms → "01:02:05").
QString formatTime(qint64 ms);

// The file a capture proposes: the current file's name without its last
// extension + "_capture.JPG", in its folder ("\\" or "/" separators); empty
// without a current file.
QString captureProposal(const QString& currentFile);

}  // namespace vistamo::app
