/*
 * Keeps each setting in an INI file at path_, opening a fresh QSettings for every read and write
 * rather than holding one. The recent list and the resume positions are both string lists kept
 * newest first and cut to their caps on each write. Positions are entries of a number, a tab and a
 * path, which setPosition rewrites and resumePosition scans.
 */
#include "settings.h"

#include <QSettings>

#include <algorithm>

namespace vistamo::app {
namespace {

const QString kLocale = QStringLiteral("/locale");
const QString kMatchLenses = QStringLiteral("/matchLenses");
const QString kVolume = QStringLiteral("/volume");
const QString kRecentKey = QStringLiteral("/recentFiles");
const QString kPositionsKey = QStringLiteral("/positions");

// A kept position: "MS\tPATH" (a path may hold any character but a tab
// and a newline, which no kept path has).
QString positionEntry(const QString& path, qint64 ms) { return QString::number(ms) + QLatin1Char('\t') + path; }

}  // namespace

QString Settings::locale(const QString& systemLocale) const {
    QSettings settings(path_, QSettings::IniFormat);
    // An unset locale is filled from the system one and synced at once, so later reads return that
    // value even if the system locale changes.
    QString locale = settings.value(kLocale).toString();
    if (locale.isEmpty()) {
        locale = systemLocale;
        settings.setValue(kLocale, locale);
        settings.sync();
    }
    return locale;
}

bool Settings::setLocale(const QString& locale) const {
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(kLocale, locale);
    settings.sync();
    // The status is read after sync, so a write that did not reach the file gives false.
    return settings.status() == QSettings::NoError && settings.isWritable();
}

bool Settings::matchLenses() const { return QSettings(path_, QSettings::IniFormat).value(kMatchLenses, true).toBool(); }

void Settings::setMatchLenses(bool match) const {
    QSettings(path_, QSettings::IniFormat).setValue(kMatchLenses, match);
}

int Settings::volume() const {
    bool ok = false;
    // A kept value that does not convert gives 50; one out of range is clamped, e.g. 140 reads as
    // 100.
    const int volume = QSettings(path_, QSettings::IniFormat).value(kVolume, 50).toInt(&ok);
    return ok ? std::clamp(volume, 0, 100) : 50;
}

void Settings::setVolume(int volume) const {
    QSettings(path_, QSettings::IniFormat).setValue(kVolume, std::clamp(volume, 0, 100));
}

QStringList Settings::recentFiles() const {
    QStringList files = QSettings(path_, QSettings::IniFormat).value(kRecentKey).toStringList();
    // Empty entries and duplicates are dropped before the cap of kRecentFiles, so a hand-edited
    // file still yields a short list without repeats.
    files.removeAll(QString());
    files.removeDuplicates();
    return files.mid(0, kRecentFiles);
}

void Settings::addRecentFile(const QString& path) const {
    if (path.isEmpty())
        return;
    QStringList files = recentFiles();
    // Removing first moves a path already listed to the front instead of listing it twice.
    files.removeAll(path);
    files.prepend(path);
    QSettings(path_, QSettings::IniFormat).setValue(kRecentKey, QStringList(files.mid(0, kRecentFiles)));
}

void Settings::removeRecentFile(const QString& path) const {
    QStringList files = recentFiles();
    // Writes only when something was removed.
    if (files.removeAll(path) > 0)
        QSettings(path_, QSettings::IniFormat).setValue(kRecentKey, files);
}

qint64 Settings::resumePosition(const QString& path) const {
    const QStringList kept = QSettings(path_, QSettings::IniFormat).value(kPositionsKey).toStringList();
    for (const QString& entry : kept) {
        const int tab = entry.indexOf(QLatin1Char('\t'));
        // tab > 0 skips entries with nothing before the tab; the first match wins, which is the
        // newest, since setPosition prepends.
        if (tab > 0 && entry.mid(tab + 1) == path) {
            bool ok = false;
            const qint64 ms = entry.left(tab).toLongLong(&ok);
            // A non-number or a time that is not positive resumes from 0.
            return ok && ms > 0 ? ms : 0;
        }
    }
    return 0;
}

void Settings::setPosition(const QString& path, qint64 positionMs, qint64 durationMs) const {
    // A path with a tab or a newline cannot be stored in the entry format, so it is not kept at
    // all.
    if (path.isEmpty() || path.contains(QLatin1Char('\t')) || path.contains(QLatin1Char('\n')))
        return;
    QSettings settings(path_, QSettings::IniFormat);
    QStringList kept = settings.value(kPositionsKey).toStringList();
    for (int k = kept.size() - 1; k >= 0; --k) {
        const int tab = kept[k].indexOf(QLatin1Char('\t'));
        // Drops this path's old entry and any entry with nothing before its tab.
        if (tab <= 0 || kept[k].mid(tab + 1) == path)
            kept.removeAt(k);
    }
    // Near either end there is nothing to resume: the next play starts over.
    const bool resumable = positionMs >= kResumeMarginMs && durationMs > 0 && durationMs - positionMs > kResumeMarginMs;
    // With a 60000 ms video, 3000 ms is not kept (under 5000) and neither is 57000 ms (3000 left),
    // while 30000 ms is; an unknown duration of 0 keeps nothing.
    if (resumable)
        kept.prepend(positionEntry(path, positionMs));
    // Cutting to kPositions drops the oldest entries, which sit at the end.
    settings.setValue(kPositionsKey, QStringList(kept.mid(0, kPositions)));
}

}  // namespace vistamo::app
