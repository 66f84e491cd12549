/*
 * Shows playback and view figures over the picture. toggle shows the label and starts a
 * half-second timer, and each refresh turns the player's statistics and the view's paint counts
 * into lines with formatStatistics. It then adds any extra lines and resizes the label to fit.
 * Rates are the change in the view's counts divided by the wall time since the last refresh.
 */
#include "statistics_overlay.h"

#include <QCoreApplication>

#include "gl_view.h"

namespace vistamo::app {

QStringList formatStatistics(const media::PlaybackStatistics& stats, const ViewRates& view) {
    QStringList lines;
    if (stats.decoder.isEmpty()) {
        lines << StatisticsOverlay::tr("Decoder: none");
    } else {
        // An empty decoder name gives the none line; otherwise the hardware flag picks the word in
        // brackets.
        lines << StatisticsOverlay::tr("Decoder: %1 (%2)").arg(stats.decoder, stats.hardware ? StatisticsOverlay::tr("hardware") : StatisticsOverlay::tr("software"));
    }
    if (stats.size.isValid()) {
        const QString size = QStringLiteral("%1×%2").arg(stats.size.width()).arg(stats.size.height());
        // The frame rate is shown only for a video with a positive rate; stills and unknown rates
        // show the size alone.
        lines << (stats.frameRate > 0 && !stats.still ? StatisticsOverlay::tr("Source: %1 at %2 fps").arg(size, QString::number(stats.frameRate, 'f', 2))
                                      : StatisticsOverlay::tr("Source: %1").arg(size));
    }
    if (!stats.colour.isEmpty())
        lines << StatisticsOverlay::tr("Colour: %1").arg(stats.colour);
    // An unknown total frame count is shown as ?.
    const QString of = stats.sourceFrames > 0 ? QString::number(stats.sourceFrames) : QStringLiteral("?");
    lines << StatisticsOverlay::tr("Frames: decoded %1, shown %2, dropped %3 of %4")
                 .arg(stats.decoded)
                 .arg(stats.shown)
                 .arg(stats.dropped)
                 .arg(of);
    // Stills have no new-frame rate, so only paints are reported.
    if (stats.still)
        lines << StatisticsOverlay::tr("View: %1 paints/s").arg(QString::number(view.paintsPerSecond, 'f', 1));
    else
        lines << StatisticsOverlay::tr("View: %1 paints/s, %2 new frames/s")
                     .arg(QString::number(view.paintsPerSecond, 'f', 1), QString::number(view.framesPerSecond, 'f', 1));
    return lines;
}

StatisticsOverlay::StatisticsOverlay(media::AVPlayer* player, QWidget* parent)
    : PictureLabel(QStringLiteral("statisticsOverlay"), QStringLiteral("color: white; padding: 8px; font-family: monospace;"),
                   parent),
      player_(player) {
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &StatisticsOverlay::refresh);
}

void StatisticsOverlay::toggle() {
    if (!isHidden()) {
        timer_.stop();
        hide();
        return;
    }
    // Resetting the last counts makes the first refresh after showing report zero rates, not a
    // difference spanning the hidden time.
    lastPaints_ = lastFrames_ = -1;
    refresh();
    show();
    raise();
    timer_.start();
}

void StatisticsOverlay::refresh() {
    ViewRates rates;
    if (view_) {
        const render::GLView::PaintCounts counts = view_->paintCounts();
        const double seconds = since_.isValid() ? double(since_.elapsed()) / 1000.0 : 0;
        // E.g. 30 more paints over 0.5 s gives 60 paints/s; with no earlier counts or no elapsed
        // time the rates stay 0.
        if (lastPaints_ >= 0 && seconds > 0) {
            rates.paintsPerSecond = double(counts.paints - lastPaints_) / seconds;
            rates.framesPerSecond = double(counts.newFrames - lastFrames_) / seconds;
        }
        lastPaints_ = counts.paints;
        lastFrames_ = counts.newFrames;
    }
    // Restarted even without a view, so the next interval is measured from this refresh.
    since_.restart();
    QStringList lines = formatStatistics(player_->statistics(), rates);
    if (moreLines_)
        lines << moreLines_();
    setText(lines.join(QLatin1Char('\n')));
    adjustSize();
}

}  // namespace vistamo::app
