// A short message over the picture for a toggle or a step ("Speed 1.5×",
// "Lens matching off"), gone after a moment, as other players show them.
// GUI thread only.
#pragma once

#include <QTimer>

#include "picture_label.h"

namespace vistamo::app {

class OnScreenMessage : public PictureLabel {
    Q_OBJECT
public:
    explicit OnScreenMessage(QWidget* view);
    // Shows text at the top left of the view for kShownMs; a new message
    // replaces the one shown.
    void say(const QString& text);
    static constexpr int kShownMs = 1500;

private:
    QTimer hide_;
};

}  // namespace vistamo::app
