// The Converter's command line: what the player writes is what the
// Converter reads, and what it refuses it says in one line.
#include <gtest/gtest.h>

#include "convert_request.h"

using namespace vistamo;
using convert::ConvertRequest;

namespace {

// Parses a line that must be accepted, and fails the test with the parser's own message otherwise.
// When problem is given, it receives whatever ParseProblem the parse left, even on success.
ConvertRequest parsed(const std::vector<std::string>& line, convert::ParseProblem* problem = nullptr) {
    ConvertRequest request;
    convert::ParseProblem said;
    EXPECT_TRUE(convert::parseConvertArguments(line, request, said)) << said.line;
    if (problem)
        *problem = said;
    return request;
}

// The parse must fail. Returns "usage" when the refusal asks for the usage text and the single
// line said otherwise, so each case compares one string.
std::string refusal(const std::vector<std::string>& line) {
    ConvertRequest request;
    convert::ParseProblem problem;
    EXPECT_FALSE(convert::parseConvertArguments(line, request, problem));
    return problem.showUsage ? "usage" : problem.line;
}

}  // namespace

TEST(ConvertRequest, RoundTripsThroughTheCommandLine) {
    ConvertRequest twins;
    twins.input = "/clips/a b.mp4";
    twins.output = "/out/\xff\xfe odd.mp4";  // a name that is not UTF-8 stays as it is
    twins.width = 3840;
    twins.height = 1920;
    twins.calibration = "6_1_2_3";
    twins.bitrateMbps = 80;
    twins.codec = convert::Codec::Hevc;
    twins.matchLenses = false;
    twins.level = {4, -10.5f};
    twins.motionPath = "/tmp/.clip corrections.motion";
    // Each variant copies an earlier one and changes a few fields, so that the six between them
    // vary mode, codec, options and projection.
    ConvertRequest still = twins;
    still.motionPath.clear();  // a still has no frames to steady
    still.mode = convert::Mode::SphereImage;
    still.codec = convert::Codec::H264;
    still.calibration.clear();  // none given: the file's own
    still.matchLenses = true;
    still.level = {};
    ConvertRequest oneLens = still;
    oneLens.mode = convert::Mode::SphereVideo;
    oneLens.width = 4;
    oneLens.height = 2;
    ConvertRequest image = twins;
    image.mode = convert::Mode::TwinsImage;
    image.motionPath.clear();
    image.codec = convert::Codec::Hevc;  // odd for a still, but said and read back
    ConvertRequest flat = twins;
    flat.width = 1080;
    flat.height = 1920;
    flat.projection = vistamo::reframe::Projection::Flat;
    flat.keyframesPath = "/keys/a tour.txt";
    ConvertRequest planet = image;
    planet.projection = vistamo::reframe::Projection::Planet;
    // Writing and then reading must give back an equal request; line[0], the mode, tells which
    // case failed.
    for (const ConvertRequest& request : {twins, still, oneLens, image, flat, planet}) {
        const std::vector<std::string> line = convert::toArguments(request);
        EXPECT_EQ(parsed(line), request) << line[0];
    }
    // The line itself: eight arguments, the codec of a video, the options.
    EXPECT_EQ(convert::toArguments(twins),
              (std::vector<std::string>{"video", "/clips/a b.mp4", "/out/\xff\xfe odd.mp4", "3840", "1920", "6_1_2_3", "0",
                                        "80", "hevc", "--no-match", "--level", "4,-10.5", "--motion",
                                        "/tmp/.clip corrections.motion"}));
    // A still with default options writes only the eight positional arguments: no codec follows,
    // and its empty calibration still keeps its place.
    EXPECT_EQ(convert::toArguments(still).size(), 8u);
}

TEST(ConvertRequest, OptionsComeInAnyOrderOnce) {
    // Mode, input, output, both sides, an empty calibration, the required 0 and a bitrate of 5.
    const std::vector<std::string> head{"video", "/a.mp4", "/b.mp4", "64", "32", "", "0", "5"};
    auto with = [&head](std::vector<std::string> rest) {
        std::vector<std::string> line = head;
        line.insert(line.end(), rest.begin(), rest.end());
        return line;
    };
    // Options after the head may come in any order, and --level also takes its value after an
    // equals sign.
    const ConvertRequest shuffled = parsed(with({"--level=1,2", "--no-match", "hevc"}));
    EXPECT_EQ(shuffled.codec, convert::Codec::Hevc);
    EXPECT_FALSE(shuffled.matchLenses);
    EXPECT_EQ(shuffled.level, (lens::Level{1, 2}));
    EXPECT_EQ(parsed(head).codec, convert::Codec::H264);
    // A repeated --no-match, two codecs, an unknown word or a short head give the usage text,
    // while --level, --motion and --projection refusals explain themselves in one line.
    EXPECT_EQ(refusal(with({"--no-match", "--no-match"})), "usage");
    EXPECT_EQ(refusal(with({"h264", "hevc"})), "usage");
    EXPECT_EQ(refusal(with({"--fast"})), "usage");
    EXPECT_EQ(refusal({"video", "/a.mp4"}), "usage");
    EXPECT_EQ(refusal(with({"--level", "1,2", "--level", "1,2"})), "--level is given more than once");
    EXPECT_EQ(refusal(with({"--level"})), "--level needs PITCH,ROLL in degrees");
    // Only the start of the message is fixed; the reason follows "--level 1e1,2: ".
    EXPECT_EQ(refusal(with({"--level", "1e1,2"})).rfind("--level 1e1,2: ", 0), 0u);
    // The argument after --motion is taken as the file even when it starts with a dash.
    EXPECT_EQ(parsed(with({"--motion", "-odd name"})).motionPath, "-odd name");
    EXPECT_EQ(refusal(with({"--motion"})), "--motion needs the motion track's FILE");
    EXPECT_EQ(refusal(with({"--motion", "a", "--motion", "a"})), "--motion is given more than once");
    std::vector<std::string> still = with({"--motion", "a"});
    still[0] = "image";
    EXPECT_EQ(refusal(still), "--motion is for videos: a still has no frames to steady");
    const ConvertRequest flat = parsed(with({"--keyframes", "k.txt", "--projection", "flat"}));
    EXPECT_EQ(flat.projection, vistamo::reframe::Projection::Flat);
    EXPECT_EQ(flat.keyframesPath, "k.txt");
    EXPECT_EQ(refusal(with({"--projection", "equirectangular"})), "--projection needs flat or planet");
    EXPECT_EQ(refusal(with({"--projection"})), "--projection needs flat or planet");
    // --keyframes alone is refused until a projection comes with it.
    EXPECT_EQ(refusal(with({"--keyframes", "k.txt"})), "--keyframes needs --projection flat or planet");
    EXPECT_EQ(refusal(with({"--projection", "flat", "--projection", "flat"})), "--projection is given more than once");
    // A sphere-video line is refused any projection.
    std::vector<std::string> oneLens = with({"--projection", "planet"});
    oneLens[0] = "sphere-video";
    EXPECT_EQ(refusal(oneLens), "--projection is for two-lens files");
}

TEST(ConvertRequest, NumbersAreDigitsWithinTheirRanges) {
    auto line = [](std::string mode, std::string w, std::string h, std::string zero, std::string rate) {
        return std::vector<std::string>{mode, "/a.mp4", "/b.mp4", w, h, "", zero, rate};
    };
    const std::string sides = "WIDTH and HEIGHT must be whole numbers from 1 to 16384";
    // A sign or a leading space means the side is not plain digits, and it gets the same message
    // as an out-of-range value.
    EXPECT_EQ(refusal(line("video", "+64", "32", "0", "5")), sides);
    EXPECT_EQ(refusal(line("video", "64", " 32", "0", "5")), sides);
    EXPECT_EQ(refusal(line("image", "16386", "32", "0", "5")), sides);
    EXPECT_EQ(refusal(line("image", "0", "32", "0", "5")), sides);
    EXPECT_EQ(refusal(line("image", "64", "32", "1", "5")), "the seventh argument must be 0");
    EXPECT_EQ(refusal(line("image", "64", "32", "0", "1001")), "BITRATE_MBPS must be a whole number from 1 to 1000");
    // 5.5 fails the whole-number rule with the same message as 1001.
    EXPECT_EQ(refusal(line("image", "64", "32", "0", "5.5")), "BITRATE_MBPS must be a whole number from 1 to 1000");
    // Only videos need even sides; here 66 passes and 33 fails.
    EXPECT_EQ(refusal(line("video", "66", "33", "0", "5")), "a video's WIDTH and HEIGHT must be even, not 66x33");
    EXPECT_EQ(parsed(line("image", "65", "33", "0", "5")).width, 65);  // a still's sides may be odd
    // An unknown mode gives its name, a newline and then the usage text, so only the start is
    // compared.
    EXPECT_EQ(refusal(line("panorama", "64", "32", "0", "5")).rfind("unknown mode \"panorama\"\nusage: Converter", 0), 0u);
    // A ninth argument that is neither a codec nor an option is refused by name.
    std::vector<std::string> codec = line("video", "64", "32", "0", "5");
    codec.push_back("av1");
    EXPECT_EQ(refusal(codec), "CODEC must be h264 or hevc, not \"av1\"");
}
