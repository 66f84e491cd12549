/*
 * Helpers run before and around the main window. They set up the user folder with its Dump
 * subfolder and an empty settings file, read and apply the language, and size the first window.
 * They also start RegistVistamoOpen when registrationNeeded finds that the registopen entry does
 * not run this folder's VistamoPlayer. answerCommandLine returns an exit code, or -1 to carry on,
 * and commandLineFile then picks the file to open.
 */
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>

#include "desktop_entry.h"
#include "settings.h"

namespace vistamo::app {

// notr-begin: shown before the language can be read
const char* const kConfigurationFailure =
    "Failed to create configuration file folder. Please check that you have the required access rights.\n"
    "Vistamo Player will shut down.";
// notr-end

QString userFolderPath() {
    // GenericDataLocation is the per-user data folder; cleanPath removes doubled separators left
    // by the join.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/VistamoPlayer"));
}

bool prepareUserFiles(const QString& folder, UserFiles& files) {
    files.folder = QDir::cleanPath(folder);
    files.dumpFolder = files.folder + QStringLiteral("/Dump");
    files.settingsPath = files.folder + QStringLiteral("/VistamoPlayer.ini");
    QDir dir(files.folder);
    // mkpath also creates missing parents; only its failure is fatal, since the Dump result below
    // is not checked.
    if (!dir.exists() && !QDir().mkpath(files.folder))
        return false;
    dir.mkdir(QStringLiteral("Dump"));
    // Opening for writing creates an empty settings file; whether that worked is decided by the
    // exists test after it.
    if (!QFile::exists(files.settingsPath)) {
        QFile settings(files.settingsPath);
        if (settings.open(QIODevice::WriteOnly))
            settings.close();
    }
    return QFile::exists(files.settingsPath);
}

QString readLocale(const QString& settingsPath, const QString& systemLocale) {
    return Settings(settingsPath).locale(systemLocale);
}

Language applyLanguage(const QString& locale, QTranslator& translator, const QString& programFolder) {
    // Only zh_CN and en_US are recognised; any other locale keeps the source strings and the
    // default QLocale.
    if (locale == QLatin1String("zh_CN")) {
        QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        // Only the translator's address is installed, so the caller's translator must outlive its
        // use; the .qm file is looked up in the program folder.
        translator.load(programFolder + QDir::separator() + QStringLiteral("orvex_zh.qm"));
        QCoreApplication::installTranslator(&translator);
        return Language::Chinese;
    }
    if (locale == QLatin1String("en_US")) {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        return Language::English;
    }
    return Language::Source;
}

// Three quarters of the available area each way, e.g. 1920×1040 gives 1440×780.
QSize initialWindowSize(const QRect& available) { return {available.width() * 3 / 4, available.height() * 3 / 4}; }

}  // namespace vistamo::app

namespace vistamo::app {

bool registrationNeeded(const QString& programFolder) {
    // Registration is needed when the entry does not run VistamoPlayer from this program folder.
    return !registopen::entryRuns(registopen::entryPath(),
                                  QDir(programFolder).filePath(QStringLiteral("VistamoPlayer")));
}

bool runRegistrationCheck(const QString& programFolder) {
    if (!registrationNeeded(programFolder))
        return false;
    // Started detached: the result says whether the program started, not how its check went.
    return QProcess::startDetached(QDir(programFolder).filePath(QStringLiteral("RegistVistamoOpen")), QStringList());
}

namespace {

// notr-begin: the terminal's help is English
const char* const kPlayerUsage =
    "usage: vistamo-player [FILE]\n"
    "       vistamo-player -- FILE   (a FILE whose name begins with -)\n"
    "Plays and stitches two-lens 360-degree videos and stills; with FILE it opens it.\n"
    "  -h, --help     this text\n"
    "      --version  the version\n";
// notr-end

}  // namespace

int answerCommandLine(const QStringList& arguments, QString& out, bool& toStderr) {
    toStderr = false;
    // value(1) gives an empty string when there is no argument, which matches none of the options.
    const QString first = arguments.value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out = QString::fromLatin1(kPlayerUsage);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        out = QStringLiteral("vistamo-player " VISTAMO_VERSION "\n");
        return 0;
    }
    // Single-dash options are Qt's own (-platform, -style), which it takes.
    if (first.startsWith(QLatin1String("--")) && first != QLatin1String("--")) {
        // A bare -- is let through to mark a file name; for an unknown option such as --foo this
        // returns exit code 2, with the usage, meant for stderr.
        toStderr = true;
        out = QStringLiteral("vistamo-player: unknown option %1\n").arg(first) + QString::fromLatin1(kPlayerUsage);  // notr: the terminal
        return 2;
    }
    // -1: no answer, so the program goes on to start.
    return -1;
}

QString commandLineFile(const QStringList& arguments) {
    // After --, the file is the next argument, so vistamo-player -- -a.mp4 opens -a.mp4; with no
    // file the result is empty.
    const int at = arguments.value(1) == QLatin1String("--") ? 2 : 1;
    return arguments.value(at);
}

}  // namespace vistamo::app
