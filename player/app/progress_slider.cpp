/*
 * A seek bar that acts on release or click. Tracking is off, so the value changes only when the
 * mouse lets go, and a click on the groove jumps to the clicked point instead of taking a page
 * step. mousePressEvent records where the press landed before QSlider handles it, because the
 * page-step action that press triggers is answered in OnSliderBarClicked, which reads that point.
 * Marks given to setMarks are drawn as diamonds and pull a click within five pixels onto them.
 * valueAt and xOf convert between pixels and values using the style's own groove and handle
 * rectangles, one the inverse of the other.
 */
#include "progress_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdlib>

namespace vistamo::app {

ProgressSlider::ProgressSlider(QWidget* parent) : QSlider(parent) {
    setTracking(false);
    connect(this, &QAbstractSlider::actionTriggered, this, &ProgressSlider::OnSliderBarClicked);
}

void ProgressSlider::mousePressEvent(QMouseEvent* event) {
    pressPoint_ = event->pos();
    QSlider::mousePressEvent(event);
}

int ProgressSlider::valueAt(QPoint point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Taking off the handle's half-size gives the value whose handle would be centred on the
    // point; the span is the groove less one handle width, the distance the handle's left edge
    // travels.
    const QPoint d = point - (handle.center() - handle.topLeft());
    if (orientation() == Qt::Horizontal)
        return QStyle::sliderValueFromPosition(minimum(), maximum(), d.x() - groove.x(),
                                               groove.right() - handle.width() + 1 - groove.x(), option.upsideDown);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), d.y() - groove.y(),
                                           groove.bottom() - handle.height() + 1 - groove.y(), option.upsideDown);
}

void ProgressSlider::setMarks(const QVector<int>& values) {
    marks_ = values;
    update();
}

int ProgressSlider::xOf(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Half a handle is added back, so the result is the handle's centre at that value, the same
    // point valueAt reads.
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, groove.width() - handle.width(),
                                           option.upsideDown);
}

void ProgressSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // An empty range has no positions to place marks on.
    if (marks_.isEmpty() || maximum() <= minimum())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 226, 0));
    // A small diamond on the groove for each mark.
    const int y = height() / 2;
    for (int value : marks_) {
        const int x = xOf(value);
        const QPoint diamond[4] = {{x, y - 5}, {x + 4, y}, {x, y + 5}, {x - 4, y}};
        painter.drawPolygon(diamond, 4);
    }
}

void ProgressSlider::OnSliderBarClicked(int action) {
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
        return;
    // QAbstractSlider takes the value from the slider position right after
    // this signal: the value jumps to the clicked point, or to a mark
    // within five pixels of it.
    int value = valueAt(pressPoint_);
    // Starting at 6 with a strict comparison snaps only to marks within 5 pixels; of several, the
    // nearest wins, and the first on a tie.
    int nearest = 6;
    for (int mark : marks_) {
        const int distance = std::abs(xOf(mark) - pressPoint_.x());
        if (distance < nearest) {
            nearest = distance;
            value = mark;
        }
    }
    setSliderPosition(value);
    // Emitting sliderMoved makes a click reach listeners the same way a drag does.
    emit sliderMoved(sliderPosition());
}

}  // namespace vistamo::app
