#include "media_rules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <QStringList>
#include <QTime>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calibration_check.h"
#include "file_guard.h"
#include "jpeg_probe.h"
#include "media_kind.h"
#include "media_suffix.h"
#include "reason_text.h"

namespace vistamo::app {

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
        return QCoreApplication::translate("media_rules", "not a JPEG picture");
    }
    return problem;
}

QString calibrationProblem(const QString& calibText) {
    const std::string problem = lens::calibrationProblem(calibText.toStdString());
    return problem.empty() ? QString() : translations::localReason(problem);
}

int kindFromCalibration(const QString& calibText) {
    return int(lens::mediaKindOf(calibText.toStdString()));
}

QString formatTime(qint64 ms) {
    const QTime t = QTime(0, 0, 0, 0).addMSecs(int(ms));
    auto two = [](int v) { return v > 9 ? QString::number(v) : QStringLiteral("0") + QString::number(v); };
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

QString captureProposal(const QString& currentFile) {
    if (currentFile.isEmpty())
        return {};
    const int slash = std::max(currentFile.lastIndexOf(QLatin1Char('/')), currentFile.lastIndexOf(QLatin1Char('\\')));
    const QString folder = currentFile.left(slash + 1);
    QString name = currentFile.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral("_capture.JPG");
}

}  // namespace vistamo::app
