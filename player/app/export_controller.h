// ExportController: the export button's side of the main window. It makes
// the export dialog for the current file, starts its job, animates the
// button while the job runs, and tells the end. It also keeps the
// playlist's batch export (one BatchExportDialog at a time). The jobs run
// without blocking (ExportJob, BatchQueue); everything here is on the GUI
// thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

#include "convert_request.h"
#include "media_file.h"
#include "playlist_file.h"
#include "stabilize_mode.h"
#include "view_path.h"

class QTimer;
class QToolButton;
class QWidget;

namespace vistamo::exporting {
class BatchExportDialog;
class ExportDialog;
}
namespace vistamo::render {
class GLView;
}
namespace vistamo::ui {
class Feedback;
}

namespace vistamo::app {

class ExportController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<const base::MediaFile&()> current;  // the file shown
        std::function<void(QWidget*)> showMask;           // covers the window while a dialog is up
        std::function<int(ui::Feedback&)> runDialog;      // runs a message as the window runs them
        std::function<void(const QString&)> tell;         // one message for the user
        // How the file shown is steadied, and where analyses are kept.
        std::function<motion::StabilizeMode()> stabilize;
        std::function<QString()> motionCache;
        // The reframed view's keys of the file shown.
        std::function<std::vector<reframe::Keyframe>()> keys;
    };
    // The dialogs are children of window; the view says how the file is shown.
    ExportController(QWidget* window, render::GLView* view, QToolButton* button, Hooks hooks);

    // The export's tools (empty: the dialog's defaults beside the program),
    // its user folder for temporaries, and how the dialog is run once
    // prepared (the default execs it; tests fill it and click).
    void setTools(const QString& converter, const QString& exiftool) {
        converter_ = converter;
        exiftool_ = exiftool;
    }
    void setUserFolder(const QString& folder) { userFolder_ = folder; }
    void setDialogRunner(std::function<int(exporting::ExportDialog&)> runner) { runDialog_ = std::move(runner); }
    exporting::ExportDialog* dialog() const { return dialog_; }
    bool running() const;

    // The converter's request for the file shown, exported as exportType
    // (exporting::ExportType); false when its two-lens calibration cannot
    // be read.
    bool currentRequest(int exportType, convert::ConvertRequest& request) const;
    // The export button: a running export's dialog again, or a new export;
    // flat: opened on the Flat projection ("Export flat video…").
    void begin(bool flat = false);
    void animate();
    void end(bool success);
    // Stops the running exports, single and batch (the window closes).
    void cancel();

    // The playlist's "Export selected…": the running batch's dialog again,
    // or a new batch of the rows.
    void beginBatch(const QVector<playlist::PlaylistEntry>& rows);
    exporting::BatchExportDialog* batchDialog() const { return batch_; }
    bool batchRunning() const;

private:
    QWidget* window_;
    render::GLView* view_;
    QToolButton* button_;
    Hooks hooks_;
    QTimer* animation_;
    int frame_ = 1;  // the button's animation frame, 1 to 14
    exporting::ExportDialog* dialog_ = nullptr;
    exporting::BatchExportDialog* batch_ = nullptr;  // shown or running; a child of the window
    QString converter_, exiftool_, userFolder_;
    std::function<int(exporting::ExportDialog&)> runDialog_;
};

}  // namespace vistamo::app
