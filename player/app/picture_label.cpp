/*
 * Gives every label over the picture one setup: named, its own native window, mouse-transparent,
 * plain text on an opaque dark background, and hidden.
 */
#include "picture_label.h"

namespace vistamo::app {

PictureLabel::PictureLabel(const QString& name, const QString& look, QWidget* view) : QLabel(view) {
    setObjectName(name);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { background: rgb(20, 20, 20); %1 }").arg(look));
    setTextFormat(Qt::PlainText);
    hide();
}

}  // namespace vistamo::app
