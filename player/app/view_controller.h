// ViewController: how the current file is looked at, beyond the camera the
// mouse moves: the horizon's levelling, lens matching, stabilization and
// the camera's reset to the mode's preset. It keeps the view, the view
// menu's switches, the settings and the playlist row in step, and says each
// change on screen. Stabilization runs the file's motion analysis on a
// worker thread (once: it is cached) and gives the view each frame's turn
// as the analysis goes; everything else is on the GUI thread.
#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "horizon_level.h"
#include "media_file.h"
#include "motion_track.h"
#include "stabilize_mode.h"

class QAction;
class QLabel;

namespace vistamo::render {
class GLView;
}

namespace vistamo::app {

class Settings;

class ViewController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const lens::Level&)> levelKept;  // the level to keep with the file's row
        std::function<void(const QString&)> say;            // a short message on screen
        std::function<void(motion::StabilizeMode)> stabilizeKept;  // the steadying to keep with the row
    };
    // The stabilization switches: Off, Smooth, Horizon lock; the label shows
    // the analysis' progress.
    struct StabilizeControls {
        QAction* off = nullptr;
        QAction* smooth = nullptr;
        QAction* horizon = nullptr;
        QLabel* progress = nullptr;
    };
    ViewController(render::GLView* view, QAction* matchLensesAction, StabilizeControls stabilize,
                   const Settings& settings, Hooks hooks, QObject* parent);
    ~ViewController() override;

    // Lens matching of two-lens files, in the view and the exports; kept
    // in the settings.
    void setMatchLenses(bool match);
    void toggleMatchLenses();
    // Turns the level by roll and pitch degrees (Shift+arrow keys).
    void turnLevel(double roll, double pitch);
    void resetHorizon();
    // Turn and zoom back to the view mode's preset.
    void resetView();

    // A file starts playing (after the view has prepared it and taken its
    // level), steadied as its row says: the analysis of the last file ends
    // and, when asked, this one's starts.
    void setFile(const base::MediaFile& file, int kind, motion::StabilizeMode mode);
    // The menu and the V key: kept with the row, the analysis started or
    // stopped; said on screen.
    void setStabilize(motion::StabilizeMode mode);
    void cycleStabilize();
    motion::StabilizeMode stabilize() const { return mode_; }
    // What the analysis has done of the file shown, 0 .. 1, and whether it runs.
    double analysisDone() const { return done_; }
    bool analysing() const { return worker_.joinable() && !finished_; }
    // Ends the analysis (the window closes); returns within a frame's decoding.
    void stopAnalysis();
    // The statistics' lines: mode, progress, the frame's correction and inliers.
    QStringList statusLines() const;
    // Where analyses are kept (default: the user's cache).
    void setMotionCache(const QString& folder) { cacheFolder_ = folder; }
    const QString& motionCache() const { return cacheFolder_; }
    // The steadying of exports of the file shown (Off when it cannot be).
    motion::StabilizeMode exportStabilize() const;

    // The camera turned by yaw and pitch degrees (pitch held within ±85),
    // zoomed by steps (negative: closer).
    void turnCamera(double yaw, double pitch);
    void zoom(int steps);

    // "Level 4.0°, 10.0°": pitch, then roll, as the level's text has them.
    static QString levelText(const lens::Level& level);

signals:
    // The analysis has gone on (queued from its worker).
    void analysisAdvanced();

private:
    void levelTurned();
    void startAnalysis();
    void takeAnalysis(double done, std::shared_ptr<const motion::MotionTrack> track, bool finished,
                      const QString& problem);
    // The view's frame turns from the track, the level and the mode.
    void updateTurns();
    void showSteadying();

    render::GLView* view_;
    QAction* matchLensesAction_;
    StabilizeControls controls_;
    const Settings& settings_;
    Hooks hooks_;
    // -- Stabilization (GUI thread, but for the worker and its stop flag).
    base::MediaFile file_;
    int kind_ = 0;
    motion::StabilizeMode mode_ = motion::StabilizeMode::Off;
    QString cacheFolder_;
    std::shared_ptr<const motion::MotionTrack> track_;  // as far as analysed
    double done_ = 0;
    bool finished_ = false;
    unsigned generation_ = 0;          // bumped per analysis: late news of an old one is dropped
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

}  // namespace vistamo::app
