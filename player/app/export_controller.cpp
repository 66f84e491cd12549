/*
 * Runs the single-file export and the playlist's batch export for the main window. begin() builds
 * a fresh ExportDialog from the current file and the view's state, runs it through runDialog_, and
 * on acceptance starts the timer and the conversion. ExportFinished reaches end() through a queued
 * connection; end() restores the button and disposes of a finished dialog. At most one batch
 * dialog exists at a time, and it deletes itself when it finishes.
 */
#include "export_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>

#include "batch_export_dialog.h"
#include "export_dialog.h"
#include "gl_view.h"
#include "startup.h"

namespace vistamo::app {

// Parented to the window, so the controller and its timer go with it.
ExportController::ExportController(QWidget* window, render::GLView* view, QToolButton* button, Hooks hooks)
    : QObject(window), window_(window), view_(view), button_(button), hooks_(std::move(hooks)),
      animation_(new QTimer(this)) {
    animation_->setSingleShot(false);
    animation_->setInterval(100);
    connect(animation_, &QTimer::timeout, this, &ExportController::animate);
    // The default runner shows the dialog modally and returns its result code.
    runDialog_ = [](exporting::ExportDialog& dialog) { return dialog.exec(); };
}

bool ExportController::running() const { return dialog_ && !dialog_->finished(); }

bool ExportController::currentRequest(int exportType, convert::ConvertRequest& request) const {
    const auto type = exporting::ExportType(exportType);
    const base::MediaFile& file = hooks_.current();
    // A standard copy needs no calibration; the two-lens types refuse to build a request without
    // one.
    const QString calibration = type == exporting::StandardCopy ? QString() : file.calibrationText();
    const bool twins = type == exporting::TwinsVideo || type == exporting::TwinsImage;
    if (twins && calibration.isEmpty())
        return false;
    // The decoded width, not the view's (halved when wide) picture.
    int width = exporting::widestWidth(view_->decodedSize().width());
    if (width <= 0)
        width = 1920;  // no picture yet: the common panorama width
    // The export shows what the view shows: its lenses matched or not, its
    // horizon levelled or not.
    request = exporting::requestFor(type, file.path, width, calibration, view_->matchLenses(), view_->level());
    return true;
}

void ExportController::begin(bool flat) {
    if (running()) {
        // An export runs: show its dialog again.
        hooks_.showMask(dialog_);
        dialog_->show();
        return;
    }
    // Any earlier dialog here is finished or never started, so it is replaced.
    delete dialog_;
    dialog_ = new exporting::ExportDialog(window_);
    // Queued, so end() runs from the event loop after the dialog's own code has returned.
    connect(dialog_, &exporting::ExportDialog::ExportFinished, this, &ExportController::end, Qt::QueuedConnection);
    if (!converter_.isEmpty())
        dialog_->setConverterProgram(converter_);
    if (!exiftool_.isEmpty())
        dialog_->setExiftoolProgram(exiftool_);
    dialog_->setUserFolder(userFolder_.isEmpty() ? userFolderPath() : userFolder_);
    dialog_->setDialogRunner(hooks_.runDialog);
    const base::MediaFile& file = hooks_.current();
    const auto type = exporting::exportTypeFor(view_->kind(), file.isImage);
    dialog_->setExportType(type);
    dialog_->setPaths(file.path, file.path);
    hooks_.showMask(dialog_);
    convert::ConvertRequest request;
    // end(false) restores the button and tells the user the export failed.
    if (!currentRequest(type, request)) {
        end(false);
        return;
    }
    dialog_->setRequest(request);
    // A flat export of a one-lens file is refused before the dialog is run; end(true) avoids a
    // second failure message.
    if (flat && type != exporting::TwinsVideo && type != exporting::TwinsImage) {
        hooks_.tell(tr("Only two-lens files can be reframed"));
        end(true);
        return;
    }
    dialog_->setReframe(hooks_.keys ? hooks_.keys() : std::vector<reframe::Keyframe>{}, flat);
    // Stabilizing is offered only to video exports, and only when the window supplies the hook.
    if (hooks_.stabilize && exporting::isVideoExport(type)) {
        motion::StabilizeSettings steady;
        steady.mode = hooks_.stabilize();
        dialog_->setStabilize(file, steady, hooks_.motionCache ? hooks_.motionCache() : QString());
    }
    // A rejected dialog is not deleted here; the next begin() deletes it.
    if (runDialog_(*dialog_) == QDialog::Accepted) {
        animation_->start();
        dialog_->startConvert();
    }
}

void ExportController::animate() {
    if (!dialog_)
        return;
    button_->setToolTip(QFileInfo(hooks_.current().path).fileName() + QStringLiteral(" ") + tr("is exporting"));
    button_->setStyleSheet(
        QStringLiteral("QToolButton{ border-image: url(:/images/exporting/exporting%1.png); background: #000000;}")
            .arg(frame_));
    // Frames cycle from 1 to 14: 14 % 14 + 1 gives 1, and 1 gives 2.
    frame_ = frame_ % 14 + 1;
}

void ExportController::end(bool success) {
    animation_->stop();
    button_->setStyleSheet(QStringLiteral("QToolButton{ border-image: url(:images/export.png); background: #000000;} "
                                          "\nQToolButton::hover{ border-image:url(:images/export_hover.png)}"));
    button_->setToolTip(tr("Export"));
    if (!success)
        hooks_.tell(tr("Export failed!"));
    // The file is already in place (or nothing was moved): the dialog goes.
    if (dialog_ && dialog_->finished()) {
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
}

void ExportController::cancel() {
    // Both jobs are checked independently, since a single export and a batch can run at once.
    if (running())
        dialog_->cancelExport();
    if (batchRunning()) {
        batch_->cancelRun();
        batch_->hide();  // the window closes: no news of the end
    }
}

bool ExportController::batchRunning() const { return batch_ && batch_->running(); }

void ExportController::beginBatch(const QVector<playlist::PlaylistEntry>& rows) {
    if (rows.isEmpty())
        return;
    if (batchRunning()) {
        // A batch runs: its dialog comes back; a new selection waits for its end.
        batch_->show();
        batch_->raise();
        batch_->activateWindow();
        return;
    }
    // Only a batch that has stopped reaches this point, so the old dialog can be deleted.
    delete batch_;
    QList<exporting::BatchRow> batchRows;
    for (const playlist::PlaylistEntry& row : rows)
        batchRows.push_back({row.path, row.model, row.level, row.stabilize});
    batch_ = new exporting::BatchExportDialog(batchRows, window_);
    batch_->setTools(converter_, exiftool_);
    batch_->setMatchLenses(view_->matchLenses());
    if (hooks_.motionCache)
        batch_->setMotionCache(hooks_.motionCache());
    // A closed dialog goes; a running one only hides (and ends shown).
    connect(batch_, &QDialog::finished, this, [this, dialog = batch_] {
        dialog->deleteLater();
        if (batch_ == dialog)
            batch_ = nullptr;
    });
    // Centred over the main window.
    batch_->move(window_->geometry().center() - batch_->rect().center());
    batch_->show();
    batch_->raise();
    batch_->activateWindow();
}

}  // namespace vistamo::app
