// A line or two of text over the picture (the statistics, the on-screen
// messages). The picture is a native window, so the label is one too,
// above it, and opaque: the window system mixes no alpha between them. It
// starts hidden and lets the mouse through to the picture.
#pragma once

#include <QLabel>

namespace vistamo::app {

class PictureLabel : public QLabel {
    Q_OBJECT
public:
    // name: the object name; look: the style sheet's declarations.
    PictureLabel(const QString& name, const QString& look, QWidget* view);
};

}  // namespace vistamo::app
