/*
 * Reads and writes the keyframe text. readKeyframeFile checks the path, reads the bytes, refuses
 * anything over 4 MiB and passes the bytes as a string to parseKeyframes. parseKeyframes splits
 * the text into lines, cuts comments, splits fields on blanks, and checks each number's range and
 * the time order before it replaces the caller's keys. writeKeyframeFile builds the text with
 * formatKeyframes and hands it to an atomic write. Every failure comes back as one line of text
 * that starts with the path or name.
 */
#include "keyframe_file.h"

#include <cmath>
#include <cstdint>

#include "atomic_output.h"
#include "decimal_text.h"
#include "file_guard.h"

namespace vistamo::reframe {
namespace {

// 4u << 20 is 4 × 1,048,576 = 4,194,304 bytes, the 4 MiB limit that readKeyframeFile enforces.
constexpr size_t kMaxFileBytes = 4u << 20;
constexpr size_t kMaxKeys = 100000;

// A newline is not a blank because parseKeyframes splits on '\n' first. '\r' counts as a blank, so
// CRLF lines parse the same as LF lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Runs of blanks separate fields, so leading, trailing or repeated blanks give no empty field: "
// 1.5\t-30 " gives "1.5" and "-30".
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

}  // namespace

bool parseKeyframes(const std::string& text, const std::string& name, std::vector<Keyframe>& keys,
                    std::string& problem) {
    // Keys collect here and only replace keys once the whole text passes, so any failure leaves
    // the caller's keys as they were.
    std::vector<Keyframe> read;
    size_t start = 0;
    // A byte-order mark is allowed before the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        problem = name + " line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // std::string keeps embedded NULs, so binary input is caught here instead of being cut
        // short.
        if (line.find('\0') != std::string::npos)
            return fail("this is not a text line");
        // A '#' anywhere cuts the rest of the line, so "1 0 0 0 90 # note" keeps five fields.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty())
            continue;
        if (fields.size() != 5)
            return fail("a keyframe is five numbers, TIME YAW PITCH ROLL FOV (seconds and degrees)");
        double v[5];
        for (int k = 0; k < 5; ++k) {
            if (!text::readDecimal(fields[size_t(k)], v[k]))
                return fail("\"" + fields[size_t(k)].substr(0, 40) + "\" is not a plain decimal number");
        }
        if (v[0] < 0 || v[0] > 1e7)
            return fail("the time lies between 0 and 10000000 seconds");
        if (std::fabs(v[1]) > 360)
            return fail("the yaw lies between -360 and 360 degrees");
        if (std::fabs(v[2]) > 90)
            return fail("the pitch lies between -90 and 90 degrees");
        if (std::fabs(v[3]) > 180)
            return fail("the roll lies between -180 and 180 degrees");
        if (v[4] < kMinFov || v[4] > kMaxFov)
            return fail("the field of view lies between 20 and 150 degrees");
        // Worked example: after a key at 1, a time of 1.0009 fails because it is below 1.001.
        if (!read.empty() && !(v[0] >= read.back().time + 0.001))
            return fail("the keyframes' times must increase from line to line, by a millisecond at least");
        // The count is checked before the push, so 100000 keys are accepted and the 100001st
        // fails.
        if (read.size() == kMaxKeys)
            return fail("a file holds at most 100000 keyframes");
        read.push_back({v[0], {v[1], v[2], v[3], v[4]}});
        if (end == text.size())
            break;
    }
    // Reached when every line was blank or a comment, or the text was empty.
    if (read.empty()) {
        problem = name + ": the file holds no keyframes";
        return false;
    }
    keys = std::move(read);
    return true;
}

std::string formatKeyframes(const std::vector<Keyframe>& keys) {
    // The header is a comment line, so parseKeyframes skips it on reading back.
    std::string text = "# TIME YAW PITCH ROLL FOV (seconds and degrees)\n";
    for (const Keyframe& k : keys) {
        text += text::formatDecimal(k.time, 6) + ' ' + text::formatDecimal(k.view.yaw, 4) + ' ' +
                text::formatDecimal(k.view.pitch, 4) + ' ' + text::formatDecimal(k.view.roll, 4) + ' ' +
                text::formatDecimal(k.view.fov, 4) + '\n';
    }
    return text;
}

bool readKeyframeFile(const std::string& path, std::vector<Keyframe>& keys, std::string& problem) {
    // readWholeFile runs only when the path raised no problem. Either reason is then prefixed with
    // the path.
    std::string reason = files::inputProblem(path);
    std::vector<uint8_t> bytes;
    if (reason.empty())
        files::readWholeFile(path, bytes, reason);
    if (!reason.empty()) {
        problem = path + ": " + reason;
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        problem = path + ": a keyframe file holds at most 4 MiB";
        return false;
    }
    // The string keeps every byte, NULs included, so parseKeyframes can refuse binary content.
    return parseKeyframes(std::string(bytes.begin(), bytes.end()), path, keys, problem);
}

bool writeKeyframeFile(const std::string& path, const std::vector<Keyframe>& keys, std::string& problem) {
    const std::string text = formatKeyframes(keys);
    std::string reason;
    if (!files::writeFileAtomically(path, text.data(), text.size(), {}, reason)) {
        problem = path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace vistamo::reframe
