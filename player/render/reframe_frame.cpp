/*
 * Draws the reframe ring: place sets the native child kRing pixels beyond rect and masks out its
 * inside, so the solid yellow fill shows only as a band.
 */
#include "reframe_frame.h"

#include <QPainter>
#include <QRegion>

namespace vistamo::render {
namespace {

constexpr int kRing = 3;

}  // namespace

ReframeFrame::ReframeFrame(QWidget* view) : QWidget(view) {
    setObjectName(QStringLiteral("reframeFrame"));
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ReframeFrame::place(const QRect& rect) {
    const QRect outer = rect.adjusted(-kRing, -kRing, kRing, kRing);
    setGeometry(outer);
    const QRect local(QPoint(0, 0), outer.size());
    // The mask keeps only the kRing-wide border round the rectangle, so the picture shows through
    // the middle.
    setMask(QRegion(local).subtracted(QRegion(local.adjusted(kRing, kRing, -kRing, -kRing))));
}

void ReframeFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 226, 0));  // the player's yellow
}

}  // namespace vistamo::render
