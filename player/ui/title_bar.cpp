/*
 * Provides the main window's top strip. A left-button drag moves the window by the cursor's offset
 * from the press point. A double click and the About entry reach the window by invoking its
 * setFullscreen and showMask slots by name, and the minimise button minimises it. The menu holds
 * Help and About. Help builds a locale-specific PDF path beside the executable and opens it
 * through a replaceable opener, reporting a missing file or a failed open through an optional
 * message callback.
 */
#include "title_bar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QUrl>

#include "about.h"
#include "custom_menu.h"
#include "ui_title_bar.h"

namespace vistamo::ui {

QString helpDocumentPath(const QString& folder, const QString& locale) {
    const QString name = locale == QLatin1String("zh_CN") ? QStringLiteral("vistamo_help_cn.pdf")
                                                          : QStringLiteral("vistamo_help_en.pdf");
    // The folder and name are joined with the native separator, then turned into forward slashes;
    // for example, "/opt/v" with "de_DE" gives "/opt/v/vistamo_help_en.pdf".
    return QDir::fromNativeSeparators(folder + QDir::separator() + name);
}

TitleBar::TitleBar(QWidget* mainWindow)
    : QWidget(mainWindow), form_(new Ui::title_bar), mainWindow_(mainWindow) {
    form_->setupUi(this);  // also connects on_minimize_btn__clicked by name
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(30);
    menu_ = new CustomMenu(this);
    menu_->setMinimumWidth(120);
    helpAction_ = new QAction(tr("Help"), this);
    aboutAction_ = new QAction(tr("About"), this);
    menu_->addAction(helpAction_);
    menu_->addAction(aboutAction_);
    connect(helpAction_, &QAction::triggered, this, &TitleBar::openHelp);
    connect(aboutAction_, &QAction::triggered, this, &TitleBar::showAbout);
    about_ = new About(mainWindow);
    about_->hide();
    // These defaults use the system locale and the desktop's URL handler; setLocaleSource and
    // setDocumentOpener replace them.
    localeSource_ = [] { return QLocale().name(); };
    openDocument_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

TitleBar::~TitleBar() { delete form_; }

QLabel* TitleBar::pathLabel() const { return form_->file_path_label_; }
QToolButton* TitleBar::menuButton() const { return form_->help_btn_; }
QToolButton* TitleBar::maximizeButton() const { return form_->maximize_btn_; }
QToolButton* TitleBar::closeButton() const { return form_->close_btn_; }

QPoint TitleBar::menuPosition() const {
    const QWidget* button = form_->help_btn_;
    const QPoint origin = mainWindow_ ? mainWindow_->pos() : QPoint();
    // The menu's right edge is aligned with the button's right edge. With the window at (100,100),
    // the button at x 780 and 30 wide, and a 120-wide menu, this gives (790,130).
    return {origin.x() + button->x() + button->width() - menu_->width(), origin.y() + height()};
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The press point is kept in bar coordinates for the whole drag.
    dragging_ = true;
    pressPoint_ = event->pos();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton) && mainWindow_)
        mainWindow_->move(mainWindow_->pos() + event->pos() - pressPoint_);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent*) {
    // Called by name, so the main window only needs a slot called setFullscreen; without one,
    // invokeMethod returns false and nothing happens.
    if (mainWindow_)
        QMetaObject::invokeMethod(mainWindow_, "setFullscreen");
}

void TitleBar::enterEvent(QEvent*) { setCursor(Qt::ArrowCursor); }

void TitleBar::paintEvent(QPaintEvent*) {}

void TitleBar::on_minimize_btn__clicked() {
    if (mainWindow_)
        mainWindow_->showMinimized();
}

void TitleBar::openHelp() {
    const QString path = helpDocumentPath(QCoreApplication::applicationDirPath(), localeSource_());
    const QString shown = QDir::toNativeSeparators(path);
    // A missing file is reported and never passed to the opener; with no message callback set,
    // both failures stay silent.
    if (!QFileInfo::exists(path)) {
        if (tell_)
            tell_(tr("The help document %1 is missing.").arg(shown));
        return;
    }
    if (!openDocument_(path) && tell_)
        tell_(tr("No program to show PDF documents could be started. The help is the document %1.").arg(shown));
}

void TitleBar::showAbout() {
    if (mainWindow_) {
        // The dialog is centred over the main window using its current size; (700 - 500) / 2 = 100
        // from the left for a 700-wide window.
        about_->move(mainWindow_->x() + (mainWindow_->width() - about_->width()) / 2,
                     mainWindow_->y() + (mainWindow_->height() - about_->height()) / 2);
        // The dialog is passed to the main window's showMask by name before it is shown.
        QMetaObject::invokeMethod(mainWindow_, "showMask", Q_ARG(QWidget*, about_));
    }
    about_->show();
}

}  // namespace vistamo::ui
