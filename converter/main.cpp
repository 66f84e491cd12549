// Converter: the command-line host of Loomfold that the player's export
// starts.
//
//   Converter MODE INPUT OUTPUT WIDTH HEIGHT CALIBRATION 0 BITRATE_MBPS [CODEC] [--no-match]
//             [--level PITCH,ROLL] [--motion FILE] [--projection flat|planet] [--keyframes FILE]
//
// A two-lens job matches the lenses' exposure and colour at the seams
// unless --no-match is given. --motion FILE stabilizes a video: each frame
// is turned, after the level, by the correction of its time in FILE, a
// motion track (common/motion/motion_track.h). --level levels the horizon: the panorama is
// turned by ROLL degrees about the axis to its centre (positive turns it
// clockwise), then by PITCH about the axis to its right (positive raises
// the centre). The options follow the eight arguments, in any order, with
// CODEC among them. --projection writes a flat view or a little planet of
// WIDTH x HEIGHT instead of the panorama, looking where the keyframe file
// of --keyframes says (common/reframe/keyframe_file.h).
// CODEC, for the video modes, is "h264" (the default) or "hevc" (Main
// profile, 8-bit 4:2:0, at the same bit rate, tagged "hvc1").
// MODE "image" stitches a two-lens still, "sphere-image" a one-lens still
// (its circle is found on the picture when the calibration has none),
// "video" a two-lens video, "sphere-video" a one-lens video (circle found on
// its first frame likewise). An empty CALIBRATION means none given: a video
// then uses the text its file carries. Progress goes to stderr as
// "Export_Progress N" lines (0 to 100, never falling, 100 last, only after
// success); failure is one "Converter: …" line and a non-zero exit.
// INPUT must be a regular file; OUTPUT a regular file or absent, never
// INPUT. The output is written under a hidden temporary name beside OUTPUT
// and renamed when complete, so a failed, interrupted or killed (SIGINT,
// SIGTERM, SIGHUP) job leaves nothing behind and an existing OUTPUT intact.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "atomic_output.h"
#include "convert_request.h"
#include "circle_detection.h"
#include "file_guard.h"
#include "loomfold/loomfold.h"

namespace {

// Prints a progress line when the figure has grown.
void progress(int percent) {
    static int shown = -1;
    if (percent <= shown)
        return;
    shown = percent;
    std::fprintf(stderr, "Export_Progress %d\n", percent);
    std::fflush(stderr);
}

[[noreturn]] void failWith(const std::string& reason, int code = 1) {
    std::fprintf(stderr, "Converter: %s\n", reason.c_str());
    std::exit(code);
}

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The lens circle of a one-lens picture, found as the player's view finds
// it, as a single-lens text (the engine asks on the first frame when the
// calibration's radius is 10 or less).
void findCircle(unsigned char* bgr, int width, int height, int channels, char* text) {
    std::string found;
    try {
        const cv::Mat picture(height, width, channels == 4 ? CV_8UC4 : CV_8UC3, bgr);
        found = vistamo::vision::singleLensText(vistamo::vision::detectFisheyeCircle(picture));
    } catch (const cv::Exception&) {
        found.clear();  // the engine refuses an empty answer
    }
    std::snprintf(text, 256, "%s", found.c_str());
}

// The engine's log lines, besides its log file, on stdout: the player
// reads only stderr (progress and the failure line).
void engineLineToStdout(int, const char* line, void*) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A killed job removes its temporary; a file-size limit fails a write.
    vistamo::files::installCleanupOnSignals();
    SetLoomfoldLogSink(engineLineToStdout, nullptr);
    // FFmpeg's own lines go into the engine log, not onto stderr.
    av_log_set_callback(LoomfoldMediaLogHook);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vistamo::convert::ConvertRequest request;
    vistamo::convert::ParseProblem problem;
    if (!vistamo::convert::parseConvertArguments(arguments, request, problem)) {
        if (problem.showUsage) {
            std::fputs(vistamo::convert::kConvertUsage, stderr);
            return 2;
        }
        failWith(problem.line, 2);
    }
    const std::string& input = request.input;
    const std::string& output = request.output;
    const std::string inputProblem = vistamo::files::inputProblem(input);
    if (!inputProblem.empty())
        failWith("cannot read " + input + ": " + inputProblem);
    // The engine writes a hidden file beside OUTPUT with OUTPUT's extension
    // (the encoder goes by it); it takes OUTPUT's name only when complete.
    vistamo::files::AtomicOutput target;
    std::string reason;
    std::vector<std::string> inputs{input};
    for (const std::string* side : {&request.motionPath, &request.keyframesPath})
        if (!side->empty())
            inputs.push_back(*side);
    if (!target.open(output, inputs, vistamo::files::AtomicOutput::Naming::NamedLikeTarget, reason))
        failWith("cannot write " + output + ": " + reason);
    const std::string temporary = target.writablePath();
    progress(0);

    std::string error;
    Loomfold job;
    job.input_path = input.c_str();
    job.output_path = temporary.c_str();
    job.pano_width = request.width;
    job.pano_height = request.height;
    job.view_w = request.width;
    job.view_h = request.height;
    const bool sphere = request.mode == vistamo::convert::Mode::SphereImage ||
                        request.mode == vistamo::convert::Mode::SphereVideo;
    job.stitch_mode = sphere ? 2 : 0;
    const bool video = vistamo::convert::isVideo(request.mode);
    // An empty text is none at all: the video's own is used.
    job.calibration = !request.calibration.empty() || !video ? request.calibration.c_str() : nullptr;
    job.video_bitrate = request.bitrateMbps * 1000;
    job.video_codec = request.codec == vistamo::convert::Codec::Hevc ? 1 : 0;
    job.match_lenses = request.matchLenses ? 1 : 0;
    job.level_pitch = request.level.pitch;
    job.level_roll = request.level.roll;
    job.motion_path = request.motionPath.empty() ? nullptr : request.motionPath.c_str();
    job.projection = request.projection == vistamo::reframe::Projection::Flat     ? 1
                     : request.projection == vistamo::reframe::Projection::Planet ? 2
                                                                                  : 0;
    job.keyframes_path = request.keyframesPath.empty() ? nullptr : request.keyframesPath.c_str();
    auto* delegate = new VideoStitchDelegate;
    delegate->videoStitchError = [&error](int, const std::string& message) { error = message; };
    delegate->videoStitchState = [](int64_t current, int64_t total) {
        if (total > 0)
            progress(int(std::clamp<int64_t>(current * 100 / total, 0, 99)));
    };
    delegate->videoStitchCalibrate = findCircle;
    job.SetDelegate(delegate);

    int rc = job.InitGLES2();
    if (rc == 0 && video) {
        // A file is read as fast as the frames are stitched.
        job.SetPaced(false);
        rc = job.Stitch();
    } else if (rc == 0) {
        progress(10);
        rc = job.StitchImage();
    }
    if (rc != 0) {
        target.discard();
        // "open file fail" says that, not why: the engine's own words do.
        if (error == "open file fail" && *job.LastProblem() && std::string(job.LastProblem()) != error)
            error += std::string(": ") + job.LastProblem();
        // The user knows the file by OUTPUT's name, not the temporary's.
        failWith(error.empty() ? "the job failed" : replaced(error, temporary, output));
    }
    if (!target.commit(reason))
        failWith("cannot write " + output + ": " + reason);
    if (*job.LastNote())
        std::fprintf(stderr, "Converter note: %s\n", job.LastNote());
    progress(100);
    return 0;
}
