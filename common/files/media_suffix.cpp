/*
 * Decides from its last suffix whether a path names a video or a still, and builds file-dialog
 * patterns from the same two lists. A suffix matches only as listed or fully upper case, so "Mp4"
 * names nothing.
 */
#include "media_suffix.h"

#include <algorithm>
#include <cctype>

namespace vistamo::files {
namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

bool listed(const std::vector<std::string>& table, std::string_view suffix) {
    return std::any_of(table.begin(), table.end(),
                       [&](const std::string& s) { return suffix == s || suffix == upper(s); });
}

std::string patterns(const std::vector<std::string>& table) {
    std::string out;
    for (const std::string& s : table)
        for (const std::string& form : {s, upper(s)})
            out += (out.empty() ? "*." : " *.") + form;
    return out;
}

}  // namespace

const std::vector<std::string>& videoSuffixes() {
    static const std::vector<std::string> table = {"mp4", "mov", "flv"};
    return table;
}

const std::vector<std::string>& stillSuffixes() {
    static const std::vector<std::string> table = {"jpg", "jpeg"};
    return table;
}

MediaSuffix mediaSuffixOf(std::string_view path) {
    // Only the last component is searched, so a dot in a folder name is never taken.
    // "clip.tar.mov" gives "mov", and a name ending in a dot gives an empty suffix and None.
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return MediaSuffix::None;
    const std::string_view suffix = name.substr(dot + 1);
    if (listed(videoSuffixes(), suffix))
        return MediaSuffix::Video;
    if (listed(stillSuffixes(), suffix))
        return MediaSuffix::Still;
    return MediaSuffix::None;
}

std::string videoPatterns() { return patterns(videoSuffixes()); }
std::string stillPatterns() { return patterns(stillSuffixes()); }

}  // namespace vistamo::files
