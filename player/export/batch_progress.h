// A batch's progress on a terminal: the time left of each running file,
// from its rate so far, and one line of bars that fits the terminal's
// width. Pure: the caller reads the clock and the width.
#pragma once

#include <QString>
#include <QVector>

namespace vistamo::exporting {

// The time left of one file, from the rate of its progress so far. The
// rate is counted from the first progress report, so that the start-up of
// a stitch does not weigh on it; between reports the estimate counts down
// with the clock instead of rising.
class TimeLeft {
public:
    // percent (0..100) reported at nowMs (any steady clock).
    void report(int percent, qint64 nowMs);
    // Seconds left at nowMs, or −1 until the rate is known.
    double secondsAt(qint64 nowMs) const;

private:
    int firstPercent_ = -1, lastPercent_ = -1;
    qint64 firstMs_ = 0, lastMs_ = 0;
};

struct BarState {
    QString name;     // the file's name, without its folder
    int percent = 0;  // 0..100
    double left = -1; // seconds, −1 unknown
};

// "NAME [####....]  45% 0:12" for each file, side by side, in at most width
// columns: a name is cut (with "…") before the bar shrinks, and the bar
// goes before the figures do. Never wider than width.
QString progressLine(const QVector<BarState>& bars, int width);

// "m:ss" (or "h:mm:ss" from an hour), "--:--" when unknown.
QString formatLeft(double seconds);

}  // namespace vistamo::exporting
