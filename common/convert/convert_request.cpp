/*
 * Turns a ConvertRequest into the Converter's argument list and reads such a list back, checking
 * every field. toArguments writes the eight positional words and then only the options whose
 * values differ from the defaults. parseConvertArguments first scans the option words that follow
 * the eighth argument. It then checks the numbers, codec, mode and option combinations, and writes
 * request only when every check passes. A failure comes back in ParseProblem as one specific line,
 * or as showUsage with an empty line when the shape of the arguments is wrong.
 */
#include "convert_request.h"

#include "log_text.h"

namespace vistamo::convert {

// This text is also embedded whole in the unknown-mode refusal line.
const char* const kConvertUsage =
    "usage: Converter MODE INPUT OUTPUT WIDTH HEIGHT CALIBRATION 0 BITRATE_MBPS [CODEC] [--no-match]\n"
    "                 [--level PITCH,ROLL] [--motion FILE] [--projection flat|planet]\n"
    "                 [--keyframes FILE]\n"
    "  MODE: image (two-lens still), sphere-image (one-lens still),\n"
    "        video (two-lens video), sphere-video (one-lens video)\n"
    "  CALIBRATION: the lens text, or empty to use the one the video carries\n"
    "  WIDTH, HEIGHT: 1 to 16384, even for a video; BITRATE_MBPS: 1 to 1000\n"
    "  Numbers are digits only: no blanks, no sign\n"
    "  CODEC (videos): h264 (the default) or hevc\n"
    "  --no-match: leave the two lenses' exposure and colour as recorded\n"
    "              (by default they are matched at the seams)\n"
    "  --level PITCH,ROLL: level the horizon (degrees): turn the panorama by ROLL\n"
    "              about the axis to its centre (positive: clockwise), then by\n"
    "              PITCH about the axis to its right (positive: the centre rises)\n"
    "  --motion FILE: (videos) turn each frame, after the level, by the correction of\n"
    "              its time in FILE, a motion track of corrections (stabilization)\n"
    "  --projection flat|planet: (two-lens) a flat view or a little planet of\n"
    "              WIDTH x HEIGHT instead of the panorama\n"
    "  --keyframes FILE: (with --projection) the view's keyframes, lines of\n"
    "              TIME YAW PITCH ROLL FOV; a still takes the view at time 0\n";

namespace {

// The modes are tried in turn against the first argument; modeWord gives each a distinct word, so
// at most one matches.
constexpr Mode kModes[] = {Mode::TwinsImage, Mode::SphereImage, Mode::TwinsVideo, Mode::SphereVideo};

// Digits only: no blanks, no sign.
bool parseWhole(const std::string& text, long low, long high, int& value) {
    // The nine-digit cap keeps the value below 10^9, so std::stol can neither overflow nor throw.
    // Leading zeros pass, so "007" reads as 7. On refusal, value is left untouched.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(text);
    if (v < low || v > high)
        return false;
    value = int(v);
    return true;
}

// Returns false so that every check can end with return refuse(...). Clearing showUsage marks the
// problem as a specific line rather than the usage text.
bool refuse(ParseProblem& problem, const std::string& line) {
    problem.line = line;
    problem.showUsage = false;
    return false;
}

}  // namespace

const char* modeWord(Mode mode) {
    switch (mode) {
    case Mode::TwinsImage: return "image";
    case Mode::SphereImage: return "sphere-image";
    case Mode::TwinsVideo: return "video";
    case Mode::SphereVideo: return "sphere-video";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

bool isVideo(Mode mode) { return mode == Mode::TwinsVideo || mode == Mode::SphereVideo; }

// Any codec other than Hevc is named h264.
const char* codecWord(Codec codec) { return codec == Codec::Hevc ? "hevc" : "h264"; }

// Compares every field, including the option paths, so two requests that would give different
// argument lists never compare equal.
bool ConvertRequest::operator==(const ConvertRequest& o) const {
    return mode == o.mode && input == o.input && output == o.output && width == o.width && height == o.height &&
           calibration == o.calibration && bitrateMbps == o.bitrateMbps && codec == o.codec &&
           matchLenses == o.matchLenses && level == o.level && motionPath == o.motionPath &&
           projection == o.projection && keyframesPath == o.keyframesPath;
}

std::vector<std::string> toArguments(const ConvertRequest& request) {
    // The seventh word is always "0", the only value parseConvertArguments accepts there.
    std::vector<std::string> arguments{modeWord(request.mode),
                                       request.input,
                                       request.output,
                                       std::to_string(request.width),
                                       std::to_string(request.height),
                                       request.calibration,
                                       "0",
                                       std::to_string(request.bitrateMbps)};
    // A still's line names no codec unless one was asked for.
    if (isVideo(request.mode) || request.codec != Codec::H264)
        arguments.push_back(codecWord(request.codec));
    // Matching is on by default, so only turning it off is written.
    if (!request.matchLenses)
        arguments.push_back("--no-match");
    // A level that isLevel reports as level adds nothing; otherwise the next word is the text
    // lens::formatLevel makes for it.
    if (!request.level.isLevel()) {
        arguments.push_back("--level");
        arguments.push_back(lens::formatLevel(request.level));
    }
    if (!request.motionPath.empty()) {
        arguments.push_back("--motion");
        arguments.push_back(request.motionPath);
    }
    // Equirectangular is the default and is never written, because the parser refuses it after
    // --projection.
    if (request.projection != reframe::Projection::Equirectangular) {
        arguments.push_back("--projection");
        arguments.push_back(reframe::projectionWord(request.projection));
    }
    if (!request.keyframesPath.empty()) {
        arguments.push_back("--keyframes");
        arguments.push_back(request.keyframesPath);
    }
    return arguments;
}

bool parseConvertArguments(const std::vector<std::string>& arguments, ConvertRequest& request, ParseProblem& problem) {
    ConvertRequest read;
    // The eight positional arguments, then CODEC, --no-match and --level in
    // any order, each at most once.
    bool usable = arguments.size() >= 8;
    // These flags catch an option given twice; --no-match is caught through read.matchLenses
    // instead.
    bool levelGiven = false, motionGiven = false, projectionGiven = false, keyframesGiven = false;
    std::string codecText, levelText;
    // Scanning starts after the eight positionals and stops at the first word that fits no option.
    for (size_t k = 8; usable && k < arguments.size(); ++k) {
        // The first bare word that does not start with '-' becomes CODEC. A second bare word, or
        // an unknown dash word, makes the arguments unusable.
        const std::string& word = arguments[k];
        // A second --no-match fails this test and reaches the codec branch; since it starts with
        // '-', it marks the arguments unusable.
        if (word == "--no-match" && read.matchLenses)
            read.matchLenses = false;
        else if (word == "--level" || word.rfind("--level=", 0) == 0) {
            if (levelGiven)
                return refuse(problem, "--level is given more than once");
            levelGiven = true;
            // "--level=3,-2" takes the text after the eight-character prefix, giving "3,-2"; a
            // plain "--level" takes the next word instead.
            if (word.size() > 7 && word[7] == '=')
                levelText = word.substr(8);
            else if (k + 1 < arguments.size())
                levelText = arguments[++k];
            else
                return refuse(problem, "--level needs PITCH,ROLL in degrees");
        } else if (word == "--motion") {
            if (motionGiven)
                return refuse(problem, "--motion is given more than once");
            motionGiven = true;
            // An empty FILE word counts as missing.
            if (k + 1 >= arguments.size() || arguments[k + 1].empty())
                return refuse(problem, "--motion needs the motion track's FILE");
            read.motionPath = arguments[++k];
        } else if (word == "--projection") {
            if (projectionGiven)
                return refuse(problem, "--projection is given more than once");
            projectionGiven = true;
            // parseProjection writes read.projection directly. Naming the equirectangular
            // projection is refused as well, since it is the default.
            if (k + 1 >= arguments.size() || !reframe::parseProjection(arguments[k + 1], read.projection) ||
                read.projection == reframe::Projection::Equirectangular)
                return refuse(problem, "--projection needs flat or planet");
            // Skips the projection word consumed by the check above.
            ++k;
        } else if (word == "--keyframes") {
            if (keyframesGiven)
                return refuse(problem, "--keyframes is given more than once");
            keyframesGiven = true;
            if (k + 1 >= arguments.size() || arguments[k + 1].empty())
                return refuse(problem, "--keyframes needs the keyframe FILE");
            read.keyframesPath = arguments[++k];
        } else if (codecText.empty() && !word.empty() && word[0] != '-')
            codecText = word;
        else
            usable = false;
    }
    // A shape error (fewer than eight words, an unknown option word or a second codec word) clears
    // the line and asks for the usage text.
    if (!usable) {
        problem.line.clear();
        problem.showUsage = true;
        return false;
    }
    std::string levelProblem;
    // The level text is parsed only after the scan, so a shape error is reported before a bad
    // level value.
    if (levelGiven && !lens::parseLevel(levelText, read.level, &levelProblem))
        return refuse(problem, "--level " + text::forLog(levelText, 40) + ": " + levelProblem);
    int reserved = 0;
    // Sides run from 1 to 16384. The digit-only rule refuses "+2", " 2" and "-2" alike.
    if (!parseWhole(arguments[3], 1, kMaxSide, read.width) || !parseWhole(arguments[4], 1, kMaxSide, read.height))
        return refuse(problem, "WIDTH and HEIGHT must be whole numbers from 1 to " + std::to_string(kMaxSide));
    // The range 0 to 0 accepts "0", and also "00", since leading zeros pass.
    if (!parseWhole(arguments[6], 0, 0, reserved))
        return refuse(problem, "the seventh argument must be 0");
    if (!parseWhole(arguments[7], 1, kMaxMbps, read.bitrateMbps))
        return refuse(problem, "BITRATE_MBPS must be a whole number from 1 to " + std::to_string(kMaxMbps));
    // An empty codec leaves the H264 default. The comparison is case-sensitive, so "HEVC" is
    // refused.
    if (codecText == "hevc")
        read.codec = Codec::Hevc;
    else if (!codecText.empty() && codecText != "h264")
        return refuse(problem, "CODEC must be h264 or hevc, not \"" + codecText + "\"");
    bool known = false;
    for (Mode mode : kModes)
        if (arguments[0] == modeWord(mode)) {
            read.mode = mode;
            known = true;
        }
    if (!known)
        return refuse(problem, "unknown mode \"" + arguments[0] + "\"\n" + kConvertUsage);
    // Option combinations are checked only once the mode is known, because each depends on it.
    if (motionGiven && !isVideo(read.mode))
        return refuse(problem, "--motion is for videos: a still has no frames to steady");
    if (projectionGiven && read.mode != Mode::TwinsImage && read.mode != Mode::TwinsVideo)
        return refuse(problem, "--projection is for two-lens files");
    // Options may appear in any order, but --keyframes without --projection anywhere on the line
    // is refused.
    if (keyframesGiven && !projectionGiven)
        return refuse(problem, "--keyframes needs --projection flat or planet");
    // A 4:2:0 video has even sides.
    if (isVideo(read.mode) && (read.width % 2 != 0 || read.height % 2 != 0))
        return refuse(problem, "a video's WIDTH and HEIGHT must be even, not " + std::to_string(read.width) + "x" +
                                   std::to_string(read.height));
    // The strings are copied only here and request is assigned whole, so any refusal leaves the
    // caller's request unchanged.
    read.input = arguments[1];
    read.output = arguments[2];
    read.calibration = arguments[5];
    request = read;
    return true;
}

}  // namespace vistamo::convert
