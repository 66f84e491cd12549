/*
 * Runs a batch's exports, at most options.jobs at a time, and reports each file's end through the
 * signals. start records every input's device and inode, sweeps stale temporaries from each folder
 * the batch writes to, then queues fill. fill plans one file per turn of the event loop: it
 * refuses a target that an earlier file already claimed or that is one of the inputs, counts skips
 * and failures at once, and hands an export to startFile as an ExportJob. A job's end removes it
 * through ended, which queues fill again; finished comes once nothing runs and nothing waits, or
 * straight from cancel.
 */
#include "batch_queue.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <QTimer>

#include <algorithm>

#include "export_job.h"
#include "temporary_name.h"

namespace vistamo::exporting {

BatchQueue::BatchQueue(BatchOptions options, QString converter, QString exiftool, QObject* parent)
    : QObject(parent), options_(std::move(options)), converter_(std::move(converter)), exiftool_(std::move(exiftool)) {}

// The jobs were made with this queue as their parent, so each one is cancelled before the QObject
// teardown deletes it.
BatchQueue::~BatchQueue() {
    // A queue that goes while it runs stops its jobs (and their temporaries).
    for (auto& run : running_)
        run->job->cancel();
}

void BatchQueue::start() {
    if (started_)
        return;
    started_ = true;
    // Before any work: what the inputs are (an output that is one of them is
    // never written, --force or not), and the temporaries that a killed run
    // left in the folders this one writes to.
    QSet<QString> folders;
    // With an output folder, only that folder is swept; without one, each input's own folder is.
    // The set lets a folder shared by many inputs be swept only once.
    if (!options_.outputDir.isEmpty())
        folders.insert(QFileInfo(options_.outputDir).absoluteFilePath());
    for (const QString& file : options_.files) {
        struct stat st;
        // A file that stat cannot read is left out of inputs_; it is still planned in its turn.
        if (stat(QFile::encodeName(file).constData(), &st) == 0)
            inputs_.insert({st.st_dev, st.st_ino});
        if (options_.outputDir.isEmpty())
            folders.insert(QFileInfo(file).absolutePath());
    }
    for (const QString& folder : folders)
        files::sweepStaleTemporaries(QFile::encodeName(folder).toStdString());
    // The first fill comes from the event loop, so a caller that connects its slots right after
    // start still hears about every file.
    QTimer::singleShot(0, this, &BatchQueue::fill);
}

bool BatchQueue::isInput(const QString& path) const {
    struct stat st;
    // Comparing device and inode also catches a target that names an input by another spelling,
    // through a symbolic link, or as a hard link.
    return stat(QFile::encodeName(path).constData(), &st) == 0 && inputs_.count({st.st_dev, st.st_ino}) > 0;
}

void BatchQueue::fill() {
    if (ended_ || stopping_)
        return;
    // One file planned per turn of the event loop: a long list of files
    // that fail or are skipped at once never holds the window.
    if (next_ < total() && int(running_.size()) < options_.jobs) {
        const QString file = options_.files[next_];
        FilePlan plan = planFile(file, options_, next_);
        ++next_;
        // Two inputs with the same name in different folders, written to one output folder, both
        // plan NAME_pano.EXT; the first claims it and the second fails here. Only exports are
        // checked, so skips and failures keep planFile's own reason.
        if (plan.outcome == FilePlan::Export && targets_.contains(plan.target)) {
            plan.outcome = FilePlan::Fail;
            plan.reason = QCoreApplication::translate("batch", "%1 is another file's output too").arg(plan.target);
        } else if (plan.outcome == FilePlan::Export && isInput(plan.target)) {
            plan.outcome = FilePlan::Fail;
            plan.reason = QCoreApplication::translate("batch", "%1 is an input of this batch and is never replaced")
                              .arg(plan.target);
        }
        if (plan.outcome == FilePlan::Skip) {
            ++skipped_;
            emit fileSkipped(file, plan.reason);
        } else if (plan.outcome == FilePlan::Fail) {
            ++failed_;
            emit fileFailed(file, plan.reason);
        } else {
            // Only started exports claim their target, so a skipped or failed file never blocks a
            // later one.
            targets_.insert(plan.target);
            startFile(file, plan);
        }
        // Queued even after a start, so the next place is filled on the next turn without blocking
        // this one.
        QTimer::singleShot(0, this, &BatchQueue::fill);
        return;
    }
    if (running_.empty() && next_ >= total()) {
        ended_ = true;
        emit finished(false);
    }
}

void BatchQueue::startFile(const QString& file, const FilePlan& plan) {
    if (plan.codecByWidth && !toldCodec_) {
        toldCodec_ = true;
        emit codecChosenByWidth();
    }
    ExportJob::Plan job;
    job.type = plan.type;
    job.converter = converter_;
    job.exiftool = exiftool_;
    job.request = plan.request;
    job.mediaPath = job.sourcePath = plan.source;
    job.exportPath = plan.target;
    job.tempPath = plan.temporary;
    job.source = plan.file;
    job.stabilize = plan.stabilize;
    job.motionCache = options_.motionCache;
    // Shared, so the job's lambdas keep the Running alive after ended or cancel removes it from
    // running_.
    auto run = std::make_shared<Running>();
    run->file = file;
    run->job = new ExportJob(job, this);
    run->clock.start();
    connect(run->job, &ExportJob::progress, this, [this, file](int percent) { emit fileProgress(file, percent); });
    // The target is copied into the lambda because plan is a reference that does not outlive
    // startFile.
    connect(run->job, &ExportJob::finished, this, [this, run, target = plan.target] {
        ++exported_;
        emit fileExported(run->file, target, run->clock.elapsed());
        ended(run);
    });
    connect(run->job, &ExportJob::failed, this, [this, run](const QString& reason) {
        ++failed_;
        emit fileFailed(run->file, reason);
        ended(run);
    });
    connect(run->job, &ExportJob::note, this, [this, file](const QString& text) { emit fileNote(file, text); });
    running_.push_back(run);
    emit fileStarted(file);
    // The plan's notes follow fileStarted, so a listener already knows the file when its notes
    // arrive.
    for (const QString& text : plan.notes)
        emit fileNote(file, text);
    run->job->start();
}

void BatchQueue::ended(const std::shared_ptr<Running>& run) {
    // run must still be in running_; cancel empties running_ first, and a cancelled job sends
    // neither finished nor failed.
    running_.erase(std::find(running_.begin(), running_.end(), run));
    // deleteLater, because this is called from inside the job's own finished or failed signal.
    run->job->deleteLater();
    QTimer::singleShot(0, this, &BatchQueue::fill);
}

void BatchQueue::cancel() {
    if (!running() || stopping_)
        return;
    stopping_ = true;
    // cancel() is silent: neither finished nor failed follows from a job.
    const auto stopped = std::move(running_);
    running_.clear();
    for (const auto& run : stopped) {
        run->job->cancel();
        run->job->deleteLater();
        ++cancelled_;
        emit fileCancelled(run->file);
    }
    // Files never planned also count as cancelled: with total 10, next_ at 6 and 2 running,
    // cancelled_ becomes 2 + 4 = 6.
    cancelled_ += total() - next_;
    next_ = total();
    // With ended_ set, a fill already queued returns at once, so finished is emitted only once.
    ended_ = true;
    emit finished(true);
}

}  // namespace vistamo::exporting
