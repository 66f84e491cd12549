// ReframeController: the view's Reframe mode, in which the user chooses
// where a flat video looks. It keeps the shown file's keyframes (with its
// playlist row), shows them as marks on the position bar, adds the view
// shown as a key (the zoom is the field of view), deletes the key at the
// position, saves and loads keyframe files, and lets the view follow the
// keys while the file plays. GUI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "bottom_bar.h"
#include "view_path.h"

namespace vistamo::render {
class GLView;
}

namespace vistamo::app {

class ProgressSlider;

class ReframeController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const std::vector<reframe::Keyframe>&)> keysKept;  // with the row
        std::function<void(const QString&)> say;       // a short message on screen
        std::function<void(const QString&)> tell;      // a message the user must read
        std::function<void()> showPano;                // the view to Equirectangular, the camera's home
        std::function<bool()> playing;
        std::function<QString(const QString& proposal)> askSavePath;  // "": cancelled
        std::function<QString()> askOpenPath;
        std::function<void()> exportFlat;              // the export dialog, on Flat
    };
    ReframeController(render::GLView* view, ProgressSlider* bar, const BottomBar::ReframeActions& actions, Hooks hooks,
                      QObject* parent);

    // A file starts playing with its row's keys; only a two-lens file can
    // be reframed (kind 2), and Reframe ends for others.
    void setFile(const QString& path, int kind, std::vector<reframe::Keyframe> keys);
    // The mode (the menu, 5): Pano view, the camera at the centre, the frame.
    void setReframing(bool on);
    bool reframing() const { return on_; }
    // Playing follows the keys; paused, the view stays where the user puts
    // it, but for a seek onto a key (a click on its mark), which shows it.
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    // The position bar's marks for a file this long.
    void lengthChanged(qint64 lengthMs);

    void addKey();      // K
    void deleteKey();   // Delete
    void cycleShape();  // J: 16:9, 9:16, 1:1
    void saveKeys();
    void loadKeys();

    const std::vector<reframe::Keyframe>& keys() const { return keys_; }
    double aspect() const;
    // The key closest to seconds within this (a frame and a half at 30 fps).
    static constexpr double kKeyTolerance = 0.05;

private:
    void keysChanged(const QString& said);
    void followPath();

    render::GLView* view_;
    ProgressSlider* bar_;
    BottomBar::ReframeActions actions_;
    Hooks hooks_;
    QString path_;
    bool twins_ = false;
    bool on_ = false;
    int shape_ = 0;  // 16:9, 9:16, 1:1
    std::vector<reframe::Keyframe> keys_;
};

}  // namespace vistamo::app
