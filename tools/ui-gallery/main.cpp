// ui-gallery: shows each dialog and the playlist panel under a display and
// writes a PNG of each into a folder, so that they can be looked at.
//
//   ui-gallery OUT_DIR [TRANSLATION.qm]
//
// With a translation file the pictures show its language.
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include "about.h"
#include "batch_export_dialog.h"
#include "bottom_bar.h"
#include "custom_menu.h"
#include "export_dialog.h"
#include "export_plan.h"
#include "feedback.h"
#include "playlist.h"
#include "playlist_model.h"
#include "resources.h"
#include "title_bar.h"
#include "video_type_dlg.h"

using namespace vistamo;

namespace {

// Shows the widget, gives it ten event passes of up to 20 ms each to lay out and paint, then grabs
// its own pixels into the PNG `name` inside `out`. Hiding it again leaves one gallery window on
// screen at a time. It returns false, and reports on stderr, only when the picture cannot be
// written.
bool save(QWidget& widget, const QDir& out, const char* name) {
    widget.show();
    for (int k = 0; k < 10; ++k)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool ok = widget.grab().save(out.filePath(QString::fromLatin1(name)));
    if (!ok)
        std::fprintf(stderr, "ui-gallery: cannot write %s\n", name);
    widget.hide();
    return ok;
}

// The export dialog as it opens for a file of this width.
bool saveExportDialog(exporting::ExportType type, const QString& file, int width, const QDir& out, const char* name) {
    // The dialog has no parent and lives only for this call, so each export picture starts from a
    // freshly built dialog.
    exporting::ExportDialog dialog(nullptr);
    dialog.setExportType(type);
    // The same path is given for both arguments.
    dialog.setPaths(file, file);
    // The request depends on the source width, so the two calls below show the dialog for a
    // 3840-wide video and a 5760-wide still.
    dialog.setRequest(exporting::requestFor(type, file, width, QStringLiteral("6_1")));
    return save(dialog, out, name);
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 if the translation won't load or any picture fails,
// and 0 otherwise.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ui-gallery OUT_DIR [TRANSLATION.qm]\n");
        return 2;
    }
    // The translator lives in main's scope and is installed before any widget is built, so every
    // text looked up afterwards can come from it.
    QTranslator translator;
    if (argc == 3) {
        if (!translator.load(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "ui-gallery: cannot load %s\n", argv[2]);
            return 1;
        }
        QCoreApplication::installTranslator(&translator);
    }
    ui::initResources();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The folder and any missing parents are created here; the result is not checked, so a folder
    // that can't be made only shows up as failed saves.
    QDir().mkpath(out.path());
    // Each picture is attempted even after an earlier failure; `ok` ends false if any one failed.
    bool ok = true;

    ui::Feedback question;
    question.makeModal();
    question.setFixedSize(400, 200);
    question.setMessage(QStringLiteral("An export is running. Do you want to stop it and close the player?"));
    ok &= save(question, out, "feedback-question.png");

    ui::Feedback notice;
    notice.makeModal();
    notice.setFixedSize(400, 200);
    // With both buttons hidden, only the message is shown.
    notice.hideLeftButton();
    notice.hideRightButton();
    notice.setMessage(QStringLiteral("文件已不存在，将从播放列表中移除。This file does not exist any more."));
    ok &= save(notice, out, "feedback-chinese.png");

    ui::VideoTypeDlg types;
    ok &= save(types, out, "video-type.png");

    ui::About about;
    about.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ok &= save(about, out, "about.png");

    // The title bar is a child of `host`, and `host` is what gets saved, so the bar is drawn
    // inside a 900 × 30 window.
    QWidget host;
    host.resize(900, 30);
    ui::TitleBar bar(&host);
    bar.resize(900, 30);
    bar.pathLabel()->setText(QStringLiteral("/home/user/Videos/全景 clip.mp4"));
    ok &= save(host, out, "title-bar.png");

    ui::CustomMenu menu;
    // The bar's own texts, so that a translation shows here too.
    auto barText = [](const char* text) { return QCoreApplication::translate("vistamo::app::BottomBar", text); };
    // The first entry is checkable and checked, so the picture shows the check mark.
    QAction* pano = menu.addAction(barText("Equirectangular"));
    pano->setCheckable(true);
    pano->setChecked(true);
    menu.addAction(barText("Fisheye"));
    menu.addAction(barText("Little planet"));
    menu.addAction(barText("Show source"));
    menu.setFixedSize(140, 180);
    ok &= save(menu, out, "menu.png");

    playlist::PlayList list;
    list.resize(302, 420);
    list.AddMedia(QStringLiteral("/home/user/Videos/beach walk.mp4"), false, 3725000, false);
    list.AddMedia(QStringLiteral("/home/user/Pictures/summit.JPG"), true, 0, false);
    list.AddMedia(QStringLiteral("/home/user/Videos/雪山.mov"), false, 95000, true);
    list.AddMedia(QStringLiteral("/home/user/Videos/garden.flv"), false, 12000, false);
    // Two rows selected: "Export selected…" is offered.
    list.table()->selectRow(0);
    // Select with Rows adds row 3 to the row picked by selectRow(0), so rows 0 and 3 end up
    // selected together.
    list.table()->selectionModel()->select(list.model()->index(3, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ok &= save(list, out, "playlist.png");
    QWidget window;
    app::BottomBar controls(&window);
    // With its flags set back to Qt::Widget, the bar sits as a child of `window` instead of being
    // a window of its own.
    controls.setWindowFlags(Qt::Widget);
    controls.resize(900, 56);
    controls.lengthLabel()->setText(QStringLiteral("01:02:05"));
    controls.positionLabel()->setText(QStringLiteral("00:12:40"));
    ok &= save(controls, out, "bottom-bar.png");
    ok &= saveExportDialog(exporting::TwinsVideo, QStringLiteral("/home/user/Videos/beach walk.mp4"), 3840, out,
                           "export-video.png");
    ok &= saveExportDialog(exporting::TwinsImage, QStringLiteral("/home/user/Pictures/summit.jpg"), 5760, out,
                           "export-still.png");
    // The batch dialog is built with two files, one entry for each path.
    exporting::BatchExportDialog batch({{QStringLiteral("/home/user/Videos/beach walk.mp4")},
                                        {QStringLiteral("/home/user/Videos/garden.flv")}},
                                       nullptr);
    ok &= save(batch, out, "export-batch.png");
    // The format list open, its current entry chosen: a popup is a window of
    // its own, so the screen is grabbed where dialog and list lie.
    {
        exporting::ExportDialog dialog(nullptr);
        dialog.setExportType(exporting::TwinsVideo);
        dialog.setRequest(exporting::requestFor(exporting::TwinsVideo, QStringLiteral("/a.mp4"), 3840,
                                                     QStringLiteral("6_1")));
        // Placing the dialog at the screen origin lets the grab rectangle below start at 0, 0.
        dialog.move(0, 0);
        dialog.show();
        // The combo box is found by its object name; if it isn't found, the dialog is still
        // grabbed without the list.
        auto* format = dialog.findChild<QComboBox*>(QStringLiteral("format_comb_"));
        for (int k = 0; k < 10; ++k)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (format)
            format->showPopup();
        for (int k = 0; k < 20; ++k)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Window id 0 grabs from the whole screen, so the popup is caught too; the extra 80 pixels
        // below the dialog take in the open list.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, dialog.width(), dialog.height() + 80);
        ok &= shot.save(out.filePath(QStringLiteral("export-format-list.png")));
        // The popup is closed before the block ends and the dialog is destroyed.
        if (format)
            format->hidePopup();
    }
    // A message as long as the damaged-playlist one, and the key list.
    ui::Feedback damaged;
    // The text is looked up under the playlist's context, so with a translation loaded the picture
    // shows that language's length; arg() fills %1 and %2 with the two paths.
    damaged.makeMessage(QCoreApplication::translate("vistamo::playlist::PlayList",
                                                   "The play list %1 could not be read. It was kept as %2, and a "
                                                   "new, empty play list was started.")
                           .arg(QStringLiteral("/home/user/.local/share/VistamoPlayer/VistamoPlayer.plist"),
                                QStringLiteral("/home/user/.local/share/VistamoPlayer/VistamoPlayer.plist.bak")));
    ok &= save(damaged, out, "feedback-long.png");
    return ok ? 0 : 1;
}
