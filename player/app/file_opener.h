// FileOpener: whether and how the main window opens a file, decided before
// anything reads it. Every way of opening (the command line, the file
// dialog, a drop, a playlist row) asks open() once: a FIFO, a device or a
// folder is refused by its type and a still by its frame before the window
// could block on it, and an admitted file comes back as one record, its
// calibration read once, that the view, the playlist and the export take,
// with its kind settled: a calibration the stitch cannot use is said, and
// the picture shown as recorded instead of a black stitch. It also keeps
// the duration probe's queue: files reach the playlist in order, each with
// its length. GUI thread only.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

#include "media_file.h"

namespace vistamo::media {
class AVPlayer;
}

namespace vistamo::app {

class FileOpener {
    Q_DECLARE_TR_FUNCTIONS(vistamo::app::FileOpener)
public:
    // The user is told through tell(text, titleLine).
    explicit FileOpener(std::function<void(const QString&, const QString&)> tell) : tell_(std::move(tell)) {}

    // Why a file of a suffix we play cannot be opened (its type, or a still
    // too large), without opening it; empty when it can, or when *supported
    // comes back false (not a suffix we play). Tells nobody.
    static QString problemOf(const QString& path, bool* supported, bool* isImage);
    // The record of a file that may be opened, its calibration read once,
    // and in *kind the kind it is shown as: wanted (lens::MediaKind's
    // numbers; kKindOfFile: the calibration's), or Standard, with a
    // message, when that stitched kind cannot use the calibration. An empty
    // record when the file may not be opened, after the user was told why,
    // naming the file. With probe, the file's duration probe is queued (the
    // file being opened, for the playlist).
    base::MediaFile open(const QString& path, int wanted, const QString& titleLine, int* kind, bool probe);
    static constexpr int kKindOfFile = -1;
    // The kind an opened file is shown as when the user asks for wanted.
    int kindFor(const base::MediaFile& file, int wanted, const QString& titleLine) const;

    // Files chosen or dropped for the list: each is checked and probed, one
    // after another; what could not be added comes back as one message
    // naming each file and why (empty when all were).
    QString addToList(const QStringList& files);

    // -- The duration probe. Files are probed one after another, in order,
    // and each reaches the playlist through add with its duration (0 when
    // none comes).
    using AddToList = std::function<void(const QString& path, bool isImage, qint64 duration, bool current)>;
    void setProbe(media::AVPlayer* probePlayer, AddToList add);
    // Queues path for its duration; current marks the file being opened.
    void probe(const QString& path, bool isImage, bool current);
    // Probes path and waits, running events, until it has reached the list;
    // after kProbeWaitMs it is added without a duration. A file that cannot
    // be opened at all is not added: the reason comes back, else empty.
    QString probeAndWait(const QString& path, bool isImage);
    // The probe player's answer for the oldest queued file.
    void durationArrived(qint64 duration);
    static constexpr int kProbeWaitMs = 5000;

private:
    std::function<void(const QString&, const QString&)> tell_;

    struct ProbeEntry {
        QString path;
        bool isImage;
        bool current;
    };
    media::AVPlayer* probePlayer_ = nullptr;
    AddToList add_;
    QList<ProbeEntry> probeQueue_;
    bool probeDone_ = false;
    QString probeFailure_;  // why the last probe could not open its file
};

}  // namespace vistamo::app
