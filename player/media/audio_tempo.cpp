/*
 * Plays interleaved signed 16-bit sound at another speed through an FFmpeg filter graph: abuffer,
 * then one or two atempo stages, then aformat back to s16, into abuffersink. configure() builds
 * the graph and must come first; process() pushes each block as one frame and drains everything
 * the sink has ready. reset() frees the graph and the frame together, so a new configure() loses
 * the samples the old filter still held.
 */
#include "audio_tempo.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace vistamo::media {

AudioTempo::~AudioTempo() { reset(); }

void AudioTempo::reset() {
    avfilter_graph_free(&graph_);
    av_frame_free(&frame_);
    source_ = sink_ = nullptr;
    pts_ = 0;
}

bool AudioTempo::configure(int rate, int channels, double speed) {
    reset();
    // The negated range test also turns away a NaN speed.
    if (rate <= 0 || channels <= 0 || !(speed >= 0.25 && speed <= 4))
        return false;
    graph_ = avfilter_graph_alloc();
    frame_ = av_frame_alloc();
    if (!graph_ || !frame_) {
        reset();
        return false;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    char sourceArgs[160];
    // The time base is one sample, so a frame's pts is a count of samples; process() advances pts_
    // by each block's frames.
    std::snprintf(sourceArgs, sizeof sourceArgs, "sample_rate=%d:sample_fmt=s16:channel_layout=%s:time_base=1/%d",
                  rate, layoutName, rate);
    // One stage takes 0.5 to 2; beyond, two stages share the speed.
    std::string tempo;
    char stage[48];
    // Outside 0.5 to 2 the first stage takes the limit and the second the rest: speed 0.25 gives
    // atempo=0.5,atempo=0.5, and speed 3 gives atempo=2,atempo=1.5.
    if (speed < 0.5 || speed > 2) {
        const double half = speed < 0.5 ? 0.5 : 2.0;
        std::snprintf(stage, sizeof stage, "atempo=%.6f,atempo=%.6f", half, speed / half);
    } else {
        std::snprintf(stage, sizeof stage, "atempo=%.6f", speed);
    }
    tempo = stage;
    AVFilterInOut* inputs = avfilter_inout_alloc();
    AVFilterInOut* outputs = avfilter_inout_alloc();
    bool ok = inputs && outputs &&
              avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", sourceArgs, nullptr,
                                           graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           graph_) >= 0;
    if (ok) {
        // The chain string's open input joins the source labelled "in", and its open output joins
        // the sink labelled "out".
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        // The sink keeps the format: the tempo filter gives what it takes.
        ok = avfilter_graph_parse_ptr(graph_, (tempo + ",aformat=sample_fmts=s16").c_str(), &inputs, &outputs,
                                      nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    // Both lists are freed on every path, whether or not parsing used them.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        reset();
        return false;
    }
    channels_ = channels;
    rate_ = rate;
    return true;
}

bool AudioTempo::process(const int16_t* samples, int frames, std::vector<int16_t>& out) {
    if (!graph_)
        return false;
    // The one frame is reused for input and output, so it is cleared before it is filled again.
    av_frame_unref(frame_);
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->sample_rate = rate_;
    av_channel_layout_default(&frame_->ch_layout, channels_);
    frame_->nb_samples = frames;
    frame_->pts = pts_;
    pts_ += frames;
    // With packed s16, data[0] holds every channel interleaved, which the memcpy below relies on.
    if (av_frame_get_buffer(frame_, 0) < 0)
        return false;
    std::memcpy(frame_->data[0], samples, size_t(frames) * size_t(channels_) * sizeof(int16_t));
    if (av_buffersrc_add_frame(source_, frame_) < 0)
        return false;
    for (;;) {
        const int rc = av_buffersink_get_frame(sink_, frame_);
        // Any negative code, including the one that means more input is needed, ends the drain,
        // and the call still returns true.
        if (rc < 0)
            break;
        const auto* data = reinterpret_cast<const int16_t*>(frame_->data[0]);
        // Output is appended to out and never cleared, so a call can add nothing or samples from
        // earlier blocks.
        out.insert(out.end(), data, data + size_t(frame_->nb_samples) * size_t(channels_));
        av_frame_unref(frame_);
    }
    return true;
}

}  // namespace vistamo::media
