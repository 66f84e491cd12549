/*
 * Keeps the presentation time as a base pts plus wall time since the timer last restarted, scaled
 * by speed. A mutex guards every field, so any thread can read or set it. Pausing freezes the
 * base, while resuming or a speed change restarts the timer from the current value. value()
 * prefers the installed audio position when it follows audio.
 */
#include "av_clock.h"

#include <limits>

namespace vistamo::media {

AVClock::AVClock(QObject* parent) : QObject(parent) { timer_.start(); }

void AVClock::setClockAuto(bool automatic) {
    std::lock_guard<std::mutex> lock(mutex_);
    automatic_ = automatic;
}

bool AVClock::isClockAuto() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return automatic_;
}

void AVClock::setClockType(ClockType type) {
    std::lock_guard<std::mutex> lock(mutex_);
    type_ = type;
}

AVClock::ClockType AVClock::clockType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return type_;
}

double AVClock::wallValueLocked() const {
    // At base 10, speed 2 and 1.5 s elapsed, this gives 13.
    return paused_ ? base_ : base_ + speed_ * double(timer_.nsecsElapsed()) / 1e9;
}

double AVClock::value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Automatic choice: the audio clock whenever sound is playing.
    const bool useAudio = (automatic_ || type_ == AudioClock) && audioPosition_;
    // While paused, audio is skipped so the frozen wall value holds.
    if (useAudio && !paused_) {
        const double audio = audioPosition_();
        // A negative audio position falls back to the wall clock.
        if (audio >= 0)
            return audio;
    }
    return wallValueLocked();
}

double AVClock::runningValue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || paused_)
        return std::numeric_limits<double>::quiet_NaN();
    return wallValueLocked();
}

bool AVClock::followsAudio() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return automatic_ || type_ == AudioClock;
}

void AVClock::reset(double pts) {
    std::lock_guard<std::mutex> lock(mutex_);
    base_ = pts;
    started_ = true;
    // Reset leaves paused_ as it is; while paused, the value stays at pts.
    timer_.restart();
}

void AVClock::invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
}

void AVClock::setPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused == paused_)
        return;
    // Resuming restarts the timer, so time spent paused never counts.
    if (paused)
        base_ = wallValueLocked();
    else
        timer_.restart();
    paused_ = paused;
}

void AVClock::setSpeed(double speed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (speed == speed_ || !(speed > 0))
        return;
    // The value is rebased before the new speed applies, so it carries on without a jump: at value
    // 20, switching to speed 2 reads 22 one second later.
    base_ = wallValueLocked();
    timer_.restart();
    speed_ = speed;
}

double AVClock::speed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

bool AVClock::isPaused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void AVClock::setAudioPosition(std::function<double()> audioPosition) {
    std::lock_guard<std::mutex> lock(mutex_);
    audioPosition_ = std::move(audioPosition);
}

}  // namespace vistamo::media
