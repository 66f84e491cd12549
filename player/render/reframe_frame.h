// The reframed output's frame over the picture: a thin ring, a native
// window of its own above the GL surface (the picture beneath shows through
// the ring's hole, which is no part of the widget). It lets the mouse
// through.
#pragma once

#include <QWidget>

namespace vistamo::render {

class ReframeFrame : public QWidget {
    Q_OBJECT
public:
    explicit ReframeFrame(QWidget* view);
    // Places the ring round rect (the view's coordinates).
    void place(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vistamo::render
