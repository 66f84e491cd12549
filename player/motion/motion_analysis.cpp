/*
 * Works out a two-lens video's camera motion as a MotionTrack. analyseMotion first tries the
 * camera's recorded motion metadata, matched to frame times that frameTimesOf reads from packets
 * without decoding. Failing that, it decodes the best video stream, takes each frame's 8-bit luma,
 * shrinks it by a whole factor and remaps it through a lens map built once from the first frame's
 * size into a gray analysis picture. That picture feeds a RotationEstimator, and one sample per
 * frame is appended with strictly rising times. The progress callback runs after each sample and
 * can stop the run; cachedOrAnalysedMotion wraps all this with a cache read before and a cache
 * write after.
 */
#include "motion_analysis.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "camera_motion.h"
#include "camm_motion.h"
#include "fisheye_lens.h"
#include "local_media.h"
#include "media_kind.h"
#include "rotation_estimator.h"

// notr-begin: reasons in English, turned into the user's language by translations::localReason
namespace vistamo::motion {
namespace {

// Deleters let each libav object be released on every early return; the free functions take a
// pointer to the pointer, so they are given the local copy.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Where each pixel of the analysis picture (the export's frame) lies in a
// two-lens frame of the given size, shrunk by `shrink`: the lens that has
// the direction nearer its centre sees it; neither, the map points outside.
void buildLensMap(const ImageData& calibration, int frameWidth, int frameHeight, double shrink, cv::Mat& mapX,
                  cv::Mat& mapY) {
    // The map is always kAnalysisWidth × kAnalysisWidth/2 whatever the frame size; each entry is
    // where to sample in the shrunk frame.
    const int w = kAnalysisWidth, h = kAnalysisWidth / 2;
    mapX.create(h, w, CV_32F);
    mapY.create(h, w, CV_32F);
    lens::LensFrame frame{calibration.fov, calibration.offsetX, calibration.offsetY, float(calibration.calibWidth),
                          float(calibration.calibHeight), float(frameWidth), float(frameHeight)};
    lens::FisheyeLens lenses[2] = {lens::fisheyeLensOf(calibration.lenses[0]),
                                   lens::fisheyeLensOf(calibration.lenses[1])};
    // Calibration is in calibration pixels; these scale it to the decoded frame, or stay 1 when
    // the calibration size is 0. E.g. calibWidth 3840 with a 1920-wide frame gives 0.5.
    const double toFrameX = calibration.calibWidth > 0 ? double(frameWidth) / calibration.calibWidth : 1;
    const double toFrameY = calibration.calibHeight > 0 ? double(frameHeight) / calibration.calibHeight : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vector e = pixelDirection(x, y, w, h);
            // The view's (and Lensmeta's) lens frame faces the other way
            // from the export's: x and y change sign.
            const lens::Vec3 d{float(-e[0]), float(-e[1]), float(e[2])};
            // -10 lies outside any frame, so remap with BORDER_CONSTANT yields 0 (black) where
            // neither lens sees the direction.
            double best = 1e9, bx = -10, by = -10;
            for (const lens::FisheyeLens& l : lenses) {
                float px, py;
                lens::lensPixelAt(&l, frame, d, px, py);
                const double cx = (l.centerX + frame.offsetX) * toFrameX, cy = (l.centerY + frame.offsetY) * toFrameY;
                const double r = l.radius * toFrameX;
                // The distance from the lens centre in lens radii; the lens with the smaller reach
                // wins. E.g. 300 px from the centre of a 600 px radius gives 0.5. A lens with
                // radius 0 never wins.
                const double reach = r > 0 ? std::hypot(px - cx, py - cy) / r : 1e9;
                if (reach < best) {
                    best = reach;
                    bx = px;
                    by = py;
                }
            }
            // Only points inside a lens circle (reach ≤ 1) are mapped. Pixel centres sit at +0.5,
            // so bx 100 with shrink 2 gives 100.5/2 − 0.5 = 49.75 in the shrunk frame.
            mapX.at<float>(y, x) = best <= 1.0 ? float((bx + 0.5) / shrink - 0.5) : -10.f;
            mapY.at<float>(y, x) = best <= 1.0 ? float((by + 0.5) / shrink - 0.5) : -10.f;
        }
}

// The video's frame times (presentation, from the file's start), from its
// packets alone: nothing is decoded.
std::vector<int64_t> frameTimesOf(const std::string& path) {
    // Any failure yields an empty list.
    std::vector<int64_t> times;
    AVFormatContext* opened = nullptr;
    if (media::openLocalMedia(&opened, path) < 0)
        return times;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return times;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return times;
    // Other streams are discarded so the demuxer skips their packets.
    for (unsigned k = 0; k < format->nb_streams; ++k)
        format->streams[k]->discard = int(k) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // Times are microseconds from the file's start, the same measure as the samples of
    // analyseMotion.
    const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    const AVRational base = format->streams[index]->time_base;
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE)
            times.push_back(av_rescale_q(packet->pts, base, AV_TIME_BASE_Q) - start);
        av_packet_unref(packet.get());
    }
    // Packets arrive in decode order, not presentation order, so the times are sorted; duplicate
    // pts values are then dropped.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

}  // namespace

bool canStabilize(const base::MediaFile& file, int kind) {
    return !file.isImage && kind == int(lens::MediaKind::Twins) && file.calibration.lenses.size() == 2;
}

bool analyseMotion(const base::MediaFile& file, MotionTrack& track, std::string& problem,
                   const std::function<bool(const AnalysisProgress&, const MotionTrack&)>& progress) {
    // The track is reset so that on failure it holds only what this run produced.
    track = MotionTrack();
    track.method = TrackMethod::Picture;
    problem.clear();
    if (!canStabilize(file, int(lens::MediaKind::Twins))) {
        problem = "only a two-lens video can be stabilized";
        return false;
    }
    if (!identityOf(file.localPath(), track.source, &problem))
        return false;
    // The camera's own motion metadata, when the file carries it.
    const media::CameraMotion recorded = media::readCameraMotion(file.localPath());
    // When metadata exists and motionFromCamm fills the track, nothing is decoded and progress is
    // reported once as finished; otherwise the code falls through to decoding.
    if (recorded.ok() && !recorded.samples.empty() &&
        motionFromCamm(recorded.samples, frameTimesOf(file.localPath()), track)) {
        if (progress) {
            AnalysisProgress done;
            done.done = 1;
            done.frames = int(track.samples.size());
            progress(done, track);
        }
        return true;
    }
    AVFormatContext* opened = nullptr;
    std::string why;
    if (media::openLocalMedia(&opened, file.localPath(), nullptr, nullptr, &why) < 0) {
        // The opener's own reason is preferred when it gives one.
        problem = why.empty() ? "the file cannot be read as a video" : why;
        return false;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        problem = "the file cannot be read as a video";
        return false;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        problem = "the file has no video that can be decoded";
        return false;
    }
    AVStream* stream = format->streams[index];
    for (unsigned k = 0; k < format->nb_streams; ++k)
        format->streams[k]->discard = int(k) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        problem = "the video cannot be decoded";
        return false;
    }
    // 0 lets libavcodec pick the thread count.
    decoder->thread_count = 0;
    // The rotation needs the picture's structure, not its finish.
    decoder->skip_loop_filter = AVDISCARD_ALL;
    decoder->flags2 |= AV_CODEC_FLAG2_FAST;
    // Needed so that best_effort_timestamp is given in the stream's time base, which takeFrame
    // rescales.
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        problem = "the video cannot be decoded";
        return false;
    }
    const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    // Seconds; 0 when unknown, in which case progress's done stays 0 until the end.
    const double duration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, ScaleCloser> toGray;
    RotationEstimator estimator;
    cv::Mat mapA, mapB, gray, luma, shrunk, picture;
    double shrink = 1;
    // Set by the first usable frame and then kept for the whole run.
    int mapWidth = 0, mapHeight = 0;
    bool stopped = false;

    auto takeFrame = [&]() -> bool {
        const int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return true;  // a frame without a time cannot be matched to anything
        const int64_t timeUs = av_rescale_q(pts, stream->time_base, AV_TIME_BASE_Q) - start;
        // Samples must rise strictly in time: a frame at or before the last sample is skipped.
        if (!track.samples.empty() && timeUs <= track.samples.back().timeUs)
            return true;
        const int fw = frame->width, fh = frame->height;
        if (fw <= 0 || fh <= 0)
            return true;
        if (fw != mapWidth || fh != mapHeight) {
            if (mapWidth > 0)
                return true;  // frames of another size than the first are passed over
            mapWidth = fw;
            mapHeight = fh;
            // A whole factor: the area filter then takes its fast path.
            shrink = std::max(1.0, std::floor(double(fw) / (kAnalysisWidth * 1.1)));
            cv::Mat mx, my;
            buildLensMap(file.calibration, fw, fh, shrink, mx, my);
            // Fixed-point maps make the per-frame remap faster than float maps.
            cv::convertMaps(mx, my, mapA, mapB, CV_16SC2);
        }
        // The luma plane itself when it is 8-bit, else converted.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        // The first component is 8-bit, packed in plane 0, and the format is not RGB, hardware or
        // palette. In that case plane 0 is wrapped without a copy, which holds because the frame
        // is unreffed only after takeFrame returns.
        const bool plain = desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) &&
                           desc->comp[0].depth == 8 && desc->comp[0].step == 1 && desc->comp[0].plane == 0;
        if (plain) {
            luma = cv::Mat(fh, fw, CV_8UC1, frame->data[0], size_t(frame->linesize[0]));
        } else {
            // The context is reused while the parameters match; release then reset keeps single
            // ownership through the call.
            toGray.reset(sws_getCachedContext(toGray.release(), fw, fh, AVPixelFormat(frame->format), fw, fh,
                                              AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!toGray)
                return true;
            gray.create(fh, fw, CV_8UC1);
            uint8_t* out[4] = {gray.data, nullptr, nullptr, nullptr};
            const int outStride[4] = {int(gray.step), 0, 0, 0};
            sws_scale(toGray.get(), frame->data, frame->linesize, 0, fh, out, outStride);
            luma = gray;
        }
        // An OpenCV error drops only this frame.
        try {
            if (shrink > 1) {
                cv::resize(luma, shrunk, cv::Size(int(std::lround(fw / shrink)), int(std::lround(fh / shrink))), 0,
                           0, cv::INTER_AREA);
                cv::remap(shrunk, picture, mapA, mapB, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
            } else {
                cv::remap(luma, picture, mapA, mapB, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
            }
        } catch (const cv::Exception&) {
            return true;
        }
        const FrameEstimate estimate = estimator.add(picture);
        TrackSample sample;
        sample.timeUs = timeUs;
        sample.rotation = estimate.orientation;
        // Clamped to fit the 16-bit field.
        sample.inliers = uint16_t(std::min(estimate.inliers, 65535));
        sample.predicted = estimate.predicted;
        track.samples.push_back(sample);
        AnalysisProgress now;
        now.frames = int(track.samples.size());
        now.lastInliers = estimate.inliers;
        now.done = duration > 0 ? std::min(1.0, double(timeUs) / 1e6 / duration) : 0;
        // A false return from progress sets stopped, which breaks the read loop and skips the
        // flush.
        if (progress && !progress(now, track)) {
            stopped = true;
            return false;
        }
        return true;
    };
    // Takes every frame the decoder has ready; returns false only when progress asked to stop.
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const bool goOn = takeFrame();
            av_frame_unref(frame.get());
            if (!goOn)
                return false;
        }
        return true;
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());  // a damaged packet loses its frame only
        av_packet_unref(packet.get());
        if (!drain())
            break;
    }
    if (!stopped) {
        // A null packet flushes the decoder so frames it still holds are emitted.
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    // A stop returns false with problem empty, and track keeps the samples taken so far.
    if (stopped)
        return false;
    if (track.samples.empty()) {
        problem = "no frame of the video could be decoded";
        return false;
    }
    if (progress) {
        AnalysisProgress done;
        done.done = 1;
        done.frames = int(track.samples.size());
        progress(done, track);
    }
    return true;
}

bool cachedOrAnalysedMotion(const base::MediaFile& file, const std::string& cacheFolder, MotionTrack& track,
                            std::string& problem,
                            const std::function<bool(const AnalysisProgress&, const MotionTrack&)>& progress) {
    // A cached track is reported at once as complete.
    if (readCachedTrack(cacheFolder, file.localPath(), track)) {
        if (progress) {
            AnalysisProgress done;
            done.done = 1;
            done.frames = int(track.samples.size());
            progress(done, track);
        }
        return true;
    }
    if (!analyseMotion(file, track, problem, progress))
        return false;
    // A cache that cannot be written costs only a later analysis.
    writeCachedTrack(cacheFolder, track);
    return true;
}

}  // namespace vistamo::motion
// notr-end
