// MainWindow: the player's only top-level window. It owns the media player
// and the probe player, the panorama view and its frame renderer, the plain
// video output of "Show source", the control bar, the title bar, the
// playlist and the dialogs, and every way of opening a file ends here. Its
// work is done by parts of one job each: FileOpener (whether and how a file
// opens, as one record read once), PlaybackController (the control bar's
// playback), ViewController (levelling, lens matching, the camera),
// ExportController (the export button and the batch), UpdateChecker (the
// update check), Settings, and CommandTable with WindowCommands (the keys,
// buttons and menus); the window's slots forward to them. Everything runs
// on the GUI thread; the players reach it through queued signals.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "av_player.h"
#include "command_table.h"
#include "file_opener.h"
#include "media_file.h"
#include "frameless_widget.h"
#include "playback_controller.h"
#include "settings.h"
#include "update_checker.h"
#include "view_host.h"

namespace Ui {
class MainWindow;
}
class QPushButton;

namespace vistamo::media {
class VideoOutput;
}

namespace vistamo::render {
class GLView;
class VideoTexturePlayer;
}
namespace vistamo::playlist {
class PlayList;
}
namespace vistamo::ui {
class CustomMenu;
class Feedback;
class MaskFrame;
class TitleBar;
class VideoTypeDlg;
}

namespace vistamo::app {

class BottomBar;
class ExportController;
class OnScreenMessage;
class StatisticsOverlay;
class ViewController;
class ReframeController;

class MainWindow : public ui::FramelessWidget, public render::ViewHost {
    Q_OBJECT
public:
    MainWindow(QWidget* parent, const QString& locale, const QString& settingsPath, const QSize& size,
               const QString& playlistPath);
    ~MainWindow() override;

    void openMediaFile(const QString& path);
    void startPlay(const QString& path);
    void initPlayList();
    // render::ViewHost
    void showOpenGLError() override;
    bool isPlayerPaused() const override;
    bool isPlayerStopped() const override;

    // For tests and tools.
    render::GLView* view() const;
    render::VideoTexturePlayer* frameRenderer() const { return frameRenderer_; }
    media::AVPlayer* player() const { return player_; }
    BottomBar* controlBar() const { return bar_; }
    StatisticsOverlay* statisticsOverlay() const { return statistics_; }
    OnScreenMessage* onScreenMessage() const { return message_; }
    PlaybackController* playbackController() const { return playback_; }
    ViewController* viewController() const { return viewControl_; }
    ExportController* exportController() const { return exporter_; }
    ReframeController* reframeController() const { return reframe_; }
    const CommandTable& commands() const { return commands_; }
    const Settings& settings() const { return settings_; }
    bool isFullscreen() const { return fullscreen_; }
    playlist::PlayList* playList() const;
    ui::TitleBar* titleBar() const { return titleBar_; }
    QWidget* sourceWidget() const;
    QWidget* dropFrame() const;
    // The file shown, as its open read it.
    const base::MediaFile& currentMedia() const { return current_; }
    const QString& currentFile() const { return current_.path; }
    bool isImage() const { return current_.isImage; }
    // One message for the user to acknowledge (OK, Enter or Escape); it
    // also goes to the log.
    void tell(const QString& text, const QString& titleLine);
    void tell(const QString& text);
    // Runs a dialog as the window runs them all (over the mask, or answered
    // by a test).
    int runDialog(ui::Feedback& dialog) { return runDialog_(dialog); }
    // How dialogs are run: the default shows them over the mask and execs
    // them; tests answer them.
    void setDialogRunner(std::function<int(ui::Feedback&)> runner) { runDialog_ = std::move(runner); }
    // How "Open file…" asks for a file (the default: an open-file dialog).
    void setOpenPathAsker(std::function<QString()> asker) { askOpenPath_ = std::move(asker); }
    // How the capture asks where to save (the default: a save-file dialog).
    void setSavePathAsker(std::function<QString(const QString& proposal)> asker) { askSavePath_ = std::move(asker); }
    // Lens matching of two-lens files, in the view and the exports: the
    // view menu's "Match lenses" and the L key; kept in the settings file.
    void setMatchLenses(bool match);
    // The keys and what they do, in a message (? or F1).
    void showKeyList();

    // The update check: asks the version file at the update address (the
    // build's, empty by default: then nothing is sent) and offers a newer
    // version's download in the browser.
    void checkForUpdate();
    void setUpdateUrl(const QUrl& url);
    // How an address is opened (the default: the desktop's browser).
    void setUrlOpener(std::function<void(const QUrl&)> opener);
    // This build's version number: a file's number must exceed it.
    static constexpr int kVersionNumber = UpdateChecker::kVersionNumber;

    // The watchdog restarts a playback that shows no picture this often,
    // then gives up with a message.
    static constexpr int kWatchdogRestarts = PlaybackController::kWatchdogRestarts;
    // The longest wait for a file's duration when adding files.
    static constexpr int kProbeWaitMs = FileOpener::kProbeWaitMs;

public slots:
    void videoProgressed(qint64 position);
    void videoProgressSliderMoved(int position);
    void playBtnClicked();
    void setFullscreen() override;
    void setMaximize();
    void moveMaximize();
    void setVolume(int value);
    void ShowMenu();
    void ShowViewMenu();
    void onVolumeBtnClicked();
    void choseStandard();
    void choseSphere();
    void choseTwins();
    void lanchFile();
    void showMask(QWidget* dialog);

private slots:
    void OnCloseBtnClicked();
    void OnSwitchLanguage();
    void OnPlayListBtnClicked();
    void OnDurationChanged(qint64 duration);
    void OnAddFileToListBtnClicked();
    void OnAddFilesToPlayList(QStringList files);
    void OnPlayListDoubleClicked(QString filePath, int modelType);
    void OnDeleteCurrentPlay();
    void OnPanoViewClicked();
    void OnFisheyeViewClicked();
    void OnLittlePlanetViewClicked();
    void OnOriginalViewClicked();
    void OnExportBtnClicked();
    void OnCapture();
    void OnPlayerError(const QString& message);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class WindowCommands;  // the commands forward to the slots below
    void chooseMediaType();
    void choseKind(int kind);
    // How an open settles the view's kind: a lens::MediaKind, or these.
    static constexpr int kKindOfFile = FileOpener::kKindOfFile;  // the kind the file's calibration gives
    static constexpr int kKindAsShown = -2;  // the view's kind, left as it is
    // Every way of opening: the opener's one answer (the record, the kind
    // and, when asked, the duration probe; false, the user told why, when
    // the file cannot be opened), the title bar, and playing it.
    bool openFile(const QString& path, int kind, const QString& titleLine, bool probe = true);
    // Plays the opened file as the view's kind: what plays stops, and the
    // view, the controls and the playlist row take the file.
    void play(base::MediaFile file);
    void stopPlayer();
    void switchView(int mode);
    void restyleFullscreenButton();
    void placeControls();
    void showDropPrompt(bool shown);

    Ui::MainWindow* form_;
    QSize initialSize_;
    QString locale_;
    QString settingsPath_;
    Settings settings_;
    bool fullscreen_ = false;
    QRect geometryBeforeFullscreen_;
    bool maximized_ = false;
    base::MediaFile current_;  // the file shown
    media::AVPlayer* player_ = nullptr;
    PlaybackController* playback_ = nullptr;
    ExportController* exporter_ = nullptr;
    UpdateChecker* updater_ = nullptr;
    FileOpener* opener_ = nullptr;
    CommandTable commands_;
    StatisticsOverlay* statistics_ = nullptr;  // a child of the view
    OnScreenMessage* message_ = nullptr;       // a child of the view
    ViewController* viewControl_ = nullptr;
    ReframeController* reframe_ = nullptr;
    media::VideoOutput* videoOutput_ = nullptr;
    render::VideoTexturePlayer* frameRenderer_ = nullptr;
    ui::VideoTypeDlg* typeDialog_ = nullptr;
    BottomBar* bar_ = nullptr;
    ui::TitleBar* titleBar_ = nullptr;
    media::AVPlayer* probePlayer_ = nullptr;
    QPushButton* playListButton_ = nullptr;
    bool playListShown_ = true;
    ui::MaskFrame* mask_ = nullptr;
    std::function<int(ui::Feedback&)> runDialog_;
    std::function<QString()> askOpenPath_;
    std::function<QString(const QString&)> askSavePath_;
};

}  // namespace vistamo::app
