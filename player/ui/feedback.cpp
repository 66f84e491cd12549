/*
 * A frameless dialog with a header bar, a message label and two buttons, sized to its text by
 * fit(). The left button emits LeftBtnClicked and accepts, and the right one emits RightBtnClicked
 * and rejects, so exec() yields 1 or 0. The constructor, setMessage and setLeastSize each call
 * fit() again. The make* presets switch the window flags between a popup and a window-modal
 * dialog. Each paint reapplies the rounded mask, and each resize stretches the 44-pixel header
 * across the new width.
 */
#include "feedback.h"

#include <QLabel>
#include <QLayout>
#include <QTextDocument>

#include <algorithm>
#include <QPushButton>
#include <QToolButton>

#include "rounded.h"
#include "type_bar.h"
#include "ui_feedback.h"

namespace vistamo::ui {

Feedback::Feedback(QWidget* parent) : QDialog(parent), form_(new Ui::feedback) {
    form_->setupUi(this);
    // It starts as a popup; makeModal() and makeNonModal() replace these flags later, and they
    // must be called before show() or exec(), because setWindowFlags hides the window.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form_->left_btn_->setText(QCoreApplication::translate("feedback", "OK"));
    form_->right_btn_->setText(QCoreApplication::translate("feedback", "Cancel"));
    header_ = new TypeBar(this);
    header_->setGeometry(0, 0, width(), 44);
    header_->setStyleSheet(QString::fromLatin1(TypeBar::kYellowStyle));
    header_->label()->setText(QStringLiteral("Vistamo Player"));  // notr: the name
    connect(header_->closeButton(), &QToolButton::clicked, this, &QDialog::close);
    // The signal is emitted before accept(), so connected slots run before exec() returns.
    connect(form_->left_btn_, &QPushButton::clicked, this, [this] {
        emit LeftBtnClicked();
        accept();
    });
    connect(form_->right_btn_, &QPushButton::clicked, this, [this] {
        emit RightBtnClicked();
        reject();
    });
    form_->feedback_text->setOpenExternalLinks(true);
    form_->feedback_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fit();
}

Feedback::~Feedback() { delete form_; }

void Feedback::setMessage(const QString& text) {
    message_ = text;
    // A plain text may hold long paths: a zero-width space after each slash
    // lets the label wrap them there.
    QString shown = text;
    // Rich text is left as it is, so that no character is inserted into its markup; plain text
    // gets the break hint after every '/'.
    if (!Qt::mightBeRichText(text))
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    form_->feedback_text->setText(shown);
    fit();
}

void Feedback::setLeastSize(const QSize& size) {
    least_ = size;
    fit();
}

void Feedback::fit() {
    const QMargins margins = layout()->contentsMargins();
    const int sides = margins.left() + margins.right();
    QLabel* text = form_->feedback_text;
    // As wide as the longest line wants, within the bounds; then as high as
    // the wrapped text needs above the buttons.
    int widest = 0;
    // Rich text is measured by laying it out in a QTextDocument with the label's font. Plain text
    // is measured as its widest newline-separated line.
    if (Qt::mightBeRichText(text->text())) {
        QTextDocument document;
        document.setDefaultFont(text->font());
        document.setHtml(text->text());
        widest = int(document.idealWidth());
    } else {
        const QFontMetrics metrics(text->font());
        for (const QString& line : text->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The width is the widest line plus the side margins plus 8, clamped to between the least
    // width and max(720, least width). With 9-pixel margins, a widest line of 300 gives 326,
    // raised to 400; a widest line of 1000 gives 1026, cut to 720. The upper bound is never below
    // the lower one, as std::clamp requires.
    const int width = std::clamp(widest + sides + 8, least_.width(), std::max(kMaxWidth, least_.width()));
    const int buttons = form_->left_btn_->maximumHeight();
    // The label's height is taken at the final content width, so a message that hits the width
    // limit wraps into more lines and makes the dialog taller.
    const int height = margins.top() + text->heightForWidth(width - sides) + layout()->spacing() + buttons +
                       margins.bottom() + 8;
    // A short message still gets the least height, 200 unless set.
    setFixedSize(width, std::max(least_.height(), height));
}
void Feedback::setTitleLine(const QString& text) { header_->label()->setText(text); }
void Feedback::setLeftButtonText(const QString& text) { form_->left_btn_->setText(text); }
void Feedback::setRightButtonText(const QString& text) { form_->right_btn_->setText(text); }
void Feedback::hideLeftButton() { form_->left_btn_->setVisible(false); }
void Feedback::hideRightButton() { form_->right_btn_->setVisible(false); }
QPushButton* Feedback::leftButton() const { return form_->left_btn_; }
QPushButton* Feedback::rightButton() const { return form_->right_btn_; }

void Feedback::makeModal() {
    // Window-modal blocks input only to the parent window chain, not to the whole application.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
}

QString Feedback::playerTitle() { return QStringLiteral("Vistamo Player"); }  // notr: the name

void Feedback::makeMessage(const QString& message, const QString& titleLine) {
    setMessage(message);
    setTitleLine(titleLine);
    makeModal();
    // Only OK stays visible, and it becomes the default button, so Enter accepts; Escape still
    // rejects through QDialog.
    form_->right_btn_->setVisible(false);
    form_->left_btn_->setVisible(true);
    form_->left_btn_->setText(QCoreApplication::translate("feedback", "OK"));
    form_->left_btn_->setDefault(true);
    form_->left_btn_->setFocus();
}

void Feedback::makeQuestion(const QString& message, const QString& titleLine, const QString& yes, const QString& no) {
    // An empty yes or no falls back to the translated OK or Cancel.
    setLeftButtonText(yes.isEmpty() ? QCoreApplication::translate("feedback", "OK") : yes);
    setRightButtonText(no.isEmpty() ? QCoreApplication::translate("feedback", "Cancel") : no);
    makeModal();
    setMessage(message);
    setTitleLine(titleLine);
}

void Feedback::makeNonModal() {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setWindowModality(Qt::NonModal);
}

void Feedback::paintEvent(QPaintEvent* event) {
    // The mask is applied on every paint, so it always matches the current size after fit() or
    // setFixedSize.
    applyRoundedMask(this);
    QDialog::paintEvent(event);
}

void Feedback::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The header is a child placed by hand at a fixed 44-pixel height, so it has to be stretched
    // again whenever the dialog's width changes.
    header_->setGeometry(0, 0, width(), 44);
}

}  // namespace vistamo::ui
