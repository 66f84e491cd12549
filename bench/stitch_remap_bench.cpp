// The CPU stitch of one 3840 × 1920 two-lens frame into the encoder's
// planes, on one thread and on two: the part of an export that is ours.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration.h"
#include "sample_calibration.h"
#include "stitch_renderer.h"
#include "twins_remap.h"

namespace {

// The frame size drives the resize of the sample, the I420 plane offsets and the item count; the
// two chroma planes are half of it on each side, 1920 × 960.
constexpr int kWidth = 3840, kHeight = 1920;

// Holds one converted sample frame and a prepared remap, so that the timed loops run only the
// render. ready stays false when the image is missing, the calibration or renderer preparation
// fails, or the remap refuses its setup, and callers check it before run().
struct Stitch {
    cv::Mat i420;
    loomfold::stitch_frame frame{};
    loomfold::StitchRenderer renderer;
    loomfold::TwinsRemap::Setup setup;
    loomfold::TwinsRemap remap;
    cv::Mat planes[3];
    bool ready = false;

    explicit Stitch(const vistamo::lens::LensGains& gains) {
        cv::Mat bgr = cv::imread(std::string(VISTAMO_SAMPLES_DIR) + "/twins.jpg");
        if (bgr.empty())
            return;
        cv::resize(bgr, bgr, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        // cvtColor's I420 is one buffer holding Y, then U, then V. At 3840 × 1920, U starts at
        // byte 7,372,800 and V starts 1,843,200 bytes after U.
        frame.data[0] = i420.data;
        frame.data[1] = i420.data + size_t(kWidth) * kHeight;
        frame.data[2] = frame.data[1] + size_t(kWidth / 2) * (kHeight / 2);
        frame.linesize[0] = kWidth;
        frame.linesize[1] = frame.linesize[2] = kWidth / 2;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.colour = {vistamo::colour::YuvMatrix::Bt601, vistamo::colour::YuvRange::Limited};
        renderer.configure(kWidth, kHeight, loomfold::kModeTwins);
        if (!loomfold::parseCalibrationForMode(loomfold::kModeTwins, samples::kTwinsCalibText,
                                               renderer.lens()) ||
            !renderer.prepare(frame))
            return;
        // Coded as the encoder codes.
        setup = renderer.remapSetup(kWidth, kHeight, frame, frame.colour);
        // ready takes the remap's own prepare result, so a setup the remap refuses also skips the
        // benchmark.
        ready = remap.prepare(setup);
        remap.setLensGains(gains);
        // The output planes are allocated once, outside the timed loop, so each iteration measures
        // rendering and not allocation.
        planes[0].create(kHeight, kWidth, CV_8U);
        planes[1].create(kHeight / 2, kWidth / 2, CV_8U);
        planes[2].create(kHeight / 2, kWidth / 2, CV_8U);
    }
    void run(int threads) {
        loomfold::TwinsRemap::Planes out{};
        for (int p = 0; p < 3; ++p) {
            out.data[p] = planes[p].data;
            // The stride comes from the Mat's step rather than from the width, so the render is
            // given the real row pitch.
            out.linesize[p] = int(planes[p].step);
        }
        remap.renderYuv420(frame, out, threads);
    }
};

void stitchFrame(benchmark::State& state, const vistamo::lens::LensGains& gains) {
    Stitch stitch(gains);
    if (!stitch.ready) {
        state.SkipWithError("the sample or its calibration cannot be used");
        return;
    }
    for (auto _ : state) {
        // state.range(0) is the thread count set by Arg(1) or Arg(2) in the registrations below.
        stitch.run(int(state.range(0)));
        // Keeps the written luma plane observable, so the render call is not dropped as unused
        // work.
        benchmark::DoNotOptimize(stitch.planes[0].data);
    }
    // Items are output pixels: each iteration counts 3840 × 1920 = 7,372,800, so the reported rate
    // is pixels per second.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// Building the maps: once per job, and the whole of a still's set-up.
void BM_StitchMaps(benchmark::State& state) {
    // The timed prepare below receives only stitch.setup, so the gains given here never enter it.
    Stitch stitch({});
    if (!stitch.ready) {
        state.SkipWithError("the sample or its calibration cannot be used");
        return;
    }
    for (auto _ : state) {
        // A fresh remap is made on each iteration, so every pass builds its maps from nothing
        // instead of reusing stitch.remap.
        loomfold::TwinsRemap remap;
        benchmark::DoNotOptimize(remap.prepare(stitch.setup));
    }
}

// The lenses as recorded: the usual video, whose samples are blended as coded.
void BM_StitchAsRecorded(benchmark::State& state) { stitchFrame(state, {}); }
// The lenses matched: each lens under its gains.
void BM_StitchMatched(benchmark::State& state) {
    // The two lenses get mirrored per-channel gains, so the matched path runs with non-unit
    // factors on both sides.
    vistamo::lens::LensGains gains;
    gains.a = {{0.96f, 0.98f, 1.03f}};
    gains.b = {{1.04f, 1.02f, 0.97f}};
    stitchFrame(state, gains);
}

}  // namespace

// UseRealTime reports wall time, which is the measure that shows a gain when Arg(2) spreads the
// render over two threads.
BENCHMARK(BM_StitchMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StitchAsRecorded)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StitchMatched)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
