/*
 * Opens a medium, either a local path or the bytes of a ByteSource read through a custom FFmpeg
 * reader, and finds its best video and audio streams, its start, its duration and whether it is a
 * single still picture. StreamDecoder::open builds a decoder for one stream, trying the hardware
 * devices named in a priority list before software decoding, and toSoftware brings hardware frames
 * into memory. FFmpeg calls interrupted and readBytes with the MediaSource as opaque. While a byte
 * source opens, both read the open deadline, which finishOpen sets and then clears once the stream
 * headers are read, so a stalled stream cannot hold the calling thread.
 */
#include "media_source.h"

#include "file_guard.h"
#include "local_media.h"
#include "reason_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cstring>

namespace vistamo::media {
namespace {

// The buffer starts zeroed, and FFmpeg's message is passed through localReason into the user's
// language.
QString avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return translations::localReason(QString::fromUtf8(text));
}

// Whether a machine may have the device at all: its device node is there.
// Asking FFmpeg for one that is missing costs time and prints its failure.
bool deviceMayExist(AVHWDeviceType type) {
    // CUDA counts only when /dev/nvidiactl exists, and VAAPI only when /dev/dri holds a renderD
    // node; every other type, the software case included, passes.
    if (type == AV_HWDEVICE_TYPE_CUDA)
        return QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
    if (type == AV_HWDEVICE_TYPE_VAAPI)
        return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    return true;
}

// The hardware pixel format chosen at open, kept in the context's opaque.
AVPixelFormat pickHardwareFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    // open() stored the chosen format as an integer in opaque. If the decoder does not offer that
    // format, its first offer is taken instead.
    const auto wanted = AVPixelFormat(reinterpret_cast<intptr_t>(context->opaque));
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == wanted)
            return *f;
    return formats[0];  // the decoder's software choice
}

// Codec options of one decoder name, as FFmpeg option strings. Values of
// FFmpeg's named constants are matched without regard to letter case.
void applyOptions(AVCodecContext* context, const QVariant& options) {
    const QVariantHash hash = options.toHash();
    for (auto it = hash.begin(); it != hash.end(); ++it) {
        // The key matches in any letter case, so "skip_frame" and "SKIP_FRAME" are both dropped.
        if (it.key().compare(QLatin1String("skip_frame"), Qt::CaseInsensitive) == 0)
            continue;  // a player shows every frame it can
        const QByteArray key = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        // A value is tried as given, then in lower case, so "NoKey" can still match the constant
        // "nokey". Only when both fail is a warning printed; the option is left out and the open
        // goes on.
        if (av_opt_set(context, key.constData(), value.constData(), AV_OPT_SEARCH_CHILDREN) < 0 &&
            av_opt_set(context, key.constData(), value.toLower().constData(), AV_OPT_SEARCH_CHILDREN) < 0)
            qWarning().noquote() << "the decoder takes no option" << key << "=" << value;
    }
}

}  // namespace

// The context holds its own reference to the device (from av_buffer_ref), so this one is released
// separately.
StreamDecoder::~StreamDecoder() {
    avcodec_free_context(&context_);
    av_buffer_unref(&hwDevice_);
}

std::unique_ptr<StreamDecoder> StreamDecoder::open(AVStream* stream, const QStringList& priority,
                                                   const QVariantHash& options, QString* error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        *error = QCoreApplication::translate("media", "no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
        return nullptr;
    }
    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Audio ignores the priority list and gets software decoding only. A missing "FFmpeg" is
    // appended, so {"CUDA"} becomes {"CUDA", "FFmpeg"}.
    QStringList order = video ? priority : QStringList();
    if (!order.contains(QStringLiteral("FFmpeg")))
        order << QStringLiteral("FFmpeg");  // software decoding is the last resort

    for (const QString& name : order) {
        std::vector<AVHWDeviceType> devices;
        // CUDA falls back to a VAAPI device. Any name other than CUDA, VAAPI or FFmpeg is skipped.
        if (name == QLatin1String("CUDA"))
            devices = {AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_VAAPI};
        else if (name == QLatin1String("VAAPI"))
            devices = {AV_HWDEVICE_TYPE_VAAPI};
        else if (name != QLatin1String("FFmpeg"))
            continue;
        // Software decoding is a single attempt with no device.
        if (devices.empty())
            devices = {AV_HWDEVICE_TYPE_NONE};
        for (AVHWDeviceType type : devices) {
            if (!deviceMayExist(type))
                continue;
            // Each attempt starts from a fresh decoder; one abandoned by continue is freed by its
            // destructor.
            auto decoder = std::make_unique<StreamDecoder>();
            decoder->context_ = avcodec_alloc_context3(codec);
            if (!decoder->context_ || avcodec_parameters_to_context(decoder->context_, stream->codecpar) < 0)
                continue;
            decoder->context_->pkt_timebase = stream->time_base;
            decoder->context_->thread_count = 0;  // one per core
            if (type != AV_HWDEVICE_TYPE_NONE) {
                AVPixelFormat hwFormat = AV_PIX_FMT_NONE;
                // The first config of this codec that uses a device context of this type gives the
                // hardware pixel format.
                for (int i = 0;; ++i) {
                    const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
                    if (!config)
                        break;
                    if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && config->device_type == type) {
                        hwFormat = config->pix_fmt;
                        break;
                    }
                }
                // With no matching config, or a device that cannot be created, the next device is
                // tried.
                if (hwFormat == AV_PIX_FMT_NONE || av_hwdevice_ctx_create(&decoder->hwDevice_, type, nullptr, nullptr, 0) < 0)
                    continue;
                decoder->context_->hw_device_ctx = av_buffer_ref(decoder->hwDevice_);
                decoder->context_->opaque = reinterpret_cast<void*>(intptr_t(hwFormat));
                decoder->context_->get_format = pickHardwareFormat;
            }
            // Options are looked up by the priority name, not the device, so CUDA falling back to
            // VAAPI still gets the CUDA options.
            applyOptions(decoder->context_, options.value(name));
            const int rc = avcodec_open2(decoder->context_, codec, nullptr);
            // A failed open records its reason and moves on, so error holds the text of the last
            // failed open.
            if (rc < 0) {
                *error = QCoreApplication::translate("media", "cannot open the %1 decoder: %2")
                             .arg(QString::fromUtf8(codec->name), avErrorText(rc));
                continue;
            }
            // A hardware decoder takes FFmpeg's device type name; software takes the priority
            // name.
            decoder->name_ = type == AV_HWDEVICE_TYPE_NONE ? name
                                                           : QString::fromUtf8(av_hwdevice_get_type_name(type));
            return decoder;
        }
    }
    // Null once every attempt has failed; error is left untouched if no attempt reached
    // avcodec_open2.
    return nullptr;
}

// A software frame is only referenced, not copied. A hardware frame is downloaded, and its
// properties, timestamps among them, are copied onto the software frame.
bool StreamDecoder::toSoftware(AVFrame* frame, AVFrame* software) const {
    if (!frame->hw_frames_ctx)
        return av_frame_ref(software, frame) >= 0;
    if (av_hwframe_transfer_data(software, frame, 0) < 0)
        return false;
    av_frame_copy_props(software, frame);
    return true;
}

// The buffer is freed through io_ because FFmpeg may have replaced the one allocated in open().
MediaSource::~MediaSource() {
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

namespace {
// How long opening may wait for a stream's first bytes or its stream
// headers: the open runs on the caller's thread, a window's.
constexpr qint64 kOpenStallMs = 5000;

QString stallMessage() { return QCoreApplication::translate("media", "the stream sent nothing usable for %1 s").arg(kOpenStallMs / 1000); }

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// A deadline of 0 means there is none, so this is false outside an open.
bool MediaSource::openTimedOut() const {
    const qint64 deadline = openDeadlineMs_.load();
    return deadline > 0 && steadyMs() > deadline;
}

// FFmpeg polls this during blocking work; a nonzero return ends that work when the player stops or
// the open deadline has passed.
int MediaSource::interrupted(void* opaque) {
    const auto* self = static_cast<MediaSource*>(opaque);
    return self->aborted() || self->openTimedOut() ? 1 : 0;
}

// Each read waits up to 50 ms. A result of 0 asks again, a negative result ends the stream as EOF,
// and a positive byte count is returned as is.
int MediaSource::readBytes(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<MediaSource*>(opaque);
    // A source that has nothing yet is asked again until it has, ends, or
    // the player stops.
    while (!self->aborted()) {
        if (self->openTimedOut())
            return AVERROR(ETIMEDOUT);
        const int n = self->bytes_->read(data, size, 50);
        if (n > 0)
            return n;
        if (n < 0)
            return AVERROR_EOF;
    }
    return AVERROR_EXIT;
}

// The checks run cheapest first: existence, then the file type, then an empty size, and only then
// FFmpeg.
std::unique_ptr<MediaSource> MediaSource::open(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QCoreApplication::translate("media", "no such file");
        return nullptr;
    }
    // A FIFO or a device would block the demuxer: refused by type first.
    const std::string problem = vistamo::files::inputProblem(QFile::encodeName(path).toStdString());
    if (!problem.empty()) {
        *error = translations::localReason(problem);
        return nullptr;
    }
    if (info.size() == 0) {
        *error = QCoreApplication::translate("media", "the file is empty");
        return nullptr;
    }
    auto source = std::unique_ptr<MediaSource>(new MediaSource);
    const std::string local = QFile::encodeName(path).toStdString();
    if (!source->finishOpen(&local, error))
        return nullptr;
    return source;
}

std::unique_ptr<MediaSource> MediaSource::open(std::unique_ptr<ByteSource> bytes, QString* error) {
    auto source = std::unique_ptr<MediaSource>(new MediaSource);
    source->bytes_ = std::move(bytes);
    // The 64 KiB buffer comes from av_malloc, as the AVIO context needs; if the context cannot be
    // made, it is freed here.
    constexpr int kBlock = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBlock));
    source->io_ = buffer ? avio_alloc_context(buffer, kBlock, 0, source.get(), &MediaSource::readBytes, nullptr,
                                              nullptr)
                         : nullptr;
    if (!source->io_) {
        av_free(buffer);
        *error = QCoreApplication::translate("media", "not enough memory");
        return nullptr;
    }
    // No seek callback is given, and FFmpeg is told not to seek.
    source->io_->seekable = 0;
    if (!source->finishOpen(nullptr, error))
        return nullptr;
    return source;
}

bool MediaSource::finishOpen(const std::string* localPath, QString* error) {
    format_ = avformat_alloc_context();
    if (!format_) {
        *error = QCoreApplication::translate("media", "not enough memory");
        return false;
    }
    // The callback is set before opening, so that both avformat_open_input and
    // avformat_find_stream_info can be broken off.
    format_->interrupt_callback.callback = &MediaSource::interrupted;
    format_->interrupt_callback.opaque = this;
    if (io_) {
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    // Only the file protocol is allowed.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Local files answer at once; a stream that stalls must not hold the caller.
    if (io_)
        openDeadlineMs_ = steadyMs() + kOpenStallMs;
    // A path goes through the one local-file opener; bytes have their own reader.
    int rc = localPath ? vistamo::media::openLocalMedia(&format_, *localPath, nullptr, &options)
                       : avformat_open_input(&format_, "", nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = openTimedOut() ? stallMessage() : QCoreApplication::translate("media", "not a media file (%1)").arg(avErrorText(rc));
        return false;
    }
    // This may read many packets, still under the open deadline.
    rc = avformat_find_stream_info(format_, nullptr);
    // The timeout is read before the deadline is cleared, because clearing it makes openTimedOut
    // false. Reads made during playback have no deadline.
    const bool timedOut = openTimedOut();
    openDeadlineMs_ = 0;
    if (rc < 0) {
        *error = timedOut ? stallMessage() : QCoreApplication::translate("media", "cannot read the streams (%1)").arg(avErrorText(rc));
        return false;
    }
    videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // av_find_best_stream returns negative error codes; they are all brought to -1, meaning no
    // such stream.
    if (videoIndex_ < 0) videoIndex_ = -1;
    if (audioIndex_ < 0) audioIndex_ = -1;
    if (videoIndex_ < 0 && audioIndex_ < 0) {
        *error = QCoreApplication::translate("media", "no video or audio stream");
        return false;
    }
    AVFormatContext* f = format_;
    // Times come in AV_TIME_BASE units: a duration of 3000000 becomes 3.0 s. An unknown or zero
    // duration leaves duration_ as it was.
    if (f->start_time != AV_NOPTS_VALUE)
        startTime_ = double(f->start_time) / AV_TIME_BASE;
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0)
        duration_ = double(f->duration) / AV_TIME_BASE;
    const char* demuxer = f->iformat ? f->iformat->name : "";
    const AVStream* v = videoStream();
    // A still is video with no audio that comes from the image2 demuxer, an image pipe demuxer, or
    // an attached picture.
    still_ = v && audioIndex_ < 0 &&
             (std::strcmp(demuxer, "image2") == 0 || std::strstr(demuxer, "_pipe") != nullptr ||
              (v->disposition & AV_DISPOSITION_ATTACHED_PIC));
    return true;
}

}  // namespace vistamo::media
