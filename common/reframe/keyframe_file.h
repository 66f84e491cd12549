// The keyframe file: the text form of a reframed view's path that the
// player saves and loads and the command-line tools take. UTF-8, one key a
// line, "TIME YAW PITCH ROLL FOV" separated by blanks (seconds and degrees,
// view_path.h), '#' to the end of a line a comment, blank lines skipped,
// numbers plain decimals with a point in every locale.
#pragma once

#include <string>
#include <vector>

#include "view_path.h"

namespace vistamo::reframe {

// Keys in time order from text; name (the file's, as the user gave it) and
// the line number start the one-line problem of the first bad line, and
// keys is then left as it was. Times must grow by a millisecond at least
// from line to line; a file without keys is refused too.
bool parseKeyframes(const std::string& text, const std::string& name, std::vector<Keyframe>& keys,
                    std::string& problem);

// The text that parseKeyframes reads back (times to the microsecond, angles
// to 0.0001°). Keys read from a file are a millisecond apart at least, so
// their times stay apart when written.
std::string formatKeyframes(const std::vector<Keyframe>& keys);

// The file at path (a regular file of at most 4 MiB), read and parsed.
bool readKeyframeFile(const std::string& path, std::vector<Keyframe>& keys, std::string& problem);
// keys written to path so that the file appears complete or not at all.
bool writeKeyframeFile(const std::string& path, const std::vector<Keyframe>& keys, std::string& problem);

}  // namespace vistamo::reframe
