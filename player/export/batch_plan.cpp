#include "batch_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <unistd.h>

#include <algorithm>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "file_guard.h"
#include "local_media.h"
#include "log_text.h"
#include "media_file.h"
#include "media_kind.h"
#include "reason_text.h"
#include "temporary_name.h"

namespace vistamo::exporting {

// notr-begin: the terminal tool speaks English
const char* const kBatchUsage =
    "usage: vistamo-stitch [--codec h264|hevc] [--bitrate MBPS] [--width W] [--output-dir DIR]\n"
    "                      [--jobs N] [--force] [--no-match] [--level PITCH,ROLL] FILE...\n"
    "Stitches two-lens and one-lens videos and stills into equirectangular panoramas,\n"
    "as NAME_pano.EXT beside each FILE (or in DIR). Standard files are skipped.\n"
    "  --codec     h264 up to 4096 pixels wide and hevc above, unless given\n"
    "  --bitrate   video bit rate in Mbit/s, 1 to 1000 (default 20)\n"
    "  --width     the panorama's width, a multiple of 4 (its height, half of it, stays even),\n"
    "              at most the source's (default: the source's, rounded down to a multiple of 4)\n"
    "  --output-dir  where the panoramas go (default: beside each file)\n"
    "  --jobs      stitches at once, 1 to 16 (default 1)\n"
    "  --force     replace panoramas that exist (default: keep them, and count a failure)\n"
    "  --no-match  leave the two lenses' exposure and colour as recorded (default: matched)\n"
    "  --level     level the horizon (degrees): turn each panorama by ROLL about the axis\n"
    "              to its centre (positive: clockwise), then by PITCH about the axis to\n"
    "              its right (positive: the centre rises)\n"
    "Numbers are written plainly: digits, and for --level a minus sign and a decimal\n"
    "point (4,-10.5); no blanks and no plus sign.\n";
// notr-end

namespace {

// Digits only: no blanks, no sign, as the usage says.
bool wholeNumber(const QString& text, int low, int high, int& out) {
    if (text.isEmpty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return false;
    const int value = text.toInt();
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

// The width of the best video stream; 0 when it cannot be read. *sounds
// gets how many audio streams the file holds.
int videoWidth(const QString& path, QString& reason, int* sounds) {
    AVFormatContext* format = nullptr;
    std::string why;
    const int opened = media::openLocalMedia(&format, QFile::encodeName(path).toStdString(), nullptr, nullptr, &why);
    if (opened < 0) {
        reason = QCoreApplication::translate("batch", "it cannot be read as a video") +
                 (why.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(why.c_str())));
        return 0;
    }
    int width = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (best >= 0)
            width = format->streams[best]->codecpar->width;
        for (unsigned k = 0; k < format->nb_streams; ++k)
            *sounds += format->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    }
    avformat_close_input(&format);
    if (width <= 0)
        reason = QCoreApplication::translate("batch", "it has no video that can be read");
    return width;
}

FilePlan failed(const QString& reason) {
    FilePlan plan;
    plan.reason = reason;
    return plan;
}

}  // namespace

// notr-begin: the options are the terminal tool's
bool parseBatchArguments(const QStringList& arguments, BatchOptions& options, QString& reason) {
    options = BatchOptions();
    bool optionsEnd = false;
    for (int k = 0; k < arguments.size(); ++k) {
        const QString& a = arguments[k];
        if (optionsEnd || !a.startsWith(QLatin1String("--"))) {
            options.files << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (a == QLatin1String("--force")) {
            options.force = true;
            continue;
        }
        if (a == QLatin1String("--no-match")) {
            options.matchLenses = false;
            continue;
        }
        const bool takesValue = a == QLatin1String("--codec") || a == QLatin1String("--bitrate") ||
                                a == QLatin1String("--width") || a == QLatin1String("--output-dir") ||
                                a == QLatin1String("--jobs") || a == QLatin1String("--level");
        if (!takesValue) {
            reason = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (k + 1 >= arguments.size()) {
            reason = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        const QString value = arguments[++k];
        if (a == QLatin1String("--codec")) {
            if (value != QLatin1String("h264") && value != QLatin1String("hevc")) {
                reason = QStringLiteral("--codec is h264 or hevc, not \"%1\"").arg(value);
                return false;
            }
            options.codec = value;
        } else if (a == QLatin1String("--bitrate")) {
            if (!wholeNumber(value, 1, 1000, options.bitrateMbps)) {
                reason = QStringLiteral("--bitrate is a whole number of Mbit/s from 1 to 1000");
                return false;
            }
        } else if (a == QLatin1String("--width")) {
            if (!wholeNumber(value, kWidthStep, 16384, options.width) || options.width % kWidthStep != 0) {
                reason = QStringLiteral("--width is a multiple of %1 from %1 to 16384").arg(kWidthStep);
                return false;
            }
        } else if (a == QLatin1String("--level")) {
            std::string why;
            if (!lens::parseLevel(value.toStdString(), options.level, &why)) {
                reason = QStringLiteral("--level %1: %2")
                             .arg(QString::fromStdString(text::forLog(value.toStdString(), 40)), QString::fromStdString(why));
                return false;
            }
        } else if (a == QLatin1String("--jobs")) {
            if (!wholeNumber(value, 1, 16, options.jobs)) {
                reason = QStringLiteral("--jobs is a whole number from 1 to 16");
                return false;
            }
        } else {
            if (!QFileInfo(value).isDir()) {
                reason = QStringLiteral("--output-dir %1 is not a folder").arg(value);
                return false;
            }
            options.outputDir = value;
        }
    }
    if (options.files.isEmpty()) {
        reason = QStringLiteral("no FILE given");
        return false;
    }
    return true;
}
// notr-end

FilePlan planFile(const QString& given, const BatchOptions& options, int index) {
    // The converter runs in its own folder: every path it gets is absolute.
    const QString path = QFileInfo(given).absoluteFilePath();
    // The player's checks, in the player's order: the suffix, the type and
    // the still's frame before anything opens the file, then the kind.
    bool isImage = false, supported = false;
    const QString problem = base::checkMediaFile(path, &supported, &isImage);
    if (!problem.isEmpty())
        return failed(problem);
    if (!supported)
        return failed(QCoreApplication::translate("batch", "not a supported file (.mp4, .mov, .flv, .jpg, .jpeg)"));
    // A file that cannot be read fails, even one that would be skipped.
    QString reason;
    int sounds = 0;
    const int sourceWidth = isImage ? QImageReader(path).size().width() : videoWidth(path, reason, &sounds);
    if (sourceWidth <= 0)
        return failed(reason.isEmpty() ? QCoreApplication::translate("batch", "its picture cannot be read") : reason);
    const base::MediaFile file = base::readMediaFile(path, isImage);
    const QString calibText = file.calibrationText();
    // A row of the player's list that is shown stitched is exported so.
    const BatchRow row = options.rows.value(given);
    const bool rowStitched = row.kind == int(lens::MediaKind::Sphere) || row.kind == int(lens::MediaKind::Twins);
    const int kind = rowStitched ? row.kind : file.kind();
    // An EXIF block that is there but broken is a damaged file, not a
    // standard picture.
    const bool exifDamaged = isImage && calibText.isEmpty() && file.lensmetaLine.startsWith(QLatin1String("Error parsing EXIF")) &&  // notr: Lensmeta's own line
                             !file.lensmetaLine.contains(QLatin1String("1983"));
    if (exifDamaged)
        return failed(QCoreApplication::translate("batch", "its EXIF data is damaged, so its calibration cannot be read"));
    if (kind == 0) {
        FilePlan plan;
        plan.outcome = FilePlan::Skip;
        plan.reason = QCoreApplication::translate("batch", "a standard picture, nothing to stitch");
        return plan;
    }
    const QString calibrationProblem = base::calibrationProblem(calibText);
    if (!calibrationProblem.isEmpty())
        return failed(QCoreApplication::translate("batch", "it cannot be stitched: ") + calibrationProblem);

    FilePlan plan;
    plan.source = path;
    plan.type = exportTypeFor(kind, isImage);
    plan.width = options.width > 0 ? options.width : widestWidth(sourceWidth);
    if (plan.width < kWidthStep)
        return failed(QCoreApplication::translate("batch", "its picture is too small to stitch (%1 pixels wide)")
                          .arg(sourceWidth));
    const bool player = options.host == BatchOptions::Player;
    if (!widthAccepted(QString::number(plan.width), sourceWidth))
        return failed(QCoreApplication::translate("batch", "%1 %2 is wider than the source (%3)")
                          .arg(player ? QCoreApplication::translate("batch", "the width") : QStringLiteral("--width"))
                          .arg(plan.width)
                          .arg(sourceWidth));

    const QString name = QFileInfo(panoPathFor(path)).fileName();
    const QString folder = options.outputDir.isEmpty() ? QFileInfo(path).absolutePath() : options.outputDir;
    plan.target = QDir(folder).absoluteFilePath(name);
    // A folder that takes no file is said before any work, naming the target.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return failed(translations::localReason("cannot write " + QFile::encodeName(plan.target).toStdString() + ": " +  // notr: turned into the user's language by localReason
                                                files::reasonText(errno)));
    if (QFileInfo::exists(plan.target) && !options.force)
        return failed(QCoreApplication::translate("batch", "%1 exists (%2)")
                          .arg(QDir::toNativeSeparators(plan.target),
                               player ? QCoreApplication::translate("batch", "\"Replace existing panoramas\" replaces it")
                                      : QStringLiteral("--force replaces it")));
    // Hidden beside the target, named for this run and file, with the
    // target's extension (the converter goes by it); a later run sweeps it
    // away should this one be killed.
    const std::string temporaryName = files::temporaryName(
        QFile::encodeName(name).toStdString(), "b" + std::to_string(index),
        "." + QFile::encodeName(QFileInfo(name).suffix()).toStdString());
    plan.temporary = QDir(folder).absoluteFilePath(QFile::decodeName(temporaryName.c_str()));

    if ((plan.type == TwinsVideo || plan.type == TwinsImage) && calibText.isEmpty())
        return failed(QCoreApplication::translate("batch", "its calibration cannot be read for the stitch"));
    plan.request = requestFor(plan.type, path, plan.width, calibText, options.matchLenses,
                              options.rows.contains(given) ? row.level : options.level);
    plan.request.output = QFile::encodeName(plan.temporary).toStdString();
    plan.request.bitrateMbps = options.bitrateMbps;
    if (isVideoExport(plan.type)) {
        plan.codec = options.codec.isEmpty() ? proposedCodec(plan.width) : options.codec;
        plan.codecByWidth = options.codec.isEmpty() && plan.codec == QLatin1String("hevc");
        plan.request.codec = codecNamed(plan.codec);
    }
    if (sounds > 1)
        plan.notes << QCoreApplication::translate("batch", "it has %1 sound tracks; only the main one is exported")
                          .arg(sounds);
    plan.outcome = FilePlan::Export;
    return plan;
}

}  // namespace vistamo::exporting
