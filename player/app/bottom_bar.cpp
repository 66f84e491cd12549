/*
 * Builds the floating control bar from its designer form and sets it up as a frameless tool window
 * at three-quarters opacity. It assembles the view menu: one exclusive group for the view modes
 * including Reframe, a keyframe submenu, the lens-matching and horizon commands, and a Stabilize
 * submenu with its own exclusive group. Only the four view-mode actions and the capture button are
 * turned into signals here. Every other control is handed out through accessors so that the main
 * window connects it itself.
 */
#include "bottom_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QToolButton>

#include "custom_menu.h"
#include "progress_slider.h"
#include "ui_bottom_bar.h"

namespace vistamo::app {

// The form is created here and deleted by hand in the destructor, because Ui::bottom_bar is not a
// QObject; the widgets it creates are children of this bar.
BottomBar::BottomBar(QWidget* mainWindow) : QWidget(mainWindow), form_(new Ui::bottom_bar), mainWindow_(mainWindow) {
    form_->setupUi(this);
    // A window over the main one that never takes the keyboard from it: a
    // click on a control here leaves the keys with the player's window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Move events then arrive even when no mouse button is held.
    setMouseTracking(true);
    setWindowOpacity(0.75);
    // Parented to the bar, so Qt deletes the menu and its 0.75 opacity goes with the bar.
    viewMenu_ = new ui::CustomMenu(this);
    viewMenu_->setMinimumWidth(140);
    viewMenu_->setWindowOpacity(0.75);
    // A QActionGroup is exclusive by default, so checking one view mode unchecks the others.
    group_ = new QActionGroup(this);
    pano_ = new QAction(tr("Equirectangular"), this);
    fisheye_ = new QAction(tr("Fisheye"), this);
    littlePlanet_ = new QAction(tr("Little planet"), this);
    source_ = new QAction(tr("Show source"), this);
    for (QAction* action : {pano_, fisheye_, littlePlanet_, source_}) {
        action->setCheckable(true);
        viewMenu_->addAction(action);
        group_->addAction(action);
    }
    // Equirectangular is the mode checked before any file has been chosen.
    pano_->setChecked(true);
    // Reframe joins the same exclusive group as the four modes above, so choosing it unchecks
    // them; it is added after them, so it sits below them in the menu.
    reframe_.mode = new QAction(tr("Reframe"), this);
    reframe_.mode->setCheckable(true);
    reframe_.mode->setToolTip(tr("Choose where a flat video looks: keyframes of direction and zoom (5)"));
    viewMenu_->addAction(reframe_.mode);
    group_->addAction(reframe_.mode);
    // The keyframe commands are plain actions, neither checkable nor grouped; the menu that
    // creates them owns them, and reframe_ only keeps pointers.
    auto* keys = new ui::CustomMenu(viewMenu_);
    keys->setTitle(tr("Keyframes"));
    reframe_.addKey = keys->addAction(tr("Add keyframe"));
    reframe_.deleteKey = keys->addAction(tr("Delete keyframe"));
    reframe_.shape = keys->addAction(tr("Frame shape"));
    keys->addSeparator();
    reframe_.save = keys->addAction(tr("Save keyframes…"));
    reframe_.load = keys->addAction(tr("Load keyframes…"));
    keys->addSeparator();
    reframe_.exportFlat = keys->addAction(tr("Export flat video…"));
    viewMenu_->addMenu(keys);
    // Not a view mode: its own switch below them.
    viewMenu_->addSeparator();
    matchLenses_ = new QAction(tr("Match lenses"), this);
    matchLenses_->setCheckable(true);
    matchLenses_->setChecked(true);
    matchLenses_->setToolTip(tr("Match the exposure and colour of the two lenses at the seams (L)"));
    viewMenu_->addAction(matchLenses_);
    // Not checkable: a one-shot command, unlike the switch above it.
    resetHorizon_ = new QAction(tr("Reset horizon"), this);
    resetHorizon_->setToolTip(tr("Undo the levelling of the horizon (Shift+drag or Shift+arrow keys levels it)"));
    viewMenu_->addAction(resetHorizon_);
    auto* stabilize = new ui::CustomMenu(viewMenu_);
    stabilize->setTitle(tr("Stabilize"));
    stabilize->setToolTip(tr("Steady a shaken two-lens video (V switches)"));
    // A separate group, so the steadying choice is exclusive among its three entries but
    // independent of the view mode; the group is owned by the bar and is not kept in a field.
    auto* steadying = new QActionGroup(this);
    stabilizeOff_ = new QAction(tr("Off"), this);
    stabilizeSmooth_ = new QAction(tr("Smooth"), this);
    stabilizeHorizon_ = new QAction(tr("Horizon lock"), this);
    for (QAction* action : {stabilizeOff_, stabilizeSmooth_, stabilizeHorizon_}) {
        action->setCheckable(true);
        stabilize->addAction(action);
        steadying->addAction(action);
    }
    stabilizeOff_->setChecked(true);
    viewMenu_->addMenu(stabilize);
    // What the motion analysis has done, beside the view-mode button.
    analysis_ = new QLabel(this);
    analysis_->setObjectName(QStringLiteral("analysis_label_"));
    analysis_->setStyleSheet(QStringLiteral("QLabel{color:#ffe200;}"));
    analysis_->hide();
    form_->horizontalLayout->insertWidget(form_->horizontalLayout->indexOf(form_->mode_btn_), analysis_);
    // Reframe, the keyframe commands, lens matching, horizon and stabilize are not connected here;
    // the main window reaches them through the accessors.
    connect(pano_, &QAction::triggered, this, &BottomBar::PanoActionTriggered);
    connect(fisheye_, &QAction::triggered, this, &BottomBar::FisheyeActionTriggered);
    connect(littlePlanet_, &QAction::triggered, this, &BottomBar::LittlePlanetActionTriggered);
    connect(source_, &QAction::triggered, this, &BottomBar::OriginalActionTriggered);
    connect(form_->capture_btn_, &QToolButton::clicked, this, &BottomBar::Capture);
    // Only the lower bound and step sizes are set here; the upper bound comes from the form.
    form_->volume_slider_->setMinimum(0);
    form_->volume_slider_->setSingleStep(1);
    form_->volume_slider_->setPageStep(10);
}

BottomBar::~BottomBar() { delete form_; }

QToolButton* BottomBar::playButton() const { return form_->play_btn_; }
QToolButton* BottomBar::volumeButton() const { return form_->volume_btn_; }
QToolButton* BottomBar::modeButton() const { return form_->mode_btn_; }
QToolButton* BottomBar::captureButton() const { return form_->capture_btn_; }
QToolButton* BottomBar::exportButton() const { return form_->export_btn_; }
QToolButton* BottomBar::fullscreenButton() const { return form_->fullscreen_btn_; }
QLabel* BottomBar::positionLabel() const { return form_->cur_time_label_; }
QLabel* BottomBar::lengthLabel() const { return form_->video_length_label_; }
ProgressSlider* BottomBar::progressSlider() const { return form_->video_progress_slider_; }
ProgressSlider* BottomBar::volumeSlider() const { return form_->volume_slider_; }

// trigger() checks the checkable action, which unchecks the rest of its group, and emits
// triggered, so PanoActionTriggered fires as it would on a click.
void BottomBar::triggerPano() { pano_->trigger(); }

// The bar paints nothing of its own; its child widgets still paint themselves.
void BottomBar::paintEvent(QPaintEvent*) {}

}  // namespace vistamo::app
