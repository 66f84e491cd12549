/*
 * Decides whether a file may be opened or listed, and hands each admitted file to the playlist
 * with its duration. open() and addToList() both check through problemOf() and tell the user why a
 * file is refused. Duration probes go through one probe player and a FIFO of ProbeEntry: probe()
 * queues an entry, and durationArrived() pops the oldest and passes it to add_. probeAndWait()
 * runs events until probeDone_ is set or kProbeWaitMs passes, and returns probeFailure_.
 * setProbe() must run before any probe.
 */
#include "file_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "av_player.h"
#include "media_kind.h"
#include "playlist_file.h"

namespace vistamo::app {

QString FileOpener::problemOf(const QString& path, bool* supported, bool* isImage) {
    return base::checkMediaFile(path, supported, isImage);
}

// Refusals return an empty record after one message through tell_. A refused file is never read
// and never probed.
base::MediaFile FileOpener::open(const QString& path, int wanted, const QString& titleLine, int* kind, bool probe) {
    bool image = false, supported = false;
    const QString problem = problemOf(path, &supported, &image);
    if (!problem.isEmpty()) {
        tell_(tr("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), problem), titleLine);
        return {};
    }
    if (!supported) {
        tell_(tr("File format not supported!") + QStringLiteral("(.mp4, .mov, .flv, .jpeg)"), titleLine);
        return {};
    }
    base::MediaFile file = base::readMediaFile(path, image);
    *kind = kindFor(file, wanted == kKindOfFile ? file.kind() : wanted, titleLine);
    if (probe)
        this->probe(path, image, true);
    return file;
}

// Standard needs no calibration, so it passes unchecked. A stitched kind is kept only when
// calibrationProblem finds nothing; otherwise the user is told and Standard comes back.
int FileOpener::kindFor(const base::MediaFile& file, int wanted, const QString& titleLine) const {
    if (wanted == int(lens::MediaKind::Standard))
        return wanted;
    const QString problem = base::calibrationProblem(file.calibrationText());
    if (problem.isEmpty())
        return wanted;
    tell_(tr("%1 cannot be stitched: %2. It is shown as it was recorded.").arg(QDir::toNativeSeparators(file.path), problem),
          titleLine);
    return int(lens::MediaKind::Standard);
}

// Files are handled one at a time, each probed to the end before the next. Their rows therefore
// reach the playlist in the order given.
QString FileOpener::addToList(const QStringList& files) {
    QStringList refused;  // "PATH: REASON" of files of our suffixes that cannot be opened
    for (const QString& file : files) {
        const QString path = playlist::rowPath(file, QDir::currentPath());
        bool image = false, supported = false;
        const QString problem = problemOf(path, &supported, &image);
        if (!problem.isEmpty())
            refused << path + QStringLiteral(": ") + problem;
        if (!supported || !problem.isEmpty())
            continue;  // other files dropped with them (a folder's notes) are passed over
        // One file at a time, in order; a file whose duration never comes is
        // added without one, one that cannot be opened not at all.
        const QString failure = probeAndWait(path, image);
        if (!failure.isEmpty())
            refused << path + QStringLiteral(": ") + failure;
    }
    // At most kNamed refusals are listed. With 10 refused, the header and the first 8 lines are
    // followed by "and 2 more."; a single refusal gives "Cannot add PATH: REASON".
    constexpr int kNamed = 8;
    if (refused.size() == 1)
        return tr("Cannot add %1").arg(refused.first());
    if (refused.isEmpty())
        return {};
    QString text = tr("These files could not be added:");
    for (const QString& line : refused.mid(0, kNamed))
        text += QLatin1Char('\n') + line;
    if (refused.size() > kNamed)
        text += QLatin1Char('\n') + tr("and %n more.", nullptr, int(refused.size()) - kNamed);
    return text;
}

void FileOpener::setProbe(media::AVPlayer* probePlayer, AddToList add) {
    probePlayer_ = probePlayer;
    add_ = std::move(add);
}

void FileOpener::probe(const QString& path, bool isImage, bool current) {
    probeQueue_.push_back({path, isImage, current});
    // The probe player already holds this file, so no new durationChanged would come. Its current
    // duration is delivered at once.
    if (probePlayer_->file() == path) {
        durationArrived(probePlayer_->duration());
        return;
    }
    probePlayer_->setFile(path);
    // A failed load leaves probeDone_ set. probeAndWait then returns at once with the player's
    // error string.
    if (!probePlayer_->load()) {
        // No duration will come: the entry must not take the next file's.
        probeQueue_.removeLast();
        probeFailure_ = probePlayer_->errorString();
        probeDone_ = true;
    }
}

// Clears the flags first, so that a result left over from an earlier probe cannot end this wait.
QString FileOpener::probeAndWait(const QString& path, bool isImage) {
    probeDone_ = false;
    probeFailure_.clear();
    probe(path, isImage, false);
    QElapsedTimer waited;
    waited.start();
    // Events are run in slices of up to 20 ms. This lets the probe player's queued durationChanged
    // reach durationArrived while the loop waits.
    while (!probeDone_ && waited.elapsed() < kProbeWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // On timeout the queued entry is still taken, with duration 0. The file is added without a
    // length, and a late answer cannot be matched to the next file.
    if (!probeDone_)
        durationArrived(0);
    return probeFailure_;
}

// An empty queue means no probe is pending, so a stray duration is ignored.
void FileOpener::durationArrived(qint64 duration) {
    if (probeQueue_.isEmpty())
        return;
    const ProbeEntry entry = probeQueue_.takeFirst();
    if (add_)
        add_(entry.path, entry.isImage, duration, entry.current);
    probeDone_ = true;
}

}  // namespace vistamo::app
