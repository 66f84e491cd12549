// The export's pieces without the main window: the plan, the dialog's
// fields, placing finished files (also across file systems) and the
// still's tags written by the real exiftool.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <QComboBox>
#include <QLabel>

#include "batch_plan.h"
#include "batch_progress.h"
#include "export_dialog.h"
#include "export_plan.h"
#include "feedback.h"
#include "file_placer.h"
#include "resources.h"
#include "still_tagger.h"

using namespace vistamo;
using namespace vistamo::exporting;

namespace {

// The sample media folder, fixed at build time by a compile definition; the batch and tagging
// cases read files under it.
const QString kSamples = QStringLiteral(VISTAMO_SAMPLES_DIR);

// The options of a converter line: what follows its eight arguments and codec.
QStringList optionsOf(const QStringList& line) {
    // Returns everything from the first argument that starts with "--" to the end, or an empty
    // list when there is none. For example, a line ending in "h264", "--level", "4,-10.5" gives
    // {"--level", "4,-10.5"}. This works only while no positional argument begins with "--".
    for (int k = 0; k < line.size(); ++k)
        if (line[k].startsWith(QLatin1String("--")))
            return line.mid(k);
    return {};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QVERIFY returns from this helper only, so a failed open is logged as a failure while the
    // calling case goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString exiftoolValue(const QString& file, const QString& tag) {
    QProcess tool;
    // -s3 makes exiftool print the bare value with no tag name. A tool that does not start or
    // finish within 30 s yields an empty string, so the comparison fails instead of hanging.
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-") + tag, file});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

}  // namespace

// Each private slot is one QtTest case, run in declaration order; initTestCase runs once before
// all of them.
class ExportPartsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The resources are loaded before any ExportDialog is built, and the wcwidth count in the
        // bar case depends on the UTF-8 character type set next.
        ui::initResources();
        std::setlocale(LC_CTYPE, "C.UTF-8");  // the columns a terminal gives wide characters
    }

    void planFollowsTheKindAndTheFile() {
        // The first argument picks the kind and the flag picks still or video: kind 0 is a copy
        // either way, 1 is sphere and 2 is twins.
        QCOMPARE(exportTypeFor(0, false), StandardCopy);
        QCOMPARE(exportTypeFor(0, true), StandardCopy);
        QCOMPARE(exportTypeFor(1, false), SphereVideo);
        QCOMPARE(exportTypeFor(1, true), SphereImage);
        QCOMPARE(exportTypeFor(2, false), TwinsVideo);
        QCOMPARE(exportTypeFor(2, true), TwinsImage);
        // "_pano" goes before the last suffix of the file name only, so a dot in a folder name
        // ("/v.d/a") is left alone, and "a.b.MOV" keeps "a.b" whole.
        QCOMPARE(panoPathFor("/v/a.mp4"), QStringLiteral("/v/a_pano.mp4"));
        QCOMPARE(panoPathFor("/v.d/a"), QStringLiteral("/v.d/a_pano"));
        QCOMPARE(panoPathFor("/v/a.b.MOV"), QStringLiteral("/v/a.b_pano.MOV"));
        // The temporary file sits in the user folder and takes the target's suffix, here ".mov".
        QCOMPARE(tempPathFor("/home/u/VP", "/x/out.mov"), QStringLiteral("/home/u/VP/temp_pano.mov"));
        const QStringList twins = commandLine(requestFor(TwinsVideo, "/v/a.mp4", 3840, "6_1_2"));
        // The height argument is half the width: 3840 gives 1920.
        QCOMPARE(twins, (QStringList{"video", "/v/a.mp4", "/v/a_pano.mp4", "3840", "1920", "6_1_2", "0", "20", "h264"}));
        // One lens without a text: the converter finds the circle.
        const QStringList sphere = commandLine(requestFor(SphereImage, "/v/s.jpg", 481, QString()));
        QCOMPARE(sphere[0], QStringLiteral("sphere-image"));
        // Halving rounds down, so a width of 481 gives a height of 240; an empty lens text becomes
        // kFindTheCircle.
        QCOMPARE(sphere[4], QStringLiteral("240"));
        QCOMPARE(sphere[5], QString::fromLatin1(kFindTheCircle));
        QCOMPARE(commandLine(requestFor(SphereVideo, "/v/s.mp4", 960, "5_1"))[0], QStringLiteral("sphere-video"));
    }

    // The view's choices reach the converter as options after the eight
    // arguments: unmatched lenses for two-lens files, a levelled horizon for
    // every stitched one; a copy takes neither.
    void viewOptionsFollowTheKind() {
        // The level is written as the option value "4,-10.5".
        const lens::Level level{4, -10.5f};
        auto with = [&](ExportType type, bool match, const lens::Level& l) {
            return optionsOf(commandLine(requestFor(type, "/v/a.jpg", 960, "6_1", match, l)));
        };
        // A default Level adds nothing, so a matched twins image has no options at all.
        // "--no-match" appears only for twins with matching off, never for sphere or copy, and a
        // copy drops even a non-empty level.
        QCOMPARE(with(TwinsImage, true, {}), QStringList());
        QCOMPARE(with(TwinsImage, false, level), (QStringList{"--no-match", "--level", "4,-10.5"}));
        QCOMPARE(with(TwinsVideo, true, level), (QStringList{"--level", "4,-10.5"}));
        QCOMPARE(with(SphereVideo, false, level), (QStringList{"--level", "4,-10.5"}));
        QCOMPARE(with(SphereImage, false, {}), QStringList());
        QCOMPARE(with(StandardCopy, false, level), QStringList());
        // A batch levels each file by its own row, or all by the command's.
        BatchOptions options;
        // The second file sits in a subfolder of the samples, so the two paths are distinct keys
        // in rows.
        options.files = QStringList{kSamples + "/twins.jpg", kSamples + "/slanted/twins.jpg"};
        // Only the second file gets a row, and that row carries the level; the first file has
        // none.
        options.rows.insert(options.files[1], {options.files[1], -1, level});
        // The third argument is each file's index in options.files.
        const FilePlan plain = planFile(options.files[0], options, 0), levelled = planFile(options.files[1], options, 1);
        QCOMPARE(plain.outcome, FilePlan::Export);
        QVERIFY(!commandLine(plain.request).contains("--level"));
        QCOMPARE(optionsOf(commandLine(levelled.request)), (QStringList{"--level", "4,-10.5"}));
        // A command-wide level then reaches the file with no row of its own: {1, 2} gives "1,2".
        options.level = {1, 2};
        QCOMPARE(optionsOf(commandLine(planFile(options.files[0], options, 0).request)), (QStringList{"--level", "1,2"}));
        // A row's path is looked up as the playlist keeps it, relative too.
        const QString was = QDir::currentPath();
        // The relative path below resolves against the samples folder only while it is the current
        // directory; the old directory is restored afterwards so later cases are unaffected.
        QDir::setCurrent(kSamples);
        BatchOptions relative;
        // The key stays unnormalised, with ".." and a double slash, and the lookup still finds its
        // row.
        relative.files = QStringList{QStringLiteral("slanted/../slanted//twins.jpg")};
        relative.rows.insert(relative.files[0], {relative.files[0], -1, level});
        QCOMPARE(optionsOf(commandLine(planFile(relative.files[0], relative, 0).request)),
                 (QStringList{"--level", "4,-10.5"}));
        QDir::setCurrent(was);
    }

    void widthsAndProgressLines() {
        // Every accepted width here is a positive multiple of four no wider than the source, with
        // surrounding spaces trimmed. Each rejected input breaks one of those rules or is not a
        // whole number.
        QVERIFY(widthAccepted("3840", 3840));
        QVERIFY(widthAccepted(" 1920 ", 3840));
        QVERIFY(!widthAccepted("3841", 3840));  // odd
        QVERIFY(!widthAccepted("66", 3840));    // a height of 33 that no 4:2:0 video takes
        QVERIFY(!widthAccepted("2", 3840));
        QVERIFY(widthAccepted("4", 3840));
        // The widest accepted width rounds down to a multiple of four: 3842 gives 3840, and 3
        // gives 0.
        QCOMPARE(widestWidth(3842), 3840);
        QCOMPARE(widestWidth(3), 0);
        QVERIFY(!widthAccepted("4000", 3840));  // wider than the source
        QVERIFY(!widthAccepted("1920.5", 3840));
        QVERIFY(!widthAccepted("Default", 3840));
        QVERIFY(!widthAccepted("0", 3840));
        // The last marker in a chunk wins (10, then 57), and extra spaces are allowed. A line
        // without a marker, or a value above 100, gives -1.
        QCOMPARE(progressOf("Export_Progress 10 Export_Progress 57\n"), 57);
        QCOMPARE(progressOf("Export_Progress  42 "), 42);
        QCOMPARE(progressOf("Converter: open file fail"), -1);
        QCOMPARE(progressOf("Export_Progress 101"), -1);
    }

    // Above 4096 pixels H.265 is proposed, with one line saying why; the
    // user's own choice stays whatever the width.
    // The time left comes from the rate since the first report and counts
    // down between reports; it never rises while the work goes on evenly.
    void timeLeftFollowsTheRateSoFar() {
        TimeLeft left;
        // With no report, and after only one, there is no rate yet, so the result is -1.
        QCOMPARE(left.secondsAt(0), -1.0);
        left.report(2, 3000);  // after a slow start-up
        QCOMPARE(left.secondsAt(3500), -1.0);
        // From 2 % at 3000 ms to 12 % at 4000 ms is 10 points a second, so the remaining 88 points
        // take 8.8 s. One second later the estimate has counted down to 7.8 s.
        left.report(12, 4000);  // 10 % a second from here
        QCOMPARE(left.secondsAt(4000), 8.8);
        QCOMPARE(left.secondsAt(5000), 7.8);
        double last = left.secondsAt(4000);
        // Each step adds one point per 100 ms, the same 10 % a second, and each check comes 50 ms
        // after its report. The estimate must not rise.
        for (int p = 13; p <= 90; ++p) {
            left.report(p, 4000 + (p - 12) * 100);
            const double now = left.secondsAt(4000 + (p - 12) * 100 + 50);
            QVERIFY2(now <= last, qPrintable(QStringLiteral("%1 at %2 %").arg(now).arg(p)));
            last = now;
        }
        // Far past the expected end, the estimate clamps to zero instead of going negative.
        QCOMPARE(left.secondsAt(1000000), 0.0);
        left.report(100, 20000);
        QCOMPARE(left.secondsAt(20000), 0.0);
        QCOMPARE(formatLeft(-1), QStringLiteral("--:--"));
        // Seconds round up, so 8.2 shows as 0:09. 3725 s is 1 h 2 min 5 s and gains an hours
        // field.
        QCOMPARE(formatLeft(8.2), QStringLiteral("0:09"));
        QCOMPARE(formatLeft(3725), QStringLiteral("1:02:05"));
    }

    // Bars side by side never pass the width they are given.
    void progressBarsFitTheTerminal_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // This gives 4 × 5 × 3 = 60 rows, with names that are short, long, or made of double-width
        // characters.
        for (int files : {1, 2, 3, 4})
            for (int width : {8, 20, 40, 79, 132})
                for (const char* name : {"twins.mp4", "a-very-long-file-name-from-a-camera-0001.mp4", "全景视频全景视频全景视频.mp4"})
                    QTest::addRow("%d files, %d columns, %s", files, width, name) << files << width << QString::fromUtf8(name);
    }
    void progressBarsFitTheTerminal() {
        QFETCH(int, files);
        QFETCH(int, width);
        QFETCH(QString, name);
        QVector<BarState> bars;
        for (int i = 0; i < files; ++i)
            bars.push_back({name, 45, 12.0});
        const QString line = progressLine(bars, width);
        int columns = 0;
        // Width is counted in terminal columns. toUcs4 yields whole code points, and wcwidth's -1
        // for non-printables counts as zero.
        for (const uint c : line.toUcs4())
            columns += std::max(0, ::wcwidth(wchar_t(c)));
        QVERIFY2(columns <= width, qPrintable(line));
        QVERIFY(!line.contains(QLatin1Char('\n')));
        // Only when each bar has at least 40 columns must every bar show its percentage, its time
        // and its bracket; narrower bars may drop them.
        if (width / files >= 40) {
            QVERIFY2(line.count(QStringLiteral(" 45% 0:12")) == files, qPrintable(line));
            QVERIFY2(line.count(QLatin1Char('[')) == files, qPrintable(line));
        }
    }

    void dialogProposesTheCodecByTheWidth() {
        // 4096 still gets h264 and 4098 gets hevc; the odd width in between is not a width the
        // dialog accepts.
        QCOMPARE(proposedCodec(4096), QStringLiteral("h264"));
        QCOMPARE(proposedCodec(4098), QStringLiteral("hevc"));
        ExportDialog dialog(nullptr);
        dialog.setExportType(TwinsVideo);
        dialog.setPaths("/v/a.mp4", "/v/a.mp4");
        // A 5760-wide request starts above the threshold, so H.265 and the hint naming 4096 show
        // as soon as the dialog opens.
        dialog.setRequest(requestFor(TwinsVideo, "/v/a.mp4", 5760, "6_1"));
        dialog.show();
        QCOMPARE(dialog.formatCombo()->currentText(), QStringLiteral("H.265"));
        QVERIFY(dialog.codecHint()->isVisible());
        QVERIFY(dialog.codecHint()->text().contains("4096"));
        // The width edit takes focus first, as a user's typing would; the next case shows the
        // focused edit is the one that drives the other.
        dialog.widthEdit()->setFocus();
        dialog.widthEdit()->setText("3840");
        QCOMPARE(dialog.formatCombo()->currentText(), QStringLiteral("H.264"));
        QVERIFY(!dialog.codecHint()->isVisible());
        dialog.widthEdit()->setText("5760");
        QCOMPARE(dialog.formatCombo()->currentText(), QStringLiteral("H.265"));
        // H.264 stays selectable, and chosen it stays.
        dialog.formatCombo()->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt emits only for user interaction, so
        // the signal is raised here to make the dialog record a user's choice.
        emit dialog.formatCombo()->activated(0);
        dialog.widthEdit()->setText("5000");
        QCOMPARE(dialog.formatCombo()->currentText(), QStringLiteral("H.264"));
        // A still has no codec to propose.
        ExportDialog still(nullptr);
        still.setExportType(TwinsImage);
        still.setRequest(requestFor(TwinsImage, "/v/a.jpg", 5760, "6_1"));
        still.show();
        QVERIFY(!still.codecHint()->isVisible());
        // Both the hint and the format choice are hidden for a still.
        QVERIFY(!still.formatCombo()->isVisible());
    }

    void dialogFieldsCheckTheWidth() {
        ExportDialog dialog(nullptr);
        QStringList messages;
        // The runner stands in for modal message boxes: it records each message and answers 0, so
        // nothing blocks.
        dialog.setDialogRunner([&](ui::Feedback& f) {
            messages << f.message();
            return 0;
        });
        dialog.setExportType(TwinsVideo);
        dialog.setPaths("/v/a.mp4", "/v/a.mp4");
        dialog.setRequest(requestFor(TwinsVideo, "/v/a.mp4", 3840, "6_1"));
        // The fields start from the request: the target follows panoPathFor and the height is half
        // the width.
        QCOMPARE(dialog.exportPathEdit()->text(), QStringLiteral("/v/a_pano.mp4"));
        QCOMPARE(dialog.widthEdit()->text(), QStringLiteral("3840"));
        QCOMPARE(dialog.heightEdit()->text(), QStringLiteral("1920"));
        dialog.show();
        // The height edit doubles into the width, which is too wide here.
        dialog.heightEdit()->setFocus();
        // 2000 doubled is 4000, wider than the 3840 source, so the width turns red.
        dialog.heightEdit()->setText("2000");
        QCOMPARE(dialog.widthEdit()->text(), QStringLiteral("4000"));
        QVERIFY(dialog.widthEdit()->styleSheet().contains("#ee0000"));
        // A red field refuses OK silently; the dialog stays open and no message is recorded.
        dialog.okButton()->click();
        QVERIFY(dialog.isVisible());  // refused: the red field says why
        dialog.widthEdit()->setFocus();
        // 3841 is odd and is also shown red.
        dialog.widthEdit()->setText("3841");
        QVERIFY(dialog.widthEdit()->styleSheet().contains("#ee0000"));
        dialog.okButton()->click();
        QVERIFY(dialog.isVisible());
        // Half of 1920 is 960, the border returns to grey, and OK now accepts. The temporary path
        // takes the target's ".mp4".
        dialog.widthEdit()->setText("1920");
        QCOMPARE(dialog.heightEdit()->text(), QStringLiteral("960"));
        QVERIFY(dialog.widthEdit()->styleSheet().contains("#eeeeee"));
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.tempPath().endsWith("temp_pano.mp4"));
        QVERIFY(messages.isEmpty());
        // An empty path is refused with a message.
        ExportDialog empty(nullptr);
        empty.setDialogRunner([&](ui::Feedback& f) {
            messages << f.message();
            return 0;
        });
        empty.setExportType(TwinsImage);
        empty.setPaths("/v/a.jpg", "/v/a.jpg");
        empty.setRequest(requestFor(TwinsImage, "/v/a.jpg", 960, "6_1"));
        empty.show();
        empty.exportPathEdit()->clear();
        // A cleared path is refused with exactly one message and the dialog is rejected.
        empty.okButton()->click();
        QCOMPARE(empty.result(), int(QDialog::Rejected));
        QCOMPARE(messages, QStringList{"The save path is empty, exporting aborted!"});
    }

    void placingReplacesOnlyWithACompleteFile() {
        QTemporaryDir here;
        // /dev/shm is another file system than the build's: the file is
        // copied, then takes the target's name.
        QTemporaryDir other(QStringLiteral("/dev/shm/vistamo-export-XXXXXX"));
        QVERIFY(other.isValid());
        struct stat a {}, b {};
        // st_dev tells whether the two folders share a device; the cross-device copy path is
        // exercised only when they do not.
        stat(here.path().toLocal8Bit().constData(), &a);
        stat(other.path().toLocal8Bit().constData(), &b);
        if (a.st_dev == b.st_dev)
            QSKIP("/dev/shm is on the same file system here");
        // Same-folder placing is one pass and cross-device placing is the other; each replaces a
        // three-byte "old" target with 3 MiB.
        for (const QString& folder : {here.path(), other.path()}) {
            const QString source = here.filePath("temp_pano.mp4"), target = folder + "/out.mp4";
            writeAll(source, QByteArray(3 << 20, 'n'));
            writeAll(target, "old");
            Placement p{source.toStdString(), target.toStdString(), {}, true};
            std::string reason;
            QList<int> steps;
            QVERIFY(placeFile(p, [&](int v) { steps << v; }, nullptr, reason));
            QCOMPARE(readAll(target).size(), 3 << 20);
            QVERIFY(!QFile::exists(source));
            // The progress callback must end at 100 on both paths.
            QCOMPARE(steps.last(), 100);
            // Exactly one file remains, so no partial copy or temporary name is left beside the
            // target.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }
        // A cancelled copy and a full disk keep the old target.
        const QString source = here.filePath("big.mp4"), target = other.filePath("keep.mp4");
        writeAll(source, QByteArray(4 << 20, 'n'));
        writeAll(target, "old");
        // The stop flag is set before the call, so the copy is cancelled at once. The target keeps
        // "old" and the source is not removed.
        std::atomic<bool> stop{true};
        std::string reason;
        QVERIFY(!placeFile({source.toStdString(), target.toStdString(), {}, true}, {}, &stop, reason));
        QCOMPARE(readAll(target), QByteArray("old"));
        QVERIFY(QFile::exists(source));
        // The target may never be the source file itself.
        QVERIFY(!placeFile({source.toStdString(), target.toStdString(), {target.toStdString()}, true}, {}, nullptr,
                           reason));
        QCOMPARE(readAll(target), QByteArray("old"));
    }

    void stillTagsAreArgumentsNeverOptions() {
        // The folder given does not exist, so a non-empty result means exiftool was found by
        // another route.
        const QString exiftool = findExiftool(QStringLiteral("/nonexistent"));
        QVERIFY2(!exiftool.isEmpty(), "exiftool is part of the bootstrap");
        QTemporaryDir dir;
        const QString source = dir.filePath("source.jpg"), still = dir.filePath("temp_pano.jpg");
        QVERIFY(QFile::copy(QStringLiteral(VISTAMO_SAMPLES_DIR "/twins.jpg"), source));
        QVERIFY(QFile::copy(QStringLiteral(VISTAMO_SAMPLES_DIR "/standard.jpg"), still));
        // A serial number that would be options and files in a command line.
        const QString hostile = QStringLiteral("SN 1 \"q\" 'x' -@ /etc/passwd");
        QProcess set;
        // QProcess passes each list item as one argument with no shell, so the value is stored on
        // the source exactly as written.
        set.start(exiftool, {"-q", "-overwrite_original", "-ExifIFD:SerialNumber=" + hostile, source});
        QVERIFY(set.waitForFinished(30000));
        QString reason;
        QVERIFY2(tagImage(exiftool, still, source, reason), qPrintable(reason));
        QCOMPARE(exiftoolValue(still, "CameraSerialNumber"), hostile);
        QCOMPARE(exiftoolValue(still, "Make"), QStringLiteral("Tessaly"));
        QCOMPARE(exiftoolValue(still, "Model"), QStringLiteral("Tessaly Vistamo"));
        QCOMPARE(exiftoolValue(still, "UsePanoramaViewer"), QStringLiteral("True"));
        QCOMPARE(exiftoolValue(still, "ProjectionType"), QStringLiteral("equirectangular"));
        QCOMPARE(exiftoolValue(still, "FullPanoWidthPixels"), QStringLiteral("960"));
        QCOMPARE(exiftoolValue(still, "FullPanoHeightPixels"), QStringLiteral("480"));
        // Cropped and full sizes agree and both offsets are zero: the whole still is the panorama.
        QCOMPARE(exiftoolValue(still, "CroppedAreaImageWidthPixels"), QStringLiteral("960"));
        QCOMPARE(exiftoolValue(still, "CroppedAreaImageHeightPixels"), QStringLiteral("480"));
        QCOMPARE(exiftoolValue(still, "CroppedAreaLeftPixels"), QStringLiteral("0"));
        QCOMPARE(exiftoolValue(still, "CroppedAreaTopPixels"), QStringLiteral("0"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // in place, no backups
        // No tool: the still stays as it was, and the caller hears why.
        const QByteArray before = readAll(still);
        // An empty tool path makes tagging fail before anything is written, so the still stays
        // byte for byte as it was.
        QVERIFY(!tagImage(QString(), still, source, reason));
        QCOMPARE(readAll(still), before);
    }
};

// QTEST_MAIN builds the application object and runs every slot. The .moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(ExportPartsTest)
#include "export_parts_test.moc"
