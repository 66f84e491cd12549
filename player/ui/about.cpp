/*
 * Shows the About popup built from its designer form: a frameless popup of fixed size that shows
 * the name and a notice. The link label is hidden, but an event filter stays on it that sets a
 * pointing-hand cursor on hover and opens the project page on a press. Each paint applies the
 * rounded mask before the base class paints.
 */
#include "about.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>

#include "rounded.h"
#include "ui_about.h"

namespace vistamo::ui {

const char* const About::kProjectAddress = "https://vistamo.invalid/";

// form_ is a raw pointer owned by this widget and deleted in the destructor.
About::About(QWidget* parent) : QWidget(parent), form_(new Ui::about) {
    form_->setupUi(this);
    // Qt::Popup closes the window as soon as the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFixedSize(500, 360);
    form_->version_label_->setText(QStringLiteral("Vistamo Player (V1.0.1.7)"));  // notr: the name and version
    form_->notice_label_->setText(
        tr("Vistamo is free software. It comes with no warranty; it reads and writes your files only where "
           "you tell it to."));
    form_->link_label_->hide();
    form_->link_label_->installEventFilter(this);
}

About::~About() { delete form_; }

QLabel* About::versionLabel() const { return form_->version_label_; }

bool About::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_->link_label_) {
        if (event->type() == QEvent::Enter)
            form_->link_label_->setCursor(Qt::PointingHandCursor);
        else if (event->type() == QEvent::Leave)
            form_->link_label_->setCursor(Qt::ArrowCursor);
        else if (event->type() == QEvent::MouseButtonPress)
            OnOpenLink();
    }
    // The filter never consumes an event; each one also goes on to the base class.
    return QWidget::eventFilter(watched, event);
}

void About::OnOpenLink() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProjectAddress))); }

void About::paintEvent(QPaintEvent* event) {
    applyRoundedMask(this);
    QWidget::paintEvent(event);
}

}  // namespace vistamo::ui
