/*
 * Drives the media player from the control bar for the window. play() readies the bar and, for
 * videos only, connects the player's length and state signals. progressed() gets every position
 * tick and does three jobs: the resume seek, the A-B loop and the no-picture watchdog. The other
 * calls answer buttons and keys. The volume has two scales: the settings' and slider's 0 to 100,
 * and the player's gain, which is the slider value times 0.04, so 25 gives 1.0. Messages leave
 * through the hooks, so the controller never touches the window.
 */
#include "playback_controller.h"

#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "bottom_bar.h"
#include "window_rules.h"
#include "settings.h"
#include "progress_slider.h"

namespace vistamo::app {
namespace {

void setButtonImages(QToolButton* button, const QString& normal, const QString& hover) {
    button->setStyleSheet(QStringLiteral("QToolButton{border:none; image:url(%1);} QToolButton:hover{image:url(%2);}")
                              .arg(normal, hover));
}

}  // namespace

PlaybackController::PlaybackController(media::AVPlayer* player, BottomBar* bar, const Settings& settings, Hooks hooks,
                                       QObject* parent)
    : QObject(parent), player_(player), bar_(bar), settings_(settings), hooks_(std::move(hooks)) {
    // The settings keep the slider's 0–100 value, and times 0.04 it is the player's gain: 25 plays
    // at the source level (1.0), 100 at four times it.
    volume_ = settings_.volume() * 0.04;
    // Set before anyone listens: the window's volume slot forwards here.
    const QSignalBlocker quiet(bar_->volumeSlider());
    bar_->volumeSlider()->setRange(0, 100);
    bar_->volumeSlider()->setValue(int(volume_ / 0.04));
    bar_->volumeSlider()->setToolTip(QString::number(volume_ / 0.04, 'g', 6));
}

void PlaybackController::play(const QString& path, bool isImage) {
    const QList<QWidget*> videoOnly = {bar_->playButton(), bar_->progressSlider(), bar_->volumeButton(),
                                       bar_->volumeSlider(), bar_->positionLabel(), bar_->lengthLabel()};
    // Both are dropped first so that playing a second video does not connect them twice, and a
    // still leaves them unconnected, so the player cannot redraw its hidden time line.
    disconnect(player_, &media::AVPlayer::durationChanged, this, &PlaybackController::lengthChanged);
    disconnect(player_, &media::AVPlayer::stateChanged, this, &PlaybackController::stateChanged);
    isImage_ = isImage;
    if (isImage) {
        bar_->positionLabel()->setText(QStringLiteral("00:00:00"));
        bar_->lengthLabel()->setText(QStringLiteral("00:00:00"));
        bar_->progressSlider()->setRange(0, 0);
        bar_->progressSlider()->setValue(0);
        for (QWidget* w : videoOnly)
            w->hide();
    } else {
        connect(player_, &media::AVPlayer::durationChanged, this, &PlaybackController::lengthChanged);
        connect(player_, &media::AVPlayer::stateChanged, this, &PlaybackController::stateChanged);
        for (QWidget* w : videoOnly)
            w->show();
    }
    // Only on a switch of file, while playedFile_ still names the old one, is its position kept;
    // reopening the same path keeps nothing.
    if (path != playedFile_)
        keepPosition();
    playedFile_ = path;
    watchdogRestarts_ = 0;
    clearLoop();
    // A resume position, if the settings hold one, waits in resumeAt_ until progressed() sees the
    // first picture while playing.
    resumeAt_ = isImage ? 0 : settings_.resumePosition(path);
    player_->play(path);
}

void PlaybackController::keepPosition() {
    // Nothing is kept without a file, for a still, before the length is known, or once the player
    // holds another file; a file that ended is stored at its full duration.
    if (playedFile_.isEmpty() || isImage_ || player_->duration() <= 0 || player_->file() != playedFile_)
        return;
    settings_.setPosition(playedFile_, player_->hasEnded() ? player_->duration() : player_->position(),
                          player_->duration());
}

void PlaybackController::stop() {
    // The default end action applies to this stop only; KeepDisplay is restored afterwards so a
    // file that plays to its end keeps its last picture.
    player_->setMediaEndAction(media::AVPlayer::MediaEndAction_Default);
    player_->stop();
    bar_->progressSlider()->setSliderPosition(0);
    player_->setMediaEndAction(media::AVPlayer::MediaEndAction_KeepDisplay);
}

void PlaybackController::progressed(qint64 position) {
    const bool pictureSeen = hooks_.pictureSeen();
    // A still is paused as soon as its picture is shown; until then every tick falls through to
    // the watchdog.
    if (isImage_) {
        if (pictureSeen) {
            player_->pause(true);
            return;
        }
    } else if (pictureSeen || position < 600) {
        bar_->positionLabel()->setText(formatTime(position));
        if (!bar_->progressSlider()->isSliderDown())
            bar_->progressSlider()->setSliderPosition(int(position));
        // The resume runs once, on the first tick with a picture while playing; std::exchange
        // zeroes resumeAt_ so later ticks do not seek again, and it takes that tick before the
        // loop check.
        if (resumeAt_ > 0 && pictureSeen && player_->state() == media::AVPlayer::PlayingState) {
            const qint64 at = std::exchange(resumeAt_, 0);
            player_->seek(at);
            hooks_.say(tr("Resumed at %1").arg(formatTime(at)));
        } else if (loopB_ > loopA_ && loopA_ >= 0 && position >= loopB_ && !player_->isPaused()) {
            player_->seek(loopA_);
        }
        return;
    }
    // No picture reached the view: restart, a few times, then say so.
    if (++watchdogRestarts_ > kWatchdogRestarts) {
        stop();
        hooks_.tell(tr("No picture could be shown from this file."));
        return;
    }
    player_->stop();
    player_->play();
}

void PlaybackController::lengthChanged(qint64 length) {
    // A zero or unknown length leaves label and range as they are; the blocker keeps the range
    // change from sending the slider's signals on.
    if (length <= 0)
        return;
    bar_->lengthLabel()->setText(formatTime(length));
    const QSignalBlocker quiet(bar_->progressSlider());
    bar_->progressSlider()->setRange(0, int(length));
}

void PlaybackController::sliderMoved(int position) {
    // A move to 0 that is not a drag restarts the player before the seek.
    if (position == 0 && !bar_->progressSlider()->isSliderDown()) {
        player_->stop();
        player_->play();
    }
    player_->seek(position);
}

void PlaybackController::stateChanged(media::AVPlayer::State state) {
    if (state == media::AVPlayer::StoppedState) {
        restylePlayButton(false);
        // At the end the bar stays where the picture is, so that a seek back
        // starts from there; a stop goes back to zero.
        emit player_->positionChanged(player_->hasEnded() ? player_->position() : 0);
        player_->audio()->setVolume(0);
    } else if (state == media::AVPlayer::PlayingState) {
        restylePlayButton(true);
        // The gain is zeroed while stopped, so a start reads it back from the slider, or keeps 0
        // when muted.
        volume_ = bar_->volumeSlider()->value() * 0.04;
        player_->audio()->setVolume(muted_ ? 0 : volume_);
        bar_->progressSlider()->setEnabled(true);
    } else {
        restylePlayButton(false);
    }
}

void PlaybackController::restylePlayButton(bool playing) {
    if (playing)
        setButtonImages(bar_->playButton(), QStringLiteral(":/images/pause.png"), QStringLiteral(":/images/pause_highlight.png"));
    else
        setButtonImages(bar_->playButton(), QStringLiteral(":/images/play.png"), QStringLiteral(":/images/play_highlight.png"));
}

void PlaybackController::playOrPause() {
    // When not playing, the kept file is started again rather than unpaused.
    if (!player_->isPlaying()) {
        player_->play(playedFile_);
        return;
    }
    player_->pause(!player_->isPaused());
    restylePlayButton(!player_->isPaused());
}

void PlaybackController::setVolume(int value) {
    // While muted the slider still sets volume_, but neither the settings nor the player take it,
    // so unmuting gives the latest slider value.
    if (!muted_)
        settings_.setVolume(value);
    volume_ = value * 0.04;
    bar_->volumeSlider()->setToolTip(QString::number(volume_ / 0.04, 'g', 6));
    if (!muted_)
        player_->audio()->setVolume(volume_);
}

void PlaybackController::stepVolume(int steps) {
    // QSlider clamps to 0–100, and the message shows the slider times 4: from 25, one step up
    // gives 30, shown as 120%.
    bar_->volumeSlider()->setValue(bar_->volumeSlider()->value() + 5 * steps);
    hooks_.say(tr("Volume %1%").arg(bar_->volumeSlider()->value() * 4));  // 25 is the source level
}

void PlaybackController::stepFrame(int direction) {
    if (isImage_ || playedFile_.isEmpty())
        return;
    player_->stepFrame(direction);
    restylePlayButton(false);
}

const QVector<double>& PlaybackController::speeds() {
    static const QVector<double> steps = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    return steps;
}

void PlaybackController::changeSpeed(int steps) {
    const QVector<double>& list = speeds();
    int at = 0;
    // Finds the first listed speed not below the current one (1e-9 absorbs rounding), else the
    // last. Example: at 1.1 it lands on 1.25, so one step up gives 1.5; at 4.0 a step up stays at
    // 4.0.
    while (at + 1 < list.size() && list[at] < player_->speed() - 1e-9)
        ++at;
    at = std::clamp(at + steps, 0, int(list.size()) - 1);
    player_->setSpeed(list[at]);
    hooks_.say(tr("Speed %1×").arg(QString::number(list[at], 'g', 3)));
}

void PlaybackController::resetSpeed() {
    player_->setSpeed(1.0);
    hooks_.say(tr("Speed %1×").arg(1));
}

void PlaybackController::toggleLoop() {
    if (isImage_ || playedFile_.isEmpty())
        return;
    const qint64 at = player_->position();
    // A second press at or before A, or any press once both ends are set, clears the loop instead.
    if (loopA_ < 0) {
        loopA_ = at;
        hooks_.say(tr("Loop from %1").arg(formatTime(at)));
    } else if (loopB_ < 0 && at > loopA_) {
        loopB_ = at;
        hooks_.say(tr("Loop %1 to %2").arg(formatTime(loopA_), formatTime(loopB_)));
        // Seeking to A at once starts the first pass of the loop.
        player_->seek(loopA_);
    } else {
        clearLoop();
        hooks_.say(tr("Loop off"));
    }
}

void PlaybackController::clearLoop() { loopA_ = loopB_ = -1; }

void PlaybackController::toggleMute() {
    muted_ = !muted_;
    player_->audio()->setVolume(muted_ ? 0 : volume_);
    const QString image = muted_ ? QStringLiteral(":/images/mute.png") : QStringLiteral(":/images/volume.png");
    setButtonImages(bar_->volumeButton(), image, image);
}

}  // namespace vistamo::app
