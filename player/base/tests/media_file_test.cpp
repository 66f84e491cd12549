// Which files are ours, and what one read of a file says.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "media_file.h"

using namespace vistamo::base;

class MediaFileTest : public QObject {
    Q_OBJECT

private slots:
    // Video suffixes are judged by name alone, so the paths under /m need not exist; stills are
    // copied from the samples, because a still's first three bytes decide.
    void formats() {
        QTemporaryDir dir;
        // copy gives a sample a chosen name in the temporary folder and returns that path, so a
        // still's suffix and its content can differ.
        auto copy = [&dir](const char* sample, const char* name) {
            const QString to = dir.filePath(QString::fromLatin1(name));
            QFile::copy(QStringLiteral(VISTAMO_SAMPLES_DIR "/") + QString::fromLatin1(sample), to);
            return to;
        };
        // scene.png named d.jpg has a still's suffix but no JPEG start, so it is refused with
        // image true; missing.jpg cannot be opened, so it is refused as an image too; c.jpe has no
        // suffix of ours.
        const struct {
            QString path;
            bool accepted, image;
        } cases[] = {
            {QStringLiteral("/m/clip.mp4"), true, false},      {QStringLiteral("/m/clip.MOV"), true, false},
            {QStringLiteral("/m/clip.FLV"), true, false},      {QStringLiteral("/m/clip.Mp4"), false, false},
            {QStringLiteral("/m/clip.mkv"), false, false},     {QStringLiteral("/m/noext"), false, false},
            {copy("twins.jpg", "a.jpg"), true, true},          {copy("twins.jpg", "b.JPEG"), true, true},
            {copy("twins.jpg", "c.jpe"), false, false},        {copy("scene.png", "d.jpg"), false, true},
            {dir.filePath(QStringLiteral("missing.jpg")), false, true},
        };
        for (const auto& c : cases) {
            // image starts at the opposite of the expected value, so the comparison proves
            // isSupportedMediaFile writes *isImage in every case.
            bool image = !c.image;
            QCOMPARE(isSupportedMediaFile(c.path, &image), c.accepted);
            QCOMPARE(image, c.image);
        }
    }

    // The numbers are lens::MediaKind's; an empty text gives 0, the same kind a file without
    // calibration reports below.
    void kinds() {
        QCOMPARE(kindFromCalibration(QStringLiteral("6_952_960")), 2);
        QCOMPARE(kindFromCalibration(QStringLiteral("5_700_720")), 1);
        QCOMPARE(kindFromCalibration(QStringLiteral("2_952_960")), 0);
        QCOMPARE(kindFromCalibration(QString()), 0);
    }

    // One read gives the record the window, the view, the playlist and the
    // exports share.
    void recordsReadOnce() {
        const QString samples = QStringLiteral(VISTAMO_SAMPLES_DIR);
        // twins.jpg carries a calibration with two lenses and kind 2; standard.jpg carries none,
        // so its record is still valid (its path is set) with an empty text and kind 0.
        const MediaFile twins = readMediaFile(samples + "/twins.jpg", true);
        QVERIFY(twins.hasCalibration);
        QCOMPARE(twins.kind(), 2);
        QCOMPARE(twins.calibrationText(), QString::fromStdString(twins.calibration.calibText));
        QCOMPARE(twins.calibration.lenses.size(), size_t(2));
        // localPath turns the path back into bytes with QFile::encodeName; for this path they read
        // back as the same string.
        QCOMPARE(QString::fromStdString(twins.localPath()), samples + "/twins.jpg");
        const MediaFile plain = readMediaFile(samples + "/standard.jpg", true);
        QVERIFY(plain.isValid());
        QVERIFY(!plain.hasCalibration);
        QCOMPARE(plain.kind(), 0);
        QVERIFY(plain.calibrationText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(MediaFileTest)
#include "media_file_test.moc"
