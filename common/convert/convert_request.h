// What one stitch job asks of the Converter, and the Converter's command
// line that carries it: written by toArguments() and read by
// parseConvertArguments(), the only two places that know the positions.
//
//   MODE INPUT OUTPUT WIDTH HEIGHT CALIBRATION 0 BITRATE_MBPS [CODEC] [--no-match]
//   [--level PITCH,ROLL] [--motion FILE] [--projection flat|planet] [--keyframes FILE]
//
// The options follow the eight arguments, in any order, each at most once.
// A new option (the per-frame motion and view keyframes) is a field here
// with its line in both functions.
#pragma once

#include <string>
#include <vector>

#include "horizon_level.h"
#include "projection.h"

namespace vistamo::convert {

enum class Mode { TwinsImage, SphereImage, TwinsVideo, SphereVideo };
enum class Codec { H264, Hevc };

// "image", "sphere-image", "video", "sphere-video".
const char* modeWord(Mode mode);
bool isVideo(Mode mode);
// "h264", "hevc".
const char* codecWord(Codec codec);

struct ConvertRequest {
    Mode mode = Mode::TwinsVideo;
    std::string input, output;  // local file names, byte for byte
    int width = 0, height = 0;
    std::string calibration;    // empty: the one a video carries
    int bitrateMbps = 20;
    Codec codec = Codec::H264;  // what a video is encoded with
    bool matchLenses = true;    // two-lens jobs: the lenses matched at the seams
    lens::Level level;          // the horizon's levelling; level: none
    std::string motionPath;     // videos: per-frame corrections after the level (motion_track.h); empty: none
    // Two-lens jobs: the output's projection, WIDTH × HEIGHT of any shape
    // for Flat and Planet, and the view's keyframes (keyframe_file.h);
    // without them the view holds still (ahead, or a planet from above).
    reframe::Projection projection = reframe::Projection::Equirectangular;
    std::string keyframesPath;

    bool operator==(const ConvertRequest& o) const;
    bool operator!=(const ConvertRequest& o) const { return !(*this == o); }
};

// The largest side and bit rate the Converter takes.
constexpr int kMaxSide = 16384;  // the largest render target a GL driver offers
constexpr int kMaxMbps = 1000;   // far above any camera's own rate

extern const char* const kConvertUsage;

// The arguments after the program's name.
std::vector<std::string> toArguments(const ConvertRequest& request);

struct ParseProblem {
    std::string line;        // the one line that says what is wrong ("" for the usage alone)
    bool showUsage = false;  // the usage text is what to print
};

// Reads the arguments after the program's name; false with the problem.
// Every refusal is a usage error (the Converter exits 2 on it).
bool parseConvertArguments(const std::vector<std::string>& arguments, ConvertRequest& request, ParseProblem& problem);

}  // namespace vistamo::convert
