/*
 * Decodes one FFmpeg stream with two threads. The decode thread pops packets from packets_, sends
 * them to the codec and pushes each cloned frame, with its presentation time, into frames_. A
 * timer runs refresh, which pops frames and passes them to hook_, either paced to their
 * presentation times (nudged against another clock) or as fast as they arrive. The end of the
 * stream travels through frames_ as an end entry and reaches the hook as a null frame. start is
 * called once; stop, also run by the destructor, aborts both queues and joins the thread.
 */
#include "ff_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine_log.h"
#include "thread_name.h"

namespace loomfold {

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {
// How long one wait on a queue lasts before the waiter looks at its own
// stop flag again.
constexpr milliseconds kQueueWait(100);
// Errors in a row that a drain passes over before it gives up: a damaged
// packet gives one, a broken decoder would give them for ever.
constexpr int kMaxFrameErrors = 32;
}  // namespace

// The frame queue holds at least one slot, even when frame_queue_size is zero or negative.
ff_decoder::ff_decoder(AVCodecContext* codec, AVStream* stream, const ff_decoder_options& options)
    : codec_(codec), stream_(stream), options_(options), frames_(size_t(std::max(1, options.frame_queue_size))) {}

ff_decoder::~ff_decoder() {
    // The decode thread is joined before the codec context it uses is freed.
    stop();
    avcodec_free_context(&codec_);
}

void ff_decoder::stop() {
    abort_ = true;
    // Aborting both queues returns any thread blocked in a push or pop at once, instead of after
    // its wait.
    frames_.abort();
    packets_.abort();
    timer_.stop();
    if (decoder_thread_.joinable())
        decoder_thread_.join();
}

bool ff_decoder::start(int64_t start_pts) {
    start_pts_ = start_pts;
    next_wake_ = std::chrono::steady_clock::now();
    try {
        decoder_thread_ = std::thread(&ff_decoder::decode_thread, this);
    } catch (const std::system_error&) {
        return false;
    }
    // If the timer cannot start, the running decode thread is told to stop through the queues;
    // stop joins it later.
    if (!timer_.start([this] { refresh(); },
                      codec_->codec_type == AVMEDIA_TYPE_AUDIO ? "lf-audio-timer" : "lf-video-timer")) {
        abort_ = true;
        packets_.abort();
        frames_.abort();
        return false;
    }
    // Paced, the first frame is looked for after 40 ms; unpaced, at once.
    timer_.schedule(options_.paced ? milliseconds(40) : microseconds(0));
    return true;
}

double ff_decoder::current_time() const {
    // av_gettime counts microseconds, so a pts of 2.0 stamped 0.5 s ago gives 2.5.
    const double since = double(av_gettime() - current_pts_time_us_.load()) / 1e6;
    return current_pts_.load() + since;
}

double ff_decoder::presentation_time(const AVFrame* decoded) {
    const int64_t best = decoded->best_effort_timestamp;
    double pts;
    if (best != AV_NOPTS_VALUE) {
        int64_t ts = best;
        // For the first frame, an early timestamp is clamped so it shows at 0. When a later one is
        // early too, start_pts_ becomes 0 and times count from the stream's own zero.
        if (ts < start_pts_) {
            if (!first_pts_seen_) {
                ts = start_pts_;
            } else {
                LF_LOG(kLogWarn, "multiple pts < start_pts; setting start pts to 0");
                start_pts_ = 0;
            }
        }
        // With time base 1/90000, a ts 180000 past the start gives 2.0 s.
        pts = double(ts - start_pts_) * av_q2d(stream_->time_base);
        predicted_pts_ = pts;
    } else {
        // A frame without a timestamp takes the time predicted from the frame before it.
        pts = predicted_pts_;
    }
    first_pts_seen_ = true;
    // The frame's duration, or one frame at the stream's rate.
    double delay = 0;
    if (decoded->pkt_duration > 0)
        delay = double(decoded->pkt_duration) * av_q2d(stream_->time_base);
    else if (codec_->framerate.num > 0)
        delay = av_q2d(av_inv_q(codec_->framerate));
    // A pkt_duration of 3000 in 1/90000 is 1/30 s, so a frame with repeat_pict 1 moves the
    // prediction on by 2/30 s.
    predicted_pts_ += delay * (1 + decoded->repeat_pict);
    return pts;
}

bool ff_decoder::push_frame(ff_frame& frame) {
    // A timeout only serves to look at abort_ again; otherwise the push is retried until the frame
    // is taken.
    for (;;) {
        const vistamo::queue::Wait took = frames_.push(frame, kQueueWait);
        if (took == vistamo::queue::Wait::Ok)
            return true;
        if (took == vistamo::queue::Wait::Aborted || abort_)
            return false;
    }
}

void ff_decoder::push_end() {
    // The end entry is retried until it is queued, but not while stopping, when nobody reads it.
    while (!abort_) {
        if (frames_.pushEnd(kQueueWait) != vistamo::queue::Wait::TimedOut)
            return;
    }
}

bool ff_decoder::queue_decoded(AVFrame* decoded, int64_t dts_us, int64_t index) {
    ff_frame slot;
    // The frame is cloned because decoded is unreferenced and reused after each receive.
    slot.frame.reset(av_frame_clone(decoded));
    if (!slot.frame)
        return true;  // out of memory for one frame: skip it
    // The clock last carried by a packet-less entry goes with the frame to refresh.
    slot.clock = clock_;
    slot.pts = presentation_time(decoded);
    slot.dts_us = dts_us;
    slot.index = index;
    return push_frame(slot);
}

void ff_decoder::decode_thread() {
    vistamo::threads::nameThisThread(codec_->codec_type == AVMEDIA_TYPE_AUDIO ? "lf-audio-dec" : "lf-video-dec");
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) {
        push_end();
        return;
    }
    // A frame carries the decoding time and number of the packet whose
    // decoding gave it out (the packet sent last).
    int64_t last_dts_us = 0, last_index = 0;
    auto drain = [&]() -> bool {
        // With frame threads a damaged packet's error comes out here, in
        // the place of its frame: the frames behind it still follow.
        for (int errors = 0;;) {
            const int rc = avcodec_receive_frame(codec_, decoded);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                if (++errors > kMaxFrameErrors)
                    return true;
                continue;
            }
            const bool video = codec_->codec_type == AVMEDIA_TYPE_VIDEO;
            // A frame with no picture or no samples is dropped, and decoding goes on.
            const bool usable = video ? decoded->width > 0 : decoded->nb_samples > 0;
            const bool kept = !usable || queue_decoded(decoded, last_dts_us, last_index);
            av_frame_unref(decoded);
            if (!kept)
                return false;
        }
    };
    while (!abort_) {
        ff_packet_queue::Entry entry;
        const vistamo::queue::Wait took = packets_.pop(entry, kQueueWait);
        if (took == vistamo::queue::Wait::Aborted)
            break;
        if (took == vistamo::queue::Wait::TimedOut)
            continue;
        if (entry.end) {
            // Everything the decoder still holds comes out now.
            avcodec_send_packet(codec_, nullptr);
            drain();
            break;
        }
        ff_packet& item = entry.item;
        // A packet-less entry only changes the clock attached to the frames that follow it.
        if (!item.packet) {
            clock_ = item.clock;
            continue;
        }
        last_index = item.index;
        // A packet without a dts leaves the previous value in place.
        if (item.packet->dts != AV_NOPTS_VALUE)
            last_dts_us = av_rescale_q(item.packet->dts, stream_->time_base, AV_TIME_BASE_Q);
        int rc = avcodec_send_packet(codec_, item.packet.get());
        // EAGAIN means the codec's output must be read first. The packet is then sent once more,
        // and that second result is not checked.
        if (rc == AVERROR(EAGAIN)) {
            if (!drain())
                break;
            avcodec_send_packet(codec_, item.packet.get());
        }
        item.packet.reset();
        if (!drain())
            break;
    }
    av_frame_free(&decoded);
    // Whatever ended the loop, the refresh side learns that nothing more
    // comes (unless the decoder is being stopped).
    push_end();
}

void ff_decoder::deliver_end() {
    ended_ = true;
    // Aborting the timer ends the rescheduling, and the null hook call is the end signal.
    timer_.abort();
    if (hook_)
        hook_(nullptr);
    LF_LOG(kLogInfo, "refresh timer stopping; eof");
}

void ff_decoder::refresh() {
    if (ended_ || abort_)
        return;
    ff_frame_queue::Entry entry;
    // Unpaced, the timer waits on the queue itself; paced, it looks again
    // in a millisecond.
    const milliseconds wait = options_.paced ? milliseconds(0) : milliseconds(20);
    const vistamo::queue::Wait took = frames_.pop(entry, wait);
    if (took == vistamo::queue::Wait::Aborted || abort_)
        return;
    if (took == vistamo::queue::Wait::TimedOut) {
        timer_.schedule(options_.paced ? milliseconds(1) : microseconds(0));
        return;
    }
    if (entry.end) {
        deliver_end();
        return;
    }
    ff_frame& frame = entry.item;
    const auto now = std::chrono::steady_clock::now();
    // These two values feed current_time.
    current_pts_ = frame.pts;
    current_pts_time_us_ = av_gettime();

    microseconds delay(0);
    if (options_.paced) {
        double diff = frame.pts - previous_pts_;
        // The step is the pts gap to the previous frame. A gap of zero or less, or a first frame 1
        // s or more past previous_pts_, reuses the previous step.
        const bool late_first = first_frame_ && diff >= 1.0;
        if (diff <= 0 || late_first)
            diff = previous_diff_;
        first_frame_ = false;
        previous_diff_ = diff;
        previous_pts_ = frame.pts;
        if (frame.clock && frame.clock->sync_type != options_.natural_sync && frame.clock->sync_clock) {
            const double threshold = std::max(diff, 0.01);
            const double d = frame.pts - frame.clock->sync_clock();
            // With diff 0.04, a frame at pts 5.0 against a sync clock at 5.1 gives d = -0.1, so it
            // is shown without waiting. Gaps of 10 s or more are ignored.
            if (std::fabs(d) < 10.0) {
                if (d <= -threshold)
                    diff = 0;
                else if (d >= threshold)
                    diff *= 2;
            }
        }
        // next_wake_ adds up ideal times from the start, so timer lateness and rounding do not
        // build into drift.
        next_wake_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(diff));
        double wait_s = std::chrono::duration<double>(next_wake_ - now).count();
        // With diff 0.04 and next_wake_ 35 ms ahead, the wait is 35 ms; when behind schedule, it
        // is the 10 ms floor.
        wait_s = std::clamp(wait_s, 0.01, std::max(diff, 0.01));
        delay = microseconds(int64_t(wait_s * 1000 + 0.5) * 1000);
    }
    frame.clock.reset();
    if (hook_)
        hook_(&frame);
    // The slot's frame is released right after the hook returns, so the hook has to use it during
    // the call.
    frame.frame.reset();
    timer_.schedule(delay);
}

}  // namespace loomfold
