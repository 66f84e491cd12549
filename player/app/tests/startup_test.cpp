// Start-up's files, language and window size, and the crash handler in a
// child process that really crashes.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "crash_handler.h"
#include "settings.h"
#include "startup.h"

using namespace vistamo::app;

// Each slot drives the start-up functions on its own, inside a fresh QTemporaryDir, so no test
// reads files or settings that another test left behind.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartMakesTheFolderDumpAndSettings() {
        QTemporaryDir home;
        UserFiles files;
        // The folder is given with a trailing slash under two parents that do not exist yet; the
        // compare below expects it back without the slash, so prepareUserFiles must create the
        // missing parents and drop the slash.
        const QString folder = home.path() + QStringLiteral("/deep/er/VistamoPlayer/");
        QVERIFY(prepareUserFiles(folder, files));
        QCOMPARE(files.folder, home.path() + QStringLiteral("/deep/er/VistamoPlayer"));
        QVERIFY(QDir(files.dumpFolder).exists());
        QVERIFY(QFile::exists(files.settingsPath));
        // The settings file starts out empty: nothing is stored in it until readLocale writes the
        // locale.
        QCOMPARE(QFile(files.settingsPath).size(), 0);
        // The system locale is written back once; a kept value stays.
        QCOMPARE(readLocale(files.settingsPath, QStringLiteral("de_DE")), QStringLiteral("de_DE"));
        // After the first call the system locale passed in is on disk under "/locale"; the second
        // call passes fr_FR and still gets de_DE back, so a stored value wins over the system one.
        QCOMPARE(QSettings(files.settingsPath, QSettings::IniFormat).value("/locale").toString(), QStringLiteral("de_DE"));
        QCOMPARE(readLocale(files.settingsPath, QStringLiteral("fr_FR")), QStringLiteral("de_DE"));
        // A second start changes nothing and still succeeds.
        QVERIFY(prepareUserFiles(folder, files));
    }

    // What the settings keep between starts: the volume, the recent files
    // newest first, and where each video was left, unless near an end.
    void settingsKeepVolumeRecentFilesAndPositions() {
        QTemporaryDir home;
        // Settings is const, yet its setters are called on it, so they are const members; a new
        // Settings on the same path reads what they wrote.
        const Settings settings(home.filePath("VistamoPlayer.ini"));
        QCOMPARE(settings.volume(), 50);
        settings.setVolume(70);
        // 150 is out of range and reads back as 100, so the stored volume is clamped at the top,
        // replacing the 70.
        settings.setVolume(150);
        QCOMPARE(settings.volume(), 100);
        QVERIFY(settings.matchLenses());
        settings.setMatchLenses(false);
        QVERIFY(!Settings(settings.path()).matchLenses());

        QVERIFY(settings.recentFiles().isEmpty());
        // Twelve distinct files are more than the list keeps; re-adding 5.mp4 moves it to the
        // front without a second copy, and 11.mp4, the newest added by the loop, comes next.
        for (int k = 0; k < 12; ++k)
            settings.addRecentFile(QStringLiteral("/clips/%1.mp4").arg(k));
        settings.addRecentFile(QStringLiteral("/clips/5.mp4"));
        const QStringList recent = settings.recentFiles();
        QCOMPARE(recent.size(), Settings::kRecentFiles);
        QCOMPARE(recent.first(), QStringLiteral("/clips/5.mp4"));
        QCOMPARE(recent[1], QStringLiteral("/clips/11.mp4"));
        QCOMPARE(recent.count(QStringLiteral("/clips/5.mp4")), 1);
        // Removing the head lets the next entry, 11.mp4, become the first.
        settings.removeRecentFile(QStringLiteral("/clips/5.mp4"));
        QCOMPARE(settings.recentFiles().first(), QStringLiteral("/clips/11.mp4"));

        // A path with a comma, semicolon, equals sign and brackets checks that a position survives
        // being stored and read back by a fresh Settings.
        const QString clip = QStringLiteral("/clips/a, b; c=d [e].mp4");
        settings.setPosition(clip, 61000, 120000);
        QCOMPARE(Settings(settings.path()).resumePosition(clip), 61000);
        // 4000 of 120000 ms is within 5 s of the start, and 116000 leaves only 4000 ms to the end;
        // in both cases resumePosition gives 0, so playback would start from the beginning.
        settings.setPosition(clip, 4000, 120000);  // within 5 s of the start
        QCOMPARE(settings.resumePosition(clip), 0);
        settings.setPosition(clip, 116000, 120000);  // within 5 s of the end
        QCOMPARE(settings.resumePosition(clip), 0);
        // Each clip gets position 10000 + k so that it can be told apart; the newest keeps its
        // exact value, the oldest is evicted, and the raw "/positions" list holds exactly
        // kPositions items.
        for (int k = 0; k < Settings::kPositions + 5; ++k)
            settings.setPosition(QStringLiteral("/many/%1.mp4").arg(k), 10000 + k, 60000);
        QCOMPARE(settings.resumePosition(QStringLiteral("/many/%1.mp4").arg(Settings::kPositions + 4)),
                 10000 + Settings::kPositions + 4);
        QCOMPARE(settings.resumePosition(QStringLiteral("/many/0.mp4")), 0);  // the oldest went
        QCOMPARE(QSettings(settings.path(), QSettings::IniFormat).value("/positions").toStringList().size(),
                 Settings::kPositions);
    }

    void aFolderThatCannotBeMadeFails() {
        QTemporaryDir home;
        // A file where the folder must go (read-only folders do not stop root).
        QFile blocker(home.path() + QStringLiteral("/blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        UserFiles files;
        QVERIFY(!prepareUserFiles(home.path() + QStringLiteral("/blocked/VistamoPlayer"), files));
        // The shared failure text must end with the shut-down sentence on its own line.
        QVERIFY(QString::fromLatin1(kConfigurationFailure).contains("\nVistamo Player will shut down."));
    }

    void languages() {
        QTranslator translator;
        // With a folder that has no .qm file, fr_FR selects Source and en_US selects English, and
        // the default QLocale follows the locale name.
        QCOMPARE(applyLanguage(QStringLiteral("fr_FR"), translator, QStringLiteral("/nonexistent")), Language::Source);
        QCOMPARE(applyLanguage(QStringLiteral("en_US"), translator, QStringLiteral("/nonexistent")), Language::English);
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        // Missing translation file: Chinese locale, installed but empty translator.
        QCOMPARE(applyLanguage(QStringLiteral("zh_CN"), translator, QStringLiteral("/nonexistent")), Language::Chinese);
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        // Chinese is still chosen and the locale is still set, though nothing loaded; the empty
        // translator is removed so that it cannot come before the next one.
        QVERIFY(translator.isEmpty());
        QCoreApplication::removeTranslator(&translator);
        // The built translation: a known text in Chinese, and English for
        // any other locale.
        QTranslator built;
        QCOMPARE(applyLanguage(QStringLiteral("zh_CN"), built, QStringLiteral(VISTAMO_QM_DIR)), Language::Chinese);
        QVERIFY(!built.isEmpty());
        // The built file translates a MainWindow text, and maps the "中文" text of the title_bar
        // context to "English".
        QCOMPARE(QCoreApplication::translate("vistamo::app::MainWindow", "Export failed!"), QStringLiteral("导出失败！"));
        QCOMPARE(QCoreApplication::translate("title_bar", "中文"), QStringLiteral("English"));
        QCoreApplication::removeTranslator(&built);
        QTranslator unused;
        // fr_FR selects Source even when the real folder is given; with built removed, the source
        // text comes back unchanged.
        QCOMPARE(applyLanguage(QStringLiteral("fr_FR"), unused, QStringLiteral(VISTAMO_QM_DIR)), Language::Source);
        QCOMPARE(QCoreApplication::translate("vistamo::app::MainWindow", "Export failed!"), QStringLiteral("Export failed!"));
        // The C locale is restored so that the zh_CN or en_US default does not reach the later
        // slots.
        QLocale::setDefault(QLocale::c());
        // The expected size is three quarters of each side with the fraction dropped: 1921 × 0.75
        // = 1440.75 gives 1440.
        QCOMPARE(initialWindowSize(QRect(0, 0, 1921, 1081)), QSize(1440, 810));
    }

    void dumpNamesAreTheLocalTime() {
        char name[64];
        // 2016-12-03 14:15:02 UTC, seen from UTC+1.
        dumpFileName("Dump", 1480774502, 3600, name, sizeof name);
        QCOMPARE(QString::fromLatin1(name), QStringLiteral("Dump/20161203_151502.dmp"));
        // Time 0 with an offset of −3600 goes back across midnight to 23:00 on the last day of
        // 1969.
        dumpFileName("Dump", 0, -3600, name, sizeof name);
        QCOMPARE(QString::fromLatin1(name), QStringLiteral("Dump/19691231_230000.dmp"));
        char small[10];
        // A 10-byte buffer holds nine characters and the terminator, so the name stops at
        // "/a/long/f".
        dumpFileName("/a/long/folder", 0, 0, small, sizeof small);
        QCOMPARE(QString::fromLatin1(small), QStringLiteral("/a/long/f"));  // truncated, never past the buffer
    }

    void aCrashLeavesAReportAndTheMessage() {
        QTemporaryDir dumps;
        int err[2];
        QVERIFY(pipe(err) == 0);
        // The crash happens in a forked child, so the test process survives to check it; the
        // child's stderr is the pipe's write end.
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(err[1], STDERR_FILENO);
            installCrashHandler(QFile::encodeName(dumps.path()).constData());
            // volatile keeps the store through a null pointer from being optimised away, so the
            // child really faults at address 0.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            _exit(0);
        }
        // The parent must close its copy of the write end, or read never returns 0 and the loop
        // below blocks after the child dies.
        close(err[1]);
        QByteArray message;
        char buffer[512];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, int(n));
        close(err[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child has to end by SIGSEGV itself, not by _exit, so the handler must let the signal
        // finish the process after it writes the report.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGSEGV);
        const QStringList reports = QDir(dumps.path()).entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        // Exactly one report, named as date_time.dmp with eight and six digits.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.dmp$")).match(reports[0]).hasMatch());
        QFile report(QDir(dumps.path()).filePath(reports[0]));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        QVERIFY(text.contains("signal: 11 (SIGSEGV)"));
        QVERIFY(text.contains("address: 0x0"));
        QVERIFY(text.contains("backtrace:\n"));
        // stderr carries the apology and the report's file name.
        QVERIFY(message.startsWith("Sorry, Vistamo Player has crashed, please contact to us for help! \ndump file : "));
        QVERIFY(message.contains(reports[0].toLatin1()));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
