#include "media_file.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include <string>

#include "calibration_check.h"
#include "file_guard.h"
#include "jpeg_probe.h"
#include "media_kind.h"
#include "media_suffix.h"
#include "reason_text.h"

namespace vistamo::base {

bool isSupportedMediaFile(const QString& path, bool* isImage) {
    const files::MediaSuffix kind = files::mediaSuffixOf(QFile::encodeName(path).toStdString());
    const bool image = kind == files::MediaSuffix::Still;
    if (isImage)
        *isImage = image;
    if (kind == files::MediaSuffix::Video)
        return true;
    if (!image)
        return false;
    // The content decides: a JPEG starts with its SOI marker and a segment.
    std::string reason;
    const int fd = files::openInput(QFile::encodeName(path).toStdString(), reason);
    if (fd < 0)
        return false;
    unsigned char head[3] = {};
    const bool jpeg = ::read(fd, head, sizeof head) == ssize_t(sizeof head) && head[0] == 0xFF && head[1] == 0xD8 &&
                      head[2] == 0xFF;
    ::close(fd);
    return jpeg;
}

QString mediaFileProblem(const QString& path, bool isImage) {
    const std::string local = QFile::encodeName(path).toStdString();
    const std::string problem = files::inputProblem(local);
    if (!problem.empty())
        return translations::localReason(problem);
    if (!isImage)
        return {};  // the demuxer judges a video's content, off the GUI thread
    const std::string still = picture::jpegFileProblem(local, kMaxStillSide);
    return still.empty() ? QString() : translations::localReason(still);
}

QString checkMediaFile(const QString& path, bool* supported, bool* isImage) {
    *isImage = false;
    *supported = isSupportedMediaFile(path, isImage);
    if (!*isImage && !*supported)
        return {};
    // The type and the still's frame are settled before anything opens the
    // file: a FIFO named ".jpg" must not hold the caller.
    const QString problem = mediaFileProblem(path, *isImage);
    if (problem.isEmpty() && !*supported) {
        *supported = true;  // a still's name whose content is something else
        return QCoreApplication::translate("media_file", "not a JPEG picture");
    }
    return problem;
}

QString calibrationProblem(const QString& calibText) {
    const std::string problem = lens::calibrationProblem(calibText.toStdString());
    return problem.empty() ? QString() : translations::localReason(problem);
}

int kindFromCalibration(const QString& calibText) { return int(lens::mediaKindOf(calibText.toStdString())); }

std::string MediaFile::localPath() const { return QFile::encodeName(path).toStdString(); }

MediaFile readMediaFile(const QString& path, bool isImage) {
    MediaFile file;
    file.path = path;
    file.isImage = isImage;
    std::string local = file.localPath();
    // Lensmeta says in its one line why it found nothing: an EXIF block
    // that is there but broken is a damaged file, not a standard picture.
    std::string said;
    SetLensmetaLogSink([](const char* line, void* to) { *static_cast<std::string*>(to) = line; }, &said);
    file.hasCalibration = GetLensmeta(file.calibration, local);
    SetLensmetaLogSink(nullptr, nullptr);
    if (!file.hasCalibration)
        file.lensmetaLine = QString::fromStdString(said);
    return file;
}

}  // namespace vistamo::base
