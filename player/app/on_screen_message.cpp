#include "on_screen_message.h"

namespace vistamo::app {

OnScreenMessage::OnScreenMessage(QWidget* view)
    : PictureLabel(QStringLiteral("onScreenMessage"),
                   QStringLiteral("color: #ffe200; padding: 8px 12px; font-family: \"微软雅黑\"; font-size: 14pt;"), view) {
    hide_.setSingleShot(true);
    hide_.setInterval(kShownMs);
    connect(&hide_, &QTimer::timeout, this, &QLabel::hide);
}

void OnScreenMessage::say(const QString& text) {
    setText(text);
    adjustSize();
    // Below the statistics overlay's corner, so that both can be read.
    move(12, parentWidget() ? parentWidget()->height() - height() - 72 : 12);
    show();
    raise();
    hide_.start();
}

}  // namespace vistamo::app
