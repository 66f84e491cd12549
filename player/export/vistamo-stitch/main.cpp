// vistamo-stitch: stitches many files at once, each as the player's export
// would (BatchQueue plans each file and runs its ExportJob). One line per
// skipped, failed or finished file; on a terminal, a progress bar per
// running file with the time left. Ends with
// "N exported, M failed, K skipped"; exit status 0 only when none failed,
// 2 on a usage error. SIGINT, SIGTERM and SIGHUP cancel the running
// stitches (their temporaries go, finished panoramas stay) and end it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

extern "C" {
#include <libavutil/log.h>
}

#include "batch_plan.h"
#include "batch_progress.h"
#include "batch_queue.h"
#include "local_names.h"
#include "still_tagger.h"
#include "stitch_arguments.h"

using namespace vistamo;
using namespace vistamo::exporting;

// notr-begin: the terminal tool speaks English
namespace {

int signalPipe[2] = {-1, -1};


void onSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

// Names whose bytes are not UTF-8 are printed with those bytes escaped.
void say(const QString& line) {
    std::fprintf(stderr, "vistamo-stitch: %s\n", base::printable(line).toUtf8().constData());
}

// --list-outputs: each file planned as the run would plan it, nothing
// stitched. Standard output gets "FILE<TAB>OUTPUT" for every file that
// would be stitched or that --skip-existing keeps; the others are said on
// standard error. 0 when no file would fail.
int listOutputs(const BatchOptions& options) {
    int failed = 0;
    for (int k = 0; k < options.files.size(); ++k) {
        const QString& file = options.files[k];
        const FilePlan plan = planFile(file, options, k);
        const bool listed = plan.outcome == FilePlan::Export || (plan.outcome == FilePlan::Skip && !plan.target.isEmpty());
        if (listed)
            std::printf("%s\t%s\n", base::printable(file).toUtf8().constData(),
                        base::printable(plan.target).toUtf8().constData());
        else
            say(QStringLiteral("%1: %2").arg(file, plan.reason));
        failed += plan.outcome == FilePlan::Fail ? 1 : 0;
    }
    std::fflush(stdout);
    return failed > 0 ? 1 : 0;
}

// The terminal's side of the queue: one line per ended file, and on a
// terminal a line of progress bars (one per running file) redrawn below.
class Presenter : public QObject {
public:
    explicit Presenter(BatchQueue& queue) : queue_(queue), terminal_(isatty(STDOUT_FILENO) == 1) {
        redraw_.setInterval(250);
        connect(&redraw_, &QTimer::timeout, this, [this] { drawBars(); });
        connect(&queue, &BatchQueue::codecChosenByWidth, this, [this] {
            clearBars();
            say(QStringLiteral("panoramas wider than %1 pixels are H.265 (--codec h264 keeps H.264)")
                    .arg(kH264WidthLimit));
        });
        connect(&queue, &BatchQueue::fileSkipped, this, [this](const QString& file, const QString& reason) {
            clearBars();
            say(QStringLiteral("%1: skipped, %2").arg(file, reason));
        });
        connect(&queue, &BatchQueue::fileFailed, this, [this](const QString& file, const QString& reason) {
            bars_.erase(file);
            clearBars();
            say(QStringLiteral("%1: %2").arg(file, reason));
        });
        connect(&queue, &BatchQueue::fileStarted, this, [this](const QString& file) { bars_[file]; });
        connect(&queue, &BatchQueue::fileNote, this, [this](const QString& file, const QString& note) {
            clearBars();
            say(QStringLiteral("%1: %2").arg(file, note));
        });
        connect(&queue, &BatchQueue::fileProgress, this, [this](const QString& file, int percent) {
            Bar& bar = bars_[file];
            bar.percent = percent;
            bar.left.report(percent, clock_.elapsed());
        });
        connect(&queue, &BatchQueue::fileExported, this, [this](const QString& file, const QString& target, qint64 ms) {
            bars_.erase(file);
            clearBars();
            std::printf("%s -> %s (%.1f s)\n", base::printable(file).toUtf8().constData(),
                        base::printable(QDir::toNativeSeparators(target)).toUtf8().constData(), double(ms) / 1000);
            std::fflush(stdout);
        });
        connect(&queue, &BatchQueue::fileCancelled, this, [this](const QString& file) {
            bars_.erase(file);
            clearBars();
            say(QStringLiteral("%1: cancelled").arg(file));
        });
        connect(&queue, &BatchQueue::finished, this, [this](bool cancelled) { finish(cancelled); });
    }

    void start() {
        clock_.start();
        if (terminal_)
            redraw_.start();
        queue_.start();
    }

private:
    struct Bar {
        int percent = 0;
        TimeLeft left;
    };

    // The terminal's width now (it may have been resized), 80 when unknown.
    static int terminalWidth() {
        winsize size = {};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    void drawBars() {
        if (!terminal_ || bars_.empty())
            return;
        QVector<BarState> states;
        for (const auto& [file, bar] : bars_)
            states.push_back({base::printable(QFileInfo(file).fileName()), bar.percent, bar.left.secondsAt(clock_.elapsed())});
        // One column short of the width: a line that fills it would leave
        // some terminals waiting to wrap, and the next redraw a line lower.
        const QString line = progressLine(states, terminalWidth() - 1);
        std::printf("\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stdout);
        barsShown_ = true;
    }

    void clearBars() {
        if (barsShown_)
            std::printf("\r\033[K");
        barsShown_ = false;
    }

    void finish(bool cancelled) {
        redraw_.stop();
        clearBars();
        // What a signal stopped counts as failed: it was not exported.
        const int failed = queue_.failedCount() + queue_.cancelledCount();
        std::printf("%d exported, %d failed, %d skipped\n", queue_.exportedCount(), failed, queue_.skippedCount());
        std::fflush(stdout);
        QCoreApplication::exit(cancelled ? 130 : failed > 0 ? 1 : 0);
    }

    BatchQueue& queue_;
    const bool terminal_;
    std::map<QString, Bar> bars_;  // the running files, by name
    QElapsedTimer clock_;
    bool barsShown_ = false;
    QTimer redraw_;
};

}  // namespace
// notr-end

int main(int argc, char** argv) {
    // Paths are bytes from argv to open, whatever their encoding.
    base::useByteExactNames();
    QCoreApplication application(argc, argv);
    av_log_set_level(AV_LOG_QUIET);  // a damaged file is our one line, not FFmpeg's
    // The jobs' own log lines are the player's; this tool says its own.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.value(0) == QLatin1String("--help") || arguments.value(0) == QLatin1String("-h")) {
        std::fputs(kStitchUsage, stdout);
        return 0;
    }
    BatchOptions options;
    QString reason;
    bool showUsage = true;
    if (!parseStitchArguments(arguments, options, reason, &showUsage)) {
        say(reason);
        if (showUsage)
            std::fputs(kStitchUsage, stderr);
        return 2;
    }
    if (options.listOutputs)
        return listOutputs(options);
    const QString programs = QCoreApplication::applicationDirPath();
    BatchQueue queue(options, QDir(programs).filePath(QStringLiteral("Converter")), findExiftool(programs));
    Presenter presenter(queue);
    // Signals reach the event loop through a pipe: the handler only writes.
    if (pipe(signalPipe) != 0)
        return 1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    QSocketNotifier signalArrived(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalArrived, &QSocketNotifier::activated, &queue, [&queue] {
        unsigned char byte;
        [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
        queue.cancel();
    });
    presenter.start();
    return application.exec();
}
