// vistamo-stitch as a user runs it: a batch with a standard file, a damaged
// one and a missing one exports the rest and names each of the others;
// existing panoramas are kept unless --force; two jobs at once give the
// files one job gives; a wide HEVC source stays HEVC; a signal keeps what
// is done; usage errors are one line and status 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "temporary_name.h"
#include "tool_run.h"

namespace {

using namespace vistamo::testing;

const std::string kSamples = VISTAMO_SAMPLES_DIR;
const std::string kStitch = VISTAMO_STITCH_PATH;

ToolRun stitch(const std::vector<std::string>& args) {
    ToolOptions options;
    options.timeoutMs = 120000;
    return runTool(kStitch, args, options);
}

std::string shellOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    pclose(pipe);
    return text;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class StitchBatch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"twins.mp4", "twins.jpg", "standard.mp4"})
            copyFile(kSamples + "/" + name, dir / name);
        copyFile(kSamples + "/damaged/truncated.mp4", dir / "truncated.mp4");
    }
    ScratchFolder dir;
};

TEST_F(StitchBatch, ADamagedFileFailsAloneAndTheRestIsExported) {
    const ToolRun run = stitch({dir / "twins.mp4", dir / "standard.mp4", dir / "truncated.mp4", dir / "twins.jpg"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> errors = run.errLines();
    EXPECT_EQ(errors.size(), 2u) << run.err;
    EXPECT_TRUE(hasLine(errors, "vistamo-stitch: " + dir / "standard.mp4" + ": skipped, a standard picture, nothing to stitch"))
        << run.err;
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& l) {
                                return l.rfind("vistamo-stitch: " + dir / "truncated.mp4" + ": it cannot be read as a video", 0) == 0;
                            }),
              1)
        << run.err;
    EXPECT_NE(run.out.find("2 exported, 1 failed, 1 skipped\n"), std::string::npos) << run.out;
    // Not a terminal: one line per finished file.
    EXPECT_NE(run.out.find(dir / "twins.mp4" + " -> " + dir / "twins_pano.mp4"), std::string::npos) << run.out;
    // What every reader takes: the projection (V1 and V2) and the GPano tags.
    EXPECT_NE(shellOutput("ffprobe -v error -show_streams '" + dir / "twins_pano.mp4" + "'").find("projection=equirectangular"),
              std::string::npos);
    EXPECT_EQ(shellOutput("ffprobe -v warning -show_streams '" + dir / "twins_pano.mp4" + "' 2>&1 >/dev/null"), "");
    EXPECT_EQ(shellOutput("exiftool -s3 -ProjectionType -PoseHeadingDegrees '" + dir / "twins_pano.jpg" + "'"),
              "equirectangular\n0\n");
    // Nothing else was made: no panorama of the others, no temporary.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"standard.mp4", "truncated.mp4", "twins.jpg", "twins.mp4",
                                                       "twins_pano.jpg", "twins_pano.mp4"}));
}

TEST_F(StitchBatch, ExistingPanoramasAreKeptUnlessForced) {
    writeBytes(dir / "twins_pano.jpg", "an older panorama");
    const ToolRun kept = stitch({dir / "twins.jpg"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.errLines(), std::vector<std::string>{"vistamo-stitch: " + dir / "twins.jpg" + ": " + dir / "twins_pano.jpg" +
                                                        " exists (--force replaces it)"});
    EXPECT_NE(kept.out.find("0 exported, 1 failed, 0 skipped"), std::string::npos);
    EXPECT_EQ(readBytes(dir / "twins_pano.jpg"), "an older panorama");
    const ToolRun forced = stitch({"--force", dir / "twins.jpg"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readBytes(dir / "twins_pano.jpg").substr(0, 2), "\xff\xd8");
}

// A disk that fills part-way: the converter's reason in one line, the old
// panorama as it was, and no temporary left.
TEST_F(StitchBatch, AFullDiskKeepsTheOldPanoramaAndSaysWhy) {
    writeBytes(dir / "twins_pano.mp4", "an older panorama");
    ToolOptions limited;
    limited.fileSizeLimit = 256 * 1024;
    limited.timeoutMs = 120000;
    const ToolRun run = runTool(kStitch, {"--force", dir / "twins.mp4"}, limited);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    // The message names the user's file, never our temporary.
    EXPECT_EQ(run.errLines()[0],
              "vistamo-stitch: " + dir / "twins.mp4" + ": cannot write " + dir / "twins_pano.mp4" + ": file too large");
    EXPECT_EQ(readBytes(dir / "twins_pano.mp4"), "an older panorama");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"standard.mp4", "truncated.mp4", "twins.jpg", "twins.mp4",
                                                       "twins_pano.mp4"}));
}

TEST_F(StitchBatch, TwoJobsAtOnceGiveTheFilesOfOne) {
    ScratchFolder one, two;
    const ToolRun a = stitch({"--output-dir", one.path(), "--width", "640", dir / "twins.mp4", dir / "twins.jpg"});
    const ToolRun b =
        stitch({"--jobs", "2", "--output-dir", two.path(), "--width", "640", dir / "twins.mp4", dir / "twins.jpg"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    for (const char* name : {"twins_pano.mp4", "twins_pano.jpg"}) {
        EXPECT_FALSE(readBytes(one / name).empty());
        EXPECT_EQ(readBytes(one / name), readBytes(two / name)) << name;
    }
    EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v -show_entries stream=width -of default=nw=1:nk=1 '" +
                          one / "twins_pano.mp4" + "'"),
              "640\n");
}

// A camera's full 5760 x 2880 clip in HEVC: the default codec is HEVC (said
// once), tagged hvc1, at the source's full size.
// On an 80-column terminal two jobs' bars share one line, redrawn in
// place: the screen keeps one line per file and the summary, nothing more.
TEST_F(StitchBatch, TwoJobsProgressFitsAnEightyColumnTerminal) {
    copyFile(kSamples + "/twins.mp4", dir / "second-clip-with-a-rather-long-name.mp4");
    const std::string socket = "vst-" + std::to_string(getpid());
    const std::string command = "'" + kStitch + "' --jobs 2 '" + dir / "twins.mp4" + "' '" +
                                dir / "second-clip-with-a-rather-long-name.mp4" + "'; echo STITCH-ENDED; sleep 30";
    ASSERT_EQ(std::system(("tmux -L " + socket + " new-session -d -x 80 -y 40 \"" + command + "\"").c_str()), 0);
    // Lines as the terminal holds them, wrapped ones joined again.
    auto linesOf = [](const std::string& screen) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1)
            if (screen.substr(start, end - start).find_first_not_of(' ') != std::string::npos)
                lines.push_back(screen.substr(start, end - start));
        return lines;
    };
    std::string screen;
    bool barSeen = false;
    size_t mostLines = 0;
    for (int i = 0; i < 1200 && screen.find("STITCH-ENDED") == std::string::npos; ++i) {
        usleep(50000);
        screen = shellOutput("tmux -L " + socket + " capture-pane -p -J -S -200");
        for (const std::string& line : linesOf(screen)) {
            barSeen = barSeen || (line.find("% ") != std::string::npos && line.find(" [") != std::string::npos);
            EXPECT_LE(line.size(), 79u * 4) << line;  // a bar line is cut to the width (UTF-8 bytes)
        }
        mostLines = std::max(mostLines, linesOf(screen).size());
    }
    std::system(("tmux -L " + socket + " kill-server").c_str());
    ASSERT_NE(screen.find("STITCH-ENDED"), std::string::npos) << screen;
    EXPECT_TRUE(barSeen) << screen;
    // Two finished files, the summary and our marker; no more at any time.
    EXPECT_EQ(linesOf(screen).size(), 4u) << screen;
    EXPECT_LE(mostLines, 4u) << screen;
    EXPECT_NE(screen.find("2 exported, 0 failed, 0 skipped"), std::string::npos) << screen;
}

TEST_F(StitchBatch, AWideHevcSourceExportsToHevc) {
    const std::string wide = dir / "wide.mp4";
    // Our sample, scaled up to the camera's size and re-encoded; its
    // calibration tag goes along.
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + kSamples +
                           "/twins.mp4' -frames:v 3 -an -vf scale=5760:2880 -c:v libx265 -preset ultrafast "
                           "-x265-params log-level=error -tag:v hvc1 -map_metadata 0 -movflags use_metadata_tags '" +
                           wide + "'")
                              .c_str()),
              0);
    const ToolRun run = stitch({wide});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.errLines(), std::vector<std::string>{"vistamo-stitch: panoramas wider than 4096 pixels are H.265 "
                                                       "(--codec h264 keeps H.264)"});
    EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name,codec_tag_string,width,"
                          "height -of csv=p=0 '" + dir / "wide_pano.mp4" + "'")
                  .rfind("hevc,hvc1,5760,2880,\n", 0),
              0u);
    EXPECT_NE(shellOutput("ffprobe -v error -show_streams '" + dir / "wide_pano.mp4" + "'").find("projection=equirectangular"),
              std::string::npos);
}

// --no-match reaches the Converter: on a still whose first lens recorded
// darker the panorama changes, on a balanced one nothing does.
TEST_F(StitchBatch, NoMatchLeavesTheLensesAsRecorded) {
    const std::string uneven = dir / "uneven.jpg";
    ASSERT_EQ(std::system(("convert '" + dir / "twins.jpg" + "' \\( +clone -crop 50%x100%+0+0 +repage -evaluate "
                           "multiply 0.74 \\) -geometry +0+0 -composite -quality 95 '" + uneven +
                           "' && exiftool -q -q -overwrite_original -TagsFromFile '" + dir / "twins.jpg" + "' '" +
                           uneven + "'")
                              .c_str()),
              0);
    ScratchFolder matched, recorded;
    ASSERT_EQ(stitch({"--output-dir", matched.path(), uneven, dir / "twins.jpg"}).exitCode, 0);
    ASSERT_EQ(stitch({"--no-match", "--output-dir", recorded.path(), uneven, dir / "twins.jpg"}).exitCode, 0);
    EXPECT_NE(readBytes(matched / "uneven_pano.jpg"), readBytes(recorded / "uneven_pano.jpg"));
    EXPECT_EQ(readBytes(matched / "twins_pano.jpg"), readBytes(recorded / "twins_pano.jpg"));
}

// A camera held at a slant, levelled for every file: the still comes out
// as the level camera's, tagged as level (viewers turn it no further); the
// level camera's own still, levelled the same way, is not left as it was.
TEST_F(StitchBatch, LevelTurnsEveryPanoramaAndItsStillIsTaggedLevel) {
    copyFile(kSamples + "/slanted/twins.jpg", dir / "slanted.jpg");
    ScratchFolder levelled, plain;
    const ToolRun run = stitch({"--level", "4,10", "--output-dir", levelled.path(), dir / "slanted.jpg", dir / "twins.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(stitch({"--output-dir", plain.path(), dir / "twins.jpg"}).exitCode, 0);
    EXPECT_NE(readBytes(levelled / "twins_pano.jpg"), readBytes(plain / "twins_pano.jpg"));
    // ImageMagick's root mean square error of the levelled slanted still
    // against the level camera's, normalised (0 is the same picture).
    auto difference = [](const std::string& a, const std::string& b) {
        return std::atof(shellOutput("compare -metric RMSE '" + a + "' '" + b + "' null: 2>&1 | sed 's/.*(\\(.*\\))/\\1/'")
                             .c_str());
    };
    const double levelledOff = difference(levelled / "slanted_pano.jpg", plain / "twins_pano.jpg");
    const double recordedOff = difference(dir / "slanted.jpg", dir / "twins.jpg");
    std::printf("levelled still against the level camera's: RMSE %.4f (the recorded stills: %.4f)\n", levelledOff,
                recordedOff);
    EXPECT_LT(levelledOff, 0.05);
    EXPECT_GT(recordedOff, 3 * levelledOff);
    EXPECT_EQ(shellOutput("exiftool -s3 -PoseHeadingDegrees -PosePitchDegrees -PoseRollDegrees '" +
                          levelled / "slanted_pano.jpg" + "'"),
              "0\n0\n0\n");
}

// A signal while the second file is stitched: the finished panorama stays,
// the running one's temporary goes, and the count says what was not done.
TEST_F(StitchBatch, ASignalStopsTheRestAndKeepsWhatIsDone) {
    ToolOptions stopped;
    stopped.timeoutMs = 120000;
    stopped.killSignal = SIGTERM;
    stopped.killWhenOutputHas = "twins.jpg -> ";
    const ToolRun run = runTool(kStitch, {dir / "twins.jpg", dir / "twins.mp4"}, stopped);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.out.find("1 exported, 1 failed, 0 skipped\n"), std::string::npos) << run.out;
    EXPECT_EQ(readBytes(dir / "twins_pano.jpg").substr(0, 2), "\xff\xd8");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"standard.mp4", "truncated.mp4", "twins.jpg", "twins.mp4",
                                                       "twins_pano.jpg"}));
}

// SIGKILL cannot be caught: the converter learns of it (its progress pipe
// breaks, and the kernel sends it SIGTERM) and removes its temporary itself.
// The name a run of this machine gives a temporary of process pid.
std::string stitchTemporary(const ScratchFolder& dir, const std::string& name, pid_t pid, const std::string& tag,
                            const std::string& extension) {
    return dir / ("." + name + ".vst" + vistamo::files::hostTag() + "-" + std::to_string(pid) + "-" + tag + extension);
}

// md5 sums of the folder's files, to see that no input was touched.
std::string sums(const ScratchFolder& folder) { return shellOutput("cd '" + folder.path() + "' && md5sum * 2>&1"); }

// An output that is another input of the batch is never written, --force or
// not: the chain x.jpg → x_pano.jpg, where x_pano.jpg is itself an input.
TEST_F(StitchBatch, AnOutputThatIsAnotherInputIsRefused) {
    copyFile(kSamples + "/twins.jpg", dir / "x.jpg");
    copyFile(kSamples + "/twins.jpg", dir / "x_pano.jpg");
    writeBytes(dir / "x_pano.jpg", readBytes(dir / "x_pano.jpg") + "unstitched");  // another picture
    const std::string before = sums(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--force", "--width", "64", dir / "x.jpg", dir / "x_pano.jpg"},
          std::vector<std::string>{"--force", "--width", "64", dir / "x.jpg", dir.path() + "/./x_pano.jpg"}}) {
        const ToolRun direct = stitch(args);
        EXPECT_EQ(direct.exitCode, 1) << direct.err;
        EXPECT_TRUE(hasLine(direct.errLines(), "vistamo-stitch: " + dir / "x.jpg" + ": " + dir / "x_pano.jpg" +
                                                   " is an input of this batch and is never replaced"))
            << direct.err;
        EXPECT_EQ(sums(dir).substr(0, before.size()), before.substr(0, before.size()));
    }
}

// Temporaries of a killed run go: a killed Converter's at the end of its
// batch, a killed batch's at the next run in the same folder.
TEST_F(StitchBatch, KilledConvertersAndBatchesLeaveNoTemporary) {
    // The Converter killed while it writes (a clip long enough to be caught).
    ASSERT_EQ(std::system(("ffmpeg -v error -y -stream_loop 4 -i '" + kSamples + "/twins.mp4' -c copy -map_metadata 0 "
                           "-movflags use_metadata_tags '" + dir / "long.mp4" + "'").c_str()), 0);
    ToolRun run;
    std::thread batch([&] { run = stitch({"--force", dir / "long.mp4"}); });
    std::string pid;
    for (int k = 0; k < 200 && pid.empty(); ++k) {
        usleep(50000);
        // "[C]" keeps pgrep from finding its own shell.
        pid = shellOutput("pgrep -f '[C]onverter video " + dir / "long.mp4" + "' | head -n1");
    }
    if (pid.empty())
        batch.join();
    ASSERT_FALSE(pid.empty()) << run.err << run.out;
    usleep(500000);
    std::system(("kill -9 " + pid).c_str());
    batch.join();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("the converter stopped unexpectedly"), std::string::npos) << run.err;
    const std::vector<std::string> before = {"long.mp4", "standard.mp4", "truncated.mp4", "twins.jpg", "twins.mp4"};
    EXPECT_EQ(dir.listing(), before);

    // What a batch killed after its Converter finished leaves: its own
    // temporary and the Converter's, both of processes that are gone.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const ToolRun ok = stitch({"--width", "64", dir / "twins.jpg"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    std::system(("rm -f '" + dir / "twins_pano.jpg" + "'").c_str());
    // Names as a run of this machine gives them (read off a real run's log
    // would need a kill at the right instant).
    const std::string left = stitchTemporary(dir, "twins_pano.mp4", gone, "b0", ".mp4");
    writeBytes(left, std::string(30000, 'v'));
    writeBytes(stitchTemporary(dir, left.substr(left.rfind('/') + 1), gone, "Xy12ab", ".mp4"), "the Converter's");
    const ToolRun later = stitch({"--width", "64", dir / "twins.jpg"});
    EXPECT_EQ(later.exitCode, 0) << later.err;
    std::vector<std::string> after = before;
    after.push_back("twins_pano.jpg");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(dir.listing(), after);
}

// Files as cameras, editors and careless hands make them: each is read as
// far as it can be, and each line names the user's file.
TEST_F(StitchBatch, RealWorldFilesAreReadAndEachLineNamesTheUsersFile) {
    const std::string calibration = "6_952_960_960_0_0.8_-0.6_952_2880_960_180_-0.5_0.7_3840_1920_0_0_0_0_0.02_-0.05_"
                                    "0.08_-0.03_0.04_0.06_200_200";
    auto make = [&](const std::string& command) { return std::system(("cd '" + dir.path() + "' && " + command).c_str()); };
    // An editor's XMP before the EXIF block.
    std::string still = readBytes(kSamples + "/twins.jpg");
    std::string xmp = "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + std::string(200, ' ');
    const size_t length = xmp.size() + 2;
    still.insert(2, std::string("\xff\xe1") + char(length >> 8) + char(length & 0xff) + xmp);
    writeBytes(dir / "xmp-first.jpg", still);
    EXPECT_NE(shellOutput("'" + std::string(LENSMETA_INFO_PATH) + "' '" + dir / "xmp-first.jpg" + "'").find(calibration),
              std::string::npos);
    copyFile(kSamples + "/damaged/bad-offsets.jpg", dir / "bad-offsets.jpg");
    copyFile(kSamples + "/damaged/png-named.jpg", dir / "png-named.jpg");
    const std::string badName = dir / "bad\xff\xfe.jpg";
    copyFile(kSamples + "/twins.jpg", badName);
    const std::string longName = dir / (std::string(245, 'a') + ".jpg");
    copyFile(kSamples + "/twins.jpg", longName);
    ASSERT_EQ(make("ffmpeg -v error -f lavfi -i color=s=2x2:d=1,scale=1:1,format=yuv444p -c:v libx264 "
                   "-metadata original_format=" + calibration + " -movflags use_metadata_tags tiny.mp4"), 0);
    ASSERT_EQ(make("ffmpeg -v error -i '" + kSamples + "/twins.mp4' -f lavfi -i sine=f=660:d=3 -f lavfi -i "
                   "sine=f=880:d=3 -map 0 -map 1 -map 2 -c:v copy -c:a aac -map_metadata 0 -movflags "
                   "use_metadata_tags three-sounds.mp4"), 0);
    ASSERT_EQ(make("ffmpeg -v error -i '" + kSamples + "/twins.mp4' -c copy -map_metadata 0 -movflags "
                   "+faststart+use_metadata_tags fast.mp4 && head -c $(( $(stat -c %s fast.mp4) / 2 )) fast.mp4 > "
                   "half.mp4 && rm fast.mp4"), 0);
    const ToolRun run = stitch({"--width", "64", dir / "xmp-first.jpg", dir / "bad-offsets.jpg", dir / "png-named.jpg",
                                badName, longName, dir / "three-sounds.mp4", dir / "half.mp4"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> lines = run.errLines();
    const std::string escaped = dir / "bad\\xff\\xfe.jpg";
    for (const std::string& line :
         {dir / "bad-offsets.jpg" + ": its EXIF data is damaged, so its calibration cannot be read",
          dir / "png-named.jpg" + ": not a JPEG picture",
          dir / "three-sounds.mp4" + ": it has 3 sound tracks; only the main one is exported",
          dir / "half.mp4" + ": the source ended after 1.43 s of 3.00 s"})
        EXPECT_TRUE(hasLine(lines, "vistamo-stitch: " + line)) << line << "\n" << run.err;
    EXPECT_EQ(run.err.find(".vst"), std::string::npos) << "a temporary named: " << run.err;
    EXPECT_NE(run.out.find(escaped + " -> "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("5 exported, 2 failed, 0 skipped"), std::string::npos) << run.out;
    // Without --width a source too small for any width says so.
    const ToolRun tiny = stitch({dir / "tiny.mp4"});
    EXPECT_EQ(tiny.errLines(), std::vector<std::string>{"vistamo-stitch: " + dir / "tiny.mp4" +
                                                        ": its picture is too small to stitch (1 pixels wide)"});
    for (const std::string& made : {dir / "xmp-first_pano.jpg", dir / "bad\xff\xfe_pano.jpg",
                                    dir / (std::string(245, 'a') + "_pano.jpg")})
        EXPECT_EQ(readBytes(made).substr(0, 2), "\xff\xd8") << made;
    // Every decodable frame of the half file, and one sound track of three.
    EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                          "default=nw=1:nk=1 '" + dir / "half_pano.mp4" + "'"), "43\n");
    EXPECT_EQ(shellOutput("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 '" +
                          dir / "three-sounds_pano.mp4" + "' | wc -l"), "1\n");
}

// A successful export logs no ERROR: the encoder holding frames back is how
// it works.
TEST_F(StitchBatch, ASuccessfulExportLogsNoError) {
    ScratchFolder home;
    ToolOptions own;
    own.env = {"XDG_DATA_HOME=" + home.path()};
    const ToolRun run = runTool(kStitch, {dir / "twins.mp4"}, own);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string log = readBytes(home / "Orvex/export_log.txt");
    EXPECT_NE(log.find("video job complete"), std::string::npos);
    EXPECT_EQ(log.find(" ERROR - "), std::string::npos) << log;
}

// Every suffix we open is stitched: a two-lens still saved as .jpeg and a
// two-lens clip in .mov, whose calibration lensmeta-info prints too.
TEST_F(StitchBatch, TwoLensFilesOfEverySuffixAreStitched) {
    copyFile(kSamples + "/twins.jpg", dir / "still.jpeg");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + kSamples + "/twins.mp4' -c copy -map_metadata 0 -movflags "
                           "use_metadata_tags '" + dir / "clip.mov" + "'").c_str()), 0);
    for (const std::string& name : {"still.jpeg", "clip.mov"})
        EXPECT_NE(shellOutput("'" + std::string(LENSMETA_INFO_PATH) + "' '" + dir / name + "'").find("\"calibText\":\"6_"),
                  std::string::npos) << name;
    const ToolRun run = stitch({"--width", "64", dir / "still.jpeg", dir / "clip.mov"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("2 exported, 0 failed, 0 skipped"), std::string::npos) << run.out;
    EXPECT_EQ(readBytes(dir / "still_pano.jpeg").substr(0, 2), "\xff\xd8");
    EXPECT_NE(shellOutput("ffprobe -v error -show_streams '" + dir / "clip_pano.mov" + "'").find("projection=equirectangular"),
              std::string::npos);
}

TEST_F(StitchBatch, AKillLeavesNoTemporaryBehind) {
    ToolOptions killed;
    killed.timeoutMs = 120000;
    killed.killSignal = SIGKILL;
    killed.killAfterMs = 1200;
    const ToolRun run = runTool(kStitch, {"--force", dir / "twins.mp4"}, killed);
    ASSERT_EQ(run.signal, SIGKILL);
    const std::vector<std::string> before = {"standard.mp4", "truncated.mp4", "twins.jpg", "twins.mp4"};
    for (int k = 0; k < 100 && dir.listing() != before; ++k)
        usleep(50000);
    EXPECT_EQ(dir.listing(), before);
}

TEST(StitchUsage, ErrorsAreOneLineAndStatusTwo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "vistamo-stitch: no FILE given"},
        {{"--codec", "vp9", "a.mp4"}, "vistamo-stitch: --codec is h264 or hevc, not \"vp9\""},
        {{"--width", "641", "a.mp4"}, "vistamo-stitch: --width is a multiple of 4 from 4 to 16384"},
        {{"--width", "66", "a.mp4"}, "vistamo-stitch: --width is a multiple of 4 from 4 to 16384"},
        {{"--width", "2", "a.mp4"}, "vistamo-stitch: --width is a multiple of 4 from 4 to 16384"},
        {{"--width", "+64", "a.mp4"}, "vistamo-stitch: --width is a multiple of 4 from 4 to 16384"},
        {{"--width", " 64", "a.mp4"}, "vistamo-stitch: --width is a multiple of 4 from 4 to 16384"},
        {{"--jobs", "+2", "a.mp4"}, "vistamo-stitch: --jobs is a whole number from 1 to 16"},
        {{"--level", "4, 10", "a.mp4"},
         "vistamo-stitch: --level 4, 10: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--jobs", "0", "a.mp4"}, "vistamo-stitch: --jobs is a whole number from 1 to 16"},
        {{"--bitrate"}, "vistamo-stitch: --bitrate needs a value"},
        {{"--output-dir", "/nonexistent/x", "a.mp4"}, "vistamo-stitch: --output-dir /nonexistent/x is not a folder"},
        {{"--frobnicate", "a.mp4"}, "vistamo-stitch: unknown option --frobnicate"},
        {{"--level", "4", "a.mp4"}, "vistamo-stitch: --level 4: a level is two numbers, PITCH,ROLL in degrees, written as 4,-10.5 (no blanks)"},
        {{"--level", "0,200", "a.mp4"},
         "vistamo-stitch: --level 0,200: the roll of a level lies between -180 and 180 degrees"},
    };
    for (const auto& [args, line] : cases) {
        const ToolRun run = stitch(args);
        EXPECT_EQ(run.exitCode, 2) << line;
        ASSERT_FALSE(run.errLines().empty());
        EXPECT_EQ(run.errLines().front(), line);
        EXPECT_NE(run.err.find("usage: vistamo-stitch"), std::string::npos);
    }
    const ToolRun help = stitch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: vistamo-stitch", 0), 0u);
}

}  // namespace

// --reframe: NAME_reframe.EXT of the given size, ordinary files (no
// spherical metadata, no panorama tags); a bad keyframe line stops the
// batch before anything is written, naming the file and the line.
TEST_F(StitchBatch, ReframedFilesAreFlatAndABadKeyStopsEverything) {
    writeBytes(dir / "keys.txt", "0 30 0 0 70\n1.5 -30 10 0 90\n");
    const ToolRun run = stitch({"--reframe", dir / "keys.txt", "--size", "320x180", dir / "twins.mp4", dir / "twins.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 '" +
                          dir / "twins_reframe.mp4" + "'"),
              "320,180\n");
    EXPECT_EQ(shellOutput("ffprobe -v error -show_entries stream_side_data=side_data_type -of csv=p=0 '" +
                          dir / "twins_reframe.mp4" + "'").find("Spherical"),
              std::string::npos);
    EXPECT_EQ(shellOutput("exiftool -s3 -ImageSize -ProjectionType '" + dir / "twins_reframe.jpg" + "'"), "320x180\n");
    // A planet of a still, square by default.
    ASSERT_EQ(stitch({"--projection", "planet", dir / "twins.jpg"}).exitCode, 1);  // twins_reframe.jpg exists
    ASSERT_EQ(stitch({"--projection", "planet", "--force", dir / "twins.jpg"}).exitCode, 0);
    EXPECT_EQ(shellOutput("exiftool -s3 -ImageSize '" + dir / "twins_reframe.jpg" + "'"), "1080x1080\n");

    writeBytes(dir / "bad.txt", "0 30 0 0 70\n\n1.5 -30 10 0\n");
    ScratchFolder out;
    const ToolRun bad = stitch({"--reframe", dir / "bad.txt", "--output-dir", out.path(), dir / "twins.mp4"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.errLines().size(), 1u) << bad.err;
    EXPECT_NE(bad.err.find(dir / "bad.txt" + " line 3: a keyframe is five numbers"), std::string::npos) << bad.err;
    EXPECT_EQ(shellOutput("ls -A '" + out.path() + "'"), "");
    EXPECT_EQ(stitch({"--size", "320x180", dir / "twins.jpg"}).exitCode, 2);  // a panorama's size is --width
    EXPECT_EQ(stitch({"--reframe", dir / "keys.txt", "--size", "321x180", dir / "twins.jpg"}).exitCode, 2);
}

// For schedulers: --list-outputs says each file's output and writes
// nothing; GNU parallel running one file a job gives the bytes one run
// gives; --skip-existing makes a re-run redo nothing and succeed.
TEST_F(StitchBatch, SchedulersGetTheOutputsPlannedAndTheFilesOfOneRun) {
    const ToolRun listed = stitch({"--list-outputs", dir / "twins.mp4", dir / "standard.mp4", dir / "twins.jpg"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, dir / "twins.mp4" + "\t" + dir / "twins_pano.mp4" + "\n" + dir / "twins.jpg" + "\t" +
                              dir / "twins_pano.jpg" + "\n");
    EXPECT_TRUE(hasLine(listed.errLines(), "vistamo-stitch: " + dir / "standard.mp4" + ": a standard picture, nothing to stitch"))
        << listed.err;
    EXPECT_EQ(shellOutput("ls '" + dir.path() + "' | grep -c _pano"), "0\n");

    ScratchFolder one, many;
    ASSERT_EQ(stitch({"--output-dir", one.path(), dir / "twins.mp4", dir / "twins.jpg"}).exitCode, 0);
    ASSERT_EQ(shellOutput("command -v parallel >/dev/null && echo found"), "found\n")
        << "GNU parallel is missing (scripts/bootstrap installs it)";
    const std::string jobs = shellOutput("parallel --will-cite -j2 '" + kStitch + "' --output-dir '" + many.path() +
                                         "' {} ::: '" + dir / "twins.mp4" + "' '" + dir / "twins.jpg" +
                                         "' >/dev/null 2>&1; echo $?");
    EXPECT_EQ(jobs, "0\n");
    for (const char* name : {"twins_pano.mp4", "twins_pano.jpg"}) {
        const std::string a = readBytes(one / name), b = readBytes(many / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs between one run and parallel jobs";
    }
    // A retry of the same job: nothing is redone, and it succeeds.
    const std::string before = shellOutput("stat -c %Y.%s '" + many / "twins_pano.mp4" + "'");
    const ToolRun again = stitch({"--skip-existing", "--output-dir", many.path(), dir / "twins.mp4"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("0 exported, 0 failed, 1 skipped"), std::string::npos) << again.out;
    EXPECT_EQ(shellOutput("stat -c %Y.%s '" + many / "twins_pano.mp4" + "'"), before);
    // Without it, an existing output is a failure a scheduler sees.
    EXPECT_EQ(stitch({"--output-dir", many.path(), dir / "twins.mp4"}).exitCode, 1);
}
