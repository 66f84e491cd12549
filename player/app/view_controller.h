// ViewController: how the current file is looked at, beyond the camera the
// mouse moves: the horizon's levelling, lens matching and the camera's
// reset to the mode's preset. It keeps the view, the view menu's switch,
// the settings and the playlist row in step, and says each change on
// screen. GUI thread only.
#pragma once

#include <QObject>

#include <functional>

#include "horizon_level.h"

class QAction;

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
    };
    ViewController(render::GLView* view, QAction* matchLensesAction, const Settings& settings, Hooks hooks,
                   QObject* parent);

    // Lens matching of two-lens files, in the view and the exports; kept
    // in the settings.
    void setMatchLenses(bool match);
    void toggleMatchLenses();
    // Turns the level by roll and pitch degrees (Shift+arrow keys).
    void turnLevel(double roll, double pitch);
    void resetHorizon();
    // Turn and zoom back to the view mode's preset.
    void resetView();
    // The camera turned by yaw and pitch degrees (pitch held within ±85),
    // zoomed by steps (negative: closer).
    void turnCamera(double yaw, double pitch);
    void zoom(int steps);

    // "Level 4.0°, 10.0°": pitch, then roll, as the level's text has them.
    static QString levelText(const lens::Level& level);

private:
    void levelTurned();

    render::GLView* view_;
    QAction* matchLensesAction_;
    const Settings& settings_;
    Hooks hooks_;
};

}  // namespace vistamo::app
