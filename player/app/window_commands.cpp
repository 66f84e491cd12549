/*
 * Registers every window command, with its id, its keys, its description and its action, in a
 * CommandTable, in the order of the key list. It then connects buttons, bar signals and title-menu
 * entries to those ids. The window's own focus is set so that keys reach the table. addTo must run
 * before bindControls, because the bindings name ids that addTo added. Every action is a lambda
 * holding references to the window or its controllers, so the table's commands are valid only
 * while those live.
 */
#include "window_commands.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QKeySequence>
#include <QPair>
#include <QPushButton>
#include <QToolButton>

#include "bottom_bar.h"
#include "command_table.h"
#include "custom_menu.h"
#include "main_window.h"
#include "playlist.h"
#include "recent_menu.h"
#include "title_bar.h"
#include "playback_controller.h"
#include "render_types.h"
#include "statistics_overlay.h"
#include "view_controller.h"
#include "reframe_controller.h"

namespace vistamo::app {

// The references taken here are captured by the lambdas below. A command run after the window or
// its playback or view controllers are gone would use dangling references.
void WindowCommands::addTo(CommandTable& table, MainWindow& w) {
    PlaybackController& playback = *w.playback_;
    ViewController& view = *w.viewControl_;
    BottomBar& bar = *w.controlBar();
    // Both jumps are in milliseconds.
    const qint64 jump = 5000;

    // Playback.
    table.add(QStringLiteral("play-pause"), {Qt::Key_Space}, tr("Play or pause"), [&w] { w.playBtnClicked(); });
    table.add(QStringLiteral("back"), {Qt::Key_Left}, tr("Back 5 seconds"), [&w, jump] {
        // Seeking back is clamped at 0: at 3000 ms it seeks to 0 rather than −2000. Seeking on is
        // passed to the player unclamped.
        w.player()->seek(std::max<qint64>(0, w.player()->position() - jump));
    });
    table.add(QStringLiteral("on"), {Qt::Key_Right}, tr("On 5 seconds"),
              [&w, jump] { w.player()->seek(w.player()->position() + jump); });
    // One frame forward or back; the description says the step pauses playback.
    table.add(QStringLiteral("frame-on"), {Qt::Key_Period}, tr("Next frame (pauses)"), [&playback] { playback.stepFrame(1); });
    table.add(QStringLiteral("frame-back"), {Qt::Key_Comma}, tr("Previous frame (pauses)"),
              [&playback] { playback.stepFrame(-1); });
    table.add(QStringLiteral("faster"), {Qt::Key_BracketRight}, tr("Faster"), [&playback] { playback.changeSpeed(1); });
    table.add(QStringLiteral("slower"), {Qt::Key_BracketLeft}, tr("Slower"), [&playback] { playback.changeSpeed(-1); });
    table.add(QStringLiteral("normal-speed"), {Qt::Key_Backspace}, tr("Normal speed"), [&playback] { playback.resetSpeed(); });
    table.add(QStringLiteral("loop"), {Qt::Key_B}, tr("A-B loop: mark A, then B, then off"), [&playback] { playback.toggleLoop(); });
    table.add(QStringLiteral("louder"), {Qt::Key_Up}, tr("Louder"), [&playback] { playback.stepVolume(1); });
    table.add(QStringLiteral("quieter"), {Qt::Key_Down}, tr("Quieter"), [&playback] { playback.stepVolume(-1); });
    // Mute goes through the window's volume-button slot, so the button and the key behave the
    // same.
    table.add(QStringLiteral("mute"), {Qt::Key_M}, tr("Mute or unmute"), [&w] { w.onVolumeBtnClicked(); });

    // Views. A view chosen by key is checked in the menu as a click there would.
    auto viewCommand = [&](const QString& id, int key, const QString& description, QAction* action,
                           void (MainWindow::*slot)()) {
        table.add(id, {key}, description, [&w, action, slot] {
            action->setChecked(true);
            (w.*slot)();
        });
    };
    viewCommand(QStringLiteral("panorama"), Qt::Key_1, tr("Equirectangular view"), bar.panoAction(),
                &MainWindow::OnPanoViewClicked);
    viewCommand(QStringLiteral("fisheye"), Qt::Key_2, tr("Fisheye view"), bar.fisheyeAction(),
                &MainWindow::OnFisheyeViewClicked);
    viewCommand(QStringLiteral("little-planet"), Qt::Key_3, tr("Little planet view"), bar.littlePlanetAction(),
                &MainWindow::OnLittlePlanetViewClicked);
    viewCommand(QStringLiteral("show-source"), Qt::Key_4, tr("Show source"), bar.sourceAction(),
                &MainWindow::OnOriginalViewClicked);
    // The same key turns reframing on and off.
    table.add(QStringLiteral("reframe"), {Qt::Key_5}, tr("Reframe: choose where a flat video looks"),
              [&w] { w.reframe_->setReframing(!w.reframe_->reframing()); });
    table.add(QStringLiteral("add-keyframe"), {Qt::Key_K}, tr("Reframe: add the view as a keyframe"),
              [&w] { w.reframe_->addKey(); });
    table.add(QStringLiteral("delete-keyframe"), {Qt::Key_Delete}, tr("Reframe: delete the keyframe here"),
              [&w] { w.reframe_->deleteKey(); });
    table.add(QStringLiteral("frame-shape"), {Qt::Key_J}, tr("Reframe: frame 16:9, 9:16 or 1:1"),
              [&w] { w.reframe_->cycleShape(); });
    // A passes +10, and D −10. turnCamera adds the value to the yaw of the normal view but
    // subtracts it while reframing, so A looks left in both.
    table.add(QStringLiteral("turn-left"), {Qt::Key_A}, tr("Look left"), [&view] { view.turnCamera(10, 0); });
    table.add(QStringLiteral("turn-right"), {Qt::Key_D}, tr("Look right"), [&view] { view.turnCamera(-10, 0); });
    table.add(QStringLiteral("look-up"), {Qt::Key_W}, tr("Look up"), [&view] { view.turnCamera(0, 10); });
    table.add(QStringLiteral("look-down"), {Qt::Key_S}, tr("Look down"), [&view] { view.turnCamera(0, -10); });
    // Two keys zoom in: the + key and the = key (the same key without Shift on many layouts).
    // Negative steps mean closer.
    table.add(QStringLiteral("zoom-in"), {Qt::Key_Plus, Qt::Key_Equal}, tr("Zoom in"), [&view] { view.zoom(-1); });
    table.add(QStringLiteral("zoom-out"), {Qt::Key_Minus}, tr("Zoom out"), [&view] { view.zoom(1); });
    table.add(QStringLiteral("reset-view"), {Qt::Key_R}, tr("Reset the view (turn and zoom)"), [&view] { view.resetView(); });
    table.add(QStringLiteral("match-lenses"), {Qt::Key_L}, tr("Match the lenses on or off"),
              [&view] { view.toggleMatchLenses(); });
    // Levelling by keys, half a degree a press: as a Shift+drag to the right
    // or upwards, Shift+Right turns the picture clockwise, Shift+Up raises it.
    const double levelStep = 0.5;
    // Shift is combined into the key value, so the plain arrows keep seeking and the volume.
    table.add(QStringLiteral("level-anticlockwise"), {int(Qt::SHIFT) | Qt::Key_Left}, tr("Level: turn anticlockwise"),
              [&view, levelStep] { view.turnLevel(-levelStep, 0); });
    table.add(QStringLiteral("level-clockwise"), {int(Qt::SHIFT) | Qt::Key_Right}, tr("Level: turn clockwise"),
              [&view, levelStep] { view.turnLevel(levelStep, 0); });
    table.add(QStringLiteral("level-raise"), {int(Qt::SHIFT) | Qt::Key_Up}, tr("Level: raise"),
              [&view, levelStep] { view.turnLevel(0, levelStep); });
    table.add(QStringLiteral("level-lower"), {int(Qt::SHIFT) | Qt::Key_Down}, tr("Level: lower"),
              [&view, levelStep] { view.turnLevel(0, -levelStep); });
    // An empty key list leaves this command to the menu entry bound in bindControls.
    table.add(QStringLiteral("reset-horizon"), {}, tr("Reset horizon"), [&view] { view.resetHorizon(); });
    table.add(QStringLiteral("stabilize"), {Qt::Key_V}, tr("Stabilize: off, smooth, horizon lock"),
              [&view] { view.cycleStabilize(); });

    // The window.
    table.add(QStringLiteral("open"), {int(Qt::CTRL) | Qt::Key_O}, tr("Open a file"), [&w] { w.lanchFile(); });
    table.add(QStringLiteral("full-screen"), {Qt::Key_F}, tr("Full screen"), [&w] { w.setFullscreen(); });
    // Escape calls the same setFullscreen as F, but only while in full screen, so it never enters
    // full screen.
    table.add(QStringLiteral("leave-full-screen"), {Qt::Key_Escape}, tr("Leave full screen"), [&w] {
        if (w.isFullscreen())
            w.setFullscreen();
    });
    table.add(QStringLiteral("statistics"), {Qt::Key_I}, tr("Statistics"), [&w] { w.statisticsOverlay()->toggle(); });
    // Both ? and F1 open the key list.
    table.add(QStringLiteral("keys"), {Qt::Key_Question, Qt::Key_F1}, tr("This list of keys"), [&w] { w.showKeyList(); });

    // Commands of the buttons and menus only.
    table.add(QStringLiteral("view-menu"), {}, tr("View menu"), [&w] { w.ShowViewMenu(); });
    table.add(QStringLiteral("export"), {}, tr("Export"), [&w] { w.OnExportBtnClicked(); });
    table.add(QStringLiteral("capture"), {}, tr("Capture"), [&w] { w.OnCapture(); });
    table.add(QStringLiteral("maximise"), {}, tr("Maximise"), [&w] { w.setMaximize(); });
    table.add(QStringLiteral("menu"), {}, tr("Menu"), [&w] { w.ShowMenu(); });
    table.add(QStringLiteral("close"), {}, tr("Close"), [&w] { w.OnCloseBtnClicked(); });
    table.add(QStringLiteral("play-list"), {}, tr("Show or hide the play list"), [&w] { w.OnPlayListBtnClicked(); });
    table.add(QStringLiteral("add-files"), {}, tr("Add files to the play list"), [&w] { w.OnAddFileToListBtnClicked(); });
    table.add(QStringLiteral("language"), {}, tr("Language"), [&w] { w.OnSwitchLanguage(); });
    table.add(QStringLiteral("media-type"), {}, tr("Media type"), [&w] { w.chooseMediaType(); });
}

// The table is const here: binding only connects signals to ids that addTo has already added.
void WindowCommands::bindControls(const CommandTable& table, MainWindow& w) {
    BottomBar& bar = *w.controlBar();
    ui::TitleBar& title = *w.titleBar();
    // Each button's clicked signal runs the command with the paired id.
    const QPair<QAbstractButton*, QString> clicked[] = {
        {bar.playButton(), QStringLiteral("play-pause")},       {bar.fullscreenButton(), QStringLiteral("full-screen")},
        {bar.volumeButton(), QStringLiteral("mute")},            {bar.modeButton(), QStringLiteral("view-menu")},
        {bar.exportButton(), QStringLiteral("export")},          {title.maximizeButton(), QStringLiteral("maximise")},
        {title.menuButton(), QStringLiteral("menu")},            {title.closeButton(), QStringLiteral("close")},
        {w.playListButton_, QStringLiteral("play-list")}};
    for (const auto& [button, id] : clicked)
        table.bind(button, &QAbstractButton::clicked, id);
    // The bar's signals are bound by name. The view entries go to the commands that check the
    // matching action and call the window's slot.
    table.bind(&bar, &BottomBar::Capture, QStringLiteral("capture"));
    table.bind(&bar, &BottomBar::PanoActionTriggered, QStringLiteral("panorama"));
    table.bind(&bar, &BottomBar::FisheyeActionTriggered, QStringLiteral("fisheye"));
    table.bind(&bar, &BottomBar::LittlePlanetActionTriggered, QStringLiteral("little-planet"));
    table.bind(&bar, &BottomBar::OriginalActionTriggered, QStringLiteral("show-source"));
    table.bind(bar.matchLensesAction(), &QAction::triggered, QStringLiteral("match-lenses"));
    table.bind(bar.resetHorizonAction(), &QAction::triggered, QStringLiteral("reset-horizon"));
    table.bind(w.playList(), &playlist::PlayList::AddBtnClicked, QStringLiteral("add-files"));

    // The title menu: open and the recent files first, the language and the
    // media type last.
    ui::CustomMenu* menu = title.menu();
    // value(0) yields null for an empty menu, and insertAction before null appends, so Open still
    // lands first.
    QAction* first = menu->actions().value(0);
    QAction* open = new QAction(tr("Open file…"), menu);
    open->setShortcut(QKeySequence(int(Qt::CTRL) | Qt::Key_O));
    // Inserting Open and then the recent-files menu before the former first entry gives the order:
    // Open, recent files, then the menu's own entries.
    menu->insertAction(first, open);
    table.bind(open, &QAction::triggered, QStringLiteral("open"));
    // The recent menu opens a chosen file through the window directly, not through a command; the
    // lambda holds the window by reference.
    menu->insertMenu(first, new RecentMenu(w.settings(), [&w](const QString& file) { w.openMediaFile(file); }, menu));
    // The language switch; its label is the other language's name.
    QAction* language = new QAction(QCoreApplication::translate("title_bar", "中文"), &title);
    menu->addAction(language);
    table.bind(language, &QAction::triggered, QStringLiteral("language"));
    // "Media type…": the dialog becomes reachable for the current file.
    QAction* type = new QAction(tr("Media type…"), menu);
    // Appended after the language entry, so the media type comes last.
    menu->addAction(type);
    table.bind(type, &QAction::triggered, QStringLiteral("media-type"));
}

// Only the window takes focus. The four parts, and every button and slider inside them, are set to
// no focus, so arrow keys reach the window's commands. Other child widgets keep their own focus
// policy.
void WindowCommands::keepKeysInWindow(MainWindow& w) {
    w.setFocusPolicy(Qt::StrongFocus);
    // The casts give the initializer list a single element type.
    for (QWidget* part : {static_cast<QWidget*>(w.titleBar()), static_cast<QWidget*>(w.controlBar()),
                          static_cast<QWidget*>(w.playList()), static_cast<QWidget*>(w.playListButton_)}) {
        part->setFocusPolicy(Qt::NoFocus);
        for (QWidget* control : part->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control))
                control->setFocusPolicy(Qt::NoFocus);
    }
}

}  // namespace vistamo::app
