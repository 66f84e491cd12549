// The Converter on hostile files, paths and arguments, as the player or a
// careless script runs it: one "Converter: …" line and no output for every
// refusal, the input and any earlier output byte-identical, nothing left
// behind after a full disk or a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sample_calibration.h"
#include "tool_run.h"

namespace {

using namespace vistamo::testing;

const std::string kSamples = VISTAMO_SAMPLES_DIR;
const std::string kTwins = samples::kTwinsCalibText;
const std::string kProgress = "Export_Progress ";

// Any timeout the caller set is replaced by 60 seconds, while umask, file-size limit and kill
// options pass through; the FIFO case relies on this bound so that a converter blocked on the pipe
// shows up as timedOut rather than hanging the suite.
ToolRun convert(const std::vector<std::string>& args, ToolOptions options = {}) {
    options.timeoutMs = 60000;
    return runTool(CONVERTER_PATH, args, options);
}

// image IN OUT 960 480 CALIBRATION 0 20
std::vector<std::string> imageJob(const std::string& in, const std::string& out,
                                  const std::string& calibration = kTwins, const std::string& mode = "image") {
    // The positions are fixed: index 3 is WIDTH, 4 HEIGHT, 6 the argument that must be 0, and 7
    // BITRATE_MBPS, which the range test overwrites one at a time.
    return {mode, in, out, "960", "480", calibration, "0", "20"};
}

// lstat does not follow links, so a symlink reports S_IFLNK rather than its target's type; if
// lstat fails, st stays zeroed and the result is 0, which matches no expected type.
mode_t typeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & S_IFMT;
}

// stat follows links, and the mask keeps the setuid, setgid and sticky bits as well as rwx, so a
// stray special bit would also fail the comparison; a failed stat gives 0.
mode_t permissionsOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The one failure line, progress lines aside.
std::string failureLine(const ToolRun& run) {
    // A run that printed exactly one non-progress line yields that line; otherwise the count and
    // the whole stderr come back, so a failed expectation shows everything the converter said.
    const auto lines = run.errLinesWithout(kProgress);
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines) " + run.err;
}

class ConverterHostile : public ToolFolderTest {
protected:
    // Each test starts in its own folder holding only the sample as in.jpg, which is why
    // expectFolder lists can name every file exactly.
    void SetUp() override { useInput(kSamples + "/twins.jpg", "in.jpg"); }
};

}  // namespace

TEST_F(ConverterHostile, SpecialInputsAreRefusedAtOnce) {
    // A FIFO must be refused by its type; reading it would wait for a writer that never comes.
    ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "fifo.jpg", "is a FIFO, not a regular file"},
        {dir.path(), "is a directory"},
        {dir / "missing.jpg", "no such file or directory"},
    };
    // Creating a device node needs privilege, so only a non-root run may skip the device case; as
    // root, failing to create it fails the test.
    if (makeNullDevice(dir / "null.jpg"))
        cases.push_back({dir / "null.jpg", "is a device, not a regular file"});
    else
        ASSERT_NE(getuid(), 0u);
    for (const auto& [input, reason] : cases) {
        const ToolRun run = convert(imageJob(input, dir / "out.jpg"));
        ASSERT_FALSE(run.timedOut) << input;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(failureLine(run), "Converter: cannot read " + input + ": " + reason);
    }
    // None of the refusals may create out.jpg.
    EXPECT_EQ(access((dir / "out.jpg").c_str(), F_OK), -1);
}

TEST_F(ConverterHostile, OutputsThatAreNotOursAreLeftAlone) {
    // The hard link and the relative symlink (resolved inside dir) both reach the input's file, so
    // each must be refused as the input itself, not by its name.
    link(in.c_str(), (dir / "hard.jpg").c_str());
    symlink("in.jpg", (dir / "soft.jpg").c_str());
    mkfifo((dir / "fifo.jpg").c_str(), 0600);
    const bool device = makeNullDevice(dir / "null.jpg");
    // Same rule as above: only a non-root run may lack the device case.
    ASSERT_TRUE(device || getuid() != 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {in, "is the input file; choose another output"},
        {dir / "hard.jpg", "is the input file; choose another output"},
        {dir / "soft.jpg", "is the input file; choose another output"},
        {dir / "fifo.jpg", "is a FIFO, not a regular file"},
        {dir / "gone/out.jpg", "the folder " + dir / "gone" + " does not exist"},
    };
    if (device)
        cases.push_back({dir / "null.jpg", "is a device, not a regular file"});
    for (const auto& [output, reason] : cases) {
        const ToolRun run = convert(imageJob(in, output));
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_EQ(failureLine(run), "Converter: cannot write " + output + ": " + reason);
    }
    // A refusal must not replace a special file with a regular one: the FIFO and the symlink keep
    // their types.
    EXPECT_EQ(typeOf(dir / "fifo.jpg"), mode_t(S_IFIFO));
    EXPECT_EQ(typeOf(dir / "soft.jpg"), mode_t(S_IFLNK));
    if (device) {
        EXPECT_EQ(typeOf(dir / "null.jpg"), mode_t(S_IFCHR));
        // The folder listing also proves that no hidden temporary survived any of the refusals.
        expectFolder({"fifo.jpg", "hard.jpg", "in.jpg", "null.jpg", "soft.jpg"});
    } else {
        expectFolder({"fifo.jpg", "hard.jpg", "in.jpg", "soft.jpg"});
    }
}

TEST_F(ConverterHostile, UnusableCalibrationsAndPicturesWriteNothing) {
    writeBytes(dir / "out.jpg", "earlier export");
    const std::string bytes = original;
    // The first two thirds of the sample, so decoding runs out of data partway through the
    // picture.
    writeBytes(dir / "cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    writeBytes(dir / "huge.jpg", jpegSkeleton(65500, 65500));
    writeBytes(dir / "empty.jpg", "");
    const std::string sphere = "5_200_240_240_480_480_236_0_0_0";
    // Each case pairs full arguments with the exact text after "Converter: ".
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(kTwins, 5, "nan")),
         "the calibration cannot be used: number 6 (\"nan\") is not a finite number"},
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(kTwins, 5, "-inf")),
         "the calibration cannot be used: number 6 (\"-inf\") is not a finite number"},
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(kTwins, 1, "0")), "the calibration cannot be used: the first lens radius is 0"},
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(kTwins, 13, "-3840")),
         "the calibration cannot be used: the calibration width is negative"},
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(kTwins, 25, "0")), "the calibration cannot be used: the field of view is 0"},
        {imageJob(in, dir / "out.jpg", "6_952_960"), "the calibration cannot be used: it has 3 numbers, its layout needs 27"},
        {imageJob(in, dir / "out.jpg", vistamo::testing::withToken(sphere, 6, "0"), "sphere-image"),
         "the calibration cannot be used: the field of view is 0"},
        {imageJob(dir / "cut.jpg", dir / "out.jpg"), "cannot use the picture " + dir / "cut.jpg" + ": the picture is cut short"},
        {imageJob(dir / "huge.jpg", dir / "out.jpg"),
         "cannot use the picture " + dir / "huge.jpg" +
             ": the picture is 65500x65500, larger than the 16384 pixels a side that can be used"},
        {imageJob(dir / "empty.jpg", dir / "out.jpg"), "cannot read the picture " + dir / "empty.jpg"},
        {imageJob(in, dir / "out.xyz"), "unknown image format for .xyz"},
    };
    // Every case exits 1, since these are failures of the job, not usage errors.
    for (const auto& c : cases) {
        const ToolRun run = convert(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.line;
        EXPECT_EQ(failureLine(run), "Converter: " + c.line);
    }
    // The earlier export must survive every refused job byte for byte.
    EXPECT_EQ(readBytes(dir / "out.jpg"), "earlier export");
    expectFolder({"cut.jpg", "empty.jpg", "huge.jpg", "in.jpg", "out.jpg"});
}

// Usage errors exit 2 and come from argument parsing, before any file is touched.
TEST_F(ConverterHostile, ArgumentsOutsideTheirRangeAreUsageErrors) {
    const std::string sizes = "Converter: WIDTH and HEIGHT must be whole numbers from 1 to 16384";
    const std::string rate = "Converter: BITRATE_MBPS must be a whole number from 1 to 1000";
    const struct {
        int index;
        std::string value, line;
    } cases[] = {
        {3, "0", sizes},    {3, "16385", sizes}, {4, "abc", sizes},  {4, "-480", sizes}, {3, "960.5", sizes},
        {7, "abc", rate},   {7, "-1", rate},     {7, "nan", rate},   {7, "0", rate},     {7, "1001", rate},
        {6, "1", "Converter: the seventh argument must be 0"}, {6, "", "Converter: the seventh argument must be 0"},
        {3, "+960", sizes}, {3, " 960", sizes},  {7, "+20", rate},
    };
    // The named argument of a fresh imageJob is overwritten; a leading plus sign or blank is
    // refused like a fraction, so only bare digits pass.
    for (const auto& c : cases) {
        auto args = imageJob(in, dir / "out.jpg");
        args[size_t(c.index)] = c.value;
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exitCode, 2) << c.value;
        EXPECT_EQ(failureLine(run), c.line) << c.value;
    }
    // A video's sides are even: refused before any work.
    for (const auto& [width, height] : {std::pair<std::string, std::string>{"66", "33"}, {"2", "1"}}) {
        auto args = imageJob(in, dir / "out.mp4", kTwins, "video");
        args[3] = width;
        args[4] = height;
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exitCode, 2) << width;
        EXPECT_EQ(failureLine(run), "Converter: a video's WIDTH and HEIGHT must be even, not " + width + "x" + height);
    }
    // A level is two finite numbers within range, given once.
    const struct {
        std::vector<std::string> options;
        std::string line;
    } levels[] = {
        {{"--level", "91,0"}, "Converter: --level 91,0: the pitch of a level lies between -90 and 90 degrees"},
        {{"--level=0,-200"}, "Converter: --level 0,-200: the roll of a level lies between -180 and 180 degrees"},
        {{"--level", "nan,1"}, "Converter: --level nan,1: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--level", "4"}, "Converter: --level 4: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--level", "1,2\nConverter: forged"},
         "Converter: --level 1,2?Converter: forged: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--level", "0x10,0"}, "Converter: --level 0x10,0: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--level", "1,2", "--level", "1,2"}, "Converter: --level is given more than once"},
        {{"--level"}, "Converter: --level needs PITCH,ROLL in degrees"},
    };
    for (const auto& c : levels) {
        auto args = imageJob(in, dir / "out.jpg");
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exitCode, 2) << c.line;
        EXPECT_EQ(failureLine(run), c.line);
    }
    // An unknown option and a second codec both fall back to the full usage text rather than a
    // single failure line.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--levels", "1,2"}, {"h264", "hevc"}}) {
        auto args = imageJob(in, dir / "out.jpg");
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: Converter"), std::string::npos) << run.err;
    }
    // Only in.jpg remains, so no usage error wrote an output or a temporary.
    expectFolder({"in.jpg"});
}

TEST_F(ConverterHostile, FullDisksAndKillsLeaveNothingBehind) {
    writeBytes(dir / "out.jpg", "earlier export");
    ToolOptions limited;
    // A write past the limit fails with EFBIG instead of ending the process, so the converter
    // reports "file too large" and removes its temporary.
    limited.fileSizeLimit = 20000;  // the stitched picture is far larger
    const ToolRun full = convert(imageJob(in, dir / "out.jpg"), limited);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(failureLine(full), "Converter: cannot write " + dir / "out.jpg" + ": file too large");
    expectFolder({"in.jpg", "out.jpg"});

    // Export_Progress 10 is printed just before a still is stitched, so the kill arrives in the
    // middle of the work.
    for (int signal : {SIGTERM, SIGINT}) {
        ToolOptions kill;
        kill.killSignal = signal;
        kill.killWhenOutputHas = "Export_Progress 10";
        const ToolRun run = convert(imageJob(in, dir / "out.jpg"), kill);
        // The converter must end by that signal itself, not by a normal exit, after removing its
        // temporary.
        EXPECT_EQ(run.signal, signal) << run.err;
        expectFolder({"in.jpg", "out.jpg"});
    }
    // The earlier export is unchanged after both the full disk and the kills.
    EXPECT_EQ(readBytes(dir / "out.jpg"), "earlier export");
}

TEST_F(ConverterHostile, OutputsGetTheUsualPermissions) {
    for (int mask : {022, 077}) {
        ToolOptions options;
        options.umask = mask;
        const std::string out = dir / ("mask" + std::to_string(mask) + ".jpg");
        const ToolRun run = convert(imageJob(in, out), options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // For 022 the file must be 0644, for 077 it must be 0600: 0666 with the umask bits
        // removed.
        EXPECT_EQ(permissionsOf(out), mode_t(0666 & ~mask));
    }
    // A replaced file keeps its own permissions.
    writeBytes(dir / "kept.jpg", "old");
    chmod((dir / "kept.jpg").c_str(), 0640);
    ASSERT_EQ(convert(imageJob(in, dir / "kept.jpg")).exitCode, 0);
    EXPECT_EQ(permissionsOf(dir / "kept.jpg"), 0640u);
    // The size shows the stitched picture really replaced the three bytes "old".
    EXPECT_GT(readBytes(dir / "kept.jpg").size(), 1000u);
}
