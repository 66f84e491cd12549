// The video job in-process: a whole export through the facade and its
// delegate, in a real GL context, checked with ffprobe and against the
// sample generator's scene.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "loomfold/loomfold.h"
#include "picture_compare.h"
#include "sample_calibration.h"
#include "video_inspect.h"

namespace {

using namespace vistamo::testing;

const std::string kSamples = VISTAMO_SAMPLES_DIR;

// Removes any file left from an earlier run, so exists() and the probes see only this run's
// output.
std::string out(const char* name) {
    const std::string path = ::testing::TempDir() + "/" + name;
    unlink(path.c_str());
    return path;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One video job and everything its delegate heard.
struct VideoJob {
    Loomfold facade;
    std::string input, output;
    // One (current, total) pair per state report, in the order the reports came.
    std::vector<std::pair<int64_t, int64_t>> states;
    std::vector<std::string> errors;
    int finished = 0;
    std::function<void()> onState;  // besides recording each state

    // The paths are copied into members in the initializer list, so the c_str pointers handed to
    // the facade stay valid while the job lives. The callbacks capture this, so a VideoJob must
    // not be moved or copied.
    VideoJob(int mode, const std::string& in, const std::string& result, int w, int h, const char* calibration)
        : input(in), output(result) {
        facade.input_path = input.c_str();
        facade.output_path = output.c_str();
        facade.pano_width = facade.view_w = w;
        facade.pano_height = facade.view_h = h;
        facade.stitch_mode = mode;
        facade.calibration = calibration;
        facade.video_bitrate = 8000;
        auto* d = new VideoStitchDelegate;
        d->videoStitchState = [this](int64_t current, int64_t total) {
            states.emplace_back(current, total);
            if (onState)
                onState();
        };
        d->videoStitchFinished = [this] { ++finished; };
        d->videoStitchError = [this](int code, std::string message) {
            EXPECT_EQ(code, -1);
            errors.push_back(message);
        };
        facade.SetDelegate(d);
    }

    // Returns -2 when InitGLES2 fails, so that failure is not confused with Stitch's own -1.
    // SetPaced is called only after InitGLES2, because a facade with no engine refuses it, as the
    // last test shows.
    int run(bool paced) {
        if (facade.InitGLES2() != 0)
            return -2;
        EXPECT_EQ(facade.SetPaced(paced), 0);
        return facade.Stitch();
    }
};

TEST(EngineVideo, TwinsVideoShowsTheSceneTurnedHalfAroundFrameByFrame) {
    // No calibration given: the text the file carries is used.
    VideoJob job(0, kSamples + "/twins.mp4", out("twins-pano.mp4"), 1920, 960, nullptr);
    ASSERT_EQ(job.run(false), 0) << (job.errors.empty() ? "" : job.errors[0]);
    EXPECT_TRUE(job.errors.empty());
    EXPECT_EQ(job.finished, 1);

    const VideoFacts source = probeVideo(job.input), result = probeVideo(job.output);
    ASSERT_NE(source.stream("video"), nullptr);
    const StreamFacts* video = result.stream("video");
    const StreamFacts* audio = result.stream("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // The source's frame count is the reference for every count below: state reports, encoded
    // frames and compared frames.
    const int sourceFrames = source.stream("video")->frames;
    // Every frame was rendered, reported and encoded.
    EXPECT_EQ(int(job.states.size()), sourceFrames);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->frames, sourceFrames);
    EXPECT_EQ(audio->codec, "aac");
    // Each duration may differ by up to two frames at 30 frames a second.
    const double frame = 1.0 / 30;
    EXPECT_NEAR(audio->duration, source.stream("audio")->duration, 2 * frame);
    EXPECT_NEAR(video->duration, audio->duration, 2 * frame);
    EXPECT_EQ(result.tags.count("copyright") ? result.tags.at("copyright") : "", "Kestra");
    EXPECT_EQ(result.tags.count("title"), 0u);
    // Progress: decoding times that never fall, against the duration.
    for (size_t i = 1; i < job.states.size(); ++i)
        EXPECT_GE(job.states[i].first, job.states[i - 1].first);
    // The total carried by the reports is checked on the first one against 3e6, within 0.1e6.
    EXPECT_NEAR(double(job.states.front().second), 3e6, 0.1e6);

    // Output frame k is source frame k; the scene itself turns with the
    // frames, as the Standard sample shows it.
    FrameReader stitched(job.output, 960, 480), scene(kSamples + "/standard.mp4", 960, 480);
    cv::Mat a, b;
    const cv::Mat mask = awayFromSeams(cv::Size(960, 480), 15);
    // Starts above any PSNR the comparison gives, so the first frame sets the worst.
    double worst = 99;
    int compared = 0;
    while (stitched.next(a) && scene.next(b)) {
        const double quality = psnr(lowPass(a), lowPass(turnedHalfAround(b)), mask);
        worst = std::min(worst, quality);
        EXPECT_GE(quality, 30.0) << "frame " << compared;
        ++compared;
    }
    // The loop stops at whichever video ends first, so this checks that neither ran short of the
    // source's frames.
    EXPECT_EQ(compared, sourceFrames);
    std::printf("twins video: %d frames, worst PSNR %.2f dB away from the seams\n", compared, worst);
}

// The names of this process's threads now.
std::set<std::string> threadNames() {
    std::set<std::string> names;
    // Each entry of /proc/self/task is one thread, and its comm file holds the thread's name. The
    // entries "." and ".." are skipped, and if the folder cannot be opened the set stays empty.
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* task = tasks ? readdir(tasks) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (task->d_name[0] != '.' && std::getline(comm, name))
            names.insert(name);
    }
    if (tasks)
        closedir(tasks);
    return names;
}

TEST(EngineVideo, ThreadsAreNamedForDebuggersAndCrashReports) {
    VideoJob job(0, kSamples + "/twins.mp4", out("named.mp4"), 960, 480, samples::kTwinsCalibText);
    std::set<std::string> seen;
    // Names are gathered at every state report and merged, because a single look could miss
    // threads that exist for only part of the job.
    job.onState = [&seen] {
        const std::set<std::string> now = threadNames();
        seen.insert(now.begin(), now.end());
    };
    ASSERT_EQ(job.run(false), 0);
    // Linux keeps at most 15 characters of a thread name, and every name here fits.
    for (const char* name : {"lf-demux", "lf-video-dec", "lf-video-timer", "lf-audio-dec", "lf-audio-timer", "lf-capture"})
        EXPECT_EQ(seen.count(name), 1u) << name;
}

TEST(EngineVideo, PacedJobKeepsEveryFrameAndItsDuration) {
    // The library's default pace: the media's own speed.
    for (const char* name : {"twins-25fps.mp4", "twins-60fps.mp4"}) {
        VideoJob job(0, kSamples + "/" + name, out("paced.mp4"), 960, 480, samples::kTwinsCalibText);
        ASSERT_EQ(job.run(true), 0) << name;
        const VideoFacts source = probeVideo(job.input), result = probeVideo(job.output);
        ASSERT_NE(result.stream("video"), nullptr);
        // The rate is read from the file name: 25 or 60.
        const double fps = std::strstr(name, "25") ? 25 : 60;
        // Every frame of the source, at the source's own rate.
        EXPECT_EQ(result.stream("video")->frames, source.stream("video")->frames) << name;
        // The video must be within one frame of the source's duration and the audio within two.
        EXPECT_NEAR(result.stream("video")->duration, source.stream("video")->duration, 1 / fps) << name;
        EXPECT_NEAR(result.stream("audio")->duration, source.stream("audio")->duration, 2 / fps) << name;
    }
}

TEST(EngineVideo, SourceWithoutSoundGetsNoAudioStream) {
    VideoJob job(0, kSamples + "/twins-silent.mp4", out("silent.mp4"), 960, 480, nullptr);
    ASSERT_EQ(job.run(false), 0);
    const VideoFacts result = probeVideo(job.output);
    EXPECT_NE(result.stream("video"), nullptr);
    EXPECT_EQ(result.stream("audio"), nullptr);
    // Having only one stream means the output has no audio stream at all, not an empty one.
    EXPECT_EQ(result.streams.size(), 1u);
}

// Every case fails at opening. Stitch returns -1 and reports exactly one error with the exact text
// "open file fail", with no state report, no finish and no output file.
TEST(EngineVideo, JobsThatCannotOpenReportOnceAndLeaveNothing) {
    struct Case {
        std::string input, output;
        int width;
        const char* error;
    };
    const std::string missingFolder = ::testing::TempDir() + "/no/such/folder/out.mp4";
    const Case cases[] = {
        {kSamples + "/twins.mp4", missingFolder, 960, "open file fail"},
        {kSamples + "/damaged/audio-only.mp4", out("audio-only.mp4"), 960, "open file fail"},
        {kSamples + "/damaged/zeroed-moov.mp4", out("zeroed.mp4"), 960, "open file fail"},
        {kSamples + "/damaged/empty.mp4", out("empty.mp4"), 960, "open file fail"},
        // Odd sizes cannot be encoded as 4:2:0.
        {kSamples + "/twins.mp4", out("odd.mp4"), 961, "open file fail"},
    };
    for (const Case& c : cases) {
        VideoJob job(0, c.input, c.output, c.width, 480, samples::kTwinsCalibText);
        EXPECT_EQ(job.run(false), -1) << c.input;
        ASSERT_EQ(job.errors.size(), 1u) << c.input;
        EXPECT_EQ(job.errors[0], c.error) << c.input;
        EXPECT_TRUE(job.states.empty()) << c.input;
        EXPECT_EQ(job.finished, 0) << c.input;
        EXPECT_FALSE(exists(c.output)) << c.input;
        // The person gets the reason too.
        EXPECT_GT(std::strlen(job.facade.LastProblem()), std::strlen("open file fail")) << c.input;
    }
}

TEST(EngineVideo, UnusableSettingsAreRefusedBeforeAnythingIsWritten) {
    {
        // A render target smaller than the output would be read past.
        VideoJob job(0, kSamples + "/twins.mp4", out("small-target.mp4"), 960, 480, samples::kTwinsCalibText);
        // Only the render target's width is lowered; the output stays 960 wide.
        job.facade.view_w = 480;
        EXPECT_EQ(job.run(false), -1);
        ASSERT_EQ(job.errors.size(), 1u);
        EXPECT_NE(job.errors[0].find("does not fit"), std::string::npos) << job.errors[0];
        EXPECT_FALSE(exists(job.output));
    }
    {
        // A one-lens text for a two-lens job.
        VideoJob job(0, kSamples + "/twins.mp4", out("wrong-text.mp4"), 960, 480, "5_208_240_240_480_480_236_0_0_0");
        EXPECT_EQ(job.run(false), -1);
        ASSERT_EQ(job.errors.size(), 1u);
        EXPECT_NE(job.errors[0].find("two-lens"), std::string::npos) << job.errors[0];
        EXPECT_EQ(job.finished, 0);
        EXPECT_FALSE(exists(job.output));
    }
    {
        // Without InitGLES2 there is no engine: no pacing, no job.
        Loomfold bare;
        EXPECT_EQ(bare.SetPaced(false), -1);
    }
}

}  // namespace
