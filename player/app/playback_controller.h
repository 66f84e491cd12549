// PlaybackController: the control bar's side of playback. It starts and
// stops the media player for the main window, keeps the position, length
// and slider in step, plays and pauses, steps frames, sets the speed, the
// A-B loop, the volume and mute (the volume kept in the settings), resumes
// a video where it was left, and runs the watchdog that restarts a
// playback showing no picture, then gives up with a message. GUI thread
// only; the player's signals come there queued.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

#include "av_player.h"

namespace vistamo::app {

class BottomBar;
class Settings;

class PlaybackController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> pictureSeen;           // a picture reached the screen
        std::function<void(const QString&)> tell;    // one message for the user
        std::function<void(const QString&)> say;     // a short message on screen
    };
    PlaybackController(media::AVPlayer* player, BottomBar* bar, const Settings& settings, Hooks hooks, QObject* parent);

    // The watchdog restarts a playback that shows no picture this often,
    // then gives up with a message.
    static constexpr int kWatchdogRestarts = 3;

    // Makes the bar fit the file about to play (a still has no time line)
    // and plays it.
    void play(const QString& path, bool isImage);
    // Stops without ending on the last picture.
    void stop();
    void playOrPause();

    void progressed(qint64 position);
    void lengthChanged(qint64 length);
    void sliderMoved(int position);
    void stateChanged(media::AVPlayer::State state);
    void setVolume(int value);
    void toggleMute();
    // The slider moved by steps of 5 (the arrow keys).
    void stepVolume(int steps);

    // A frame on (direction > 0) or back, paused.
    void stepFrame(int direction);
    // One speed faster (steps > 0) or slower, or back to normal.
    void changeSpeed(int steps);
    void resetSpeed();
    static const QVector<double>& speeds();
    // The A-B loop: the first press marks A, the second B (the playback
    // then goes back to A whenever it reaches B), the third ends it.
    void toggleLoop();
    qint64 loopStart() const { return loopA_; }
    qint64 loopEnd() const { return loopB_; }
    // Keeps where the file being played was left, to resume it next time
    // (the window closing, another file opening).
    void keepPosition();

private:
    void restylePlayButton(bool playing);
    void clearLoop();

    media::AVPlayer* player_;
    BottomBar* bar_;
    const Settings& settings_;
    Hooks hooks_;
    QString playedFile_;
    bool isImage_ = false;
    bool muted_ = false;
    double volume_ = 2.0;
    int watchdogRestarts_ = 0;
    qint64 resumeAt_ = 0;   // a position to go to once the file plays; 0 none
    qint64 loopA_ = -1, loopB_ = -1;
};

}  // namespace vistamo::app
