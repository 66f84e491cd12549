/*
 * Opens a local media file with FFmpeg, picks its best video and audio streams, and runs one
 * thread that reads packets and hands each to the decoder of its stream. open() must come first:
 * it builds the format context, ties the interrupt callback to abort_, opens the decoders and
 * picks the preferred master clock from the default stream. start() then launches demux_thread.
 * That thread starts the decoders at the file's start time and settles the master clock. It sends
 * each decoder a marker packet carrying one shared clock, then reads packets until the end,
 * holding back while a decoder's queue is over its limit. The destructor raises abort_, joins the
 * thread, and stops the decoders before freeing anything.
 */
#include "ff_demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <chrono>
#include <system_error>

#include "local_media.h"

#include "engine_log.h"
#include "thread_name.h"

namespace loomfold {

namespace {

// Reads that fail without an I/O error are retried this many times, 100 ms
// apart, before the file counts as ended.
constexpr int kMaxReadRetries = 50;
// Samples past the end of a file cut short that are passed over before the
// reading ends: enough for the few that an interleaved index lists out of
// order, few enough that a file cut early ends at once.
constexpr int kMaxCutSamples = 16;

// FFmpeg calls this during blocking I/O. Returning 1 once abort_ is set makes it give up the wait,
// so a read stalled on the file cannot keep the destructor's join waiting.
int interruptCallback(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

}  // namespace

ff_demuxer::~ff_demuxer() {
    // Set before the join so that both the read loop and the interrupt callback see it and the
    // thread can end.
    abort_ = true;
    if (thread_.joinable())
        thread_.join();
    // Each stream's clock may read the other's decoder (its master): both
    // stop before either goes.
    for (ff_decoder* d : {video_decoder_.get(), audio_decoder_.get()})
        if (d)
            d->stop();
    audio_decoder_.reset();
    video_decoder_.reset();
    // The decoders were given stream pointers owned by this context, so it is closed only after
    // both are gone.
    avformat_close_input(&format_context_);
}

// Returns false when the context cannot be allocated, the file cannot be opened, or its stream
// info cannot be read. A file with neither decoder still returns true; demux_thread then reports
// both streams as absent and ends at once.
bool ff_demuxer::open(const std::string& input, const std::string& input_format) {
    input_ = input;
    input_format_ = input_format;
    format_context_ = avformat_alloc_context();
    if (!format_context_)
        return false;
    // Set before opening so that the probing inside the open call can also be cut short by abort_.
    format_context_->interrupt_callback.callback = interruptCallback;
    format_context_->interrupt_callback.opaque = &abort_;
    const AVInputFormat* format = nullptr;
    if (!input_format_.empty())
        format = av_find_input_format(input_format_.c_str());
    // An unknown format name only logs; the open then goes ahead with a null format and probes the
    // file.
    if (!input_format_.empty() && !format)
        LF_LOG(kLogWarn, "unable to find input format %s", input_format_.c_str());
    // Only a local regular file; the context is freed by a failed open.
    std::string reason;
    if (vistamo::media::openLocalMedia(&format_context_, input_, format, nullptr, &reason) != 0) {
        LF_LOG(kLogWarn, "avformat_open_input fail %s: %s", input_.c_str(), reason.c_str());
        return false;
    }
    if (avformat_find_stream_info(format_context_, nullptr) < 0)
        return false;
    // A negative result means no stream of that type was found, and no decoder is made for it.
    const int video_index = av_find_best_stream(format_context_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio_index = av_find_best_stream(format_context_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The container's default stream chooses the master clock.
    sync_type_ = ff_av_sync_type::video_master;
    // Only the first stream flagged default is looked at. Audio becomes master only if that stream
    // is the chosen audio stream; a default flag on any other stream keeps video.
    for (unsigned i = 0; i < format_context_->nb_streams; ++i) {
        const AVStream* s = format_context_->streams[i];
        if (!(s->disposition & AV_DISPOSITION_DEFAULT))
            continue;
        if (int(i) == audio_index)
            sync_type_ = ff_av_sync_type::audio_master;
        break;
    }
    // A decoder that fails to open stays null and counts as an absent stream from here on.
    if (video_index >= 0)
        video_decoder_ = open_decoder(video_index);
    if (audio_index >= 0)
        audio_decoder_ = open_decoder(audio_index);
    return true;
}

bool ff_demuxer::start() {
    if (thread_.joinable() || !format_context_)
        return false;
    try {
        thread_ = std::thread(&ff_demuxer::demux_thread, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Builds and opens a decoding context for one stream and wraps it with the queue sizes for its
// media type. Returns null after logging when no decoder exists or the context cannot be filled or
// opened; the context is freed on both failure paths.
std::unique_ptr<ff_decoder> ff_demuxer::open_decoder(int stream_index) {
    AVStream* stream = format_context_->streams[stream_index];
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        LF_LOG(kLogWarn, "no decoder found for codec with id %d", int(par->codec_id));
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, par) < 0) {
        avcodec_free_context(&context);
        LF_LOG(kLogWarn, "unable to open decoder with codec id %d", int(par->codec_id));
        return nullptr;
    }
    // Tells the decoder that packet timestamps are in the stream's time base.
    context->pkt_timebase = stream->time_base;
    switch (par->codec_id) {
    // The listed still-image codecs decode on one thread; every other codec leaves the thread
    // count to FFmpeg.
    case AV_CODEC_ID_PNG: case AV_CODEC_ID_TIFF: case AV_CODEC_ID_JPEG2000: case AV_CODEC_ID_WEBP:
        context->thread_count = 1;
        break;
    default:
        context->thread_count = 0;  // as many as the machine has
        break;
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        LF_LOG(kLogWarn, "unable to open decoder with codec id %d", int(par->codec_id));
        return nullptr;
    }
    ff_decoder_options o;
    o.paced = options_.paced;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        o.packet_queue_limit = options_.audio_packet_queue_size;
        o.frame_queue_size = options_.audio_frame_queue_size;
        o.natural_sync = ff_av_sync_type::audio_master;
    } else {
        o.packet_queue_limit = options_.video_packet_queue_size;
        o.frame_queue_size = options_.video_frame_queue_size;
        o.natural_sync = ff_av_sync_type::video_master;
    }
    return std::make_unique<ff_decoder>(context, stream, o);
}

// Moves the master to the other stream when the chosen one has no decoder. With neither decoder
// the type may still change, but demux_thread then falls back to a wall clock.
void ff_demuxer::choose_clock() {
    if (!video_decoder_ && sync_type_ == ff_av_sync_type::video_master)
        sync_type_ = ff_av_sync_type::audio_master;
    else if (!audio_decoder_ && sync_type_ == ff_av_sync_type::audio_master)
        sync_type_ = ff_av_sync_type::video_master;
}

void ff_demuxer::demux_thread() {
    vistamo::threads::nameThisThread("lf-demux");
    av_dump_format(format_context_, 0, input_.c_str(), 0);

    // The file's start: the earliest start of any stream, or the
    // container's own when earlier.
    int64_t start_us = AV_NOPTS_VALUE;
    // Discarded streams and streams without a start time are skipped. For example, video starting
    // at 40000 µs and audio at 0 give 0, unless the container's start is earlier.
    for (unsigned i = 0; i < format_context_->nb_streams; ++i) {
        const AVStream* s = format_context_->streams[i];
        if (s->discard == AVDISCARD_ALL || s->start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t t = av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q);
        if (start_us == AV_NOPTS_VALUE || t < start_us)
            start_us = t;
    }
    if (format_context_->start_time != AV_NOPTS_VALUE &&
        (start_us == AV_NOPTS_VALUE || format_context_->start_time < start_us))
        start_us = format_context_->start_time;
    if (start_us == AV_NOPTS_VALUE)
        start_us = 0;

    // The start is rescaled from microseconds into the decoder's stream time base; for example,
    // 40000 µs in 1/90000 gives 3600. A decoder that fails to start is dropped and counts as
    // absent from then on.
    auto startDecoder = [&](std::unique_ptr<ff_decoder>& decoder, const ff_decoder::FrameHook& hook) {
        if (!decoder)
            return;
        decoder->set_frame_hook(hook);
        if (!decoder->start(av_rescale_q(start_us, AV_TIME_BASE_Q, decoder->stream()->time_base)))
            decoder.reset();
    };
    startDecoder(video_decoder_, video_hook_);
    startDecoder(audio_decoder_, audio_hook_);
    // Runs after the starts because a failed start can remove the master chosen in open().
    choose_clock();
    // A stream that will never deliver says so now: nobody waits for it.
    if (!video_decoder_ && video_hook_)
        video_hook_(nullptr);
    if (!audio_decoder_ && audio_hook_)
        audio_hook_(nullptr);

    // Every decoder gets this same clock through its marker packet. sync_clock reads the master
    // decoder's current time, or the seconds since this moment when no master decoder exists.
    auto clock = std::make_shared<ff_clock>();
    clock->sync_type = sync_type_;
    if (sync_type_ == ff_av_sync_type::video_master && video_decoder_) {
        ff_decoder* d = video_decoder_.get();
        // The raw pointer stays valid because the destructor stops both decoders before resetting
        // either.
        clock->sync_clock = [d] { return d->current_time(); };
    } else if (sync_type_ == ff_av_sync_type::audio_master && audio_decoder_) {
        ff_decoder* d = audio_decoder_.get();
        clock->sync_clock = [d] { return d->current_time(); };
    } else {
        const int64_t origin = av_gettime();
        // av_gettime is in microseconds, so 2500000 µs after origin reads as 2.5 seconds.
        clock->sync_clock = [origin] { return double(av_gettime() - origin) / 1e6; };
    }
    for (ff_decoder* d : {video_decoder_.get(), audio_decoder_.get()}) {
        if (!d)
            continue;
        // A packet with a clock and no AVPacket is the marker. It is pushed before any data, so it
        // heads each queue.
        ff_packet marker;
        marker.clock = clock;
        d->packet_queue().push(std::move(marker), std::chrono::milliseconds(0));
    }

    int64_t video_count = 0, audio_count = 0;
    int retries = 0, cutSamples = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && !abort_ && (video_decoder_ || audio_decoder_)) {
        bool full = false;
        // If any decoder's queued bytes exceed its limit, all reading pauses for 10 ms. A full
        // video queue therefore also holds back audio, since both come from the same reads.
        for (ff_decoder* d : {video_decoder_.get(), audio_decoder_.get()})
            if (d && int64_t(d->packet_queue().bytes()) > d->packet_queue_limit())
                full = true;
        if (full) {
            av_usleep(10000);
            continue;
        }
        const int rc = av_read_frame(format_context_, packet);
        if (rc < 0) {
            // End of file or an abort ends reading normally.
            if (rc == AVERROR_EOF || abort_)
                break;
            AVIOContext* pb = format_context_->pb;
            // A file cut short: a sample past its end fails, but the index
            // may still list samples of the other stream that are whole.
            if (pb && pb->eof_reached) {
                // cutSamples is never reset: failures 1 through 15 after the end flag are skipped,
                // and the 16th ends the reading.
                if (++cutSamples < kMaxCutSamples)
                    continue;
                break;
            }
            // A failure without an I/O error is retried up to 50 times, 100 ms apart (about 5 s in
            // all). A failure with pb->error set is logged at once.
            if ((!pb || pb->error == 0) && ++retries <= kMaxReadRetries) {
                av_usleep(100000);
                continue;
            }
            char text[AV_ERROR_MAX_STRING_SIZE] = {0};
            av_strerror(rc, text, sizeof text);
            LF_LOG(kLogError, "av_read_frame() failed: %s", text);
            break;
        }
        // Only consecutive failures count toward the retry limit.
        retries = 0;
        ff_decoder* owner = nullptr;
        int64_t index = 0;
        // Each stream counts its own packets from 0, so index is the packet's position within its
        // stream.
        if (video_decoder_ && packet->stream_index == video_decoder_->stream()->index) {
            owner = video_decoder_.get();
            index = video_count++;
        } else if (audio_decoder_ && packet->stream_index == audio_decoder_->stream()->index) {
            owner = audio_decoder_.get();
            index = audio_count++;
        }
        if (!owner) {
            av_packet_unref(packet);
            continue;
        }
        ff_packet item;
        // The clone gives the queued item its own reference. The unref lets the same AVPacket be
        // reused by the next read; a failed clone drops that packet.
        item.packet.reset(av_packet_clone(packet));
        item.index = index;
        av_packet_unref(packet);
        if (item.packet)
            owner->packet_queue().push(std::move(item), std::chrono::milliseconds(0));
    }
    av_packet_free(&packet);
    // Each decoder drains what it holds, then reports the end of its stream.
    for (ff_decoder* d : {video_decoder_.get(), audio_decoder_.get()}) {
        if (d)
            d->packet_queue().pushEnd(std::chrono::milliseconds(0));
    }
}

}  // namespace loomfold
