/*
 * A frameless dialog for exporting one file: it offers the resolution, save path, bit rate and
 * codec, plus, for two-lens files, a projection and a reframed size. The player shapes the form
 * through setExportType, setPaths, setRequest and setReframe; setReframe reads the export type, so
 * setExportType must come first. OK checks the path and size and accepts. startConvert then copies
 * the form into the converter request, turns the dialog into a progress view and runs one
 * ExportJob. That job's finished signal ends in a success message and ExportFinished(true), and
 * its failed signal ends in ExportFinished(false) with the reason kept.
 */
#include "export_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "dialog_look.h"
#include "feedback.h"
#include "export_job.h"
#include "file_filters.h"
#include "rounded.h"
#include "still_tagger.h"
#include "type_bar.h"

namespace vistamo::exporting {

namespace {

// The normal look of the width field; the red variant below marks a width or size that
// sizeAccepted rejects.
const char* const kFieldStyle = "QLineEdit{color: #eeeeee;border:1px solid #888888;}";
const char* const kBadFieldStyle = "QLineEdit{color: #ee0000;border:1px solid #888888;}";


}  // namespace

// The converter is expected in the program's own folder. The message runner and the save-path
// question are stored as functions, so another function can take their place without changing the
// dialog's code.
ExportDialog::ExportDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    buildForm();
    const QString programFolder = QCoreApplication::applicationDirPath();
    converter_ = QDir(programFolder).filePath(QStringLiteral("Converter"));
    exiftool_ = findExiftool(programFolder);
    connect(browseButton_, &QPushButton::clicked, this, &ExportDialog::OnBrowseBtnClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &ExportDialog::OnCancelBtnClicked);
    connect(okButton_, &QPushButton::clicked, this, &ExportDialog::OnStartBtnClicked);
    runDialog_ = [](ui::Feedback& dialog) { return dialog.exec(); };
    askSavePath_ = [this](const QString& proposal, const QString& filter) {
        return QFileDialog::getSaveFileName(this, tr("Please select the folder to save the result"), proposal, filter);
    };
}

// A job still running when the dialog goes is cancelled; cancelExport checks job_ for null, so
// this also holds before any job was made.
ExportDialog::~ExportDialog() {
    if (!finished_)
        cancelExport();
}

// Widgets are laid out at fixed pixel positions. The projection and size rows are built hidden;
// only setReframe shows them, and only for two-lens exports.
void ExportDialog::buildForm() {
    resize(520, 414);
    setMaximumSize(520, 600);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(11);
    setFont(font);
    setStyleSheet(QString::fromLatin1(kExportDialogLook));
    header_ = new ui::TypeBar(this);
    header_->setGeometry(0, 0, width(), 44);
    header_->setStyleSheet(QString::fromLatin1(ui::TypeBar::kYellowStyle));
    header_->label()->setText(tr("Export"));
    connect(header_->closeButton(), &QToolButton::clicked, this, &ExportDialog::OnCancelBtnClicked);

    argFrame_ = new QFrame(this);
    argFrame_->setObjectName(QStringLiteral("arg_frame_"));
    argFrame_->setGeometry(32, 64, 455, 260);
    auto* grid = new QGridLayout(argFrame_);
    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, argFrame_);
        return l;
    };
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, argFrame_);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // Both sides read "Default" until setRequest writes the source's numbers.
    widthEdit_ = edit("width_edit_", tr("Default"));
    heightEdit_ = edit("height_edit_", tr("Default"));
    exportPathEdit_ = edit("export_path_edit_", QString());
    bitrateEdit_ = edit("bitrate_edit_", QStringLiteral("20"));
    browseButton_ = new QPushButton(tr("Browse"), argFrame_);
    browseButton_->setObjectName(QStringLiteral("export_path_btn_"));
    formatCombo_ = new QComboBox(argFrame_);
    formatCombo_->setObjectName(QStringLiteral("format_comb_"));
    formatCombo_->addItem(QStringLiteral("H.264"), QStringLiteral("h264"));
    formatCombo_->addItem(QStringLiteral("H.265"), QStringLiteral("hevc"));  // notr: codec names
    // activated, unlike currentIndexChanged, fires only on the user's own choice, so
    // proposeCodec's own setCurrentIndex never marks the format as chosen.
    connect(formatCombo_, QOverload<int>::of(&QComboBox::activated), this, &ExportDialog::OnFormatChosen);
    codecHint_ = new QLabel(argFrame_);
    codecHint_->setObjectName(QStringLiteral("codec_hint_"));
    codecHint_->setWordWrap(true);
    codecHint_->setStyleSheet(QStringLiteral("QLabel{color:#bbbbbb;}"));
    codecHint_->hide();
    bitrateLabel_ = label(tr("Bitrate"));
    bitrateUnit_ = label(QStringLiteral("Mbps"));
    bitrateRange_ = label(QStringLiteral("(5-100 Mbps)"));
    formatLabel_ = label(tr("Format"));
    grid->addWidget(label(tr("Resolution")), 0, 0);
    grid->addWidget(widthEdit_, 0, 1);
    grid->addWidget(label(QStringLiteral(" ×")), 0, 2);
    grid->addWidget(heightEdit_, 0, 3);
    grid->addWidget(label(tr("Exp Path")), 1, 0);
    grid->addWidget(exportPathEdit_, 1, 1, 1, 3);
    grid->addWidget(browseButton_, 1, 4);
    grid->addWidget(bitrateLabel_, 2, 0);
    grid->addWidget(bitrateEdit_, 2, 1);
    grid->addWidget(bitrateUnit_, 2, 2);
    grid->addWidget(bitrateRange_, 2, 3);
    grid->addWidget(formatLabel_, 3, 0);
    grid->addWidget(formatCombo_, 3, 1, 1, 3);
    grid->addWidget(codecHint_, 4, 0, 1, 5);
    // A two-lens file's projection, and a reframed output's size.
    projectionLabel_ = label(tr("Projection"));
    projectionCombo_ = new QComboBox(argFrame_);
    projectionCombo_->setObjectName(QStringLiteral("projection_comb_"));
    projectionCombo_->addItem(tr("Equirectangular"), int(reframe::Projection::Equirectangular));
    projectionCombo_->addItem(tr("Flat"), int(reframe::Projection::Flat));
    projectionCombo_->addItem(tr("Little planet"), int(reframe::Projection::Planet));
    sizeLabel_ = label(tr("Size"));
    sizeCombo_ = new QComboBox(argFrame_);
    sizeCombo_->setObjectName(QStringLiteral("size_comb_"));
    // Each preset carries its size as data. "Your own" carries an invalid QSize, which
    // OnSizeChosen reads as meaning the sides are free.
    sizeCombo_->addItem(tr("1920 × 1080 (landscape)"), QSize(1920, 1080));
    sizeCombo_->addItem(tr("1080 × 1920 (portrait)"), QSize(1080, 1920));
    sizeCombo_->addItem(tr("1080 × 1080 (square)"), QSize(1080, 1080));
    sizeCombo_->addItem(tr("Your own"), QSize());
    // currentIndexChanged also fires on setCurrentIndex from code, as in setReframe and
    // OnProjectionChosen.
    connect(projectionCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExportDialog::OnProjectionChosen);
    connect(sizeCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExportDialog::OnSizeChosen);
    grid->addWidget(projectionLabel_, 5, 0);
    grid->addWidget(projectionCombo_, 5, 1, 1, 3);
    grid->addWidget(sizeLabel_, 6, 0);
    grid->addWidget(sizeCombo_, 6, 1, 1, 3);
    for (QWidget* w : {static_cast<QWidget*>(projectionLabel_), static_cast<QWidget*>(projectionCombo_),
                       static_cast<QWidget*>(sizeLabel_), static_cast<QWidget*>(sizeCombo_)})
        w->hide();

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar_"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setGeometry(32, 90, 455, 30);
    progressBar_->hide();
    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName(QStringLiteral("ok_btn_"));
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancel_btn_"));
    okButton_->setGeometry(150, 350, 100, 34);
    cancelButton_->setGeometry(270, 350, 100, 34);
    okButton_->setDefault(true);
}

void ExportDialog::paintEvent(QPaintEvent* event) {
    ui::applyRoundedMask(this);
    QDialog::paintEvent(event);
}

// The bit-rate and format rows are shown only for video. Any other type shrinks the frame and the
// dialog and moves the buttons up, and the header follows the new width.
void ExportDialog::setExportType(ExportType type) {
    exportType_ = type;
    const bool video = isVideoExport(type);
    for (QWidget* w : {static_cast<QWidget*>(bitrateEdit_), static_cast<QWidget*>(formatCombo_),
                       static_cast<QWidget*>(bitrateLabel_), static_cast<QWidget*>(bitrateUnit_),
                       static_cast<QWidget*>(bitrateRange_), static_cast<QWidget*>(formatLabel_)}) {
        w->setVisible(video);
        w->setEnabled(video);
    }
    proposeCodec();
    if (!video) {
        argFrame_->setFixedSize(455, 130);
        setFixedSize(520, 300);
        okButton_->move(150, 236);
        cancelButton_->move(270, 236);
    }
    header_->resize(width(), 44);
}

reframe::Projection ExportDialog::projection() const {
    return reframe::Projection(projectionCombo_->currentData().toInt());
}

// For a two-lens export, the dialog grows by 70 pixels to fit the projection and size rows, and
// the buttons move down by the same amount.
void ExportDialog::setReframe(const std::vector<reframe::Keyframe>& keys, bool flat) {
    keys_ = keys;
    const bool twins = exportType_ == TwinsVideo || exportType_ == TwinsImage;
    for (QWidget* w : {static_cast<QWidget*>(projectionLabel_), static_cast<QWidget*>(projectionCombo_)}) {
        w->setVisible(twins);
        w->setEnabled(twins);
    }
    if (!twins)
        return;
    // Room for the two rows.
    argFrame_->setFixedSize(455, argFrame_->height() + 70);
    setFixedSize(520, height() + 70);
    okButton_->move(okButton_->x(), okButton_->y() + 70);
    cancelButton_->move(cancelButton_->x(), cancelButton_->y() + 70);
    // flat picks Flat at index 1. OnProjectionChosen is called directly because setCurrentIndex
    // emits nothing when the index does not change, as when it stays at 0.
    projectionCombo_->setCurrentIndex(flat ? 1 : 0);
    OnProjectionChosen();
}

void ExportDialog::OnProjectionChosen() {
    const bool reframed = projection() != reframe::Projection::Equirectangular;
    sizeLabel_->setVisible(reframed);
    sizeCombo_->setVisible(reframed);
    sizeCombo_->setEnabled(reframed);
    // The target's name says what it holds: NAME_pano or NAME_reframe.
    const QString proposal = reframed ? reframePathFor(mediaPath_) : panoPathFor(mediaPath_);
    const QString shown = QDir::fromNativeSeparators(exportPathEdit_->text());
    // Only a path that still equals one of the two proposals is replaced, so a path the user typed
    // or browsed to stays.
    if (shown == panoPathFor(mediaPath_) || shown == reframePathFor(mediaPath_))
        exportPathEdit_->setText(QDir::toNativeSeparators(proposal));
    if (reframed) {
        // Little planet starting on the landscape preset switches to the square one at index 2.
        if (projection() == reframe::Projection::Planet && sizeCombo_->currentIndex() == 0)
            sizeCombo_->setCurrentIndex(2);
        OnSizeChosen();
    } else {
        // Without the blockers, the width handler would recompute the height while the width is
        // being restored. A 5760-wide source gives 5760 × 2880.
        const QSignalBlocker quietWidth(widthEdit_), quietHeight(heightEdit_);
        widthEdit_->setReadOnly(false);
        heightEdit_->setReadOnly(false);
        widthEdit_->setText(QString::number(sourceWidth_));
        heightEdit_->setText(QString::number(sourceWidth_ / 2));
        widthEdit_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    }
    proposeCodec();
}

// A preset writes both sides and locks them. "Your own" unlocks them and keeps the numbers already
// there. Either way, the width field is restyled and the codec proposed again.
void ExportDialog::OnSizeChosen() {
    const QSize size = sizeCombo_->currentData().toSize();
    const bool own = !size.isValid();
    widthEdit_->setReadOnly(!own);
    heightEdit_->setReadOnly(!own);
    if (!own) {
        const QSignalBlocker quietWidth(widthEdit_), quietHeight(heightEdit_);
        widthEdit_->setText(QString::number(size.width()));
        heightEdit_->setText(QString::number(size.height()));
    }
    widthEdit_->setStyleSheet(QString::fromLatin1(sizeAccepted() ? kFieldStyle : kBadFieldStyle));
    proposeCodec();
}

// Equirectangular output is judged only by its width against the source, through widthAccepted. A
// reframed size needs both sides to be even whole numbers from 16 to 8192; for example, "1081" is
// refused as odd and "8194" as too large.
bool ExportDialog::sizeAccepted() const {
    if (projection() == reframe::Projection::Equirectangular)
        return widthAccepted(widthEdit_->text(), sourceWidth_);
    auto side = [](const QString& text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok && v >= 16 && v <= 8192 && v % 2 == 0 ? v : 0;
    };
    return side(widthEdit_->text()) > 0 && side(heightEdit_->text()) > 0;
}

void ExportDialog::setPaths(const QString& mediaPath, const QString& sourcePath) {
    mediaPath_ = mediaPath;
    sourcePath_ = sourcePath;
    // The first proposal is always NAME_pano; OnProjectionChosen switches it to NAME_reframe when
    // reframing.
    exportPath_ = panoPathFor(mediaPath);
    exportPathEdit_->setText(QDir::toNativeSeparators(exportPath_));
}

// sourceWidth_ is the bound for widthAccepted and the width restored when returning to
// equirectangular. The handlers are connected after the texts are written, and
// Qt::UniqueConnection keeps a second call from connecting them twice.
void ExportDialog::setRequest(const convert::ConvertRequest& request) {
    request_ = request;
    sourceWidth_ = request.width;
    widthEdit_->setText(QString::number(request.width));
    heightEdit_->setText(QString::number(request.height));
    proposeCodec();
    connect(widthEdit_, &QLineEdit::textChanged, this, &ExportDialog::OnWidthChanged, Qt::UniqueConnection);
    connect(heightEdit_, &QLineEdit::textChanged, this, &ExportDialog::OnHeightChanged, Qt::UniqueConnection);
}

// For equirectangular output, the height stays half the width: "5760" gives "2880", and "3841"
// gives "1920.5", which the width check then judges. The height is left alone while it has focus,
// so the user's typing there is not overwritten.
void ExportDialog::OnWidthChanged(const QString text) {
    if (projection() != reframe::Projection::Equirectangular) {
        // A reframed output's sides are free of each other.
        widthEdit_->setStyleSheet(QString::fromLatin1(sizeAccepted() ? kFieldStyle : kBadFieldStyle));
        proposeCodec();
        return;
    }
    widthEdit_->setStyleSheet(QString::fromLatin1(widthAccepted(text, sourceWidth_) ? kFieldStyle : kBadFieldStyle));
    const QString half = QString::number(text.toDouble() / 2, 'g', 6);
    if (!heightEdit_->hasFocus() && heightEdit_->text() != half) {
        const QSignalBlocker quiet(heightEdit_);
        heightEdit_->setText(half);
    }
    proposeCodec();
}

// From here on, proposeCodec only updates the hint and leaves the user's format in place.
void ExportDialog::OnFormatChosen() {
    formatChosen_ = true;
    proposeCodec();
}

// A video wider than kH264WidthLimit passes its width to proposedCodec; anything else passes 0.
// Unless the user has picked a format, the combo follows that proposal, and the hint appears only
// for the wide case.
void ExportDialog::proposeCodec() {
    const int width = widthEdit_->text().trimmed().toInt();
    const bool wide = isVideoExport(exportType_) && width > kH264WidthLimit;
    if (!formatChosen_)
        formatCombo_->setCurrentIndex(formatCombo_->findData(proposedCodec(wide ? width : 0)));
    codecHint_->setText(tr("Wider than %1 pixels: H.265 is proposed, because many phones and graphics cards "
                           "cannot play H.264 this wide.")
                            .arg(kH264WidthLimit));
    codecHint_->setVisible(wide);
}

// A reframed output only restyles the width field, since the two sides are independent. An
// equirectangular one sets the width to twice the height: "2880" gives "5760". OnWidthChanged then
// skips writing the height back, because the height field has focus.
void ExportDialog::OnHeightChanged(const QString text) {
    if (projection() != reframe::Projection::Equirectangular) {
        widthEdit_->setStyleSheet(QString::fromLatin1(sizeAccepted() ? kFieldStyle : kBadFieldStyle));
        return;
    }
    const QString twice = QString::number(text.toDouble() * 2, 'g', 6);
    if (widthEdit_->text() != twice)
        widthEdit_->setText(twice);  // re-runs the width check
}

// An empty answer means the user cancelled, and the shown path stays. A chosen file's folder
// becomes the current directory.
void ExportDialog::OnBrowseBtnClicked() {
    const QString filter =
        isVideoExport(exportType_) ? ui::videoSaveFilter() : ui::stillSaveFilter();
    const QString answer = askSavePath_(exportPathEdit_->text(), filter);
    if (answer.isEmpty())
        return;
    exportPathEdit_->setText(QDir::toNativeSeparators(answer));
    QDir::setCurrent(QFileInfo(answer).absolutePath());
    okButton_->setEnabled(true);
}

// The temporary goes in userFolder_, or the home folder when that is empty. An empty save path
// hides the dialog, shows a message and rejects. A standard copy skips the size check; any other
// type stays open when its size is refused.
void ExportDialog::OnStartBtnClicked() {
    exportPath_ = QDir::fromNativeSeparators(exportPathEdit_->text().trimmed());
    tempPath_ = tempPathFor(userFolder_.isEmpty() ? QDir::homePath() : userFolder_, exportPath_);
    if (exportPath_.isEmpty()) {
        hide();
        message(tr("The save path is empty, exporting aborted!"));
        reject();
        return;
    }
    if (exportType_ == StandardCopy || sizeAccepted()) {
        tempPath_ = QDir::toNativeSeparators(tempPath_);
        accept();
    }
    // Otherwise the red field shows the problem.
}

// While an export runs, Cancel only hides the dialog and the job continues; once it has finished,
// the button rejects.
void ExportDialog::OnCancelBtnClicked() {
    if (finished_)
        reject();
    else
        hide();  // the export runs on
}

// The message goes through runDialog_, with the dialog's parent as its own parent, and its result
// is returned.
int ExportDialog::message(const QString& text) {
    ui::Feedback dialog(parentWidget());
    dialog.makeMessage(text);
    return runDialog_(dialog);
}

// Only the first reason is kept, so a later error does not hide the cause.
void ExportDialog::fail(const QString& reason) {
    if (failure_.isEmpty())
        failure_ = reason;
}

// The form gives way to a progress bar and a single Hide button, and the title names the file
// being exported.
void ExportDialog::showRunningLook() {
    setFixedSize(520, 220);
    header_->resize(width(), 44);
    argFrame_->hide();
    okButton_->hide();
    progressBar_->setValue(0);
    progressBar_->show();
    cancelButton_->setText(tr("Hide"));
    cancelButton_->move(210, 150);
    header_->label()->setText(QFileInfo(mediaPath_).fileName() + QStringLiteral(" ") + tr("is exporting"));
    setModal(true);
    show();
}

// failure_ and cancelled_ are reset for each run. With no open file, nothing starts, and
// ExportFinished(false) follows at once.
void ExportDialog::startConvert() {
    failure_.clear();
    cancelled_ = false;
    if (mediaPath_.isEmpty()) {
        fail(tr("no file is open"));
        emit ExportFinished(false);
        return;
    }
    showRunningLook();
    // A standard copy sends request_ as setRequest left it. Every other type takes the output,
    // sides, rate, codec and projection from the form.
    if (exportType_ != StandardCopy) {
        // The form's numbers were checked on OK; a bit rate that is no
        // whole number reaches the converter as 0, which it refuses in its
        // own words.
        request_.output = QFile::encodeName(QDir::fromNativeSeparators(tempPath_)).toStdString();
        request_.width = widthEdit_->text().trimmed().toInt();
        request_.height = heightEdit_->text().trimmed().toInt();
        if (isVideoExport(exportType_)) {
            request_.bitrateMbps = bitrateEdit_->text().trimmed().toInt();
            request_.codec = codecNamed(formatCombo_->currentData().toString());
        }
        request_.projection = projection();
    }
    ExportJob::Plan plan;
    plan.type = exportType_;
    plan.converter = converter_;
    plan.exiftool = exiftool_;
    plan.request = request_;
    plan.source = source_;
    plan.stabilize = stabilize_;
    plan.motionCache = motionCache_;
    // Keyframes are passed only for a reframed projection.
    if (request_.projection != reframe::Projection::Equirectangular)
        plan.keys = keys_;
    plan.mediaPath = mediaPath_;
    plan.sourcePath = sourcePath_;
    plan.exportPath = exportPath_;
    plan.tempPath = tempPath_;
    plan.watchdogMs = watchdogMs_;
    // The previous job, if any, is deleted before the new one is made; delete on null does
    // nothing.
    delete job_;
    job_ = new ExportJob(plan, this);
    connect(job_, &ExportJob::progress, progressBar_, &QProgressBar::setValue);
    connect(job_, &ExportJob::finished, this, [this] {
        finished_ = true;
        OnConvertFinished();
    });
    // A failure hides the dialog and reports false; the reason stays in failure_ for the caller.
    connect(job_, &ExportJob::failed, this, [this](const QString& reason) {
        finished_ = true;
        fail(reason);
        hide();
        emit ExportFinished(false);
    });
    // finished_ is cleared before start, so Cancel and the destructor treat the job as running
    // until one of its signals arrives.
    finished_ = false;
    job_->start();
}

// A cancelled export ends silently. Otherwise, the success message names both the source and the
// exported file, and ExportFinished(true) follows once the message has run.
void ExportDialog::OnConvertFinished() {
    if (cancelled_)
        return;
    if (isVisible())
        hide();
    message(QFileInfo(mediaPath_).fileName() + QStringLiteral(" ") + tr("has been exported successfully! Please check") +
            QStringLiteral(" ") + QFileInfo(exportPath_).fileName());
    emit ExportFinished(true);
}

// Setting finished_ makes the destructor skip a second cancel and lets Cancel reject the dialog.
void ExportDialog::cancelExport() {
    cancelled_ = true;
    if (job_)
        job_->cancel();
    finished_ = true;
}

}  // namespace vistamo::exporting
