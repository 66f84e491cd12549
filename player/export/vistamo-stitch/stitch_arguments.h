// vistamo-stitch's command line: its usage text, and the options read into
// a batch's options.
#pragma once

#include <QString>
#include <QStringList>

#include "batch_plan.h"

namespace vistamo::exporting {

extern const char* const kStitchUsage;

// Reads the arguments after the program's name; false with a one-line
// reason (a usage error; *showUsage says whether the usage text helps, not
// so for a keyframe file's bad line). Arguments that do not start with "--", and all
// after "--", are files, in their order.
bool parseStitchArguments(const QStringList& arguments, BatchOptions& options, QString& reason,
                          bool* showUsage = nullptr);

}  // namespace vistamo::exporting
