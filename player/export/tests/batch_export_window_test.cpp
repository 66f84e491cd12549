// The playlist's batch export from the real main window under a display:
// rows selected, "Export selected…" from the button and from the context
// menu, the queue running one file at a time while the window stays
// usable, a missing file listed as failed, and a cancel in the middle that
// keeps the finished panorama and leaves no temporary.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include "batch_export_dialog.h"
#include "feedback.h"
#include "export_controller.h"
#include "main_window.h"
#include "playlist.h"
#include "playlist_model.h"
#include "resources.h"
#include "title_bar.h"

using namespace vistamo;

namespace {

const QString kSamples = QStringLiteral(VISTAMO_SAMPLES_DIR);

// Prints only the values of the given entries for the video streams, with no section wrappers or
// keys; waits up to a minute and gives an empty string when ffprobe fails or is missing.
QString probe(const QString& file, const QString& entries) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries", entries, "-of",
                                        "default=nw=1:nk=1", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Hidden files are included so a dot-named temporary such as .twins_pano.mp4.vst shows; folders
// are left out and names come sorted.
QStringList listing(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class BatchExportWindowTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole run: the sources are copied once in initTestCase and each
    // test writes into its own subfolder.
    QTemporaryDir dir_;
    // A new main window for each test, made in init and destroyed in cleanup.
    std::unique_ptr<app::MainWindow> window_;
    // Every message the dialog runner saw; it is never cleared, so a check on it also covers
    // earlier tests.
    QStringList messages_;

    app::MainWindow& window() { return *window_; }
    playlist::PlayList& list() { return *window().playList(); }

    // Three rows: a still, a clip gone from the disk, and a clip.
    void addThreeRows() {
        // gone.mp4 exists while its row is added and is deleted right after, so the row stays but
        // its file is gone.
        const QString gone = dir_.filePath("gone.mp4");
        QVERIFY(QFile::copy(kSamples + "/twins.mp4", gone));
        list().AddMedia(QDir::toNativeSeparators(dir_.filePath("in/twins.jpg")), true, 0, false);
        list().AddMedia(QDir::toNativeSeparators(gone), false, 3000, false);
        list().AddMedia(QDir::toNativeSeparators(dir_.filePath("in/twins.mp4")), false, 3000, false);
        QVERIFY(QFile::remove(gone));
        QCOMPARE(list().rowCount(), 3);
    }

    // Selects every row and clicks the export button; returns nullptr when the button is disabled,
    // so the caller fails on QVERIFY instead of on a click that does nothing.
    exporting::BatchExportDialog* openBatchFromButton() {
        list().table()->selectAll();
        if (!list().exportButton()->isEnabled())
            return nullptr;
        list().exportButton()->click();
        return window().exportController()->batchDialog();
    }

    // Waits for the run's end; false after three minutes.
    bool waitForEnd(exporting::BatchExportDialog* dialog) {
        QElapsedTimer waited;
        waited.start();
        // qWait runs the event loop, which the queued export needs in order to go on; 180000 ms is
        // the three-minute limit.
        while (!dialog->ended() && waited.elapsed() < 180000)
            QTest::qWait(20);
        return dialog->ended();
    }

    // The texts of the dialog's problem list in order, one "file: reason" row per failure.
    QStringList problems(exporting::BatchExportDialog* dialog) {
        QStringList rows;
        for (int k = 0; k < dialog->problemList()->count(); ++k)
            rows << dialog->problemList()->item(k)->text();
        return rows;
    }

private slots:
    void initTestCase() {
        ui::initResources();
        // The sources sit in their own "in" folder so a test can check that nothing is written
        // beside them.
        QDir(dir_.path()).mkpath("in");
        QVERIFY(QFile::copy(kSamples + "/twins.jpg", dir_.filePath("in/twins.jpg")));
        QVERIFY(QFile::copy(kSamples + "/twins.mp4", dir_.filePath("in/twins.mp4")));
    }

    void init() {
        window_ = std::make_unique<app::MainWindow>(nullptr, QStringLiteral("en_US"), dir_.filePath("p.ini"),
                                                    QSize(1000, 600), dir_.filePath("p.plist"));
        // Every feedback dialog is answered 0 after its message is recorded, so no modal dialog
        // blocks the test.
        window().setDialogRunner([this](ui::Feedback& dialog) {
            messages_ << dialog.message();
            return 0;
        });
        window().exportController()->setTools(QStringLiteral(CONVERTER_PATH), QString());
        window().initPlayList();
        window().show();
        // The tests click and read geometry, so the window must actually be shown on the display.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanup() {
        // window_ is already null after the closing test resets it.
        if (window_)
            window().close();
        window_.reset();
        // The playlist file is deleted so the next test's window starts without it.
        QFile::remove(dir_.filePath("p.plist"));
    }

    void nothingSelectedOffersNoExport() {
        addThreeRows();
        list().table()->clearSelection();
        // The export button follows the selection: disabled with no row selected, enabled with
        // one.
        QVERIFY(!list().exportButton()->isEnabled());
        list().table()->selectRow(2);
        QVERIFY(list().exportButton()->isEnabled());
        QCOMPARE(list().selectedPaths(), QStringList{QDir::toNativeSeparators(dir_.filePath("in/twins.mp4"))});
    }

    void threeRowsExportTwoAndListTheMissingOne() {
        addThreeRows();
        const QString out = dir_.filePath("out-all");
        QDir(dir_.path()).mkpath("out-all");
        auto* dialog = openBatchFromButton();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // All three rows, the missing file included, reach the dialog.
        QCOMPARE(dialog->files().size(), 3);
        // A wrong folder is said in the form, and nothing starts.
        dialog->folderEdit()->setText(dir_.filePath("no-such-folder"));
        dialog->startButton()->click();
        QVERIFY(dialog->problemLabel()->text().endsWith("is not a folder."));
        QVERIFY(!dialog->running());

        dialog->folderEdit()->setText(out);
        // Width mode at 640 pixels; the probe below checks the clip came out that wide.
        dialog->widthButton()->setChecked(true);
        dialog->widthSpin()->setValue(640);
        QSet<int> percents, lefts;
        QStringList currents;
        connect(dialog->progressBar(), &QProgressBar::valueChanged, this, [&](int v) { percents << v; });
        QTimer sampler;
        int clicksSeen = 0;
        connect(&sampler, &QTimer::timeout, this, [&] {
            // The last word of the left label is the count of files still to go.
            lefts << dialog->leftLabel()->text().section(' ', -1).toInt();
            if (!currents.contains(dialog->currentLabel()->text()))
                currents << dialog->currentLabel()->text();
            // The window stays usable: nothing modal, and its playlist answers.
            if (!QApplication::activeModalWidget() && dialog->running()) {
                list().table()->selectRow(clicksSeen++ % 3);
            }
        });
        dialog->startButton()->click();
        // The sampler starts after the click, so its first tick already sees the run.
        sampler.start(25);
        QVERIFY(waitForEnd(dialog));
        sampler.stop();

        QCOMPARE(dialog->summaryLabel()->text(), QStringLiteral("2 exported, 1 failed, 0 skipped"));
        const QStringList rows = problems(dialog);
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("gone.mp4: "), qPrintable(rows[0]));
        QVERIFY(clicksSeen > 10);
        QVERIFY(currents.contains("Exporting twins.jpg (1 of 3)"));
        QVERIFY(currents.contains("Exporting twins.mp4 (3 of 3)"));
        // At some point exactly one file was left.
        QVERIFY(lefts.contains(1));
        // At least four distinct progress values show the bar moved during the run.
        QVERIFY(percents.size() >= 4);
        // Outputs take the source name with _pano added, and no temporary is left in the folder.
        QCOMPARE(listing(out), (QStringList{"twins_pano.jpg", "twins_pano.mp4"}));
        QCOMPARE(probe(out + "/twins_pano.mp4", "stream=width"), QStringLiteral("640"));
        // Nothing is left beside the sources either.
        QCOMPARE(listing(dir_.filePath("in")), (QStringList{"twins.jpg", "twins.mp4"}));
        QCOMPARE(messages_, QStringList());
        dialog->cancelButton()->click();  // now "Close"
        // Closing the ended dialog destroys it and the controller no longer holds it.
        QTRY_VERIFY(window().exportController()->batchDialog() == nullptr);
    }

    // "Replace existing panoramas" never replaces another file of the batch:
    // x.jpg's panorama would be x_pano.jpg, itself one of the files.
    void anOutputThatIsAnotherInputIsNeverWritten() {
        QDir(dir_.path()).mkpath("chain");
        const QString x = dir_.filePath("chain/x.jpg"), xPano = dir_.filePath("chain/x_pano.jpg");
        QVERIFY(QFile::copy(kSamples + "/twins.jpg", x));
        QVERIFY(QFile::copy(kSamples + "/twins.jpg", xPano));
        QFile bytes(xPano);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        const QByteArray before = bytes.readAll();
        bytes.close();
        list().AddMedia(QDir::toNativeSeparators(x), true, 0, false);
        list().AddMedia(QDir::toNativeSeparators(xPano), true, 0, false);
        auto* dialog = openBatchFromButton();
        QVERIFY(dialog);
        // Replace is on, yet x.jpg's output would be x_pano.jpg, which is queued as an input.
        dialog->replaceBox()->setChecked(true);
        dialog->widthButton()->setChecked(true);
        dialog->widthSpin()->setValue(64);
        dialog->startButton()->click();
        QVERIFY(waitForEnd(dialog));
        // x.jpg fails and x_pano.jpg itself exports.
        QCOMPARE(dialog->summaryLabel()->text(), QStringLiteral("1 exported, 1 failed, 0 skipped"));
        QVERIFY2(problems(dialog).value(0) == "x.jpg: " + QDir::toNativeSeparators(xPano) +
                                                  " is an input of this batch and is never replaced",
                 qPrintable(problems(dialog).join('|')));
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // The other input still has its original bytes.
        QCOMPARE(bytes.readAll(), before);
        dialog->cancelButton()->click();
        QTRY_VERIFY(window().exportController()->batchDialog() == nullptr);
    }

    void cancellingKeepsTheFinishedFileAndRemovesThePartialOne() {
        addThreeRows();
        const QString out = dir_.filePath("out-cancel");
        QDir(dir_.path()).mkpath("out-cancel");
        // From the rows' context menu this time.
        list().table()->selectAll();
        // Armed before the request because the emit does not return while the context menu is
        // open; after 300 ms it triggers the menu's first action and closes it.
        QTimer::singleShot(300, this, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu)
                menu->actions().value(0)->trigger();
            if (menu)
                menu->close();
        });
        // Centre of row 0, column 1, the point passed to the context menu request.
        const QRect row = list().table()->visualRect(list().model()->index(0, 1));
        emit list().table()->customContextMenuRequested(row.center());
        auto* dialog = window().exportController()->batchDialog();
        QVERIFY(dialog);
        dialog->folderEdit()->setText(out);
        dialog->formatCombo()->setCurrentIndex(2);  // H.265
        bool cancelled = false;
        // Hidden while it runs, the run goes on; cancelled once the clip is well under way.
        connect(dialog->progressBar(), &QProgressBar::valueChanged, this, [&](int v) {
            // Fires once: at 10 % or more with the clip, the third file, running, so the still is
            // done and the clip is partly written.
            if (!cancelled && v >= 10 && dialog->currentLabel()->text().contains("twins.mp4")) {
                cancelled = true;
                // A zero timer runs the checks and the cancel after the signal handler returns,
                // not inside the progress update.
                QTimer::singleShot(0, this, [&] {
                    // A temporary of the running clip is there now.
                    QVERIFY(listing(out).join(' ').contains(".twins_pano.mp4.vst"));
                    // The playlist's button brings the hidden dialog back.
                    list().exportButton()->click();
                    QVERIFY(dialog->isVisible());
                    dialog->cancelButton()->click();
                });
            }
        });
        dialog->startButton()->click();
        // Lets the run begin before the dialog is hidden.
        QTest::qWait(50);
        dialog->reject();  // Escape or the close button: hidden, not stopped
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->running());
        QVERIFY(waitForEnd(dialog));
        QVERIFY(cancelled);
        QVERIFY(dialog->isVisible());  // its end shows it again
        // The still exported and gone.mp4 failed; the stopped clip counts as neither, and the left
        // label shows it as not exported.
        QCOMPARE(dialog->summaryLabel()->text(), QStringLiteral("1 exported, 1 failed, 0 skipped"));
        QCOMPARE(dialog->leftLabel()->text(), QStringLiteral("Not exported: 1"));
        QCOMPARE(dialog->currentLabel()->text(), QStringLiteral("Stopped during twins.mp4"));
        QCOMPARE(problems(dialog).size(), 1);
        QVERIFY(problems(dialog)[0].startsWith("gone.mp4: "));
        // The clip's temporary may be removed after the run ends, so the listing is polled for up
        // to 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(listing(out), QStringList{"twins_pano.jpg"}, 5000);
        // exiftool reads the projection tag from the exported still and exits 0.
        QCOMPARE(QProcess().execute("exiftool", {"-q", "-q", "-ProjectionType", out + "/twins_pano.jpg"}), 0);
    }

    void closingTheWindowStopsTheBatch() {
        addThreeRows();
        const QString out = dir_.filePath("out-close");
        QDir(dir_.path()).mkpath("out-close");
        auto* dialog = openBatchFromButton();
        QVERIFY(dialog);
        dialog->folderEdit()->setText(out);
        dialog->startButton()->click();
        // Waits until the clip is the current file, so the still is already done.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->currentLabel()->text().contains("twins.mp4"), 60000);
        // The close question is answered "Close" by the runner: everything stops.
        window().setDialogRunner([this](ui::Feedback& question) {
            messages_ << question.message();
            return int(QDialog::Accepted);
        });
        window().titleBar()->closeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), 5000);
        // The first recorded message is the close question; this holds only while earlier tests
        // recorded none.
        QVERIFY(messages_.value(0).startsWith("Exporting now"));
        // The finished still stays and the clip's partial file is gone.
        QCOMPARE(listing(out), QStringList{"twins_pano.jpg"});
        // Destroyed here so cleanup skips its close.
        window_.reset();
    }
};

// QTEST_MAIN creates the QApplication that the widgets need; the .moc include builds the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(BatchExportWindowTest)
#include "batch_export_window_test.moc"
