/*
 * Tags an exported still as an equirectangular panorama by running exiftool on it. findExiftool
 * picks the program, tagArguments builds the command line from the image's size and a serial
 * number, and tagImage reads that serial from the source file, runs the tool on the still in place
 * and turns each failure into a translated reason with a false result. Callers pass the path found
 * by findExiftool to tagImage, which reports an empty one as not installed.
 */
#include "still_tagger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <string>

#include "lensmeta/lensmeta.h"

namespace vistamo::exporting {

// A regular executable file beside the program wins over one found on PATH; isFile rules out a
// directory, whose execute bit would also pass isExecutable. The result is empty when neither
// exists.
QString findExiftool(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(QStringLiteral("exiftool"));
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// The cropped size equals the full size, with zero left and top offsets, so the image is the whole
// panorama. -q quiets the tool, -m lets minor errors through, -overwrite_original_in_place writes
// into the same file with no backup copy, and -- keeps a path that starts with a dash from being
// read as an option.
QStringList tagArguments(const QString& stillPath, int width, int height, const QString& serial) {
    const QString w = QString::number(width), h = QString::number(height);
    return {QStringLiteral("-q"),
            QStringLiteral("-m"),
            QStringLiteral("-Make=Tessaly"),
            QStringLiteral("-Model=Tessaly Vistamo"),
            QStringLiteral("-XMP-GPano:UsePanoramaViewer=true"),
            QStringLiteral("-XMP-GPano:ProjectionType=equirectangular"),
            QStringLiteral("-XMP-GPano:FullPanoWidthPixels=") + w,
            QStringLiteral("-XMP-GPano:FullPanoHeightPixels=") + h,
            QStringLiteral("-XMP-GPano:CroppedAreaImageWidthPixels=") + w,
            QStringLiteral("-XMP-GPano:CroppedAreaImageHeightPixels=") + h,
            QStringLiteral("-XMP-GPano:CroppedAreaLeftPixels=0"),
            QStringLiteral("-XMP-GPano:CroppedAreaTopPixels=0"),
            // The export's centre is the camera's front, and its horizon is
            // as the user levelled it: viewers must not turn it again.
            QStringLiteral("-XMP-GPano:PoseHeadingDegrees=0"),
            QStringLiteral("-XMP-GPano:PosePitchDegrees=0"),
            QStringLiteral("-XMP-GPano:PoseRollDegrees=0"),
            QStringLiteral("-CameraSerialNumber=") + serial,
            QStringLiteral("-overwrite_original_in_place"),
            QStringLiteral("--"),
            QDir::toNativeSeparators(stillPath)};
}

bool tagImage(const QString& exiftool, const QString& stillPath, const QString& sourcePath, QString& reason,
              int timeoutMs) {
    if (exiftool.isEmpty()) {
        reason = QCoreApplication::translate("export", "exiftool is not installed");
        return false;
    }
    // The first argument of GetImageSnNum is passed but its result is not used.
    std::string unused, source = QDir::fromNativeSeparators(sourcePath).toLocal8Bit().toStdString();
    QString serial = QString::fromLocal8Bit(GetImageSnNum(unused, source).c_str());
    // Trailing NUL characters in the returned serial are chopped so they do not end up in
    // exiftool's argument.
    while (serial.endsWith(QChar(0)))
        serial.chop(1);
    // QImageReader reads the size from the image header without decoding the pixels.
    const QSize size = QImageReader(stillPath).size();
    QProcess tool;
    // Standard error is merged into standard output, so readAll in the failure message carries
    // exiftool's own error text.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(exiftool, tagArguments(stillPath, size.width(), size.height(), serial), QIODevice::ReadOnly);
    if (!tool.waitForStarted(10000)) {
        reason = QCoreApplication::translate("export", "exiftool cannot be started: ") + tool.errorString();
        return false;
    }
    if (!tool.waitForFinished(timeoutMs)) {
        // After a kill the process is waited for up to 5 s so it has ended before the QProcess is
        // destroyed.
        tool.kill();
        tool.waitForFinished(5000);
        reason = QCoreApplication::translate("export", "exiftool took too long");
        return false;
    }
    // A crash and a nonzero exit code both fail, with the tool's trimmed output as the reason.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        reason = QCoreApplication::translate("export", "exiftool failed: ") + QString::fromLocal8Bit(tool.readAll()).trimmed();
        return false;
    }
    return true;
}

}  // namespace vistamo::exporting
