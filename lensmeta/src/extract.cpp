// The library's exported functions: find the calibration text in a file and
// decode it. No failure leaves the library: every one ends in an empty text
// or serial, reported as false by the decoding functions.
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "calib_text.h"
#include "exif_reader.h"
#include "file_guard.h"
#include "local_media.h"
#include "media_suffix.h"
#include "lensmeta/lensmeta.h"

namespace lensmeta {
namespace {

enum class Reader { None, Exif, Container };

// Which reader a file takes: a JPEG's first bytes, or a still's name, make
// it EXIF (a still that is no JPEG is then said to be so); any other file of
// a suffix we open is a container for FFmpeg. Files of other names are not
// read. The first bytes are read without blocking: a FIFO is refused first.
Reader readerOf(const std::string& path) {
    const vistamo::files::MediaSuffix suffix = vistamo::files::mediaSuffixOf(path);
    if (suffix == vistamo::files::MediaSuffix::None)
        return Reader::None;
    if (suffix == vistamo::files::MediaSuffix::Still)
        return Reader::Exif;
    std::string reason;
    const int fd = vistamo::files::openInput(path, reason);
    if (fd < 0)
        return Reader::Container;  // FFmpeg's opener says the same, and so fails
    unsigned char head[3] = {};
    const bool jpeg = ::read(fd, head, sizeof head) == ssize_t(sizeof head) && head[0] == 0xFF && head[1] == 0xD8 &&
                      head[2] == 0xFF;
    ::close(fd);
    return jpeg ? Reader::Exif : Reader::Container;
}

// The host's sink for failure lines; guarded by sinkMutex(), which also
// keeps calls into the sink one at a time.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
LensmetaLogSink logSink = nullptr;
void* logContext = nullptr;

void report(const std::string& line) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (logSink)
        logSink(line.c_str(), logContext);
}

// Reads a whole JPEG and decodes its EXIF block into record. Reports one
// line to the host's sink and returns false when the file cannot be opened,
// read or decoded.
bool readExif(const std::string& path, ExifRecord& record) {
    // The type is checked before the open: a FIFO must not block the caller.
    std::vector<uint8_t> bytes;
    std::string reason;
    bool opened = false;
    if (!vistamo::files::readWholeFile(path, bytes, reason, &opened)) {
        report(opened ? "Can't read file." : "Can't open file.");
        return false;
    }
    int code = record.parse(bytes.data(), bytes.size());
    if (code != kExifOk) {
        report("Error parsing EXIF: code " + std::to_string(code));
        return false;
    }
    if (record.LensModel.empty() && record.LensModelDamaged)
        report("Error parsing EXIF: the lens model's text lies outside the EXIF block");
    return true;
}

// Container metadata value of key (letter case ignored), or null.
const char* metadataValue(AVFormatContext* ctx, const char* key) {
    AVDictionaryEntry* entry = av_dict_get(ctx->metadata, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

std::string readMp4CalibText(const std::string& path) {
    // A regular local file only: no FIFO, no other protocol.
    AVFormatContext* ctx = nullptr;
    if (vistamo::media::openLocalMedia(&ctx, path) < 0)
        return {};
    std::string text;
    if (const char* original = metadataValue(ctx, "original_format")) {
        text = original;
        if (!text.empty() && text[0] != '6') {
            if (const char* comment = metadataValue(ctx, "comment"))
                text = comment;
        }
    }
    avformat_close_input(&ctx);
    return text;
}

std::string readCalibText(const std::string& path) {
    switch (readerOf(path)) {
    case Reader::Container:
        return readMp4CalibText(path);
    case Reader::Exif: {
        ExifRecord record;
        return readExif(path, record) ? record.LensModel : std::string();
    }
    case Reader::None:
        break;
    }
    return {};
}

std::string readSerial(const std::string& path) {
    if (readerOf(path) != Reader::Exif)
        return {};
    ExifRecord record;
    return readExif(path, record) ? record.BodySerialNumber : std::string();
}

}  // namespace

void setLogSink(LensmetaLogSink sink, void* context) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    logSink = sink;
    logContext = context;
}

}  // namespace lensmeta

// Each exported function keeps exceptions inside the library: memory
// exhaustion while decoding ends as "nothing found".
bool GetLensmeta(ImageData& data, std::string& path) {
    try {
        const std::string text = lensmeta::readCalibText(path);
        if (text.empty())
            return false;
        lensmeta::fillImageData(data, text);
        return true;
    } catch (...) {
        return false;
    }
}

bool GetPanoParam(PanoData& data, std::string& path) {
    try {
        const std::string text = lensmeta::readCalibText(path);
        if (text.empty())
            return false;
        lensmeta::fillPanoData(data, text);
        return true;
    } catch (...) {
        return false;
    }
}

std::string GetImageSnNum(std::string& /*unused*/, std::string& path) {
    try {
        return lensmeta::readSerial(path);
    } catch (...) {
        return {};
    }
}

void SetLensmetaLogSink(LensmetaLogSink sink, void* context) { lensmeta::setLogSink(sink, context); }
