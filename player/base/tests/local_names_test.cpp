// File names kept byte for byte through QString, and printed escaped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include "local_names.h"

using namespace vistamo;

class LocalNamesTest : public QObject {
    Q_OBJECT
private slots:
    // Installing the codec before any test makes QFile::decodeName, QFile::encodeName and every
    // QFile, QFileInfo and QDir below keep the bytes that are not UTF-8.
    void initTestCase() { base::useByteExactNames(); }

    void everyByteSurvivesTheRoundTrip() {
        // The names cover lone invalid bytes, a cut three-byte sequence, an overlong two-byte
        // form, an encoded surrogate, a valid four-byte sequence, a lone continuation byte and the
        // empty name; sequenceLength rejects each bad form, so its bytes are kept one by one.
        const QList<QByteArray> names = {
            "plain.jpg", "bad\xff\xfe.jpg", "\xe5\x85\xa8\xe6\x99\xaf.mp4", "cut\xe5\x85.mp4",
            "overlong\xc0\xaf.jpg", "surrogate\xed\xa0\x80.jpg", "\xf0\x9f\x8e\xa5 clip.mov", "\x80", ""};
        for (const QByteArray& name : names) {
            QCOMPARE(base::encodeName(base::decodeName(name)), name);
            QCOMPARE(QFile::encodeName(QFile::decodeName(name)), name);
        }
        // The fixed seed makes the run repeatable: 2000 names of 0 to 23 bytes, each byte between
        // 1 and 255.
        std::mt19937 random(7);
        for (int k = 0; k < 2000; ++k) {
            QByteArray bytes(int(random() % 24), '\0');
            for (char& c : bytes)
                c = char(random() % 255 + 1);
            QCOMPARE(base::encodeName(base::decodeName(bytes)), bytes);
        }
        // Valid UTF-8 reads as it always did.
        QCOMPARE(base::decodeName("\xe5\x85\xa8\xe6\x99\xaf"), QString::fromUtf8("全景"));
    }

    // The file is created through fopen with the raw bytes, so only the decoded QString reaches
    // Qt, and finding and reading it shows the name was encoded back to the same bytes.
    void aFileWithSuchANameIsFoundAndRead() {
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.path()) + "/bad\xff\xfe.jpg";
        FILE* f = std::fopen(name.constData(), "w");
        QVERIFY(f);
        std::fputs("picture", f);
        std::fclose(f);
        const QString path = QFile::decodeName(name);
        QVERIFY(QFileInfo::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("picture"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).value(0), QFile::decodeName("bad\xff\xfe.jpg"));
    }

    void keptBytesArePrintedEscaped() {
        QCOMPARE(base::printable(base::decodeName("bad\xff\xfe.jpg")), QStringLiteral("bad\\xff\\xfe.jpg"));
        // Text with no kept bytes passes through unchanged, including a character stored as a
        // surrogate pair.
        QCOMPARE(base::printable(QString::fromUtf8("全景 \xf0\x9f\x8e\xa5")), QString::fromUtf8("全景 \xf0\x9f\x8e\xa5"));
    }
};

QTEST_GUILESS_MAIN(LocalNamesTest)
#include "local_names_test.moc"
