// ProgressSlider: a slider that jumps to the point clicked on its groove
// (instead of one page step) and reports a value only on release or click
// (tracking off). The position bar and the volume bar of the control bar.
// The position bar also shows marks (the reframed view's keys): a click
// within a few pixels of one lands on it exactly.
#pragma once

#include <QPoint>
#include <QSlider>
#include <QVector>

namespace vistamo::app {

class ProgressSlider : public QSlider {
    Q_OBJECT
public:
    explicit ProgressSlider(QWidget* parent = nullptr);

    // The value under a point of the widget, from the style's groove and
    // handle rectangles.
    int valueAt(QPoint point) const;
    // The marks, as values; empty: none.
    void setMarks(const QVector<int>& values);
    const QVector<int>& marks() const { return marks_; }
    // Where a value lies along the groove, in the widget's x.
    int xOf(int value) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnSliderBarClicked(int action);

private:
    QPoint pressPoint_;
    QVector<int> marks_;
};

}  // namespace vistamo::app
