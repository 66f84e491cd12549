#include "export_job.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "atomic_output.h"
#include "file_placer.h"
#include "keyframe_file.h"
#include "motion_analysis.h"
#include "reason_text.h"
#include "spherical_metadata.h"
#include "temporary_name.h"
#include "thread_name.h"
#include "still_tagger.h"

namespace vistamo::exporting {
namespace {

std::string local(const QString& path) { return QFile::encodeName(QDir::fromNativeSeparators(path)).toStdString(); }

// The converter's process, tied to ours: it gets SIGTERM (and so removes
// its temporary) when this program dies, even of SIGKILL, and it starts
// with the default signal actions, so that a signal between fork and exec
// is not taken by this program's handlers.
class ConverterProcess : public QProcess {
public:
    explicit ConverterProcess(QObject* parent) : QProcess(parent), parent_(getpid()) {}

protected:
    void setupChildProcess() override {
        // In the child, between fork and exec: async-signal-safe calls only.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            ::signal(s, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent_)
            _exit(1);  // this program died before the tie was made
    }

private:
    const pid_t parent_;
};

}  // namespace

ExportJob::ExportJob(Plan plan, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), process_(new ConverterProcess(this)), watchdog_(new QTimer(this)) {
    process_->setWorkingDirectory(QFileInfo(plan_.converter).absolutePath());
    process_->setReadChannel(QProcess::StandardError);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is not read: it goes nowhere rather than filling a pipe.
    process_->setStandardOutputFile(QProcess::nullDevice());
    connect(process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &ExportJob::onConverterEnd);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A converter that never started sends no finished signal.
        if (error == QProcess::FailedToStart) {
            fail(tr("the converter cannot be started: ") + process_->errorString());
            onConverterEnd();
        }
    });
    connect(process_, &QProcess::readyRead, this, &ExportJob::readProgress);
    watchdog_->setSingleShot(true);
    connect(watchdog_, &QTimer::timeout, this, [this] {
        fail(tr("the converter stopped reporting progress"));
        process_->kill();
    });
}

ExportJob::~ExportJob() {
    if (running_)
        cancel();
    joinWorker();
}

void ExportJob::start() {
    running_ = true;
    cancelled_ = false;
    failure_.clear();
    converterSays_.clear();
    request_ = plan_.request;
    if (plan_.type == StandardCopy)
        startPlacing(plan_.mediaPath, false);  // the file is already a panorama
    else if (isVideoExport(plan_.type) && plan_.stabilize.mode != motion::StabilizeMode::Off)
        startMotion();
    else
        startConverter();
}

int ExportJob::converterPercent(int percent) const {
    return request_.motionPath.empty() ? percent : 20 + percent * 80 / 100;
}

void ExportJob::startMotion() {
    // Beside the converter's output, named for this run: swept should the
    // run be killed.
    const std::string name =
        files::temporaryName(local(QFileInfo(plan_.exportPath).fileName()), "s", ".motion");
    const QString corrections = QFileInfo(plan_.tempPath).absoluteDir().filePath(QFile::decodeName(name.c_str()));
    stopCopy_ = false;
    joinWorker();
    worker_ = std::thread([this, corrections] {
        threads::nameThisThread("vst-motion");
        motion::MotionTrack track;
        std::string why;
        const bool ok = motion::cachedOrAnalysedMotion(
            plan_.source, local(plan_.motionCache), track, why,
            [this](const motion::AnalysisProgress& p, const motion::MotionTrack&) {
                const int percent = int(p.done * 20);
                QMetaObject::invokeMethod(this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
                return !stopCopy_;
            });
        QString problem;
        if (!ok)
            problem = why.empty() ? QString() : translations::localReason(why);
        else if (stopCopy_)
            problem = tr("stopped");
        else if (!motion::writeTrackFile(local(corrections),
                                         motion::correctionTrack(track, plan_.request.level, plan_.stabilize), &why))
            problem = translations::localReason(why);
        QMetaObject::invokeMethod(this, [this, ok, corrections, problem] {
            onMotionReady(ok ? corrections : QString(), problem);
        }, Qt::QueuedConnection);
    });
}

void ExportJob::onMotionReady(const QString& correctionsPath, const QString& problem) {
    joinWorker();
    corrections_ = correctionsPath;
    if (cancelled_ || !running_) {
        if (!corrections_.isEmpty())
            QFile::remove(corrections_);
        return;
    }
    if (correctionsPath.isEmpty() || !problem.isEmpty()) {
        if (!corrections_.isEmpty())
            QFile::remove(corrections_);
        running_ = false;
        const QString reason = tr("the motion cannot be worked out: ") + (problem.isEmpty() ? tr("stopped") : problem);
        qWarning() << "export failed:" << reason;
        emit failed(reason);
        return;
    }
    request_.motionPath = local(correctionsPath);
    startConverter();
}

void ExportJob::fail(const QString& reason) {
    if (failure_.isEmpty())
        failure_ = reason;
}

bool ExportJob::writeKeys() {
    if (plan_.keys.empty() || !keyframes_.isEmpty())
        return true;
    const std::string name = files::temporaryName(local(QFileInfo(plan_.exportPath).fileName()), "k", ".keys");
    const QString path = QFileInfo(plan_.tempPath).absoluteDir().filePath(QFile::decodeName(name.c_str()));
    std::string why;
    if (!reframe::writeKeyframeFile(local(path), plan_.keys, why)) {
        fail(translations::localReason(why));
        return false;
    }
    keyframes_ = path;
    request_.keyframesPath = local(path);
    return true;
}

void ExportJob::startConverter() {
    if (!QFileInfo(plan_.converter).isExecutable()) {
        fail(tr("the converter is missing: ") + plan_.converter);
        onConverterEnd();
        return;
    }
    if (!writeKeys()) {
        onConverterEnd();
        return;
    }
    QFile::remove(plan_.tempPath);
    process_->setProgram(plan_.converter);
    process_->setArguments(commandLine(request_));
    process_->start(QIODevice::ReadWrite);
    watchdog_->start(plan_.watchdogMs);
}

void ExportJob::readProgress() {
    while (process_->canReadLine()) {
        const QString line = QString::fromLocal8Bit(process_->readLine()).trimmed();
        // The converter's one failure line says why, in its own words.
        static const QString kOwnLine = QStringLiteral("Converter: ");
        // It knows the file by our temporary's name; the user by the target's.
        if (line.startsWith(kOwnLine))
            converterSays_ = line.mid(kOwnLine.size()).replace(plan_.tempPath, plan_.exportPath);
        static const QString kNote = QStringLiteral("Converter note: ");  // notr: the converter's line
        if (line.startsWith(kNote))
            emit note(line.mid(kNote.size()).replace(plan_.tempPath, plan_.exportPath));
        const int percent = progressOf(line);
        if (percent >= 0) {
            emit progress(converterPercent(percent));
            watchdog_->start(plan_.watchdogMs);
        }
    }
}

void ExportJob::onConverterEnd() {
    watchdog_->stop();
    for (QString* side : {&corrections_, &keyframes_}) {
        if (!side->isEmpty()) {
            QFile::remove(*side);
            side->clear();
        }
    }
    if (cancelled_ || !running_)
        return;
    if (process_->state() == QProcess::NotRunning && process_->error() != QProcess::FailedToStart &&
        failure_.isEmpty()) {
        readProgress();
        if (process_->exitStatus() != QProcess::NormalExit)
            fail(tr("the converter stopped unexpectedly"));
        else if (process_->exitCode() != 0)
            fail(converterSays_.isEmpty() ? tr("the converter failed") : converterSays_);
    }
    if (failure_.isEmpty()) {
        const QFileInfo written(plan_.tempPath);
        if (!written.isFile() || written.size() <= 0)
            fail(tr("the converter wrote nothing"));
    }
    QString reason;
    if (failure_.isEmpty() && !finishOutput(reason))
        fail(reason);
    if (!failure_.isEmpty()) {
        QFile::remove(plan_.tempPath);
        // A converter that died (a crash, a kill) left its own temporary.
        files::removeStaleTemporaries(local(plan_.tempPath));
        running_ = false;
        qWarning() << "export failed:" << failure_ << "converter arguments:" << commandLine(request_);
        emit failed(failure_);
        return;
    }
    startPlacing(plan_.tempPath, true);
}

bool ExportJob::finishOutput(QString& reason) {
    // A flat view or a little planet is an ordinary picture: no panorama
    // tags, no spherical metadata.
    if (request_.projection != reframe::Projection::Equirectangular)
        return true;
    if (plan_.type == TwinsImage || plan_.type == SphereImage) {
        QString why;
        if (!tagImage(plan_.exiftool, plan_.tempPath, plan_.sourcePath, why))
            qWarning() << "the still is exported without panorama tags:" << why;
        return true;
    }
    if (isVideoExport(plan_.type)) {
        // Spherical metadata beside the converter's output, which it then
        // replaces.
        const std::string injectedName =
            files::temporaryName(local(QFileInfo(plan_.exportPath).fileName()), "m", ".mp4");
        const QString injected = QFileInfo(plan_.tempPath).absoluteDir().filePath(QFile::decodeName(injectedName.c_str()));
        const auto result = mp4::injectSpherical(plan_.tempPath, injected);
        if (result.status != mp4::InjectStatus::Ok) {
            QFile::remove(injected);
            reason = tr("the panorama metadata cannot be written: ") + result.detail;
            return false;
        }
        if (std::rename(local(injected).c_str(), local(plan_.tempPath).c_str()) != 0) {
            QFile::remove(injected);
            reason = tr("the panorama metadata cannot be written");
            return false;
        }
    }
    return true;
}

void ExportJob::startPlacing(const QString& source, bool move) {
    Placement p;
    p.source = local(source);
    p.target = local(plan_.exportPath);
    p.inputs = {local(plan_.mediaPath), local(plan_.sourcePath)};
    p.moveSource = move;
    stopCopy_ = false;
    joinWorker();
    // Queued calls with this job as their context: dropped if it is gone.
    // The destructor joins the worker first, so `this` outlives the thread.
    worker_ = std::thread([this, p] {
        threads::nameThisThread("vst-place");
        std::string reason;
        const bool ok = placeFile(p, [this](int percent) {
            QMetaObject::invokeMethod(this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
        }, &stopCopy_, reason);
        const QString why = translations::localReason(reason);
        QMetaObject::invokeMethod(this, [this, ok, why] { onPlaced(ok, why); }, Qt::QueuedConnection);
    });
}

void ExportJob::onPlaced(bool ok, const QString& reason) {
    joinWorker();
    if (cancelled_ || !running_)
        return;
    running_ = false;
    if (!ok) {
        if (plan_.type != StandardCopy)
            QFile::remove(plan_.tempPath);
        qWarning() << "export failed:" << reason;
        emit failed(reason);
        return;
    }
    emit progress(100);
    emit finished();
}

void ExportJob::cancel() {
    cancelled_ = true;
    stopCopy_ = true;
    watchdog_->stop();
    if (process_->state() != QProcess::NotRunning) {
        // SIGTERM twice: one that comes between the child's fork and its
        // exec reaches this program's handler, not the converter's.
        process_->terminate();
        if (!process_->waitForFinished(1000)) {
            process_->terminate();
            if (!process_->waitForFinished(2000)) {
                process_->kill();
                process_->waitForFinished(3000);
                // A killed converter cannot remove its own temporary.
                if (!plan_.tempPath.isEmpty())
                    files::removeStaleTemporaries(QFile::encodeName(plan_.tempPath).toStdString());
            }
        }
    }
    joinWorker();
    if (plan_.type != StandardCopy && !plan_.tempPath.isEmpty())
        QFile::remove(plan_.tempPath);
    for (QString* side : {&corrections_, &keyframes_}) {
        if (!side->isEmpty()) {
            QFile::remove(*side);
            side->clear();
        }
    }
    running_ = false;
}

void ExportJob::joinWorker() {
    // The copy checks stopCopy_ between blocks, so this ends soon after a cancel.
    if (worker_.joinable())
        worker_.join();
}

}  // namespace vistamo::exporting
