/*
 * Keeps the view, its menu switches, the settings and the playlist row hooks in step for
 * levelling, lens matching, camera moves and stabilization. Stabilization runs a worker thread,
 * and that thread's only contact with the GUI thread is queued calls to takeAnalysis plus the
 * atomic stop_ flag. Each run is tagged with generation_, which stopAnalysis bumps, so queued news
 * from a superseded run is dropped. A partial or finished track, with the level and the mode,
 * becomes per-frame turns in the view through updateTurns. That method reruns after any change to
 * the level, the mode or the track.
 */
#include "view_controller.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <chrono>

#include "gl_view.h"
#include "reframe_camera.h"
#include "motion_analysis.h"
#include "reason_text.h"
#include "settings.h"
#include "stabilizer.h"
#include "thread_name.h"

namespace vistamo::app {

ViewController::ViewController(render::GLView* view, QAction* matchLensesAction, StabilizeControls stabilize,
                               const Settings& settings, Hooks hooks, QObject* parent)
    : QObject(parent), view_(view), matchLensesAction_(matchLensesAction), controls_(stabilize), settings_(settings),
      hooks_(std::move(hooks)), cacheFolder_(QString::fromStdString(motion::defaultCacheFolder())) {
    // A null action is skipped, so a window without some of the switches still works.
    const std::pair<QAction*, motion::StabilizeMode> choices[] = {{controls_.off, motion::StabilizeMode::Off},
                                                                  {controls_.smooth, motion::StabilizeMode::Smooth},
                                                                  {controls_.horizon, motion::StabilizeMode::HorizonLock}};
    for (const auto& [action, mode] : choices)
        if (action)
            connect(action, &QAction::triggered, this, [this, m = mode] { setStabilize(m); });
    // The view and the menu check both start from the stored setting, so they agree before the
    // user touches anything.
    const bool match = settings_.matchLenses();
    view_->setMatchLenses(match);
    matchLensesAction_->setChecked(match);
    // A Shift+drag ends in the view; the row keeps what it left.
    connect(view_, &render::GLView::levelChanged, this, [this] { levelTurned(); });
}

void ViewController::setMatchLenses(bool match) {
    view_->setMatchLenses(match);
    matchLensesAction_->setChecked(match);
    settings_.setMatchLenses(match);
}

void ViewController::toggleMatchLenses() {
    // The new state is read back from the view, both for the toggle and for the message.
    setMatchLenses(!view_->matchLenses());
    hooks_.say(view_->matchLenses() ? tr("Lens matching on") : tr("Lens matching off"));
}

void ViewController::turnLevel(double roll, double pitch) {
    // The view sends levelChanged, which keeps and says it.
    view_->turnLevel(roll, pitch);
}

// The frame turns depend on the level, so they are recomputed whenever the level changes.
void ViewController::levelTurned() {
    hooks_.levelKept(view_->level());
    hooks_.say(levelText(view_->level()));
    updateTurns();
}

// A default Level is the horizon as recorded. The row and the frame turns are updated here
// directly rather than through levelTurned.
void ViewController::resetHorizon() {
    view_->setLevel(lens::Level());
    hooks_.levelKept(lens::Level());
    hooks_.say(tr("Horizon as recorded"));
    updateTurns();
}

// The worker captures this, so it is joined before the object goes away.
ViewController::~ViewController() { stopAnalysis(); }

// The worker sees stop_ in its progress callback and returns without posting a final result. The
// join therefore blocks until the current step ends. stop_ is cleared afterwards so that the next
// run starts fresh. The bump of generation_ makes any post the old run already queued fail its
// check.
void ViewController::stopAnalysis() {
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    stop_ = false;
    ++generation_;
}

// The old run must end before file_ and track_ change, or its late results could mix with the new
// file's.
void ViewController::setFile(const base::MediaFile& file, int kind, motion::StabilizeMode mode) {
    stopAnalysis();
    file_ = file;
    kind_ = kind;
    track_.reset();
    done_ = 0;
    finished_ = false;
    // A file that cannot be stabilized is forced to Off, whatever its row asked for, so no
    // analysis starts for it.
    mode_ = motion::canStabilize(file_, kind_) ? mode : motion::StabilizeMode::Off;
    showSteadying();
    if (mode_ != motion::StabilizeMode::Off)
        startAnalysis();
}

void ViewController::setStabilize(motion::StabilizeMode mode) {
    // For such a file mode_ stays as it is and nothing is kept with the row. A complaint is shown
    // only when a mode other than Off was asked for.
    if (!motion::canStabilize(file_, kind_)) {
        showSteadying();
        if (mode != motion::StabilizeMode::Off)
            hooks_.say(tr("Only two-lens videos can be stabilized"));
        return;
    }
    mode_ = mode;
    if (hooks_.stabilizeKept)
        hooks_.stabilizeKept(mode_);
    showSteadying();
    switch (mode_) {
    case motion::StabilizeMode::Smooth: hooks_.say(tr("Stabilize: smooth")); break;
    case motion::StabilizeMode::HorizonLock: hooks_.say(tr("Stabilize: horizon lock")); break;
    default: hooks_.say(tr("Stabilize: off")); break;
    }
    if (mode_ == motion::StabilizeMode::Off) {
        // The analysis so far is kept for a later switch back on.
        updateTurns();
        return;
    }
    // The analysis starts only when there is neither a track nor a running worker. Turning it off
    // does not stop the worker, so switching back on resumes where it was. A run that failed with
    // no samples left track_ null and its worker joined, so switching back on tries again.
    if (!track_ && !worker_.joinable())
        startAnalysis();
    updateTurns();
}

// Off → Smooth → Horizon lock → Off.
void ViewController::cycleStabilize() {
    switch (mode_) {
    case motion::StabilizeMode::Off: setStabilize(motion::StabilizeMode::Smooth); break;
    case motion::StabilizeMode::Smooth: setStabilize(motion::StabilizeMode::HorizonLock); break;
    default: setStabilize(motion::StabilizeMode::Off); break;
    }
}

motion::StabilizeMode ViewController::exportStabilize() const {
    return motion::canStabilize(file_, kind_) ? mode_ : motion::StabilizeMode::Off;
}

// stopAnalysis bumps generation_ first, so the value captured here is this run's own. The file and
// the cache folder are copied, so the worker never reads GUI-thread members.
void ViewController::startAnalysis() {
    stopAnalysis();
    const unsigned generation = generation_;
    const base::MediaFile file = file_;
    const std::string cache = cacheFolder_.toStdString();
    worker_ = std::thread([this, file, cache, generation] {
        threads::nameThisThread("vst-motion");
        motion::MotionTrack track;
        std::string problem;
        QElapsedTimer sinceShown;
        sinceShown.start();
        // The frames measured so far reach the view twice a second.
        const bool ok = motion::cachedOrAnalysedMotion(
            file, cache, track, problem, [&](const motion::AnalysisProgress& p, const motion::MotionTrack& sofar) {
                // Returning false asks the analysis to end early once stopAnalysis has raised the
                // flag.
                if (stop_)
                    return false;
                // Posts at most every 500 ms, plus one when progress reaches 1, so the view gets
                // the finished track even within the last half second.
                if (sinceShown.elapsed() >= 500 || p.done >= 1) {
                    sinceShown.restart();
                    // The frames so far are handed over as an immutable shared snapshot, because
                    // the worker keeps adding to its own track.
                    auto copy = std::make_shared<const motion::MotionTrack>(sofar);
                    // Queued into the GUI thread; the generation test runs there, against the
                    // current generation_.
                    QMetaObject::invokeMethod(this, [this, generation, done = p.done, copy] {
                        if (generation == generation_)
                            takeAnalysis(done, copy, false, QString());
                    }, Qt::QueuedConnection);
                }
                return true;
            });
        // A stopped run posts nothing more; stopAnalysis's join collects it.
        if (stop_)
            return;
        auto whole = std::make_shared<const motion::MotionTrack>(std::move(track));
        // The problem is translated on the worker, before the post.
        const QString why = ok ? QString() : translations::localReason(problem);
        QMetaObject::invokeMethod(this, [this, generation, whole, ok, why] {
            if (generation == generation_)
                takeAnalysis(ok ? 1.0 : done_, whole, true, why);
        }, Qt::QueuedConnection);
    });
}

// A track without samples does not replace the one held, so a failed ending keeps whatever was
// measured before.
void ViewController::takeAnalysis(double done, std::shared_ptr<const motion::MotionTrack> track, bool finished,
                                  const QString& problem) {
    done_ = done;
    if (!track->samples.empty())
        track_ = std::move(track);
    if (finished) {
        finished_ = true;
        // The worker posts its final result as its last act, so this join waits only for the
        // thread to return. After it, analysing() is false and setStabilize may start a new run.
        if (worker_.joinable())
            worker_.join();
        if (!problem.isEmpty())
            hooks_.say(tr("The motion cannot be worked out: %1").arg(problem));
    }
    updateTurns();
    showSteadying();
    emit analysisAdvanced();
}

void ViewController::updateTurns() {
    // The view is cleared while stabilization is off or nothing has been measured yet, so it shows
    // frames unturned.
    if (mode_ == motion::StabilizeMode::Off || !track_ || track_->samples.empty()) {
        view_->setFrameTurns(nullptr);
        return;
    }
    motion::StabilizeSettings settings;
    settings.mode = mode_;
    const lens::Level level = view_->level();
    const std::vector<motion::Quat> turns = motion::stabilizedTurns(*track_, level, settings);
    auto frames = std::make_shared<render::GLView::FrameTurns>();
    const motion::Quat levelling = motion::fromRotation(lens::levelRotation(level));
    for (size_t k = 0; k < turns.size(); ++k) {
        const motion::TrackSample& s = track_->samples[k];
        frames->timesUs.push_back(s.timeUs);
        frames->turns.push_back(motion::toRotation(turns[k]));
        // Each frame's correction is how far its turn lies from the levelling turn alone,
        // converted from radians to degrees by 180/π. For example, 0.1 rad shows as 5.73°.
        frames->correctionDegrees.push_back(float(motion::angleBetween(turns[k], levelling) * 57.29577951308232));
        frames->inliers.push_back(s.inliers);
    }
    // Half the time between frames.
    if (track_->samples.size() > 1)
        frames->toleranceUs = std::max<int64_t>(1, (track_->samples[1].timeUs - track_->samples[0].timeUs) / 2);
    view_->setFrameTurns(frames);
}

void ViewController::showSteadying() {
    if (controls_.off) {
        controls_.off->setChecked(mode_ == motion::StabilizeMode::Off);
        controls_.smooth->setChecked(mode_ == motion::StabilizeMode::Smooth);
        controls_.horizon->setChecked(mode_ == motion::StabilizeMode::HorizonLock);
    }
    if (controls_.progress) {
        // The label shows only while steadying is on and the analysis has not finished. The
        // percentage is truncated, so 0.456 shows as 45%.
        const bool running = mode_ != motion::StabilizeMode::Off && !finished_;
        controls_.progress->setText(tr("Steadying %1%").arg(int(done_ * 100)));
        controls_.progress->setVisible(running);
    }
}

QStringList ViewController::statusLines() const {
    QStringList lines;
    // Files that cannot be stabilized add no lines at all.
    if (!motion::canStabilize(file_, kind_))
        return lines;
    const QString mode = mode_ == motion::StabilizeMode::Smooth        ? tr("smooth")
                         : mode_ == motion::StabilizeMode::HorizonLock ? tr("horizon lock")
                                                                       : tr("off");
    lines << tr("Stabilize: %1, motion analysed %2%").arg(mode).arg(int(done_ * 100));
    const render::GLView::ShownTurn shown = view_->shownTurn();
    // The correction line appears only when the view reports the shown frame as turned.
    if (shown.turned)
        lines << tr("Frame turned by %1°, %2 features agree")
                     .arg(QString::number(double(shown.correctionDegrees), 'f', 2))
                     .arg(shown.inliers);
    return lines;
}

void ViewController::resetView() {
    view_->resetCamera();
    hooks_.say(tr("View reset"));
}

void ViewController::turnCamera(double yaw, double pitch) {
    if (view_->reframing()) {
        // The keys turn the reframed view as a drag would: A looks left.
        reframe::ViewAngles v = view_->reframeView();
        // Yaw is subtracted and wrapped into −180..180: at −175 a turn of +10 gives −185, which
        // becomes 175.
        v.yaw = std::remainder(v.yaw - yaw, 360.0);
        // Pitch is held within ±90 while reframing and within ±85 in the normal view below; yaw
        // there is added without wrapping.
        v.pitch = std::clamp(v.pitch + pitch, -90.0, 90.0);
        view_->setReframeView(v);
        return;
    }
    view_->setCamera(view_->yaw() + yaw, std::clamp(view_->pitch() + pitch, -85.0, 85.0), view_->zoomLevel());
}

void ViewController::zoom(int steps) {
    if (view_->reframing()) {
        view_->setReframeView(render::zoomedView(view_->reframeView(), steps));
        return;
    }
    // The zoom level is passed on unclamped; steps is −1 closer and +1 farther.
    view_->setCamera(view_->yaw(), view_->pitch(), view_->zoomLevel() + steps);
}

QString ViewController::levelText(const lens::Level& level) {
    // Pitch comes first, then roll, each with one decimal.
    return tr("Level %1°, %2°").arg(QString::number(double(level.pitch), 'f', 1), QString::number(double(level.roll), 'f', 1));
}

}  // namespace vistamo::app
