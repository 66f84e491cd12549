// The one table of the file suffixes we open: videos (mp4, mov, flv) and
// stills (jpg, jpeg), each in lower or upper case. Every place that asks
// what a media file is by its name asks here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistamo::files {

enum class MediaSuffix { None, Video, Still };

// The suffixes in lower case, in the order the user is shown them.
const std::vector<std::string>& videoSuffixes();
const std::vector<std::string>& stillSuffixes();

// What the suffix after the last dot of path's last component names: a
// suffix of the table in lower or in upper case, else None ("Mp4" too).
MediaSuffix mediaSuffixOf(std::string_view path);

// Name patterns for a file dialog ("*.mp4 *.MP4 …"): every suffix of the
// table in both cases.
std::string videoPatterns();
std::string stillPatterns();

}  // namespace vistamo::files
