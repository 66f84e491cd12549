/*
 * Turns a file's media kind and the user's choices into the parts of an export: its type, the
 * converter's mode and request, the output and temporary paths, the codec proposal, the width
 * checks and the reading of the converter's progress lines. The functions keep no state of their
 * own, so they can be called in any order. requestFor builds on converterMode and panoPathFor, and
 * commandLine turns its request into QProcess arguments.
 */
#include "export_plan.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "media_kind.h"

namespace vistamo::exporting {

const char* const kFindTheCircle = "5_0_0_0_1_1_1_0_0_0";

// The int is cast to lens::MediaKind. Any number other than Sphere or Twins, including one outside
// the enum, gives StandardCopy.
ExportType exportTypeFor(int mediaKind, bool isImage) {
    // The kind numbers are the kind rule's own (what the view and the
    // playlist store).
    switch (static_cast<lens::MediaKind>(mediaKind)) {
    case lens::MediaKind::Sphere: return isImage ? SphereImage : SphereVideo;
    case lens::MediaKind::Twins: return isImage ? TwinsImage : TwinsVideo;
    default: return StandardCopy;
    }
}

bool isVideoExport(ExportType type) { return type == SphereVideo || type == TwinsVideo; }

// The default branch serves TwinsVideo, and StandardCopy also lands there.
convert::Mode converterMode(ExportType type) {
    switch (type) {
    case TwinsImage: return convert::Mode::TwinsImage;
    case SphereVideo: return convert::Mode::SphereVideo;
    case SphereImage: return convert::Mode::SphereImage;
    default: return convert::Mode::TwinsVideo;
    }
}

namespace {

// Native separators are made '/' first, so a Windows path's last folder is found. For example,
// "a.mp4" gives "a_pano.mp4", "dir.x/a" gives "dir.x/a_pano" (the dot lies before the slash), and
// "dir/.hidden" gives "dir/.hidden_pano".
QString withSuffix(const QString& path, const QString& suffix) {
    const QString portable = QDir::fromNativeSeparators(path);
    const int slash = portable.lastIndexOf(QLatin1Char('/'));
    const int dot = portable.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)  // no extension, or a hidden name without one
        return portable + suffix;
    return portable.left(dot) + suffix + portable.mid(dot);
}

}  // namespace

QString panoPathFor(const QString& path) { return withSuffix(path, QStringLiteral("_pano")); }

QString reframePathFor(const QString& path) { return withSuffix(path, QStringLiteral("_reframe")); }

// Only the target's last dot counts: "/out/clip.final.mp4" gives "temp_pano.mp4", and a name with
// no dot gives "temp_pano".
QString tempPathFor(const QString& userFolder, const QString& exportPath) {
    const QString name = QFileInfo(exportPath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return QDir(userFolder).filePath(QStringLiteral("temp_pano") + (dot < 0 ? QString() : name.mid(dot)));
}

convert::ConvertRequest requestFor(ExportType type, const QString& playedPath, int pictureWidth,
                                   const QString& calibration, bool matchLenses, const lens::Level& level) {
    const QString input = QDir::fromNativeSeparators(playedPath);
    // Only one-lens exports get the circle-finding calibration; a two-lens file without one passes
    // an empty text.
    QString text = calibration;
    if (text.isEmpty() && (type == SphereVideo || type == SphereImage))
        text = QString::fromLatin1(kFindTheCircle);
    convert::ConvertRequest request;
    request.mode = converterMode(type);
    request.input = QFile::encodeName(input).toStdString();
    request.output = QFile::encodeName(panoPathFor(input)).toStdString();
    request.width = pictureWidth;
    // With widths in steps of kWidthStep the height stays even, for example 5760 gives 2880.
    request.height = pictureWidth / 2;
    request.calibration = text.toStdString();
    // Only two-lens exports may leave the lenses unmatched; every other type is always sent as
    // matched.
    request.matchLenses = matchLenses || !(type == TwinsVideo || type == TwinsImage);
    if (type != StandardCopy)
        request.level = level;
    return request;
}

// decodeName undoes the encodeName used in requestFor, so non-ASCII paths come back as the same
// text.
QStringList commandLine(const convert::ConvertRequest& request) {
    QStringList line;
    for (const std::string& argument : convert::toArguments(request))
        line << QFile::decodeName(QByteArray::fromStdString(argument));
    return line;
}

// The comparison is exact: "HEVC" or " hevc" give H.264.
convert::Codec codecNamed(const QString& name) {
    return name == QLatin1String("hevc") ? convert::Codec::Hevc : convert::Codec::H264;
}

// At exactly 4096 the proposal is still "h264"; 4100 gives "hevc".
QString proposedCodec(int width) {
    return width > kH264WidthLimit ? QStringLiteral("hevc") : QStringLiteral("h264");
}

bool widthAccepted(const QString& typed, int sourceWidth) {
    bool ok = false;
    const double width = typed.trimmed().toDouble(&ok);
    // The range checks come before the whole-number check, so the cast only sees values up to
    // sourceWidth. " 5760 " and "5760.0" pass; "5762", "5760.5" and "0" fail.
    if (!ok || width < kWidthStep || width > sourceWidth || width != double(qint64(width)))
        return false;
    return qint64(width) % kWidthStep == 0;
}

// The width is rounded down to the step, for example 5762 gives 5760; a source narrower than the
// step, or a negative width, gives 0.
int widestWidth(int sourceWidth) { return std::max(0, sourceWidth - sourceWidth % kWidthStep); }

int progressOf(const QString& line) {
    static const QString kMarker = QStringLiteral("Export_Progress ");
    // lastIndexOf means that a line holding several markers reports the last one.
    const int at = line.lastIndexOf(kMarker);
    if (at < 0)
        return -1;
    QString rest = line.mid(at + kMarker.size()).trimmed();
    int end = 0;
    // Only the leading digits count, so "Export_Progress 42%" gives 42, while "Export_Progress x"
    // leaves an empty number that fails toInt and gives −1.
    while (end < rest.size() && rest.at(end).isDigit())
        ++end;
    bool ok = false;
    const int value = rest.left(end).toInt(&ok);
    return ok && value >= 0 && value <= 100 ? value : -1;
}

}  // namespace vistamo::exporting
