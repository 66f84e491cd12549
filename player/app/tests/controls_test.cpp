// The control bar and its click-to-position sliders, real widgets under a display.
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QMenu>
#include <QtTest>

#include "bottom_bar.h"
#include "custom_menu.h"
#include "progress_slider.h"
#include "resources.h"

using namespace vistamo::app;

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { vistamo::ui::initResources(); }

    void aGrooveClickJumpsThereOnce() {
        ProgressSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 1000);
        slider.resize(400, 30);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QVERIFY(!slider.hasTracking());
        QSignalSpy changed(&slider, &QSlider::valueChanged);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(300, 15));
        QCOMPARE(changed.count(), 1);
        const int expected = slider.valueAt(QPoint(300, 15));
        QCOMPARE(slider.value(), expected);
        QVERIFY2(expected > 650 && expected < 850, qPrintable(QString::number(expected)));
        // Before the handle: back to near the start, again once.
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(changed.count(), 2);
        QVERIFY(slider.value() < 60);
        // A click a few pixels from a mark lands on it exactly; one further
        // off goes where it was clicked.
        slider.setMarks({500, 777});
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.xOf(777) + 4, 15));
        QCOMPARE(slider.value(), 777);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.xOf(500) - 12, 15));
        QVERIFY(slider.value() != 500 && slider.value() < 500);
        const QImage shown = slider.grab().toImage();
        QCOMPARE(shown.pixelColor(slider.xOf(777), 15 - 3), QColor(255, 226, 0));  // the mark's yellow
    }

    void barActionsAndSignals() {
        QWidget window;
        BottomBar bar(&window);
        QCOMPARE(bar.positionLabel()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(bar.lengthLabel()->text(), QStringLiteral("00:00:00"));
        // The four modes and Reframe, its keyframes' menu, a separator, the
        // lens-matching switch, the horizon's reset and the stabilization's
        // menu of three exclusive choices, Off first.
        QCOMPARE(bar.viewMenu()->actions().size(), 10);
        QCOMPARE(bar.viewMenu()->actions().at(4), bar.reframeActions().mode);
        QCOMPARE(bar.viewMenu()->actions().at(5)->menu()->actions().last(), bar.reframeActions().exportFlat);
        QCOMPARE(bar.viewMenu()->actions().at(8), bar.resetHorizonAction());
        QMenu* steady = bar.viewMenu()->actions().last()->menu();
        QVERIFY(steady);
        QCOMPARE(steady->actions(), (QList<QAction*>{bar.stabilizeOffAction(), bar.stabilizeSmoothAction(),
                                                     bar.stabilizeHorizonAction()}));
        QVERIFY(bar.stabilizeOffAction()->isChecked());
        bar.stabilizeHorizonAction()->trigger();
        QVERIFY(!bar.stabilizeOffAction()->isChecked() && bar.stabilizeHorizonAction()->isChecked());
        bar.stabilizeOffAction()->trigger();
        QVERIFY(bar.analysisLabel()->isHidden());
        QVERIFY(!bar.resetHorizonAction()->isCheckable());
        QVERIFY(bar.viewMenu()->width() >= 140);  // as large as its entries
        QCOMPARE(bar.viewMenu()->height(), bar.viewMenu()->sizeHint().height());
        QVERIFY(bar.panoAction()->isChecked());
        // The switch is no view mode: it leaves the mode as it is.
        QVERIFY(bar.matchLensesAction()->isCheckable() && bar.matchLensesAction()->isChecked());
        bar.matchLensesAction()->trigger();
        QVERIFY(!bar.matchLensesAction()->isChecked() && bar.panoAction()->isChecked());
        QSignalSpy fisheye(&bar, &BottomBar::FisheyeActionTriggered), source(&bar, &BottomBar::OriginalActionTriggered),
            pano(&bar, &BottomBar::PanoActionTriggered), capture(&bar, &BottomBar::Capture);
        bar.fisheyeAction()->trigger();
        QVERIFY(bar.fisheyeAction()->isChecked() && !bar.panoAction()->isChecked());
        bar.sourceAction()->trigger();
        QVERIFY(bar.sourceAction()->isChecked() && !bar.fisheyeAction()->isChecked());
        // Reframe is one of the modes: choosing it leaves the others.
        bar.reframeActions().mode->trigger();
        QVERIFY(bar.reframeActions().mode->isChecked() && !bar.sourceAction()->isChecked());
        bar.triggerPano();
        QVERIFY(bar.panoAction()->isChecked());
        bar.captureButton()->click();
        QCOMPARE(fisheye.count(), 1);
        QCOMPARE(source.count(), 1);
        QCOMPARE(pano.count(), 1);
        QCOMPARE(capture.count(), 1);
        QCOMPARE(bar.volumeSlider()->pageStep(), 10);
        QVERIFY(!bar.progressSlider()->hasTracking() && !bar.volumeSlider()->hasTracking());
        QVERIFY(qAbs(bar.windowOpacity() - 0.75) < 0.01);  // kept in 8 bits
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
