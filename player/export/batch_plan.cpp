#include "batch_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <unistd.h>

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "file_guard.h"
#include "local_media.h"
#include "media_file.h"
#include "media_kind.h"
#include "motion_analysis.h"
#include "reason_text.h"
#include "temporary_name.h"

namespace vistamo::exporting {

namespace {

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
    const QString exifError = QStringLiteral("Error parsing EXIF");  // notr: Lensmeta's own line
    const bool exifDamaged = isImage && calibText.isEmpty() && file.lensmetaLine.startsWith(exifError) &&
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

    const bool reframed = options.projection != reframe::Projection::Equirectangular;
    if (reframed && kind != int(lens::MediaKind::Twins))
        return failed(QCoreApplication::translate("batch", "only two-lens files are reframed"));

    FilePlan plan;
    plan.source = path;
    plan.type = exportTypeFor(kind, isImage);
    plan.width = reframed ? options.size[0] : options.width > 0 ? options.width : widestWidth(sourceWidth);
    if (plan.width < kWidthStep)
        return failed(QCoreApplication::translate("batch", "its picture is too small to stitch (%1 pixels wide)")
                          .arg(sourceWidth));
    const bool player = options.host == BatchOptions::Player;
    if (!reframed && !widthAccepted(QString::number(plan.width), sourceWidth))
        return failed(QCoreApplication::translate("batch", "%1 %2 is wider than the source (%3)")
                          .arg(player ? QCoreApplication::translate("batch", "the width") : QStringLiteral("--width"))
                          .arg(plan.width)
                          .arg(sourceWidth));

    const QString name = QFileInfo(reframed ? reframePathFor(path) : panoPathFor(path)).fileName();
    const QString folder = options.outputDir.isEmpty() ? QFileInfo(path).absolutePath() : options.outputDir;
    plan.target = QDir(folder).absoluteFilePath(name);
    // A folder that takes no file is said before any work, naming the target.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return failed(translations::localReason("cannot write " + QFile::encodeName(plan.target).toStdString() + ": " +  // notr: turned into the user's language by localReason
                                                files::reasonText(errno)));
    if (QFileInfo::exists(plan.target) && !options.force) {
        FilePlan existing = failed(
            QCoreApplication::translate("batch", "%1 exists (%2)")
                .arg(QDir::toNativeSeparators(plan.target),
                     player ? QCoreApplication::translate("batch", "\"Replace existing panoramas\" replaces it")
                            : QStringLiteral("--force replaces it")));
        existing.target = plan.target;
        if (options.skipExisting) {
            existing.outcome = FilePlan::Skip;
            existing.reason = QCoreApplication::translate("batch", "%1 exists").arg(QDir::toNativeSeparators(plan.target));
        }
        return existing;
    }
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
    plan.file = file;
    if (reframed) {
        plan.request.width = options.size[0];
        plan.request.height = options.size[1];
        plan.request.projection = options.projection;
        plan.request.keyframesPath = QFile::encodeName(options.keyframes).toStdString();
    }
    const motion::StabilizeMode steady = options.rows.contains(given) ? row.stabilize : options.stabilize.mode;
    if (steady != motion::StabilizeMode::Off && plan.type == TwinsVideo && motion::canStabilize(file, kind)) {
        plan.stabilize = options.stabilize;
        plan.stabilize.mode = steady;
    } else if (steady != motion::StabilizeMode::Off && plan.type == SphereVideo) {
        plan.notes << QCoreApplication::translate("batch", "only two-lens videos are stabilized; it is exported as recorded");
    }
    plan.request.output = QFile::encodeName(plan.temporary).toStdString();
    plan.request.bitrateMbps = options.bitrateMbps;
    if (isVideoExport(plan.type)) {
        plan.codec = options.codec.isEmpty() ? proposedCodec(reframed ? 0 : plan.width) : options.codec;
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
