// ExportDialog: the export's sizes, target path and bit rate, and the
// progress of its run, which an ExportJob carries out without blocking the
// GUI thread: startConvert() returns at once, and ExportFinished tells the
// end (not after a cancel). GUI thread only.
#pragma once

#include <QDialog>

#include <functional>

#include "export_plan.h"
#include "media_file.h"
#include "stabilizer.h"
#include "view_path.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vistamo::ui {
class Feedback;
class TypeBar;
}

namespace vistamo::exporting {

class ExportJob;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(QWidget* parent);
    ~ExportDialog() override;

    void setExportType(ExportType type);
    void setPaths(const QString& mediaPath, const QString& sourcePath);
    // The export's request as proposed: its size fills the form and is the
    // largest the form takes.
    void setRequest(const convert::ConvertRequest& request);
    // A video export steadied as the view shows it (Off: not at all): the
    // file as opened, and where its analysis is kept.
    void setStabilize(const base::MediaFile& source, const motion::StabilizeSettings& settings, const QString& cache) {
        source_ = source;
        stabilize_ = settings;
        motionCache_ = cache;
    }
    // A two-lens export may be reframed: the Projection row offers a flat
    // view and a little planet, whose view follows keys (none: it holds
    // still). flat: the dialog opens on Flat ("Export flat video…").
    void setReframe(const std::vector<reframe::Keyframe>& keys, bool flat);
    // Starts the accepted export; ExportFinished follows at its end.
    void startConvert();
    // Stops a running export: the converter is killed and its output removed.
    void cancelExport();

    ExportType exportType() const { return exportType_; }
    QString exportPath() const { return exportPath_; }
    QString tempPath() const { return tempPath_; }
    bool finished() const { return finished_; }
    const convert::ConvertRequest& request() const { return request_; }
    // Why the last export failed ("" after success).
    const QString& failure() const { return failure_; }

    // Seams: the tools (default: "Converter" and exiftool beside the
    // program, exiftool else on PATH), the user folder for temporaries, how
    // message dialogs are run, and how the target is asked for.
    void setConverterProgram(const QString& path) { converter_ = path; }
    void setExiftoolProgram(const QString& path) { exiftool_ = path; }
    void setUserFolder(const QString& path) { userFolder_ = path; }
    void setDialogRunner(std::function<int(ui::Feedback&)> runner) { runDialog_ = std::move(runner); }
    void setSavePathAsker(std::function<QString(const QString& proposal, const QString& filter)> asker) {
        askSavePath_ = std::move(asker);
    }
    // The longest silence from a running converter before it is stopped.
    void setWatchdogMs(int ms) { watchdogMs_ = ms; }

    // The form, for the window and for tests.
    QLineEdit* widthEdit() const { return widthEdit_; }
    QLineEdit* heightEdit() const { return heightEdit_; }
    QLineEdit* exportPathEdit() const { return exportPathEdit_; }
    QLineEdit* bitrateEdit() const { return bitrateEdit_; }
    QComboBox* formatCombo() const { return formatCombo_; }
    QComboBox* projectionCombo() const { return projectionCombo_; }
    QComboBox* sizeCombo() const { return sizeCombo_; }
    QLabel* codecHint() const { return codecHint_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressBar() const { return progressBar_; }

signals:
    void ExportFinished(bool isSuccess);

private slots:
    void OnConvertFinished();
    void OnBrowseBtnClicked();
    void OnCancelBtnClicked();
    void OnStartBtnClicked();
    void OnWidthChanged(const QString text);
    void OnHeightChanged(const QString text);
    void OnFormatChosen();
    void OnProjectionChosen();
    void OnSizeChosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    // Proposes the codec for the typed width (unless the user chose one)
    // and says why when it is H.265.
    void proposeCodec();
    void showRunningLook();
    void fail(const QString& reason);
    int message(const QString& text);
    reframe::Projection projection() const;
    // Whether the typed size can be exported: the panorama's width rule, or
    // a reframed output's even sides from 16 to 8192.
    bool sizeAccepted() const;

    convert::ConvertRequest request_;
    base::MediaFile source_;
    motion::StabilizeSettings stabilize_;
    QString motionCache_;
    int sourceWidth_ = 0;  // the proposed width: the widest the form takes
    ExportType exportType_ = StandardCopy;
    QString mediaPath_, sourcePath_, exportPath_, tempPath_;
    bool finished_ = true;
    bool cancelled_ = false;
    QString failure_;
    ExportJob* job_ = nullptr;  // the running or last run; a child
    int watchdogMs_ = 10 * 60 * 1000;
    QString converter_, exiftool_, userFolder_;
    std::function<int(ui::Feedback&)> runDialog_;
    std::function<QString(const QString&, const QString&)> askSavePath_;

    ui::TypeBar* header_ = nullptr;
    QFrame* argFrame_ = nullptr;
    QLineEdit *widthEdit_ = nullptr, *heightEdit_ = nullptr, *exportPathEdit_ = nullptr, *bitrateEdit_ = nullptr;
    QLabel *bitrateLabel_ = nullptr, *bitrateUnit_ = nullptr, *bitrateRange_ = nullptr, *formatLabel_ = nullptr;
    QComboBox* formatCombo_ = nullptr;
    QComboBox *projectionCombo_ = nullptr, *sizeCombo_ = nullptr;
    QLabel *projectionLabel_ = nullptr, *sizeLabel_ = nullptr;
    std::vector<reframe::Keyframe> keys_;
    QLabel* codecHint_ = nullptr;
    bool formatChosen_ = false;  // the user picked a format: no more proposals
    QPushButton *browseButton_ = nullptr, *okButton_ = nullptr, *cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};

}  // namespace vistamo::exporting
