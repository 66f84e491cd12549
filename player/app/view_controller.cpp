#include "view_controller.h"

#include <QAction>

#include <algorithm>

#include "gl_view.h"
#include "settings.h"

namespace vistamo::app {

ViewController::ViewController(render::GLView* view, QAction* matchLensesAction, const Settings& settings,
                               Hooks hooks, QObject* parent)
    : QObject(parent), view_(view), matchLensesAction_(matchLensesAction), settings_(settings),
      hooks_(std::move(hooks)) {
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
    setMatchLenses(!view_->matchLenses());
    hooks_.say(view_->matchLenses() ? tr("Lens matching on") : tr("Lens matching off"));
}

void ViewController::turnLevel(double roll, double pitch) {
    // The view sends levelChanged, which keeps and says it.
    view_->turnLevel(roll, pitch);
}

void ViewController::levelTurned() {
    hooks_.levelKept(view_->level());
    hooks_.say(levelText(view_->level()));
}

void ViewController::resetHorizon() {
    view_->setLevel(lens::Level());
    hooks_.levelKept(lens::Level());
    hooks_.say(tr("Horizon as recorded"));
}

void ViewController::resetView() {
    view_->resetCamera();
    hooks_.say(tr("View reset"));
}

void ViewController::turnCamera(double yaw, double pitch) {
    view_->setCamera(view_->yaw() + yaw, std::clamp(view_->pitch() + pitch, -85.0, 85.0), view_->zoomLevel());
}

void ViewController::zoom(int steps) { view_->setCamera(view_->yaw(), view_->pitch(), view_->zoomLevel() + steps); }

QString ViewController::levelText(const lens::Level& level) {
    return tr("Level %1°, %2°").arg(QString::number(double(level.pitch), 'f', 1), QString::number(double(level.roll), 'f', 1));
}

}  // namespace vistamo::app
