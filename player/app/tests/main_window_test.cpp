// The main window with real playback of the generated samples (Qt Test,
// under a display): open paths, kinds, view modes, capture, the playlist.
#include <sys/stat.h>

#include <cmath>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSettings>
#include <QtTest>

#include "bottom_bar.h"
#include "export_controller.h"
#include "export_plan.h"
#include "feedback.h"
#include "gl_view.h"
#include "main_window.h"
#include "on_screen_message.h"
#include "playback_controller.h"
#include "settings.h"
#include "statistics_overlay.h"
#include "playlist_model.h"
#include "playlist.h"
#include "progress_slider.h"
#include "resources.h"
#include "title_bar.h"
#include "type_bar.h"
#include "video_texture_player.h"
#include "video_type_dlg.h"
#include "view_controller.h"
#include "custom_menu.h"

using namespace vistamo;

namespace {

const QString kSamples = QStringLiteral(VISTAMO_SAMPLES_DIR);

// PSNR of two pictures of one size, over their colour channels, each
// halved first (their own resampling differs in its finest detail).
double picturePsnr(const QImage& a, const QImage& b) {
    const QImage x = a.scaled(a.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(b.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d[3] = {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]), qBlue(p[col]) - qBlue(q[col])};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The converter's command line of the window's export of this type (empty
// when the file's two-lens calibration cannot be read).
QStringList converterLine(app::MainWindow& window, int exportType) {
    convert::ConvertRequest request;
    if (!window.exportController()->currentRequest(exportType, request))
        return {};
    return exporting::commandLine(request);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<app::MainWindow> window_;
    QStringList messages_;  // "title|message" of every dialog run

    app::MainWindow& window() { return *window_; }
    void openWindow() {
        window_ = std::make_unique<app::MainWindow>(nullptr, QStringLiteral("en_US"), dir_.filePath("VistamoPlayer.ini"),
                                                    QSize(1000, 600), dir_.filePath("VistamoPlayer.plist"));
        window().setDialogRunner([this](ui::Feedback& dialog) {
            messages_ << dialog.header()->findChild<QLabel*>()->text() + QLatin1Char('|') + dialog.message();
            return 0;
        });
        window().initPlayList();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    // The window closed and opened again, as at the next start.
    void reopenWindow() {
        window().close();
        window_.reset();
        openWindow();
    }
    bool waitForPicture() {
        QElapsedTimer t;
        t.start();
        while (!window().frameRenderer()->frameReceived() && t.elapsed() < 10000)
            QTest::qWait(20);
        QTest::qWait(100);
        return window().frameRenderer()->frameReceived();
    }

private slots:
    void initTestCase() { ui::initResources(); }

    void init() {
        messages_.clear();
        openWindow();
    }

    void cleanup() {
        window().close();
        window_.reset();
        QFile::remove(dir_.filePath("VistamoPlayer.plist"));
        QFile::remove(dir_.filePath("VistamoPlayer.ini"));
    }

    void startsWithTheDropPrompt() {
        QVERIFY(window().dropFrame()->isVisible());
        QVERIFY(window().view()->isHidden());
        QVERIFY(window().controlBar()->isHidden());
    }

    void kindsFromTheFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("image");
        QTest::newRow("twins video") << "twins.mp4" << 2 << false;
        QTest::newRow("twins still") << "twins.jpg" << 2 << true;
        QTest::newRow("sphere still") << "sphere.jpg" << 1 << true;
        QTest::newRow("standard video") << "standard.mp4" << 0 << false;
    }
    void kindsFromTheFiles() {
        QFETCH(QString, file);
        const QString path = kSamples + QLatin1Char('/') + file;
        window().openMediaFile(path);
        QVERIFY(waitForPicture());
        QTEST(window().view()->kind(), "kind");
        QTEST(window().isImage(), "image");
        QVERIFY(window().dropFrame()->isHidden());
        QVERIFY(window().view()->isVisible());
        QVERIFY(window().controlBar()->isVisible());
        QCOMPARE(window().titleBar()->pathLabel()->text(), path);
        QCOMPARE(window().controlBar()->exportButton()->isVisibleTo(window().controlBar()), window().view()->kind() != 0);
        // The probe adds the row with its kind.
        QTRY_COMPARE_WITH_TIMEOUT(window().playList()->FindRow(path), 0, 5000);
        QTEST(window().playList()->entryAt(0).model, "kind");
        QVERIFY(messages_.isEmpty());
    }

    // Every suffix we open yields its calibration: a two-lens still saved as
    // .jpeg and a two-lens clip in .mov open stitched.
    void twoLensFilesOfEverySuffixOpenStitched() {
        QVERIFY(QFile::copy(kSamples + "/twins.jpg", dir_.filePath("still.jpeg")));
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", kSamples + "/twins.mp4", "-c", "copy",
                                              "-map_metadata", "0", "-movflags", "use_metadata_tags",
                                              dir_.filePath("clip.mov")}) == 0);
        for (const QString& name : {QStringLiteral("still.jpeg"), QStringLiteral("clip.mov")}) {
            window().openMediaFile(dir_.filePath(name));
            QVERIFY(waitForPicture());
            QCOMPARE(window().view()->kind(), 2);
            QVERIFY(window().view()->twinsModel().texCoordsReady);
        }
        QVERIFY(messages_.isEmpty());
    }

    // "Open file…" (Ctrl+O) opens a file as every other way does: its kind
    // from its calibration; a cancelled dialog leaves the file shown.
    void theOpenDialogTakesTheKindFromTheFile() {
        window().openMediaFile(kSamples + "/standard.jpg");
        QVERIFY(waitForPicture());
        QCOMPARE(window().view()->kind(), 0);
        QString answer = kSamples + "/twins.jpg";
        window().setOpenPathAsker([&answer] { return answer; });
        QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(waitForPicture());
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QCOMPARE(window().view()->kind(), 2);
        QVERIFY(window().view()->twinsModel().texCoordsReady);
        answer.clear();
        QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QCOMPARE(window().view()->kind(), 2);
        QVERIFY(messages_.isEmpty());
    }

    // V steadies a shaken two-lens clip: the bar shows the analysis, the
    // row keeps the choice, and a paused frame looks as the stabilized
    // export's frame of the same time does.
    void stabilizationSteadiesTheViewAsTheExportDoes() {
        const QString cache = dir_.filePath("cache/VistamoPlayer/motion");
        window().viewController()->setMotionCache(cache);
        const QString clip = dir_.filePath("shaken.mp4");
        QVERIFY(QFile::copy(kSamples + "/shake/shake.mp4", clip));
        window().openMediaFile(clip);
        QVERIFY(waitForPicture());
        QTest::keyClick(&window(), Qt::Key_V);
        QCOMPARE(int(window().viewController()->stabilize()), int(motion::StabilizeMode::Smooth));
        QVERIFY(window().controlBar()->stabilizeSmoothAction()->isChecked());
        QCOMPARE(window().onScreenMessage()->text(), QStringLiteral("Stabilize: smooth"));
        QVERIFY(window().controlBar()->analysisLabel()->isVisible());
        QVERIFY(window().controlBar()->analysisLabel()->text().startsWith("Steadying"));
        QTRY_COMPARE_WITH_TIMEOUT(window().viewController()->analysisDone(), 1.0, 20000);
        QTRY_VERIFY(!window().controlBar()->analysisLabel()->isVisible());
        QCOMPARE(int(window().playList()->StabilizeOf(clip)), int(motion::StabilizeMode::Smooth));
        QVERIFY(window().viewController()->statusLines().value(0).startsWith("Stabilize: smooth, motion analysed 100%"));

        // A frame in the middle, paused, from the back of the export's centre.
        auto pausedAt = [this](qint64 ms, double yaw) {
            window().player()->pause(true);
            window().player()->seek(ms);
            QTest::qWait(600);
            window().view()->setCamera(yaw, 10, 3);
            QTest::qWait(200);
            return window().view()->grabFramebuffer();
        };
        const QImage steadied = pausedAt(1500, 180 + 30);
        QVERIFY(window().view()->shownTurn().turned);

        // The same file exported steadied, as vistamo-stitch does with the
        // analysis the view made (read from the same cache).
        auto exportedFrame = [&](const QString& folder, const QStringList& options) {
            QDir().mkpath(dir_.filePath(folder));
            QProcess stitch;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
            stitch.setProcessEnvironment(env);
            stitch.start(QStringLiteral(VISTAMO_STITCH_PATH), options + QStringList{"--output-dir", dir_.filePath(folder), clip});
            if (!stitch.waitForFinished(120000) || stitch.exitCode() != 0)
                return QImage();
            window().openMediaFile(dir_.filePath(folder + "/shaken_pano.mp4"));
            if (!waitForPicture() || window().view()->kind() != 0)
                return QImage();
            // The export faces the other way from the two-lens view.
            return pausedAt(1500, 30);
        };
        const QImage exported = exportedFrame("steady", {"--stabilize", "smooth"});
        const QImage recorded = exportedFrame("plain", {});
        QVERIFY(!exported.isNull() && !recorded.isNull());
        const double psnr = picturePsnr(steadied, exported), unsteadied = picturePsnr(steadied, recorded);
        std::printf("a paused steadied frame against the steadied export's: %.2f dB (the plain export's %.2f dB)\n",
                    psnr, unsteadied);
        QVERIFY2(psnr >= 30, qPrintable(QString::number(psnr)));
        QVERIFY(psnr > unsteadied + 3);
    }

    void positionAndLengthFollowThePlayback() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QTRY_COMPARE_WITH_TIMEOUT(window().controlBar()->lengthLabel()->text(), QStringLiteral("00:00:03"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(window().controlBar()->positionLabel()->text(), QStringLiteral("00:00:01"), 3000);
        QVERIFY(window().controlBar()->progressSlider()->sliderPosition() >= 1000);
    }

    // Key I shows what the playback does: the decoder, the source, its
    // colour rule and the frame counts, refreshed while it plays.
    void theStatisticsOverlayCountsThePlayback() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QTest::keyClick(&window(), Qt::Key_I);
        QLabel* overlay = window().statisticsOverlay();
        QVERIFY(overlay->isVisible());
        const QString first = overlay->text();
        QVERIFY2(first.contains("Decoder: FFmpeg (software)"), qPrintable(first));
        QVERIFY2(first.contains("Source: 960×480 at 30.00 fps"), qPrintable(first));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->text() != first && overlay->text().contains("Colour: BT.709 limited") &&
                                     overlay->text().contains(" paints/s"), 3000);
        QTest::keyClick(&window(), Qt::Key_I);
        QVERIFY(overlay->isHidden());
    }

    // "Shown" counts frames that reached the screen: at the end it is the
    // view's count of new frames painted, and every decoded frame is shown
    // or dropped.
    void theOverlayCountsOnlyFramesThatReachedTheScreen() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->hasEnded(), 8000);
        QTest::qWait(200);
        const media::PlaybackStatistics stats = window().player()->statistics();
        const render::GLView::PaintCounts painted = window().view()->paintCounts();
        QCOMPARE(stats.shown, window().view()->framesOnScreen());
        QVERIFY2(std::abs(stats.shown - painted.newFrames) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(stats.shown).arg(painted.newFrames)));
        QCOMPARE(stats.shown + stats.dropped, stats.decoded);
        QTest::keyClick(&window(), Qt::Key_I);
        QTRY_VERIFY(window().statisticsOverlay()->text().contains(
            QStringLiteral("shown %1, dropped %2").arg(stats.shown).arg(stats.dropped)));
    }

    void theWatchdogGivesUpWithOneMessage() {
        // A renderer that never hands a frame to the view.
        window().frameRenderer()->setView(nullptr);
        window().openMediaFile(kSamples + "/twins.mp4");
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 15000);
        QCOMPARE(messages_[0], QStringLiteral("Vistamo Player|No picture could be shown from this file."));
        QTRY_VERIFY_WITH_TIMEOUT(!window().player()->isPlaying(), 3000);
        QTest::qWait(1500);
        QCOMPARE(messages_.size(), 1);  // no restart after giving up
        window().frameRenderer()->setView(window().view());
    }

    void aGrooveClickSeeksAndMaximiseToggles() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        window().player()->pause(true);
        app::ProgressSlider* bar = window().controlBar()->progressSlider();
        QTRY_VERIFY(bar->maximum() > 2900);
        const QPoint at(bar->width() * 3 / 4, bar->height() / 2);
        const int target = bar->valueAt(at);
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(window().player()->position() - target) < 100, 3000);
        QTRY_COMPARE(window().controlBar()->positionLabel()->text(), QStringLiteral("00:00:0%1").arg(target / 1000));
        window().titleBar()->maximizeButton()->click();
        QTRY_VERIFY(window().isMaximized() || window().windowState() & Qt::WindowMaximized);
        window().titleBar()->maximizeButton()->click();
        QTRY_VERIFY(!(window().windowState() & Qt::WindowMaximized));
    }

    // Switching views keeps a paused clip paused, showing the same picture.
    void aPausedClipStaysPausedInEveryView() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QTest::keyClick(&window(), Qt::Key_Space);
        QTRY_VERIFY(window().player()->isPaused());
        const qint64 at = window().player()->position();
        QTest::keyClick(&window(), Qt::Key_4);
        QTRY_VERIFY(window().sourceWidget()->isVisible());
        QTest::qWait(400);
        const QImage first = window().sourceWidget()->grab().toImage();
        QTest::qWait(600);
        const QImage second = window().sourceWidget()->grab().toImage();
        QVERIFY(window().player()->isPaused());
        QCOMPARE(window().player()->position(), at);
        QCOMPARE(first, second);
        QVERIFY(!first.isNull());
        QTest::keyClick(&window(), Qt::Key_1);
        QTest::qWait(500);
        QVERIFY(window().player()->isPaused());
        QCOMPARE(window().player()->position(), at);
    }

    // After the end the bar stays at the end; a seek shows that picture,
    // paused, and Play goes on from there.
    void aSeekAfterTheEndShowsThatPictureAndPlaysOnFromIt() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->hasEnded(), 8000);
        QTRY_COMPARE(window().controlBar()->positionLabel()->text(), QStringLiteral("00:00:02"));
        const QImage last = window().view()->grabFramebuffer();
        // Left: five seconds back, here the start of a three-second clip.
        QTest::keyClick(&window(), Qt::Key_Left);
        QTRY_VERIFY(window().player()->isPaused());
        QTRY_COMPARE(window().controlBar()->positionLabel()->text(), QStringLiteral("00:00:00"));
        QTRY_VERIFY(window().view()->grabFramebuffer() != last);
        // A click on the bar after the end goes there too.
        QTest::keyClick(&window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->hasEnded(), 8000);
        app::ProgressSlider* bar = window().controlBar()->progressSlider();
        const QPoint at(bar->width() / 2, bar->height() / 2);
        const int target = bar->valueAt(at);
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(window().player()->position() - target) < 100, 3000);
        QTRY_COMPARE(window().controlBar()->positionLabel()->text(), QStringLiteral("00:00:0%1").arg(target / 1000));
        QVERIFY(window().player()->isPaused());
        // Play goes on from the picture shown, not from the start.
        qint64 least = window().player()->position();
        QTest::keyClick(&window(), Qt::Key_Space);
        QTRY_VERIFY(!window().player()->isPaused());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500 && window().player()->isPlaying()) {
            least = std::min(least, window().player()->position());
            QTest::qWait(20);
        }
        QVERIFY2(least >= target - 100, qPrintable(QString::number(least)));
    }

    // The keys users of other players expect, each said on screen.
    void frameStepsSpeedLoopAndViewResetByKey() {
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        QLabel* said = window().onScreenMessage();
        // Speed, kept in pitch by the playback layer.
        QTest::keyClick(&window(), Qt::Key_BracketRight);
        QCOMPARE(window().player()->speed(), 1.25);
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), QString::fromUtf8("Speed 1.25×"));
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(&window(), Qt::Key_BracketLeft);
        QCOMPARE(window().player()->speed(), 0.5);
        QTest::keyClick(&window(), Qt::Key_Backspace);
        QCOMPARE(window().player()->speed(), 1.0);
        QCOMPARE(said->text(), QString::fromUtf8("Speed 1×"));
        // Frame steps pause, then go one frame (1/30 s) on or back.
        QTest::keyClick(&window(), Qt::Key_Period);
        QTRY_VERIFY(window().player()->isPaused());
        QTest::qWait(200);
        const qint64 at = window().player()->position();
        QTest::keyClick(&window(), Qt::Key_Period);
        QTRY_VERIFY(std::abs(window().player()->position() - (at + 33)) <= 1);
        QTest::keyClick(&window(), Qt::Key_Comma);
        QTRY_VERIFY(std::abs(window().player()->position() - at) <= 1);
        // The A-B loop: from here to 0.6 s on, played again and again.
        QTest::keyClick(&window(), Qt::Key_B);
        QCOMPARE(said->text(), QStringLiteral("Loop from 00:00:00"));
        QTest::keyClick(&window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->position() > at + 600, 3000);
        QTest::keyClick(&window(), Qt::Key_B);
        QVERIFY(said->text().startsWith("Loop 00:00:00 to 00:00:0"));
        const qint64 b = window().playbackController()->loopEnd();
        QElapsedTimer looped;
        looped.start();
        qint64 highest = 0;
        while (looped.elapsed() < 3500) {
            highest = std::max(highest, window().player()->position());
            QTest::qWait(20);
        }
        QVERIFY(window().player()->isPlaying() && !window().player()->hasEnded());
        QVERIFY2(highest < b + 150, qPrintable(QStringLiteral("%1 past %2").arg(highest).arg(b)));
        QTest::keyClick(&window(), Qt::Key_B);
        QCOMPARE(said->text(), QStringLiteral("Loop off"));
        // The view back to its preset; lens matching and levelling said.
        window().view()->setCamera(33, 20, 1);
        QTest::keyClick(&window(), Qt::Key_R);
        QCOMPARE(window().view()->zoomLevel(), 3);
        QCOMPARE(window().view()->pitch(), 0.0);
        QTest::keyClick(&window(), Qt::Key_L);
        QCOMPARE(said->text(), QStringLiteral("Lens matching off"));
        QTest::keyClick(&window(), Qt::Key_L);
        window().view()->setCamera(180, 0, 3);  // the export's centre
        QTest::keyClick(&window(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(said->text(), QString::fromUtf8("Level 0.0°, 0.5°"));
        // ? and F1 list every key.
        QTest::keyClick(&window(), Qt::Key_F1);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].startsWith("Keys|"));
        for (const char* text : {"Space", "Backspace", "Ctrl+O", "Shift+Left", "A-B loop", "Previous frame"})
            QVERIFY2(messages_[0].contains(QLatin1String(text)), text);
    }

    // Between starts: the volume, the recent files (in the title bar's
    // menu) and where a video was left, resumed unless near an end.
    void volumeRecentFilesAndPositionsAreKept() {
        const QString longClip = dir_.filePath("long clip.mp4");
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-stream_loop", "4", "-i", kSamples + "/twins.mp4",
                                              "-c", "copy", longClip}) == 0);
        window().controlBar()->volumeSlider()->setValue(30);
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        window().openMediaFile(longClip);
        QVERIFY(waitForPicture());
        QTRY_VERIFY(window().player()->duration() > 14000);
        window().player()->seek(7000);
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->position() >= 7000, 3000);
        reopenWindow();
        QCOMPARE(window().controlBar()->volumeSlider()->value(), 30);
        QCOMPARE(window().settings().recentFiles().mid(0, 2), QStringList({longClip, kSamples + "/twins.jpg"}));
        const QList<QAction*> menu = window().titleBar()->menu()->actions();
        QVERIFY(menu[0]->text().startsWith("Open file"));
        QCOMPARE(menu[1]->menu()->actions().value(0)->text(), QStringLiteral("long clip.mp4"));
        menu[1]->menu()->actions()[0]->trigger();
        QVERIFY(waitForPicture());
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->position() >= 7000, 3000);
        QTRY_VERIFY(window().onScreenMessage()->text().startsWith("Resumed at 00:00:07"));
        // Left near the start: the next open starts from the beginning.
        window().player()->seek(1000);
        QTRY_VERIFY(window().player()->position() < 3000);
        reopenWindow();
        window().openMediaFile(longClip);
        QVERIFY(waitForPicture());
        QTest::qWait(500);
        QVERIFY(window().player()->position() < 3000);
    }

    // A file named relative to the working folder is kept by its full
    // path: its row opens after the folder changes, and a row an older
    // version wrote relative is taken from the playlist's folder.
    void rowsKeepFullPathsWhateverTheWorkingFolder() {
        const QString before = QDir::currentPath();
        QDir::setCurrent(kSamples + "/slanted");
        window().openMediaFile(QStringLiteral("../twins.jpg"));
        QVERIFY(waitForPicture());
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QTRY_COMPARE_WITH_TIMEOUT(window().playList()->FindRow(kSamples + "/twins.jpg"), 0, 5000);
        QDir::setCurrent(QStringLiteral("/"));
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        emit window().playList()->StartPlay(window().playList()->entryAt(0).path, 2);
        QVERIFY(waitForPicture());
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
        window().close();
        window_.reset();
        // An older playlist with a row relative to its own folder.
        QFile old(dir_.filePath("VistamoPlayer.plist"));
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(QFile::copy(kSamples + "/twins.jpg", dir_.filePath("near.jpg")));
        old.write("<?xml version=\"1.0\"?><plist><item type=\"image\"><name>near</name><path>near.jpg</path>"
                  "<extip>jpg</extip><model>2</model></item></plist>");
        old.close();
        openWindow();
        QCOMPARE(window().playList()->entryAt(0).path, dir_.filePath("near.jpg"));
        QDir::setCurrent(before);
    }

    // Help opens the document of the language, or says where it is when no
    // viewer can be started.
    void helpWithoutAViewerSaysWhereTheDocumentIs() {
        QString opened;
        window().titleBar()->setDocumentOpener([&opened](const QString& path) {
            opened = path;
            return true;
        });
        QAction* help = nullptr;
        for (QAction* action : window().titleBar()->menu()->actions())
            if (action->text() == QStringLiteral("Help"))
                help = action;
        QVERIFY(help);
        help->trigger();
        QVERIFY2(opened.endsWith("/vistamo_help_en.pdf") && QFile::exists(opened), qPrintable(opened));
        QVERIFY(messages_.isEmpty());
        window().titleBar()->setDocumentOpener([](const QString&) { return false; });
        help->trigger();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains("No program to show PDF documents") && messages_[0].contains(opened),
                 qPrintable(messages_[0]));
    }

    void dropsAndPlaylistStartsOpenFiles() {
        auto mime = [](const QStringList& files) {
            auto* data = new QMimeData;
            QList<QUrl> urls;
            for (const QString& f : files)
                urls << QUrl::fromLocalFile(f);
            data->setUrls(urls);
            return data;
        };
        // Two files at once are refused at drag enter.
        std::unique_ptr<QMimeData> two(mime({kSamples + "/twins.mp4", kSamples + "/standard.mp4"}));
        QDragEnterEvent enterTwo(QPoint(50, 50), Qt::CopyAction, two.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enterTwo);
        QVERIFY(!enterTwo.isAccepted());
        // One file dropped on the window opens with its kind.
        std::unique_ptr<QMimeData> one(mime({kSamples + "/twins.jpg"}));
        QDragEnterEvent enterOne(QPoint(50, 50), Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enterOne);
        QVERIFY(enterOne.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &drop);
        QVERIFY(waitForPicture());
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QCOMPARE(window().view()->kind(), 2);
        // On the source view: opened there, the kind left as it was.
        window().controlBar()->sourceAction()->trigger();
        QTRY_VERIFY(window().sourceWidget()->isVisible());
        std::unique_ptr<QMimeData> other(mime({kSamples + "/standard.jpg"}));
        QDragEnterEvent enterSource(QPoint(20, 20), Qt::CopyAction, other.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window().sourceWidget(), &enterSource);
        QDropEvent onSource(QPointF(20, 20), Qt::CopyAction, other.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window().sourceWidget(), &onSource);
        QCOMPARE(window().currentFile(), kSamples + "/standard.jpg");
        // A playlist double click starts its row with the recorded kind.
        window().controlBar()->panoAction()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window().playList()->FindRow(kSamples + "/twins.jpg") >= 0, true, 5000);
        const int row = window().playList()->FindRow(kSamples + "/twins.jpg");
        window().frameRenderer()->clearFrameReceived();
        emit window().playList()->table()->doubleClicked(window().playList()->model()->index(row, 1));
        QVERIFY(waitForPicture());
        QCOMPARE(window().currentFile(), kSamples + "/twins.jpg");
        QCOMPARE(window().view()->kind(), 2);
        QVERIFY(messages_.isEmpty());
    }

    void playPauseAndTheMediaTypeDialog() {
        window().openMediaFile(kSamples + "/standard.mp4");
        QVERIFY(waitForPicture());
        QCOMPARE(window().view()->kind(), 0);
        window().controlBar()->playButton()->click();
        QTRY_VERIFY(window().player()->isPaused());
        window().controlBar()->playButton()->click();
        QTRY_VERIFY(!window().player()->isPaused());
        // "Media type…" in the title bar's menu: the choice is used at once
        // and remembered in the playlist.
        QAction* type = window().titleBar()->menu()->actions().last();
        QCOMPARE(type->text(), QStringLiteral("Media type…"));
        QTimer::singleShot(300, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<ui::VideoTypeDlg*>(w); dialog && dialog->isVisible())
                    dialog->twinsButton()->click();
        });
        type->trigger();
        QCOMPARE(window().view()->kind(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(window().playList()->FindRow(kSamples + "/standard.mp4") >= 0, true, 5000);
        QTRY_COMPARE(window().playList()->entryAt(window().playList()->FindRow(kSamples + "/standard.mp4")).model, 2);
    }

    void unsupportedAndVanishedFilesAreNamed() {
        QFile::copy(kSamples + "/scene.png", dir_.filePath("photo.jpg"));
        for (const QString& path : {dir_.filePath("clip.Mp4"), dir_.filePath("photo.jpe"), dir_.filePath("photo.jpg")})
            window().openMediaFile(path);
        QCOMPARE(messages_.size(), 3);
        QCOMPARE(messages_[0], dir_.filePath("clip.Mp4") + "|File format not supported!(.mp4, .mov, .flv, .jpeg)");
        QVERIFY(window().dropFrame()->isVisible());
        // A supported name that is gone: one message, the window stays usable.
        messages_.clear();
        window().openMediaFile(dir_.filePath("gone.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 5000);
        QVERIFY(messages_[0].contains("gone.mp4"));
        window().openMediaFile(kSamples + "/twins.mp4");
        QVERIFY(waitForPicture());
        // The vanished file got no row, and its probe took no other file's duration.
        QTRY_COMPARE_WITH_TIMEOUT(window().playList()->FindRow(kSamples + "/twins.mp4"), 0, 5000);
        QCOMPARE(window().playList()->rowCount(), 1);
        QCOMPARE(window().playList()->entryAt(0).extip, QStringLiteral("00:00:03"));
    }

    // Special files dropped on the window or on the playlist: refused by
    // their type before anything opens them, with the reason, and the
    // window is left as it was.
    void droppedSpecialFilesAreRefusedByTheirType() {
        QVERIFY(mkfifo(QFile::encodeName(dir_.filePath("drop.jpg")).constData(), 0600) == 0);
        QVERIFY(mkfifo(QFile::encodeName(dir_.filePath("drop.mp4")).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(dir_.filePath("album.jpg")));
        for (const QString& name : {QStringLiteral("drop.jpg"), QStringLiteral("drop.mp4"), QStringLiteral("album.jpg")}) {
            messages_.clear();
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(dir_.filePath(name))});
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QElapsedTimer took;
            took.start();
            QApplication::sendEvent(&window(), &drop);
            QVERIFY(took.elapsed() < 1000);
            QCOMPARE(messages_.size(), 1);
            QVERIFY2(messages_[0].startsWith("Vistamo Player|Cannot open " + dir_.filePath(name) + ": is a"),
                     qPrintable(messages_[0]));
            QVERIFY(window().dropFrame()->isVisible());
            QVERIFY(window().currentFile().isEmpty());
        }
        // On the playlist: one message for all of them, and no rows.
        messages_.clear();
        emit window().playList()->AddFiles({dir_.filePath("drop.jpg"), dir_.filePath("drop.mp4"),
                                            dir_.filePath("album.jpg"), dir_.filePath("notes.txt")});
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("Vistamo Player|These files could not be added:\n" + dir_.filePath("drop.jpg") +
                                         ": is a FIFO, not a regular file\n" + dir_.filePath("drop.mp4") + ": is a FIFO"),
                 qPrintable(messages_[0]));
        QVERIFY(messages_[0].contains(dir_.filePath("album.jpg") + ": is a directory"));
        QCOMPARE(window().playList()->rowCount(), 0);
    }

    // Damaged files chosen with "+": one message names each and why, and the
    // good file among them is added.
    void brokenFilesAddedAreNamedOnce() {
        const QString damaged = kSamples + "/damaged/";
        emit window().playList()->AddFiles({damaged + "empty.mp4", damaged + "truncated.mp4", kSamples + "/twins.mp4",
                                            damaged + "zeroed-moov.mp4", damaged + "png-named.jpg"});
        QCOMPARE(messages_.size(), 1);
        const QString text = messages_[0];
        QVERIFY2(text.startsWith("Vistamo Player|These files could not be added:\n"), qPrintable(text));
        for (const char* name : {"empty.mp4: the file is empty", "truncated.mp4: not a media file",
                                 "zeroed-moov.mp4: ", "png-named.jpg: not a JPEG picture"})
            QVERIFY2(text.contains(damaged + name), qPrintable(name));
        QCOMPARE(window().playList()->rowCount(), 1);
        QCOMPARE(window().playList()->FindRow(kSamples + "/twins.mp4"), 0);
    }

    // A two-lens still whose calibration cannot be used: said once, and the
    // picture shown as recorded rather than a black stitch.
    void anUnusableCalibrationFallsBackToTheRecordedPicture() {
        QFile still(kSamples + "/twins.jpg");
        QVERIFY(still.open(QIODevice::ReadOnly));
        QByteArray bytes = still.readAll();
        bytes.replace(bytes.indexOf("_0.8_"), 5, "_nan_");
        QFile bad(dir_.filePath("nan.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write(bytes) == bytes.size());
        bad.close();
        window().openMediaFile(dir_.filePath("nan.jpg"));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains("nan.jpg cannot be stitched: the calibration cannot be used"), qPrintable(messages_[0]));
        QCOMPARE(window().view()->kind(), 0);
        QVERIFY(waitForPicture());
        const QImage shown = window().view()->grabFramebuffer();
        int lit = 0;
        for (int y = 0; y < shown.height(); y += 8)
            for (int x = 0; x < shown.width(); x += 8)
                lit += qGray(shown.pixel(x, y)) > 24;
        QVERIFY(lit > (shown.width() / 8) * (shown.height() / 8) / 4);
    }

    // What the screen shows, not what a grab renders: after full screen the
    // picture fills the grown view, with no paint asked for (a still).
    void fullScreenIsPaintedWhole() {
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        window().setFullscreen();
        // The first dark corner on the screen, or empty when all are lit.
        const auto darkCorner = [this] {
            const QRect area(window().view()->mapTo(&window(), QPoint(0, 0)), window().view()->size());
            const QImage shown = window().screen()->grabWindow(window().winId()).toImage().copy(area);
            const int w = shown.width(), h = shown.height();
            for (const QRect& corner : {QRect(w * 3 / 4, 0, w / 4, h / 4), QRect(w * 3 / 4, h * 3 / 4, w / 4, h / 4),
                                        QRect(0, 0, w / 4, h / 4)}) {
                const QImage part = shown.copy(corner);
                int lit = 0;
                for (int y = 0; y < part.height(); y += 4)
                    for (int x = 0; x < part.width(); x += 4)
                        lit += qGray(part.pixel(x, y)) > 24;
                if (lit <= (part.width() / 4) * (part.height() / 4) / 2)
                    return QStringLiteral("a dark corner at %1,%2 of %3x%4").arg(corner.x()).arg(corner.y()).arg(w).arg(h);
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(window().view()->width() > 1000, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(darkCorner(), QString(), 5000);
        // A capture is the picture the screen shows, the right way up.
        const QRect area(window().view()->mapTo(&window(), QPoint(0, 0)), window().view()->size());
        const QImage screen =
            window().screen()->grabWindow(window().winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
        const QImage grabbed = window().view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(grabbed.size(), screen.size());
        double difference = 0;
        int samples = 0;
        // (the top three quarters: the control bar may lie over the bottom)
        for (int y = 0; y < screen.height() * 3 / 4; y += 7)
            for (int x = 0; x < screen.width(); x += 7, ++samples)
                difference += std::abs(qGray(screen.pixel(x, y)) - qGray(grabbed.pixel(x, y)));
        QVERIFY2(difference / samples < 4, qPrintable(QString::number(difference / samples)));
        window().setFullscreen();
    }

    void viewModesAndShowSource() {
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        window().controlBar()->fisheyeAction()->trigger();
        QCOMPARE(window().view()->viewMode(), 1);
        window().controlBar()->sourceAction()->trigger();
        QCOMPARE(window().view()->viewMode(), 3);
        QTRY_VERIFY(window().sourceWidget()->isVisible());
        QVERIFY(window().view()->isHidden());
        // Back from the source: the still decodes into the view again.
        window().controlBar()->panoAction()->trigger();
        QCOMPARE(window().view()->viewMode(), 0);
        QVERIFY(window().view()->isVisible());
        QVERIFY(waitForPicture());
        // Full screen and back, from the keyboard.
        const QRect before = window().geometry();
        QTest::keyClick(&window(), Qt::Key_F);
        QTRY_COMPARE(window().geometry(), window().screen()->geometry());
        QTest::keyClick(&window(), Qt::Key_Escape);
        QTRY_COMPARE(window().geometry(), before);
        // The keyboard: 3 is the little planet.
        QTest::keyClick(&window(), Qt::Key_3);
        QCOMPARE(window().view()->viewMode(), 2);
    }

    // "Match lenses": on by default; the menu entry and the L key switch it,
    // the view and the export follow, and the next start remembers it.
    void matchLensesIsOneSwitchForViewAndExport() {
        QAction* match = window().controlBar()->matchLensesAction();
        QVERIFY(match->isChecked());
        QVERIFY(window().view()->matchLenses());
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        QVERIFY(!converterLine(window(), 4).contains("--no-match"));
        match->trigger();
        QVERIFY(!window().view()->matchLenses());
        QVERIFY(!match->isChecked());
        QVERIFY(window().view()->lensGains() == lens::LensGains());
        QCOMPARE(converterLine(window(), 4).value(8), QStringLiteral("--no-match"));
        QTest::keyClick(&window(), Qt::Key_L);
        QVERIFY(window().view()->matchLenses());
        QVERIFY(match->isChecked());
        // Back on for a still: matched at once, without a next frame.
        const lens::LensGains again = window().view()->lensGains();
        QVERIFY(again.a[0] > 0.9f && again.a[0] < 1.1f);
        QTest::keyClick(&window(), Qt::Key_L);
        QVERIFY(!window().view()->matchLenses());
        // A new window reads the switch back.
        window().close();
        window_ = std::make_unique<app::MainWindow>(nullptr, QStringLiteral("en_US"), dir_.filePath("VistamoPlayer.ini"),
                                                    QSize(1000, 600), dir_.filePath("VistamoPlayer.plist"));
        window().initPlayList();
        QVERIFY(!window().view()->matchLenses());
        QVERIFY(!window().controlBar()->matchLensesAction()->isChecked());
        window().setMatchLenses(true);
        QVERIFY(QSettings(dir_.filePath("VistamoPlayer.ini"), QSettings::IniFormat).value("/matchLenses").toBool());
    }

    void theHorizonIsLevelledByKeysKeptWithTheRowAndExported() {
        window().openMediaFile(kSamples + "/slanted/twins.jpg");
        QVERIFY(waitForPicture());
        QVERIFY(window().view()->level().isLevel());
        QVERIFY(!converterLine(window(), 4).contains("--level"));
        // Looking at the export's centre (the view's back for two lenses):
        // eight presses of Shift+Right and of Shift+Up turn it by 4 degrees
        // clockwise and raise it by 4.
        window().view()->setCamera(180, 0, 3);
        for (int k = 0; k < 8; ++k) {
            QTest::keyClick(&window(), Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(&window(), Qt::Key_Up, Qt::ShiftModifier);
        }
        const lens::Level level = window().view()->level();
        QVERIFY2(std::fabs(level.roll - 4) < 0.05f && std::fabs(level.pitch - 4) < 0.05f,
                 lens::formatLevel(level).c_str());
        // The arrows without Shift still seek and set the volume: the camera
        // and the level stay.
        QTest::keyClick(&window(), Qt::Key_Up);
        QCOMPARE(window().view()->level(), level);
        // Exported as shown, kept with the row.
        const QStringList args = converterLine(window(), 4);
        QCOMPARE(args.mid(8), (QStringList{"--level", QString::fromStdString(lens::formatLevel(level))}));
        QCOMPARE(window().playList()->LevelOf(kSamples + "/slanted/twins.jpg"), level);
        // Another file starts level; the first comes back levelled.
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        QVERIFY(window().view()->level().isLevel());
        window().openMediaFile(kSamples + "/slanted/twins.jpg");
        QVERIFY(waitForPicture());
        QCOMPARE(window().view()->level(), level);
        // A Standard file is not levelled: its export is a copy.
        window().openMediaFile(kSamples + "/standard.jpg");
        QVERIFY(waitForPicture());
        QTest::keyClick(&window(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(window().view()->level().isLevel());
        // "Reset horizon" in the view menu undoes it, for the view and the row.
        window().openMediaFile(kSamples + "/slanted/twins.jpg");
        QVERIFY(waitForPicture());
        window().controlBar()->resetHorizonAction()->trigger();
        QVERIFY(window().view()->level().isLevel());
        QVERIFY(window().playList()->LevelOf(kSamples + "/slanted/twins.jpg").isLevel());
        QVERIFY(!converterLine(window(), 4).contains("--level"));
    }

    void aShiftDragLevelsTheHorizon() {
        window().openMediaFile(kSamples + "/slanted/twins.jpg");
        QVERIFY(waitForPicture());
        window().view()->setCamera(180, 0, 3);
        QWidget* surface = window().view();  // its surface hands it the input
        // 30 pixels to the right is 9 degrees clockwise; the camera stays.
        const QPoint from(200, 150);
        QTest::mousePress(surface, Qt::LeftButton, Qt::ShiftModifier, from);
        QMouseEvent move(QEvent::MouseMove, from + QPoint(30, 0), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(30, 0));
        QVERIFY2(std::fabs(window().view()->level().roll - 9) < 0.05f, lens::formatLevel(window().view()->level()).c_str());
        QCOMPARE(window().view()->pitch(), 0.0);
        QCOMPARE(window().playList()->LevelOf(kSamples + "/slanted/twins.jpg"), window().view()->level());
        // Without Shift the same drag turns the camera, not the sphere.
        const lens::Level kept = window().view()->level();
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent plain(QEvent::MouseMove, from + QPoint(30, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &plain);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 0));
        QCOMPARE(window().view()->level(), kept);
    }

    void captureWritesTheViewOrSaysItFailed() {
        window().openMediaFile(kSamples + "/twins.jpg");
        QVERIFY(waitForPicture());
        QString proposed;
        const QString target = dir_.filePath("shot.JPG");
        window().setSavePathAsker([&](const QString& proposal) {
            proposed = proposal;
            return target;
        });
        QMetaObject::invokeMethod(window().controlBar(), "Capture");
        QCOMPARE(proposed, kSamples + "/twins_capture.JPG");
        QImageReader reader(target);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), window().view()->size() * window().view()->devicePixelRatio());
        window().setSavePathAsker([&](const QString&) { return dir_.filePath("no/such/folder/shot.jpg"); });
        QMetaObject::invokeMethod(window().controlBar(), "Capture");
        QCOMPARE(messages_, QStringList{"Vistamo Player|Save failed!"});
        // Never over the file being shown, nor a FIFO.
        const QByteArray still = [] {
            QFile f(kSamples + "/twins.jpg");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        window().setSavePathAsker([](const QString&) { return kSamples + "/twins.jpg"; });
        QMetaObject::invokeMethod(window().controlBar(), "Capture");
        QVERIFY(mkfifo(QFile::encodeName(dir_.filePath("fifo.jpg")).constData(), 0600) == 0);
        window().setSavePathAsker([&](const QString&) { return dir_.filePath("fifo.jpg"); });
        QMetaObject::invokeMethod(window().controlBar(), "Capture");
        QCOMPARE(messages_.size(), 3);
        QFile again(kSamples + "/twins.jpg");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), still);
        QVERIFY(QFileInfo(dir_.filePath("fifo.jpg")).isFile() == false);
    }

    void addedFilesArriveInOrderAndCloseSavesThem() {
        const QStringList files = {kSamples + "/standard.mp4", dir_.filePath("bad.Mp4"), kSamples + "/sphere.jpg"};
        emit window().playList()->AddFiles(files);
        QCOMPARE(window().playList()->rowCount(), 2);
        QCOMPARE(window().playList()->entryAt(0).path, files[0]);
        QCOMPARE(window().playList()->entryAt(1).path, files[2]);
        QCOMPARE(window().playList()->entryAt(0).extip, QStringLiteral("00:00:03"));
        QVERIFY(messages_.isEmpty());
        window().close();
        QFile saved(dir_.filePath("VistamoPlayer.plist"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.contains("standard.mp4") && text.contains("sphere.jpg"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
