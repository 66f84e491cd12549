// The chrome and the small dialogs with real widgets (Qt Test, under a display).
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "about.h"
#include "custom_menu.h"
#include "feedback.h"
#include "file_filters.h"
#include "frameless_widget.h"
#include "mask_frame.h"
#include "resources.h"
#include "title_bar.h"
#include "type_bar.h"
#include "video_type_dlg.h"

using namespace vistamo::ui;

namespace {

// Runs action once the event loop (of a dialog's exec) is running.
void soon(std::function<void()> action, int ms = 150) { QTimer::singleShot(ms, action); }

// The files that Qt's own file dialog offers in folder under filter (its
// first entry, or the one named selected): its list view's enabled rows.
QStringList filesOffered(const QString& folder, const QString& filter, const QString& selected = {}) {
    // Qt's widget-based dialog is forced, because only it exposes the QFileSystemModel and the
    // "listView" child looked up below.
    QFileDialog dialog(nullptr, QString(), folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!selected.isEmpty())
        dialog.selectNameFilter(selected);
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // A missing child yields a one-entry list, so the caller's comparison fails with a readable
    // value instead of crashing.
    if (!model || !view)
        return {QStringLiteral("no dialog model")};
    // The spy is made before show(), so the first directoryLoaded is not missed; the wait is
    // capped at 2 s, and the extra 100 ms lets the view apply the name filter.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    loaded.wait(2000);
    QTest::qWait(100);
    QStringList offered;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        // Only enabled rows count, so entries that the filter disables rather than hides are left
        // out.
        if (view->model()->flags(index) & Qt::ItemIsEnabled)
            offered << index.data().toString();
    }
    // Sorting makes the result independent of the model's row order.
    offered.sort();
    return offered;
}

// A window with the main window's two slots that the title bar calls.
class Host : public QWidget {
    Q_OBJECT
public:
    // Counts the title bar's double-click calls to setFullscreen().
    int fullscreens = 0;
    // The last dialog passed to showMask(), so the test can check which dialog was darkened
    // behind.
    QWidget* masked = nullptr;
public slots:
    void setFullscreen() { ++fullscreens; }
    void showMask(QWidget* dialog) { masked = dialog; }
};

}  // namespace

class UiTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test function, so the ":/images" paths below resolve.
    void initTestCase() { initResources(); }

    void artworkIsThere() {
        for (const char* name : {":/images/play.png", ":/images/close_highlight.png", ":/images/exporting/exporting14.png",
                                 ":/images/Orvex.png", ":/images/twin-2hover.png", ":/images/window_icon.png"})
            QVERIFY2(!QPixmap(QString::fromLatin1(name)).isNull(), name);
        QVERIFY(!QIcon(QStringLiteral(":/images/app_icon.ico")).isNull());
    }

    // Seven rows: left (1), right (0) and Escape (0) for each preset, plus a click outside, which
    // only the non-modal popup reacts to.
    void feedbackAnswers_data() {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        for (bool modal : {true, false}) {
            const char* preset = modal ? "modal" : "non-modal";
            QTest::newRow(qPrintable(QString("%1 left").arg(preset))) << modal << "left" << 1;
            QTest::newRow(qPrintable(QString("%1 right").arg(preset))) << modal << "right" << 0;
            QTest::newRow(qPrintable(QString("%1 escape").arg(preset))) << modal << "escape" << 0;
        }
        QTest::newRow("non-modal click outside") << false << "outside" << 0;
    }
    void feedbackAnswers() {
        QFETCH(bool, modal);
        QFETCH(QString, how);
        QWidget window;
        window.resize(600, 400);
        window.show();
        Feedback dialog(&window);
        modal ? dialog.makeModal() : dialog.makeNonModal();
        dialog.setMessage(QStringLiteral("Export failed!"));
        QCOMPARE(dialog.header()->label()->text(), QStringLiteral("Vistamo Player"));
        // Scheduled before exec(), so the click or key runs inside the dialog's own event loop;
        // otherwise exec() would block forever.
        soon([&] {
            if (how == "left") dialog.leftButton()->click();
            else if (how == "right") dialog.rightButton()->click();
            else if (how == "escape") QTest::keyClick(&dialog, Qt::Key_Escape);
            else QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(-50, -50));
        });
        // The exit code of exec() is compared with the row's "result" column.
        QTEST(dialog.exec(), "result");
        if (how == "outside" && dialog.isVisible())
            QFAIL("a click outside did not close the popup");
    }

    void hiddenButtonsAndHeaderDrag() {
        Feedback dialog;
        dialog.makeNonModal();
        // A fixed 400×200 size makes the expected header rectangle exact: 400 wide by 44 high.
        dialog.setFixedSize(400, 200);
        dialog.hideLeftButton();
        dialog.hideRightButton();
        dialog.move(200, 200);
        soon([&] {
            QVERIFY(!dialog.leftButton()->isVisible() && !dialog.rightButton()->isVisible());
            QCOMPARE(dialog.header()->geometry(), QRect(0, 0, 400, 44));
            const QPoint before = dialog.pos();
            QTest::mousePress(dialog.header(), Qt::LeftButton, {}, QPoint(50, 20));
            // A raw move event is sent so that it carries the held left button in buttons(), which
            // the drag handlers check.
            QMouseEvent move(QEvent::MouseMove, QPoint(90, 50), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dialog.header(), &move);
            QTest::mouseRelease(dialog.header(), Qt::LeftButton, {}, QPoint(90, 50));
            // Press at (50,20), move to (90,50): the dialog is expected to move by (40,30).
            QCOMPARE(dialog.pos(), before + QPoint(40, 30));
            // Rejecting ends exec() with 0, which is checked below.
            dialog.reject();
        });
        QCOMPARE(dialog.exec(), 0);
    }

    void maskFollowsItsDialog_data() {
        QTest::addColumn<bool>("modal");
        QTest::newRow("modal") << true;
        QTest::newRow("non-modal") << false;
    }
    void maskFollowsItsDialog() {
        QFETCH(bool, modal);
        QWidget window;
        window.resize(500, 300);
        window.show();
        MaskFrame mask(&window);
        mask.setMainWindow(&window);
        Feedback dialog(&window);
        modal ? dialog.makeModal() : dialog.makeNonModal();
        // What the main window's showMask does: place, watch, show.
        mask.setGeometry(window.geometry());
        mask.watch(&dialog);
        mask.show();
        bool darkWhileRunning = false;
        soon([&] {
            // Sampled while exec() is running, because the mask is expected to hide once the
            // watched dialog finishes.
            darkWhileRunning = mask.isVisible();
            dialog.accept();
        });
        dialog.exec();
        QVERIFY(darkWhileRunning);
        // Polled, because the mask may hide only after further events; watched() must then be
        // cleared as well.
        QTRY_VERIFY(!mask.isVisible());
        QCOMPARE(mask.watched(), nullptr);
    }

    void menuDrawsCheckedYellowAndHoveredBlack() {
        CustomMenu menu;
        QAction* pano = menu.addAction(QStringLiteral("Equirectangular"));
        QAction* fish = menu.addAction(QStringLiteral("Fisheye"));
        menu.addAction(QStringLiteral("Little planet"));
        pano->setCheckable(true);
        pano->setChecked(true);
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // With fish active, its row takes the black fill even if the real cursor is elsewhere.
        menu.setActiveAction(fish);
        const QImage shot = menu.grab().toImage();
        auto hasColour = [&shot](QRect r, auto test) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (test(QColor(shot.pixel(x, y))))
                        return true;
            return false;
        };
        const QRect checked = menu.actionGeometry(pano), hovered = menu.actionGeometry(fish);
        // Any yellowish pixel in the checked row passes (red > 200, green > 180, blue < 80); the
        // pen 255,226,0 meets this even where antialiasing blends the glyph edges.
        QVERIFY(hasColour(checked, [](QColor c) { return c.red() > 200 && c.green() > 180 && c.blue() < 80; }));
        // A pixel two in from the top-left corner shows the row's fill, clear of the centred text:
        // black for the active row, 25,25,25 for the checked but inactive one.
        QCOMPARE(QColor(shot.pixel(hovered.left() + 2, hovered.top() + 2)), QColor(0, 0, 0));
        QCOMPARE(QColor(shot.pixel(checked.left() + 2, checked.top() + 2)), QColor(25, 25, 25));
        menu.close();
    }

    // The dialogs list every suffix we open, in either case, and nothing
    // else until the user picks "All files".
    void fileDialogsOfferEveryMediaSuffix() {
        QTemporaryDir dir;
        const QStringList names = {"a.mp4", "b.MP4", "c.mov", "d.MOV", "e.flv", "f.FLV", "g.jpg", "h.JPG",
                                   "i.jpeg", "j.JPEG", "notes.txt", "k.png"};
        // Empty files are enough, since the dialog filters by name only.
        for (const QString& name : names) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // notes.txt and k.png match none of the open patterns; all three video suffixes and both
        // still suffixes pass in either case.
        QCOMPARE(filesOffered(dir.path(), mediaOpenFilter()),
                 QStringList({"a.mp4", "b.MP4", "c.mov", "d.MOV", "e.flv", "f.FLV", "g.jpg", "h.JPG", "i.jpeg",
                              "j.JPEG"}));
        // The still filter admits only the jpg and jpeg names.
        QCOMPARE(filesOffered(dir.path(), stillSaveFilter()), QStringList({"g.jpg", "h.JPG", "i.jpeg", "j.JPEG"}));
        // The video save filter lists only mp4 and mov, so the flv files are left out here.
        QCOMPARE(filesOffered(dir.path(), videoSaveFilter()), QStringList({"a.mp4", "b.MP4", "c.mov", "d.MOV"}));
        QStringList all = names;
        all.sort();
        // Choosing the second entry by its exact text, "All files (*)", shows all twelve files.
        QCOMPARE(filesOffered(dir.path(), mediaOpenFilter(), QStringLiteral("All files (*)")), all);
    }

    // A message of any length shows whole: long paths wrap at their
    // slashes, and the dialog grows to the text, within its widest.
    void feedbackFitsItsMessage_data() {
        QTest::addColumn<QString>("text");
        const QString path = QStringLiteral("/home/someone/a folder with a long name/and another one/clip-0001.mp4");
        QTest::newRow("short") << QStringLiteral("Save failed!");
        // The path is doubled and used twice, making one unbroken run far wider than 720 pixels;
        // it must wrap at the inserted break hints.
        QTest::newRow("one long path") << QStringLiteral("The playlist %1 could not be read (line 3). It was kept as "
                                                         "%1.bak, and a new playlist was started.")
                                              .arg(path + path);
        QString lines = QStringLiteral("These files could not be added:");
        for (int i = 0; i < 8; ++i)
            lines += QLatin1Char('\n') + path + QStringLiteral(": not a media file (Invalid data found)");
        // Eight long lines, each wider than the limit, test the height growing with the wrapped
        // text.
        QTest::newRow("eight files") << lines;
        // Chinese text has no spaces, and a path is appended to it.
        QTest::newRow("chinese") << QString::fromUtf8("播放列表无法读取，已保存为备份文件，并已新建播放列表。") + path;
    }
    void feedbackFitsItsMessage() {
        QFETCH(QString, text);
        Feedback dialog;
        dialog.makeMessage(text);
        QCOMPARE(dialog.message(), text);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("feedback_text"));
        // The default least size is 400×200.
        QVERIFY(dialog.width() >= 400 && dialog.height() >= 200);
        QVERIFY(dialog.width() <= Feedback::kMaxWidth);
        // The label must be at least as tall as its text needs at its actual width, so no line is
        // clipped.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        // The text must end above the OK button, and the button must lie fully inside the dialog.
        QVERIFY(label->geometry().bottom() < dialog.leftButton()->geometry().top());
        QVERIFY(dialog.rect().contains(dialog.leftButton()->geometry()));
        dialog.close();
    }

    // A menu is as large as its entries: the title bar's four all show.
    void menusFitTheirEntries() {
        CustomMenu menu;
        // The title bar's least width is used, so the wider entries must grow the menu beyond it.
        menu.setMinimumWidth(120);
        for (const char* text : {"Help", "About", "中文", "Media type…", "Open file…", "Recent files"})
            menu.addAction(QString::fromUtf8(text));
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        for (QAction* action : menu.actions()) {
            const QRect r = menu.actionGeometry(action);
            QVERIFY2(menu.rect().contains(r), qPrintable(action->text()));
            // Each entry's rectangle is at least as wide as its text in the menu's font.
            QVERIFY(menu.fontMetrics().horizontalAdvance(action->text()) <= r.width());
        }
        menu.close();
    }

    void framelessEdgesResizeInSteps() {
        FramelessWidget window;
        window.resize(800, 500);
        window.setMinimumResizeSize(QSize(800, 500));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto hover = [&window](QPoint p) {
            QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &move);
        };
        auto drag = [&window](QPoint from, QPoint to) {
            QTest::mousePress(&window, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &move);
            QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
        };
        // Three pixels in from the right edge at mid-height is expected to count as the right edge
        // only.
        hover(QPoint(797, 200));
        QCOMPARE(window.cursor().shape(), Qt::SizeHorCursor);
        QVERIFY(window.resizesRight() && !window.resizesBottom());
        drag(QPoint(797, 200), QPoint(807, 200));
        QCOMPARE(window.width(), 800);  // a 10-pixel drag is below the step
        drag(QPoint(797, 200), QPoint(822, 200));
        // A 25-pixel drag is applied, giving 825.
        QCOMPARE(window.width(), 825);
        hover(QPoint(400, window.height() - 2));
        QCOMPARE(window.cursor().shape(), Qt::SizeVerCursor);
        hover(QPoint(window.width() - 3, window.height() - 2));
        QCOMPARE(window.cursor().shape(), Qt::SizeFDiagCursor);
        // Shrinking by 200 in both directions is held at the 800×500 minimum.
        drag(QPoint(window.width() - 3, window.height() - 2), QPoint(window.width() - 203, window.height() - 202));
        QCOMPARE(window.size(), QSize(800, 500));  // never below the minimum
        hover(QPoint(400, 200));
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    }

    void titleBarDragsDoubleClicksAndMinimises() {
        Host host;
        host.resize(900, 500);
        host.move(100, 100);
        TitleBar bar(&host);
        bar.resize(900, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QPoint before = host.pos();
        // Press at (300,10), move to (340,30): the title bar moves the host by (40,20).
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(300, 10));
        QMouseEvent move(QEvent::MouseMove, QPoint(340, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(340, 30));
        QCOMPARE(host.pos(), before + QPoint(40, 20));
        QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(host.fullscreens, 1);
        QCOMPARE(bar.menu()->actions().size(), 2);
        // Two short entries fit within the 120-pixel minimum, so actionEvent leaves the width at
        // 120.
        QCOMPARE(bar.menu()->width(), 120);  // its least width; the height is its entries'
        QCOMPARE(bar.menu()->height(), bar.menu()->sizeHint().height());
        QCOMPARE(bar.height(), 30);
        const QToolButton* menuButton = bar.menuButton();
        // This is menuPosition's formula, with the menu button's width taken as 30 and the menu at
        // its 120-pixel width.
        QCOMPARE(bar.menuPosition(), QPoint(host.x() + menuButton->x() + 30 - 120, host.y() + 30));
        QCOMPARE(menuButton->x() + menuButton->width(), 900 - 90);  // left of minimise, maximise, close
        bar.findChild<QToolButton*>(QStringLiteral("minimize_btn_"))->click();
        // Either check passes, because the reported state may lag behind the window system.
        QTRY_VERIFY(host.isMinimized() || host.windowState() & Qt::WindowMinimized);
        // About: centred over the window, over its mask.
        host.showNormal();
        // Entry 1 is About; triggering it centres the dialog and calls Host::showMask with it.
        bar.menu()->actions().at(1)->trigger();
        QCOMPARE(host.masked, bar.aboutDialog());
        QTRY_VERIFY(bar.aboutDialog()->isVisible());
        bar.aboutDialog()->close();
        // Only "zh_CN" picks the Chinese document; any other locale, here "de_DE", falls back to
        // English.
        QCOMPARE(helpDocumentPath(QStringLiteral("/opt/v"), QStringLiteral("zh_CN")), QStringLiteral("/opt/v/vistamo_help_cn.pdf"));
        QCOMPARE(helpDocumentPath(QStringLiteral("/opt/v"), QStringLiteral("de_DE")), QStringLiteral("/opt/v/vistamo_help_en.pdf"));
    }

    void typeDialogAndAbout() {
        VideoTypeDlg types;
        QCOMPARE(types.size(), QSize(540, 320));
        QCOMPARE(types.header()->label()->text(), QStringLiteral("Please choose file type"));
        QVERIFY(types.twinsButton() && types.sphereButton() && types.standardButton());
        About about;
        QCOMPARE(about.size(), QSize(500, 360));
        QCOMPARE(about.versionLabel()->text(), QStringLiteral("Vistamo Player (V1.0.1.7)"));
    }
};

QTEST_MAIN(UiTest)
#include "ui_test.moc"
