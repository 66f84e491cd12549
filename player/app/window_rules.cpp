/*
 * Two helpers for the main window, free of any window so that tables of cases can test them: a
 * position becomes hh:mm:ss, and a media file's path becomes the name proposed for a captured
 * frame.
 */
#include "window_rules.h"

#include <QTime>

#include <algorithm>

namespace vistamo::app {

QString formatTime(qint64 ms) {
    // The milliseconds are narrowed to int and added to midnight; QTime wraps past 24 hours.
    const QTime t = QTime(0, 0, 0, 0).addMSecs(int(ms));
    // Pads single digits to two: 5 becomes "05".
    auto two = [](int v) { return v > 9 ? QString::number(v) : QStringLiteral("0") + QString::number(v); };
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

QString captureProposal(const QString& currentFile) {
    if (currentFile.isEmpty())
        return {};
    // The later of the two separator kinds marks the folder's end. Without any separator this is
    // −1, so the folder is empty and the whole string is the name.
    const int slash = std::max(currentFile.lastIndexOf(QLatin1Char('/')), currentFile.lastIndexOf(QLatin1Char('\\')));
    const QString folder = currentFile.left(slash + 1);
    QString name = currentFile.mid(slash + 1);
    // The dot is searched in the name only, so dots in folder names never cut it; only the last
    // extension goes.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral("_capture.JPG");
}

}  // namespace vistamo::app
