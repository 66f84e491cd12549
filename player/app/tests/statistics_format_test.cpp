// The overlay's lines for given figures: what a user reads off them.
#include <QtTest>

#include <QTranslator>

#include "command_table.h"
#include "reason_text.h"
#include "statistics_overlay.h"
#include "view_controller.h"

using namespace vistamo;

// Each slot builds PlaybackStatistics by hand and compares the exact lines formatStatistics
// returns, in English unless a translator is installed.
class StatisticsFormatTest : public QObject {
    Q_OBJECT
private slots:
    void linesForAPlayingClip() {
        media::PlaybackStatistics stats;
        stats.decoder = "VAAPI";
        stats.hardware = true;
        stats.size = QSize(3840, 1920);
        stats.frameRate = 29.97;
        stats.colour = "BT.709 limited";
        stats.sourceFrames = 900;
        stats.decoded = 412;
        stats.shown = 400;
        stats.dropped = 7;
        // The second argument is paints and new frames per second; each is shown with one decimal,
        // so 58.04 gives "58.0" and 24.96 gives "25.0".
        const QStringList lines = app::formatStatistics(stats, {58.04, 24.96});
        QCOMPARE(lines, QStringList({"Decoder: VAAPI (hardware)", "Source: 3840×1920 at 29.97 fps",
                                     "Colour: BT.709 limited", "Frames: decoded 412, shown 400, dropped 7 of 900",
                                     "View: 58.0 paints/s, 25.0 new frames/s"}));
    }
    void unknownFiguresAreSaidSo() {
        // Nothing open yet, or a stream that tells neither rate nor count.
        QCOMPARE(app::formatStatistics({}, {}),
                 QStringList({"Decoder: none", "Frames: decoded 0, shown 0, dropped 0 of ?",
                              "View: 0.0 paints/s, 0.0 new frames/s"}));
        media::PlaybackStatistics stats;
        stats.decoder = "FFmpeg";
        stats.size = QSize(320, 160);
        // hardware left false gives "(software)", and a frame rate of 0 leaves the rate off the
        // Source line.
        QCOMPARE(app::formatStatistics(stats, {}).mid(0, 2), QStringList({"Decoder: FFmpeg (software)", "Source: 320×160"}));
    }
    // Texts of every kind reach Chinese at run time through the compiled
    // translation: the context each is looked up in is the one lupdate
    // filed it under.
    void theTranslationReachesEveryContext() {
        QTranslator translator;
        // Loading fails the test if the compiled file is missing, so nothing below falls back to
        // English without notice.
        QVERIFY(translator.load(QStringLiteral(VISTAMO_QM_DIR "/orvex_zh.qm")));
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(app::formatStatistics({}, {}).first(), QString::fromUtf8("解码器：无"));
        // localReason matches the sentence pattern and keeps the embedded path with its space.
        QCOMPARE(translations::localReason(std::string("cannot read /clips/a b.mp4: permission denied")),
                 QString::fromUtf8("无法读取 /clips/a b.mp4：没有权限"));
        QCOMPARE(translations::localReason(std::string("the calibration cannot be used: the first lens radius is 0")),
                 QString::fromUtf8("标定数据无法使用：第一个镜头半径为 0"));
        // A reason that matches no pattern is returned unchanged.
        QCOMPARE(translations::localReason(QStringLiteral("an unknown reason")), QStringLiteral("an unknown reason"));
        // Both angles get one decimal, so −2 is shown as "-2.0".
        QCOMPARE(app::ViewController::levelText({1.5f, -2}), QString::fromUtf8("水平校正 1.5°，-2.0°"));
        QCOMPARE(QCoreApplication::translate("vistamo::app::WindowCommands", "Play or pause"),
                 QString::fromUtf8("播放或暂停"));
        // The translator is removed so that the later slots see English again.
        QCoreApplication::removeTranslator(&translator);
    }

    void aStillHasNoFrameRate() {
        media::PlaybackStatistics stats;
        stats.decoder = "FFmpeg";
        stats.size = QSize(960, 480);
        stats.frameRate = 25;
        // With still set, the rate is left off the Source line and the new-frames figure is left
        // off the View line, though frameRate is 25.
        stats.still = true;
        stats.decoded = stats.shown = stats.sourceFrames = 1;
        QCOMPARE(app::formatStatistics(stats, {3.0, 0.0}),
                 QStringList({"Decoder: FFmpeg (software)", "Source: 960×480", "Frames: decoded 1, shown 1, dropped 0 of 1",
                              "View: 3.0 paints/s"}));
    }
};

QTEST_MAIN(StatisticsFormatTest)
#include "statistics_format_test.moc"
