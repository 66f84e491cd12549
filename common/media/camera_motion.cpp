/*
 * Opens a media file, finds its first stream tagged camm, and turns each of that stream's packets
 * into a decoded camera motion sample timed in microseconds. readTrack does the work under owning
 * handles, so every return closes the file and frees the packet. readCameraMotion wraps it and
 * turns an allocation failure into a CannotOpen result. Samples come back sorted by time. Unknown
 * sample types are counted and skipped, and any other bad sample ends the read as Damaged with no
 * samples.
 */
#include "camera_motion.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <memory>
#include <new>

#include "local_media.h"

namespace vistamo::media {
namespace {

// Deleters for unique_ptr. The FFmpeg free functions take the pointer's address and null it, so
// each one is handed a local copy.
struct ContextCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string errorText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(rc, text, sizeof text);
    return text;
}

// Builds an error result whose samples stay empty, whatever was read before the failure.
CameraMotion failed(CameraMotionStatus status, const std::string& reason) {
    CameraMotion result;
    result.status = status;
    result.reason = reason;
    return result;
}

CameraMotion readTrack(const std::string& path) {
    AVFormatContext* raw = nullptr;
    std::string reason;
    if (openLocalMedia(&raw, path, nullptr, nullptr, &reason) < 0)
        return failed(CameraMotionStatus::CannotOpen, reason);
    const std::unique_ptr<AVFormatContext, ContextCloser> context(raw);

    // The header names every track of an MP4: no need to probe (and decode)
    // the others. Their packets are not even read.
    int index = -1;
    for (unsigned k = 0; k < context->nb_streams; ++k) {
        AVStream* stream = context->streams[k];
        // Only the first camm-tagged stream is kept. A second one is discarded like any other
        // track, so its packets never reach the read loop.
        if (index < 0 && stream->codecpar->codec_tag == MKTAG('c', 'a', 'm', 'm'))
            index = int(k);
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (index < 0)
        return failed(CameraMotionStatus::NoTrack, "the file has no camera motion track");
    const AVRational timeBase = context->streams[index]->time_base;

    CameraMotion result;
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return failed(CameraMotionStatus::CannotOpen, errorText(AVERROR(ENOMEM)));
    // The loop's step unrefs the packet, so it also runs after a skipped packet. n counts only
    // this track's samples and numbers them in error messages.
    for (size_t n = 0;; av_packet_unref(packet.get())) {
        const int rc = av_read_frame(context.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return failed(CameraMotionStatus::Damaged,
                          "reading sample " + std::to_string(n) + " failed: " + errorText(rc));
        if (packet->stream_index != index || (packet->flags & AV_PKT_FLAG_DISCARD))
            continue;  // another track's, or outside this one's edit
        const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at == AV_NOPTS_VALUE)
            return failed(CameraMotionStatus::Damaged, "sample " + std::to_string(n) + " has no time");
        // For example, a time base of 1/90000 and a pts of 45000 give 500000 µs.
        const int64_t timeUs = av_rescale_q(at, timeBase, AVRational{1, 1000000});
        motion::CammSample sample;
        bool unknown = false;
        if (motion::decodeCammSample(packet->data, size_t(packet->size), timeUs, sample, &reason, &unknown))
            result.samples.push_back(sample);
        else if (unknown)
            ++result.unknownSamples;
        else
            return failed(CameraMotionStatus::Damaged,
                          "sample " + std::to_string(n) + " at " + std::to_string(timeUs) + " µs: " + reason);
        ++n;
    }
    std::stable_sort(result.samples.begin(), result.samples.end(),
                     [](const motion::CammSample& a, const motion::CammSample& b) { return a.timeUs < b.timeUs; });
    return result;
}

}  // namespace

CameraMotion readCameraMotion(const std::string& path) {
    // The samples kept are as many as the file holds.
    try {
        return readTrack(path);
    } catch (const std::bad_alloc&) {
        return failed(CameraMotionStatus::CannotOpen, "not enough memory");
    }
}

}  // namespace vistamo::media
