/*
 * Runs Reframe mode between the bottom bar's actions, the GL view and the position bar. The
 * constructor connects each action to a handler, and the handlers that edit keys_ finish in
 * keysChanged, which redraws the bar's marks, gives the view the path and reports through the
 * hooks. setFile comes first for each file, since twins_ decides whether the mode may turn on at
 * all. While playing, the view follows the keys; while paused, positionChanged moves it onto a key
 * the position lands on.
 */
#include "reframe_controller.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "gl_view.h"
#include "keyframe_file.h"
#include "progress_slider.h"
#include "reason_text.h"

namespace vistamo::app {
namespace {

struct Shape {
    double aspect;
    const char* name;
};
// Indexed by shape_, which cycleShape steps through 0, 1, 2 and back to 0.
constexpr Shape kShapes[] = {{16.0 / 9.0, "16:9"}, {9.0 / 16.0, "9:16"}, {1.0, "1:1"}};

QString timeText(double seconds) {
    const int whole = int(seconds);
    return QStringLiteral("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(int(std::lround((seconds - whole) * 100)) % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

ReframeController::ReframeController(render::GLView* view, ProgressSlider* bar, const BottomBar::ReframeActions& actions,
                                     Hooks hooks, QObject* parent)
    : QObject(parent), view_(view), bar_(bar), actions_(actions), hooks_(std::move(hooks)) {
    // Only a change from the current state reaches setReframing, so a toggle that matches on_ does
    // nothing.
    connect(actions_.mode, &QAction::toggled, this, [this](bool checked) {
        if (checked != on_)
            setReframing(checked);
    });
    connect(actions_.addKey, &QAction::triggered, this, &ReframeController::addKey);
    connect(actions_.deleteKey, &QAction::triggered, this, &ReframeController::deleteKey);
    connect(actions_.shape, &QAction::triggered, this, &ReframeController::cycleShape);
    connect(actions_.save, &QAction::triggered, this, &ReframeController::saveKeys);
    connect(actions_.load, &QAction::triggered, this, &ReframeController::loadKeys);
    // The export hook is optional; without it the action does nothing.
    connect(actions_.exportFlat, &QAction::triggered, this, [this] {
        if (hooks_.exportFlat)
            hooks_.exportFlat();
    });
}

double ReframeController::aspect() const { return kShapes[shape_].aspect; }

void ReframeController::setFile(const QString& path, int kind, std::vector<reframe::Keyframe> keys) {
    path_ = path;
    // Only kind 2 counts as two-lens; any other kind turns an active Reframe off just below.
    twins_ = kind == 2;
    keys_ = std::move(keys);
    if (on_ && !twins_)
        setReframing(false);
    // Marks are cleared first, then rebuilt from the new keys by lengthChanged.
    bar_->setMarks({});
    lengthChanged(bar_->maximum());
    if (on_) {
        // With no keys the frame starts at default angles, otherwise at the first key's view.
        view_->setReframeView(keys_.empty() ? reframe::ViewAngles{} : keys_.front().view);
        followPath();
    }
}

void ReframeController::setReframing(bool on) {
    if (on && !twins_) {
        hooks_.say(tr("Only two-lens files can be reframed"));
        on = false;
    }
    on_ = on;
    {
        // The blocker stops this setChecked from emitting toggled back into the constructor's
        // handler.
        const QSignalBlocker quiet(actions_.mode);
        actions_.mode->setChecked(on);
    }
    for (QAction* action : {actions_.addKey, actions_.deleteKey, actions_.shape, actions_.save})
        action->setEnabled(on);
    if (on) {
        hooks_.showPano();
        // The frame starts where the keys say at this time, else ahead.
        reframe::ViewAngles start;
        if (!keys_.empty()) {
            // viewAt gives the keys' view at the picture's current time; its orientation becomes
            // angles and its field of view is carried over.
            const reframe::View v = reframe::viewAt(keys_, view_->pictureSeconds());
            start = reframe::anglesOf(v.orientation);
            start.fov = v.fov;
        }
        view_->setReframeView(start);
    }
    // Reached with on false as well, so turning the mode off also tells the view, along with the
    // current shape's aspect.
    view_->setReframing(on, aspect());
    followPath();
    if (on)
        hooks_.say(tr("Reframe %1: drag and zoom, K adds a keyframe").arg(QLatin1String(kShapes[shape_].name)));
}

void ReframeController::playingChanged(bool) { followPath(); }

void ReframeController::positionChanged(qint64 positionMs) {
    // While playing the view follows the path instead; a missing playing hook counts as paused.
    if (!on_ || (hooks_.playing && hooks_.playing()))
        return;
    // A seek lands on a key only within kKeyTolerance seconds: at 1030 ms a key at 1.0 s is 0.03 s
    // away and is shown, one at 1.1 s is 0.07 s away and is not.
    const int k = reframe::keyAt(keys_, double(positionMs) / 1000, kKeyTolerance);
    if (k >= 0)
        view_->setReframeView(keys_[size_t(k)].view);
}

void ReframeController::followPath() {
    // The path is always handed over, as a shared copy of keys_, so later edits leave the view's
    // copy as it is; it follows only when on, with keys, and playing.
    const bool follow = on_ && !keys_.empty() && hooks_.playing && hooks_.playing();
    view_->setReframePath(std::make_shared<const std::vector<reframe::Keyframe>>(keys_), follow);
}

// The length is not used: each mark is a key's time in milliseconds, e.g. 2.3456 s becomes 2346.
void ReframeController::lengthChanged(qint64) {
    QVector<int> marks;
    for (const reframe::Keyframe& key : keys_)
        marks << int(std::lround(key.time * 1000));
    bar_->setMarks(marks);
}

void ReframeController::keysChanged(const QString& said) {
    // Order: marks, then the view's path, then the row's copy of the keys, then the message.
    lengthChanged(bar_->maximum());
    followPath();
    if (hooks_.keysKept)
        hooks_.keysKept(keys_);
    hooks_.say(said);
}

void ReframeController::addKey() {
    if (!on_) {
        // K outside the mode first turns it on; for a file that is not two-lens that fails and no
        // key is added.
        setReframing(true);
        if (!on_)
            return;
    }
    reframe::Keyframe key;
    // A negative picture time is clamped to 0.
    key.time = std::max(0.0, view_->pictureSeconds());
    key.view = view_->reframeView();
    // putKey is given kKeyTolerance for keys lying that close to the new time.
    reframe::putKey(keys_, key, kKeyTolerance);
    keysChanged(tr("Keyframe at %1: %2 in all").arg(timeText(key.time)).arg(keys_.size()));
}

void ReframeController::deleteKey() {
    // Only a key within kKeyTolerance of the picture's time can be deleted, which is why the
    // message asks for a click on a mark.
    const int k = reframe::keyAt(keys_, view_->pictureSeconds(), kKeyTolerance);
    if (k < 0) {
        hooks_.say(tr("No keyframe here: click a mark on the position bar first"));
        return;
    }
    // The time is read before erase, which invalidates the element.
    const double time = keys_[size_t(k)].time;
    keys_.erase(keys_.begin() + k);
    keysChanged(tr("Keyframe at %1 deleted: %2 left").arg(timeText(time)).arg(keys_.size()));
}

void ReframeController::cycleShape() {
    // Cycles 16:9, 9:16, 1:1; the view is told even with the mode off, with on_ passed unchanged.
    shape_ = (shape_ + 1) % 3;
    view_->setReframing(on_, aspect());
    hooks_.say(tr("Frame %1").arg(QLatin1String(kShapes[shape_].name)));
}

void ReframeController::saveKeys() {
    if (keys_.empty()) {
        hooks_.say(tr("No keyframes to save"));
        return;
    }
    const QFileInfo media(path_);
    // The proposal is the media's folder with its base name plus _keys.txt, e.g. /v/clip.mp4 gives
    // /v/clip_keys.txt; an empty answer means cancelled.
    const QString path =
        hooks_.askSavePath(media.absoluteDir().filePath(media.completeBaseName() + QStringLiteral("_keys.txt")));
    if (path.isEmpty())
        return;
    std::string problem;
    // encodeName gives the path in the file system's encoding for the std::string API; on failure
    // problem holds the reason, shown translated.
    if (!reframe::writeKeyframeFile(QFile::encodeName(path).toStdString(), keys_, problem)) {
        hooks_.tell(tr("The keyframes cannot be saved: ") + translations::localReason(problem));
        return;
    }
    hooks_.say(tr("%1 keyframes saved").arg(keys_.size()));
}

void ReframeController::loadKeys() {
    // Loading needs a two-lens file, because the mode is turned on after a load.
    if (!twins_) {
        hooks_.say(tr("Only two-lens files can be reframed"));
        return;
    }
    const QString path = hooks_.askOpenPath();
    if (path.isEmpty())
        return;
    std::vector<reframe::Keyframe> read;
    std::string problem;
    // The file is read into a separate vector, so a failed read leaves keys_ as it was.
    if (!reframe::readKeyframeFile(QFile::encodeName(path).toStdString(), read, problem)) {
        hooks_.tell(tr("The keyframes cannot be loaded: ") + translations::localReason(problem));
        return;
    }
    keys_ = std::move(read);
    if (!on_)
        setReframing(true);
    keysChanged(tr("%1 keyframes loaded").arg(keys_.size()));
}

}  // namespace vistamo::app
