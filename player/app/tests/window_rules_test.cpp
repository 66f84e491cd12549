// The main window's decisions, as tables.
#include <QtTest>

#include "window_rules.h"

using namespace vistamo::app;

class WindowRulesTest : public QObject {
    Q_OBJECT

private slots:
    void times() {
        QCOMPARE(formatTime(3725000), QStringLiteral("01:02:05"));
        QCOMPARE(formatTime(0), QStringLiteral("00:00:00"));
        QCOMPARE(formatTime(59999), QStringLiteral("00:00:59"));
        // QTime::addMSecs wraps around midnight, so 86 461 000 ms, one day plus 61 s, comes out as
        // one minute and one second.
        QCOMPARE(formatTime(86400000 + 61000), QStringLiteral("00:01:01"));  // wraps at 24 hours
    }

    void captures() {
        QCOMPARE(captureProposal(QStringLiteral("C:\\clips\\trip.mp4")), QStringLiteral("C:\\clips\\trip_capture.JPG"));
        QCOMPARE(captureProposal(QStringLiteral("C:/clips/trip.mp4")), QStringLiteral("C:/clips/trip_capture.JPG"));
        // The dot belongs to the folder "a.b", not to the name: the name "clip" has no dot, so
        // nothing is cut off.
        QCOMPARE(captureProposal(QStringLiteral("D:\\a.b\\clip")), QStringLiteral("D:\\a.b\\clip_capture.JPG"));
        // Only the last extension goes: "a.tar.mp4" keeps "a.tar".
        QCOMPARE(captureProposal(QStringLiteral("/home/u/a.tar.mp4")), QStringLiteral("/home/u/a.tar_capture.JPG"));
        // No current file means no proposal, not "_capture.JPG" on its own.
        QCOMPARE(captureProposal(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(WindowRulesTest)
#include "window_rules_test.moc"
