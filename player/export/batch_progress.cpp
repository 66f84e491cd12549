#include "batch_progress.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace vistamo::exporting {

void TimeLeft::report(int percent, qint64 nowMs) {
    percent = std::clamp(percent, 0, 100);
    if (firstPercent_ < 0) {
        firstPercent_ = lastPercent_ = percent;
        firstMs_ = lastMs_ = nowMs;
        return;
    }
    if (percent > lastPercent_) {
        lastPercent_ = percent;
        lastMs_ = nowMs;
    }
}

double TimeLeft::secondsAt(qint64 nowMs) const {
    if (lastPercent_ >= 100)
        return 0;
    if (firstPercent_ < 0 || lastPercent_ <= firstPercent_ || lastMs_ <= firstMs_)
        return -1;
    const double perMs = double(lastPercent_ - firstPercent_) / double(lastMs_ - firstMs_);
    const double atLastReport = double(100 - lastPercent_) / perMs;
    return std::max(0.0, (atLastReport - double(nowMs - lastMs_)) / 1000.0);
}

QString formatLeft(double seconds) {
    if (seconds < 0)
        return QStringLiteral("--:--");
    const qint64 s = qint64(std::ceil(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Terminal columns of one character: the locale's answer, or where it has
// none (a C locale) two for the wide East Asian blocks and one otherwise.
int columnsOf(uint c) {
    const int w = ::wcwidth(wchar_t(c));
    if (w >= 0)
        return w;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columnsOf(const QString& text) {
    int columns = 0;
    for (const uint c : text.toUcs4())
        columns += columnsOf(c);
    return columns;
}

// text cut to at most columns, ending in "…" when cut.
QString cutTo(const QString& text, int columns) {
    if (columnsOf(text) <= columns)
        return text;
    QString out;
    int used = 0;
    for (const uint c : text.toUcs4()) {
        const int w = columnsOf(c);
        if (used + w > columns - 1)
            break;
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        used += w;
    }
    return columns >= 1 ? out + QChar(0x2026) : QString();
}

// One file's bar in at most columns columns.
QString bar(const BarState& state, int columns) {
    const QString figures = QStringLiteral(" %1% %2").arg(state.percent, 3).arg(formatLeft(state.left));
    const int room = columns - int(figures.size());
    if (room < 4)
        return figures.right(std::max(0, columns));
    // The name takes up to 16 columns; a bar of 5 to 20 cells fits beside
    // a name of 4 or more, or the name has the room alone.
    const int nameWanted = std::max(4, std::min(columnsOf(state.name), 16));
    const int barCells = std::min(20, room - nameWanted - 3);
    QString out;
    if (barCells >= 5) {
        const int filled = std::clamp(state.percent, 0, 100) * barCells / 100;
        out = cutTo(state.name, room - barCells - 3) + QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
              QString(barCells - filled, QLatin1Char('.')) + QLatin1Char(']');
    } else {
        out = cutTo(state.name, room);
    }
    return out + figures;
}

}  // namespace

QString progressLine(const QVector<BarState>& bars, int width) {
    if (bars.isEmpty() || width <= 0)
        return {};
    const int gap = 2;
    const int each = (width - gap * (int(bars.size()) - 1)) / int(bars.size());
    QString line;
    for (int i = 0; i < bars.size(); ++i) {
        if (i > 0)
            line += QString(gap, QLatin1Char(' '));
        line += bar(bars[i], each);
    }
    return line;
}

}  // namespace vistamo::exporting
