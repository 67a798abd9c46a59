// Where a dialog goes so that it no longer hides a found text: beside it where there is
// room on the screen, else where it hides least; never off the screen.
#include "common/WindowPlacement.h"

#include <QtTest>

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void aside_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("avoid");
        QTest::addColumn<QPoint>("expected");
        const QRect dialog(300, 200, 640, 420);
        QTest::newRow("hides nothing: stays") << dialog << QRect(100, 700, 100, 20) << dialog.topLeft();
        QTest::newRow("text near the top: below it")
            << dialog << QRect(500, 210, 120, 20) << QPoint(300, 242);
        QTest::newRow("text near the bottom: above it")
            << dialog << QRect(500, 600, 120, 20) << QPoint(300, 168);
        QTest::newRow("text in the middle, right: to its left")
            << dialog << QRect(900, 380, 120, 20) << QPoint(248, 200);
        QTest::newRow("text in the middle, left: to its right")
            << dialog << QRect(320, 380, 120, 20) << QPoint(452, 200);
        // A text as wide as the screen in its middle: no place is free; the least hidden.
        QTest::newRow("no room anywhere: the least covered")
            << dialog << QRect(0, 300, 1366, 60) << QPoint(300, 348);
    }

    void aside()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, avoid);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1366, 768);
        const QPoint place = WindowPlacement::aside(window, avoid, screen);
        QCOMPARE(place, expected);
        QVERIFY(screen.contains(QRect(place, window.size())));
    }
};

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
