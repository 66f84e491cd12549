/*
 * Builds the frameless player window and links its parts. The constructor creates the title bar,
 * the bottom bar, the GL view, the playing player with its two renderers, and a second player used
 * only for durations. It then passes the rest of the work to FileOpener and to the playback, view,
 * export, reframe and update controllers through callbacks. Every way of opening goes through
 * openFile, then opener_->open, then play. play sets current_, which the controllers' callbacks
 * read later. Every message goes through tell and runDialog_, which masks the window before the
 * dialog runs.
 */
#include "main_window.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <string>

#include "atomic_output.h"
#include "bottom_bar.h"
#include "custom_menu.h"
#include "export_controller.h"
#include "feedback.h"
#include "file_filters.h"
#include "gl_view.h"
#include "log_text.h"
#include "mask_frame.h"
#include "on_screen_message.h"
#include "playlist.h"
#include "playlist_file.h"
#include "progress_slider.h"
#include "statistics_overlay.h"
#include "title_bar.h"
#include "ui_main_window.h"
#include "video_output.h"
#include "video_texture_player.h"
#include "video_type_dlg.h"
#include "view_controller.h"
#include "reframe_controller.h"
#include "window_commands.h"
#include "window_rules.h"

namespace vistamo::app {
namespace {

// The default title line of messages and questions, read once from Feedback.
const QString kTitle = ui::Feedback::playerTitle();

// One stylesheet gives the button its normal image and swaps in the second image on hover.
void setButtonImages(QToolButton* button, const QString& normal, const QString& hover) {
    button->setStyleSheet(QStringLiteral("QToolButton{border:none; image:url(%1);} QToolButton:hover{image:url(%2);}")
                              .arg(normal, hover));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, const QString& locale, const QString& settingsPath, const QSize& size,
                       const QString& playlistPath)
    : FramelessWidget(parent), form_(new Ui::MainWindow), initialSize_(size), locale_(locale),
      settingsPath_(settingsPath), settings_(settingsPath) {
    form_->setupUi(this);
    setUpdatesEnabled(true);
    form_->centralWidget->setMouseTracking(true);
    setWindowTitle(kTitle);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The starting size is also the smallest the window may be set or dragged to.
    setMinimumSize(size);
    setMinimumResizeSize(size);
    resize(size);

    titleBar_ = new ui::TitleBar(this);
    titleBar_->setGeometry(0, 0, width(), 30);
    titleBar_->setLocaleSource([this] { return locale_; });
    titleBar_->setMessageRunner([this](const QString& text) { tell(text); });
    typeDialog_ = new ui::VideoTypeDlg(this);
    typeDialog_->hide();
    bar_ = new BottomBar(this);
    // The bar is 60 px high at the bottom. The 308 px taken from its width are the 4 px left
    // margin plus the 304 px that placeControls keeps free for the shown playlist.
    bar_->move(4, height() - 60);
    bar_->resize(width() - 308, 60);
    bar_->progressSlider()->setEnabled(false);
    bar_->hide();
    // The list learns its window and its file here; initPlayList loads it later.
    playList()->SetMainWindow(this);
    playList()->SetListFile(playlistPath);
    playListButton_ = new QPushButton(QStringLiteral(">>"), this);
    playListButton_->setCursor(Qt::ArrowCursor);
    playListButton_->setStyleSheet(
        QStringLiteral("QPushButton{ background-color:#191919; color:#ffffff; border:none; text-align:center;}"));
    playListButton_->setFixedSize(20, 60);
    playListButton_->show();
    WindowCommands::keepKeysInWindow(*this);

    form_->chose_drop_label_->setText(tr("Please drop your file"));

    // The player and its renderers.
    view()->setMainWindow(this);
    // The view stays hidden until play calls showDropPrompt(false).
    view()->hide();
    setAcceptDrops(true);
    // The texture renderer and videoOutput_ have no QObject parent. The destructor detaches them
    // from the player and then deletes them.
    frameRenderer_ = new render::VideoTexturePlayer;
    frameRenderer_->setView(view());
    player_ = new media::AVPlayer(this);
    player_->setRenderer(frameRenderer_);
    player_->setAutoLoad(true);
    // With KeepDisplay the last frame stays on screen at the end of a file. OnDeleteCurrentPlay
    // and closeEvent leave this setting only around a stop.
    player_->setMediaEndAction(media::AVPlayer::MediaEndAction_KeepDisplay);
    // Hardware decoding where the machine has it, else software; the
    // statistics say which runs. No "skip_frame": a player decodes every
    // frame, and drops only those that are late when their time comes.
    player_->setVideoDecoderPriority({QStringLiteral("CUDA"), QStringLiteral("FFmpeg")});
    statistics_ = new StatisticsOverlay(player_, view());
    statistics_->setView(view());
    statistics_->move(12, 12);
    message_ = new OnScreenMessage(view());
    // The master clock is fixed to the video clock instead of being chosen automatically.
    player_->masterClock()->setClockAuto(false);
    player_->masterClock()->setClockType(media::AVClock::VideoClock);
    videoOutput_ = new media::VideoOutput;
    // This widget shows the Original mode; switchView toggles it against the GL view. The event
    // filter gives it double-click fullscreen and drops.
    QWidget* source = videoOutput_->widget();
    source->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    source->setCursor(Qt::ArrowCursor);
    source->installEventFilter(this);
    form_->layout_->addWidget(source, 1, 1);
    source->hide();
    videoOutput_->forcePreferredPixelFormat(false);
    connect(player_, &media::AVPlayer::positionChanged, this, &MainWindow::videoProgressed);
    connect(player_, &media::AVPlayer::error, this, &MainWindow::OnPlayerError);
    // Probing on its own player leaves the playing file undisturbed. The queued connection
    // delivers durations from the event loop, which FileOpener::probeAndWait keeps running while
    // it waits.
    probePlayer_ = new media::AVPlayer(this);
    probePlayer_->setAutoLoad(true);
    connect(probePlayer_, &media::AVPlayer::durationChanged, this, &MainWindow::OnDurationChanged,
            Qt::QueuedConnection);
    player_->audio()->setBackends({QStringLiteral("XAudio2"), QStringLiteral("DirectSound")});

    // Every dialog of the window and its parts runs through here, so the mask is always shown
    // first. The result is the dialog's exec code.
    runDialog_ = [this](ui::Feedback& dialog) {
        showMask(&dialog);
        return dialog.exec();
    };
    // The window's parts; they run dialogs as the window does, so that a
    // runner set later (by a test) applies to them too.
    auto say = [this](const QString& text) { message_->say(text); };
    // opener_ has no parent, so the destructor deletes it. Its refusals reach the user through
    // tell with the caller's title line.
    opener_ = new FileOpener([this](const QString& text, const QString& titleLine) { tell(text, titleLine); });
    opener_->setProbe(probePlayer_, [this](const QString& path, bool isImage, qint64 duration, bool current) {
        playList()->AddMedia(path, isImage, duration, current);
    });
    // The first callback counts a picture as ready in Original mode, or once the texture renderer
    // has received a frame.
    playback_ = new PlaybackController(
        player_, bar_, settings_,
        {[this] { return view()->viewMode() == render::Original || frameRenderer_->frameReceived(); },
         [this](const QString& text) { tell(text); }, say},
        this);
    // Level and stabilize changes are stored on the playlist row of current_.path. This is why
    // play sets current_ before it calls setFile on the controllers.
    viewControl_ = new ViewController(
        view(), bar_->matchLensesAction(),
        {bar_->stabilizeOffAction(), bar_->stabilizeSmoothAction(), bar_->stabilizeHorizonAction(),
         bar_->analysisLabel()},
        settings_,
        {[this](const lens::Level& level) { playList()->SetLevel(current_.path, level); }, say,
         [this](motion::StabilizeMode mode) { playList()->SetStabilize(current_.path, mode); }},
        this);
    statistics_->setMoreLines([this] { return viewControl_->statusLines(); });
    // The callbacks read current_, viewControl_ and reframe_ only when called. reframe_, created
    // just below, is therefore set by the time an export asks for keys.
    exporter_ = new ExportController(this, view(), bar_->exportButton(),
                                     {[this]() -> const base::MediaFile& { return current_; },
                                      [this](QWidget* dialog) { showMask(dialog); },
                                      [this](ui::Feedback& dialog) { return runDialog_(dialog); },
                                      [this](const QString& text) { tell(text); },
                                      [this] { return viewControl_->exportStabilize(); },
                                      [this] { return viewControl_->motionCache(); },
                                      [this] { return reframe_->keys(); }});
    // The reframe controller may switch the view to the panorama and start a keyframe export. Its
    // file dialogs are modal to the window.
    reframe_ = new ReframeController(
        view(), bar_->progressSlider(), bar_->reframeActions(),
        {[this](const std::vector<reframe::Keyframe>& keys) { playList()->SetKeyframes(current_.path, keys); }, say,
         [this](const QString& text) { tell(text); }, [this] { switchView(render::Pano); },
         [this] { return player_->isPlaying() && !player_->isPaused(); },
         [this](const QString& proposal) {
             return QFileDialog::getSaveFileName(this, tr("Save keyframes"), proposal, tr("Keyframe files (*.txt)"));
         },
         [this] { return QFileDialog::getOpenFileName(this, tr("Load keyframes"), QString(), tr("Keyframe files (*.txt)")); },
         [this] { exporter_->begin(true); }},
        this);
    connect(player_, &media::AVPlayer::stateChanged, reframe_, [this] { reframe_->playingChanged(player_->isPlaying()); });
    connect(player_, &media::AVPlayer::positionChanged, reframe_, &ReframeController::positionChanged);
    updater_ = new UpdateChecker(this, [this](ui::Feedback& dialog) { return runDialog_(dialog); });
    updater_->setParent(this);
#ifdef VISTAMO_UPDATE_HOST
    // An empty host leaves the URL unset, so checkForUpdate sends nothing.
    if (QStringLiteral(VISTAMO_UPDATE_HOST) != QString())
        updater_->setUrl(QStringLiteral("http://" VISTAMO_UPDATE_HOST "/install/KestraSoftVersion.txt"));
#endif
    // Both askers return an empty string on cancel, and lanchFile and OnCapture then stop. Held as
    // members, they are the only way those two commands ask for a path.
    askOpenPath_ = [this] {
        return QFileDialog::getOpenFileName(this, tr("Browse"), QDir::currentPath(), ui::mediaOpenFilter());
    };
    askSavePath_ = [this](const QString& proposal) {
        return QFileDialog::getSaveFileName(this, tr("Please select the folder to save the result"), proposal,
                                            ui::stillSaveFilter());
    };

    // Connections. Buttons, menu entries and keys run the window's commands;
    // the controls that carry a value or a file connect straight to their slots.
    WindowCommands::addTo(commands_, *this);
    // Buttons, menu entries and keys reach their commands only through these bindings. The
    // connections below cover controls that carry a value or a file.
    WindowCommands::bindControls(commands_, *this);
    connect(bar_->progressSlider(), &QSlider::valueChanged, this, &MainWindow::videoProgressSliderMoved);
    connect(bar_->volumeSlider(), &QSlider::valueChanged, this, &MainWindow::setVolume);
    connect(titleBar_, &ui::TitleBar::signaltoUI, this, &MainWindow::moveMaximize, Qt::QueuedConnection);
    // A direct connection runs choseKind inside typeDialog_->exec(). choseKind accepts the dialog
    // and plays before exec returns.
    connect(typeDialog_->standardButton(), &QPushButton::clicked, this, &MainWindow::choseStandard, Qt::DirectConnection);
    connect(typeDialog_->sphereButton(), &QPushButton::clicked, this, &MainWindow::choseSphere, Qt::DirectConnection);
    connect(typeDialog_->twinsButton(), &QPushButton::clicked, this, &MainWindow::choseTwins, Qt::DirectConnection);
    connect(playList(), &playlist::PlayList::AddFiles, this, &MainWindow::OnAddFilesToPlayList);
    connect(playList(), &playlist::PlayList::StartPlay, this, &MainWindow::OnPlayListDoubleClicked);
    connect(playList(), &playlist::PlayList::ExportSelected, exporter_, &ExportController::beginBatch);
    connect(playList(), &playlist::PlayList::StopPlay, this, &MainWindow::OnDeleteCurrentPlay);
    // Runs last: placeControls does nothing until the title bar, the bar and the list button
    // exist.
    placeControls();
}

// The renderers are detached and the player stopped before the renderers are deleted, so the
// player never draws into a freed renderer.
MainWindow::~MainWindow() {
    player_->clearVideoRenderers();
    player_->stop();
    delete frameRenderer_;
    delete videoOutput_;
    delete opener_;
    delete form_;
}

render::GLView* MainWindow::view() const { return form_->screen_; }
playlist::PlayList* MainWindow::playList() const { return form_->play_list_frame_; }
QWidget* MainWindow::sourceWidget() const { return videoOutput_->widget(); }
QWidget* MainWindow::dropFrame() const { return form_->drop_frame_; }

// Messages from loading the list are gathered rather than shown, then shown once the event loop
// runs, after window.show(). An unreadable list is replaced by a new one, and an empty list opens
// the list panel.
void MainWindow::initPlayList() {
    // What the list has to say at start (a damaged file kept as .bak) is
    // said once the window is up, not before it.
    QStringList notices;
    // Capturing the local list by reference holds because the runner is replaced before the
    // function returns.
    playList()->setMessageRunner([&notices](const QString& text) { notices << text; });
    if (!playList()->LoadList())
        playList()->CreateList();
    playList()->setMessageRunner([this](const QString& text) { tell(text); });
    for (const QString& text : notices)
        QTimer::singleShot(0, this, [this, text] { tell(text); });
    if (playList()->IsEmpty())
        playListButton_->click();
}

// The log gets the text cut by text::forLog to 1000; the user gets the whole text in a modal
// Feedback dialog.
void MainWindow::tell(const QString& text, const QString& titleLine) {
    // Every message also reaches the log, cut as any quote of a file's data.
    qWarning().noquote() << "message:" << QString::fromStdString(text::forLog(text.toStdString(), 1000));
    ui::Feedback dialog(this);
    dialog.makeMessage(text, titleLine);
    runDialog_(dialog);
}

void MainWindow::tell(const QString& text) { tell(text, kTitle); }

void MainWindow::OnDurationChanged(qint64 duration) { opener_->durationArrived(duration); }

// Ignores empty input. The path is made absolute against the current folder first, because file
// dialogs change that folder later.
void MainWindow::openMediaFile(const QString& given) {
    if (given.isEmpty())
        return;
    // Absolute from here on: the file dialogs change the working folder.
    const QString path = playlist::rowPath(given, QDir::currentPath());
    openFile(path, kKindOfFile, path);
}

// kKindAsShown asks for the view's present kind and kKindOfFile for the file's own. For example,
// if the view is Sphere with kKindAsShown and the calibration cannot be used, shown becomes
// Standard and the view changes. False means the user was already told why.
bool MainWindow::openFile(const QString& path, int kind, const QString& titleLine, bool probe) {
    int shown = render::Standard;
    base::MediaFile file =
        opener_->open(path, kind == kKindAsShown ? view()->kind() : kind, titleLine, &shown, probe);
    if (!file.isValid())
        return false;
    titleBar_->pathLabel()->setText(path);
    titleBar_->pathLabel()->setToolTip(path);
    // A kind asked for is set anew; the kind shown changes only when it must.
    if (kind != kKindAsShown || shown != view()->kind())
        view()->setKind(shown);
    play(std::move(file));
    return true;
}

void MainWindow::stopPlayer() { playback_->stop(); }

// Hiding the prompt shows the GL view again, except in Original mode, where the source widget
// shows the picture.
void MainWindow::showDropPrompt(bool shown) {
    form_->drop_frame_->setVisible(shown);
    if (!shown && view()->isHidden() && view()->viewMode() != render::Original) {
        view()->show();
        setAcceptDrops(true);
    }
}

// The file already loaded is replayed from current_ without being checked or read again. Any other
// path is opened in the view's kind, without a duration probe.
void MainWindow::startPlay(const QString& path) {
    if (path.isEmpty())
        return;
    if (path == current_.path)
        play(current_);
    else
        openFile(path, kKindAsShown, kTitle, false);
}

// The order matters. current_ is set before the view and controllers take it, so their callbacks
// store against the new path. The frame flag is cleared before playback, so the ready test waits
// for this file's first frame. The row's kind is recorded last.
void MainWindow::play(base::MediaFile file) {
    // A file that plays stops, and the next starts in the panorama.
    if (player_->isPlaying()) {
        stopPlayer();
        bar_->triggerPano();
    }
    if (bar_->isHidden())
        bar_->show();
    current_ = std::move(file);
    // Export is offered only for stitched kinds.
    bar_->exportButton()->setVisible(view()->kind() != render::Standard);
    showDropPrompt(false);
    view()->prepareFile(current_);
    view()->setLevel(playList()->LevelOf(current_.path));
    viewControl_->setFile(current_, view()->kind(), playList()->StabilizeOf(current_.path));
    reframe_->setFile(current_.path, view()->kind(), playList()->KeyframesOf(current_.path));
    settings_.addRecentFile(current_.path);
    frameRenderer_->clearFrameReceived();
    playback_->play(current_.path, current_.isImage);
    playList()->SetModel(current_.path, view()->kind());
}

void MainWindow::OnPlayerError(const QString& message) {
    // A damaged or vanished file: say so; the window stays as it is.
    tell(message);
}

// -- Playback controls.

void MainWindow::videoProgressed(qint64 position) { playback_->progressed(position); }
void MainWindow::videoProgressSliderMoved(int position) { playback_->sliderMoved(position); }
void MainWindow::playBtnClicked() { playback_->playOrPause(); }

void MainWindow::restyleFullscreenButton() {
    if (fullscreen_)
        setButtonImages(bar_->fullscreenButton(), QStringLiteral(":/images/exit_fullscreen.png"),
                        QStringLiteral(":/images/exit_fullscreen_highlight.png"));
    else
        setButtonImages(bar_->fullscreenButton(), QStringLiteral(":/images/fullscreen.png"),
                        QStringLiteral(":/images/fullscreen_highlight.png"));
}

// Entering fullscreen saves the geometry and lifts the size limits. Leaving restores the saved
// geometry and the starting minimum size. The button images follow the state.
void MainWindow::setFullscreen() {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
        geometryBeforeFullscreen_ = geometry();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
        // Without a window manager the state alone changes nothing.
        if (QScreen* s = screen())
            setGeometry(s->geometry());
    } else {
        showNormal();
        setGeometry(geometryBeforeFullscreen_);
        setMinimumSize(initialSize_);
    }
    restyleFullscreenButton();
    placeControls();
}

void MainWindow::setMaximize() {
    maximized_ = !maximized_;
    if (maximized_) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showMaximized();
        setButtonImages(titleBar_->maximizeButton(), QStringLiteral(":/images/restore.png"),
                        QStringLiteral(":/images/restore_highlight.png"));
    } else {
        showNormal();
        setButtonImages(titleBar_->maximizeButton(), QStringLiteral(":/images/maximize.png"),
                        QStringLiteral(":/images/maximize_highlight.png"));
    }
    placeControls();
}

void MainWindow::moveMaximize() {}

void MainWindow::setVolume(int value) { playback_->setVolume(value); }
void MainWindow::onVolumeBtnClicked() { playback_->toggleMute(); }

void MainWindow::ShowMenu() {
    titleBar_->menu()->move(titleBar_->menuPosition());
    titleBar_->menu()->show();
}

// Centres the menu over the mode button, 4 px above it. With a button 40 px wide and a menu 120 ×
// 80, the offset is (20 − 60, −84) = (−40, −84) from the button's corner.
void MainWindow::ShowViewMenu() {
    const QWidget* button = bar_->modeButton();
    ui::CustomMenu* menu = bar_->viewMenu();
    const QPoint at = button->mapToGlobal(QPoint(button->width() / 2 - menu->width() / 2, -menu->height() - 4));
    menu->move(at);
    menu->show();
}

void MainWindow::choseStandard() { choseKind(render::Standard); }
void MainWindow::choseSphere() { choseKind(render::Sphere); }
void MainWindow::choseTwins() { choseKind(render::Twins); }

// kindFor may refuse the chosen stitched kind, with a message, and give Standard. The file is then
// replayed in that kind.
void MainWindow::choseKind(int kind) {
    view()->setKind(opener_->kindFor(current_, kind, kTitle));
    typeDialog_->accept();
    startPlay(current_.path);
}

void MainWindow::lanchFile() {
    // Asked first: a cancelled dialog leaves the file shown as it was. The
    // kind comes from the chosen file, as with every other way of opening.
    const QString chosen = askOpenPath_();
    if (chosen.isEmpty())
        return;
    const QString path = playlist::rowPath(chosen, QDir::currentPath());
    // The next file dialog opens in the chosen file's folder.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    openFile(path, kKindOfFile, kTitle);
}

// The mask is made once and reused. Each time it is sized and placed over the window and set to
// watch the given dialog.
void MainWindow::showMask(QWidget* dialog) {
    if (!mask_) {
        mask_ = new ui::MaskFrame(this);
        mask_->setMainWindow(this);
        mask_->installEventFilter(this);
    }
    mask_->resize(size());
    mask_->move(pos());
    mask_->watch(dialog);
    mask_->show();
}

// Playback is stopped after the user has read the message.
void MainWindow::showOpenGLError() {
    tell(tr("The opengl version supported by your graphics card is too low, Vistamo Player cannot work "
            "normally. Please update your graphics card driver."));
    player_->stop();
}

bool MainWindow::isPlayerPaused() const { return player_->isPaused(); }
bool MainWindow::isPlayerStopped() const { return !player_->isPlaying(); }

// -- The playlist.

void MainWindow::OnPlayListBtnClicked() {
    playListShown_ = !playListShown_;
    playList()->setVisible(playListShown_);
    placeControls();
}

// Several files at once; the folder of the first becomes the working folder.
void MainWindow::OnAddFileToListBtnClicked() {
    const QStringList chosen = QFileDialog::getOpenFileNames(this, tr("Browse"), QDir::currentPath(),
                                                             ui::mediaOpenFilter());
    if (chosen.isEmpty())
        return;
    QDir::setCurrent(QFileInfo(chosen.first()).absolutePath());
    OnAddFilesToPlayList(chosen);
}

void MainWindow::OnAddFilesToPlayList(QStringList files) {
    // One message for the whole choice, naming each file and why.
    const QString refused = opener_->addToList(files);
    if (!refused.isEmpty())
        tell(refused);
}

// Example: modelType −1 opens with kKindOfFile, so the file's recorded kind is used. An unknown
// value such as 7 becomes kKindAsShown.
void MainWindow::OnPlayListDoubleClicked(QString filePath, int modelType) {
    if (filePath.isEmpty())
        return;
    // The row's kind, or the file's when none was recorded; any other value
    // leaves the view's. A row whose file can no longer be opened goes,
    // after its message: it would fail the same way at the next double click.
    const bool known = modelType == render::Standard || modelType == render::Sphere || modelType == render::Twins;
    const int kind = known ? modelType : modelType == -1 ? kKindOfFile : kKindAsShown;
    if (!openFile(filePath, kind, kTitle, false))
        playList()->RemoveRowByPath(filePath);
}

// The end action is changed only for this stop and then restored, so the next file keeps its last
// frame again.
void MainWindow::OnDeleteCurrentPlay() {
    player_->setMediaEndAction(media::AVPlayer::MediaEndAction_Default);
    player_->stop();
    bar_->lengthLabel()->setText(QStringLiteral("00:00:00"));
    bar_->hide();
    titleBar_->pathLabel()->clear();
    titleBar_->pathLabel()->setToolTip(QString());
    player_->setMediaEndAction(media::AVPlayer::MediaEndAction_KeepDisplay);
}

// -- View modes.

void MainWindow::switchView(int mode) {
    // The renderer being left is removed before the new one is set, so only one renderer gets
    // frames. Choosing the present mode does nothing.
    if (view()->viewMode() == mode)
        return;
    const bool toSource = mode == render::Original;
    sourceWidget()->setVisible(toSource);
    view()->setVisible(!toSource);
    player_->removeVideoRenderer(toSource ? static_cast<media::VideoRenderer*>(frameRenderer_) : videoOutput_);
    player_->setRenderer(toSource ? static_cast<media::VideoRenderer*>(videoOutput_) : frameRenderer_);
    view()->setViewMode(mode);
    // Paused or ended media seeks to its own position, which redraws the frame in the new
    // renderer. Stopped media switched to Original starts playing.
    if (current_.isImage) {
        // A still is shown once: played again into the new renderer.
        player_->stop();
        frameRenderer_->clearFrameReceived();
        player_->play();
    } else if (player_->isPaused() || player_->hasEnded()) {
        // Playing or paused stays as it was; the new renderer gets the
        // picture shown.
        player_->seek(player_->position());
    } else if (toSource && !player_->isPlaying()) {
        player_->play();
    }
}

void MainWindow::OnPanoViewClicked() { switchView(render::Pano); }
void MainWindow::OnFisheyeViewClicked() { switchView(render::Fisheye); }
void MainWindow::OnLittlePlanetViewClicked() { switchView(render::LittlePlanet); }
void MainWindow::OnOriginalViewClicked() { switchView(render::Original); }

// -- Export.

void MainWindow::OnExportBtnClicked() { exporter_->begin(); }

// -- Update and language.

void MainWindow::setUpdateUrl(const QUrl& url) { updater_->setUrl(url.toString()); }
void MainWindow::setUrlOpener(std::function<void(const QUrl&)> opener) { updater_->setUrlOpener(std::move(opener)); }
void MainWindow::checkForUpdate() { updater_->check(); }

// Switches only between zh_CN and en_US; any locale other than zh_CN turns into zh_CN. The window
// closes only after the setting is stored and the settings file can be written, because the new
// language takes effect only at the next start.
void MainWindow::OnSwitchLanguage() {
    ui::Feedback dialog(this);
    dialog.makeQuestion(tr("Please restart Vistamo Player before the language change can take effect."));
    if (runDialog_(dialog) != QDialog::Accepted)
        return;
    const QString next = locale_ == QLatin1String("zh_CN") ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
    if (!settings_.setLocale(next) || !QFileInfo(settingsPath_).isWritable()) {
        // The switch would not survive the restart: say so and stay.
        tell(tr("The language setting cannot be saved in %1. Please check that you have the required access "
                "rights.")
                 .arg(QDir::toNativeSeparators(settingsPath_)));
        return;
    }
    locale_ = next;
    close();
}

// -- Lens matching.

void MainWindow::setMatchLenses(bool match) { viewControl_->setMatchLenses(match); }

void MainWindow::showKeyList() {
    ui::Feedback dialog(this);
    dialog.makeMessage(commands_.keyTable(), tr("Keys"));
    runDialog_(dialog);
}

void MainWindow::chooseMediaType() {
    if (!current_.isValid())
        return;
    showMask(typeDialog_);
    typeDialog_->exec();
}

// -- Capture.

void MainWindow::OnCapture() {
    // The proposal is derived from the playing file's path. A cancelled dialog writes nothing.
    const QString answer = askSavePath_(captureProposal(current_.path));
    if (answer.isEmpty())
        return;
    const QString portable = QDir::fromNativeSeparators(answer);
    // The working folder becomes everything up to and including the last '/'. For "D:/shots/a.jpg"
    // that is "D:/shots/".
    QDir::setCurrent(portable.left(portable.lastIndexOf(QLatin1Char('/')) + 1));
    // Encoded in memory and written whole: a full disk keeps an earlier file,
    // and the file being played, a device or a FIFO is never written.
    const QImage shot = view()->grabFramebuffer();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    std::string reason;
    // The frame is encoded to JPEG in memory with the default quality. It is then written whole,
    // with current_.localPath() passed as a path not to write. Any failed step gives a single
    // message.
    if (!buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "JPG", -1) ||
        !files::writeFileAtomically(QFile::encodeName(answer).toStdString(), bytes.constData(), size_t(bytes.size()),
                                    {current_.localPath()}, reason))
        tell(tr("Save failed!"));
}

// -- Window events.

void MainWindow::OnCloseBtnClicked() {
    // During an export, closing needs confirmation. Declining keeps the window and the export
    // running.
    if (exporter_->running() || exporter_->batchRunning()) {
        ui::Feedback dialog(this);
        dialog.makeQuestion(tr("Exporting now, closing Vistamo Player will stop the export."), kTitle, tr("Close"));
        if (runDialog_(dialog) != QDialog::Accepted)
            return;  // the export runs on
        exporter_->cancel();
    }
    close();
}

// Closing stops motion analysis, saves the list and keeps the playback position, then stops the
// player. The renderers are detached before the widgets go away.
void MainWindow::closeEvent(QCloseEvent* event) {
    viewControl_->stopAnalysis();
    playList()->SaveList();
    playback_->keepPosition();
    if (player_->isPlaying()) {
        player_->setMediaEndAction(media::AVPlayer::MediaEndAction_Default);
        player_->stop();
    }
    player_->clearVideoRenderers();
    form_->layout_->removeWidget(sourceWidget());
    bar_->hide();
    event->accept();
}

// Runs for the source widget and the mask. A double click on the source toggles fullscreen. A drop
// opens only the first URL and keeps the view's kind, unlike dropEvent, which takes the file's
// kind.
bool MainWindow::eventFilter(QObject* object, QEvent* event) {
    if (object == sourceWidget() && event->type() == QEvent::MouseButtonDblClick) {
        setFullscreen();
        return true;
    }
    if (event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (urls.isEmpty())
            return true;
        // Opened where it was dropped; the kind is left as it was.
        openFile(playlist::rowPath(urls.first().toLocalFile(), QDir::currentPath()), kKindAsShown, kTitle);
        return true;
    }
    return FramelessWidget::eventFilter(object, event);
}

// Only a drag of exactly one URL is accepted on the window itself.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().size() == 1)
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty())
        openFile(playlist::rowPath(urls.first().toLocalFile(), QDir::currentPath()), kKindOfFile, kTitle);
}

// Returns early until the title bar, the bar and the list button exist. The list button is centred
// in the space under the title bar: with a height of 600 it sits at 30 + (600 − 30 − 60) / 2 =
// 285.
void MainWindow::placeControls() {
    if (!titleBar_ || !bar_ || !playListButton_)
        return;
    titleBar_->setGeometry(0, 0, width(), 30);
    const int buttonY = titleBar_->height() + (height() - titleBar_->height() - playListButton_->height()) / 2;
    if (playListShown_) {
        playListButton_->move(width() - playListButton_->width() - 304, buttonY);
        playListButton_->setText(QStringLiteral(">>"));
        bar_->resize(width() - 308, 56);
    } else {
        playListButton_->move(width() - playListButton_->width() - 4, buttonY);
        playListButton_->setText(QStringLiteral("<<"));
        bar_->resize(width() - 8, 56);
    }
    playListButton_->raise();
    // The bar follows the window's position, 4 px in from its left edge and 60 px up from its
    // bottom. moveEvent repeats this on every move.
    bar_->move(x() + 4, y() + height() - 60);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    FramelessWidget::resizeEvent(event);
    placeControls();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    FramelessWidget::moveEvent(event);
    if (bar_)
        bar_->move(x() + 4, y() + height() - 60);
}


// Gives the window the keyboard focus when no widget has it at the start.
void MainWindow::showEvent(QShowEvent* event) {
    FramelessWidget::showEvent(event);
    // Nothing else takes the keys at the start (see the constructor).
    if (!focusWidget())
        setFocus(Qt::ActiveWindowFocusReason);
}

// Only Shift and Ctrl are kept, so Alt and Meta are dropped. A key such as "+", which many
// keyboards send with Shift, is tried first with Shift and then without it. An unhandled key goes
// to the base class.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // The key with its Shift or Ctrl first; a Shift+key without a command
    // runs as if unshifted ("+" comes shifted on many keyboards).
    const int modifiers = int(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (!commands_.run(modifiers | event->key()) &&
        !(modifiers == Qt::ShiftModifier && commands_.run(event->key()))) {
        FramelessWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

}  // namespace vistamo::app
