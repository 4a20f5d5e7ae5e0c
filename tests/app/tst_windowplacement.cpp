/*
 * Tests the pure geometry of window placement: the first size a window gets from its font, where
 * it first opens, where a saved frame is moved back onto the screens, and which screen holds its
 * title bar. Each data function fills rows of one plain struct, and the matching test function
 * fetches the row, calls the matching WindowPlacement function and compares the result. The
 * firstSize test also places its result with firstPosition, so the two functions are checked
 * together.
 */
#include "windowplacement.h"

#include <QtTest>

namespace {

struct FirstRow
{
    QSize size;
    QRect desktop;
    QRect primaryArea;
    QPoint expected;
};

// Each firstSize row expects the base size scaled by emPixels/13 and rounded. For example, 18
// gives 1000*18/13 = 1384.6, so 1385, and 600*18/13 = 830.8, so 831. The result never drops below
// the base, and each side is then capped at the area less the frame.
struct SizeRow
{
    QSize base;
    int emPixels;
    QRect area;
    QMargins frame;
    QSize expected;
};

struct RestoreRow
{
    QRect frame;
    int titleBar;
    // An empty list means no screen is known, and the test then passes an empty primary rectangle.
    QList<QRect> areas; // the primary screen's first
    QRect expected;
};

const QRect kFullHd(0, 0, 1920, 1080);
const QRect kFullHdArea(0, 0, 1920, 1040); // a panel at the bottom
const QRect kSmall(0, 0, 800, 600);
// An X window manager's frame: a title bar and a thin border.
const QMargins kFrame(4, 26, 4, 4);

} // namespace

Q_DECLARE_METATYPE(FirstRow)
Q_DECLARE_METATYPE(SizeRow)
Q_DECLARE_METATYPE(RestoreRow)

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void firstSize_data();
    void firstSize();
    void firstPosition_data();
    void firstPosition();
    void reachableFrame_data();
    void reachableFrame();
    void titleBarScreenPrefersTheLargerPart();
};

void TestWindowPlacement::firstSize_data()
{
    QTest::addColumn<SizeRow>("row");
    const QSize base(1000, 600);
    QTest::newRow("fits as drawn") << SizeRow{base, 13, kFullHdArea, kFrame, base};
    QTest::newRow("smaller font, never smaller") << SizeRow{base, 10, kFullHdArea, kFrame, base};
    // Scaling gives 1385 x 831, which fits the 1912 x 1010 left inside the area once the 8 x 30
    // frame is taken away.
    QTest::newRow("144 dpi font grows with it") << SizeRow{base, 18, kFullHdArea, kFrame, {1385, 831}};
    QTest::newRow("twice the font, bounded by the screen")
        << SizeRow{base, 26, kFullHdArea, kFrame, {1912, 1010}};
    QTest::newRow("larger font, bounded by a smaller screen")
        << SizeRow{base, 18, {0, 0, 1280, 800}, kFrame, {1272, 770}};
    // QT_SCALE_FACTOR=2 on 1920 x 1080: 960 x 540 logical pixels, a panel of 20.
    QTest::newRow("scale 2 on full HD") << SizeRow{base, 13, {0, 0, 960, 520}, kFrame, {952, 490}};
    QTest::newRow("1024 x 600") << SizeRow{base, 13, {0, 0, 1024, 600}, kFrame, {1000, 570}};
    QTest::newRow("1024 x 600 with a panel") << SizeRow{base, 13, {0, 0, 1024, 568}, kFrame, {1000, 538}};
    // An empty area caps nothing, so the scaled 2000 x 1200 is returned as it is.
    QTest::newRow("no screen known") << SizeRow{base, 26, {}, kFrame, {2000, 1200}};
}

void TestWindowPlacement::firstSize()
{
    QFETCH(SizeRow, row);
    const QSize size = WindowPlacement::firstSize(row.base, row.emPixels, row.area, row.frame);
    QCOMPARE(size, row.expected);
    // With no area there is nowhere to place the window, so the containment check is skipped.
    if (!row.area.isEmpty()) {
        // Placed as the window is, the framed window lies inside the area.
        const QSize framed = size.grownBy(row.frame);
        // The area serves as both the desktop and the primary area, so the window is centred
        // within it.
        const QPoint at = WindowPlacement::firstPosition(framed, row.area, row.area);
        QVERIFY(row.area.contains(QRect(at, framed)));
    }
}

void TestWindowPlacement::firstPosition_data()
{
    QTest::addColumn<FirstRow>("row");
    const QSize window(1000, 600);
    // The window is centred on the desktop rather than on the area: (1920-1000)/2 = 460 and
    // (1080-600)/2 = 240.
    QTest::newRow("centred on a large screen") << FirstRow{window, kFullHd, kFullHdArea, {460, 240}};
    QTest::newRow("screen smaller than the window") << FirstRow{window, kSmall, kSmall, {0, 0}};
    // QT_SCALE_FACTOR=2 on 1920 x 1080 leaves 960 x 540 logical pixels.
    QTest::newRow("scaled screen") << FirstRow{window, {0, 0, 960, 540}, {0, 0, 960, 540}, {0, 0}};
    QTest::newRow("panel above, centre still inside")
        << FirstRow{window, {0, 0, 1280, 800}, {0, 32, 1280, 768}, {140, 100}};
    QTest::newRow("corner would be under the top panel")
        << FirstRow{window, {0, 0, 1000, 600}, {0, 40, 1000, 560}, {0, 40}};
    QTest::newRow("primary on the right of a second screen")
        << FirstRow{window, {0, 0, 3840, 1080}, {1920, 0, 1920, 1040}, {1920, 240}};
    QTest::newRow("panel below, bottom moved up into the area")
        << FirstRow{{1000, 560}, {0, 0, 1024, 600}, {0, 0, 1024, 568}, {12, 8}};
    QTest::newRow("panel above and below, bottom moved up")
        << FirstRow{{1000, 560}, {0, 0, 1024, 600}, {0, 10, 1024, 560}, {12, 10}};
    QTest::newRow("primary on the left of a second screen")
        << FirstRow{window, {0, 0, 3840, 1080}, {0, 0, 1920, 1040}, {1420, 240}};
}

void TestWindowPlacement::firstPosition()
{
    QFETCH(FirstRow, row);
    const QPoint at = WindowPlacement::firstPosition(row.size, row.desktop, row.primaryArea);
    QCOMPARE(at, row.expected);
    // Every row expects the top-left corner inside the primary area, even when the window is
    // larger than that area.
    QVERIFY(row.primaryArea.contains(at));
}

void TestWindowPlacement::reachableFrame_data()
{
    QTest::addColumn<RestoreRow>("row");
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("on the primary screen")
        << RestoreRow{{100, 80, 1000, 600}, 30, {kFullHdArea}, {100, 80, 1000, 600}};
    QTest::newRow("on the second screen")
        << RestoreRow{{2000, 100, 1000, 600}, 30, {kFullHdArea, right}, {2000, 100, 1000, 600}};
    QTest::newRow("second screen unplugged")
        << RestoreRow{{2000, 100, 1000, 600}, 30, {kFullHdArea}, {920, 100, 1000, 600}};
    QTest::newRow("title bar above the screen")
        << RestoreRow{{100, -300, 1000, 600}, 30, {kFullHdArea}, {100, 0, 1000, 600}};
    QTest::newRow("title bar below the panel line")
        << RestoreRow{{100, 1030, 1000, 600}, 30, {kFullHdArea}, {100, 440, 1000, 600}};
    QTest::newRow("64 pixels of title bar are enough")
        << RestoreRow{{1856, 100, 1000, 600}, 30, {kFullHdArea}, {1856, 100, 1000, 600}};
    QTest::newRow("63 pixels are not")
        << RestoreRow{{1857, 100, 1000, 600}, 30, {kFullHdArea}, {920, 100, 1000, 600}};
    QTest::newRow("half the title bar's height is enough")
        << RestoreRow{{100, -15, 1000, 600}, 30, {kFullHdArea}, {100, -15, 1000, 600}};
    QTest::newRow("larger than every screen")
        << RestoreRow{{0, 0, 30000, 30000}, 30, {{0, 0, 1280, 800}}, {0, 0, 1280, 800}};
    // Sized to the screen, then moved up so that its bottom is on it as well.
    QTest::newRow("larger, placed on the second screen")
        << RestoreRow{{1950, 10, 30000, 30000}, 30, {kFullHdArea, right}, {1950, 0, 1280, 1024}};
    QTest::newRow("bottom below a smaller screen")
        << RestoreRow{{140, 100, 1000, 630}, 30, {{0, 0, 1024, 600}}, {140, 0, 1000, 600}};
    QTest::newRow("bottom below the panel")
        << RestoreRow{{100, 500, 1000, 600}, 30, {kFullHdArea}, {100, 440, 1000, 600}};
    QTest::newRow("larger, title bar seen only far from its corner")
        << RestoreRow{{-29000, 0, 30000, 30000}, 30, {{0, 0, 1280, 800}}, {0, 0, 1280, 800}};
    QTest::newRow("larger and off every screen")
        << RestoreRow{{5000, 5000, 30000, 30000}, 30, {kSmall}, {0, 0, 800, 600}};
    QTest::newRow("no screen at all") << RestoreRow{{5000, 5000, 700, 500}, 30, {}, {5000, 5000, 700, 500}};
}

void TestWindowPlacement::reachableFrame()
{
    QFETCH(RestoreRow, row);
    // QList::value returns an empty QRect for an empty list, which is what the "no screen at all"
    // row relies on.
    const QRect primary = row.areas.value(0);
    QCOMPARE(WindowPlacement::reachableFrame(row.frame, row.titleBar, row.areas, primary), row.expected);
}

void TestWindowPlacement::titleBarScreenPrefersTheLargerPart()
{
    const QList<QRect> areas = {kFullHdArea, {1920, 0, 1280, 1024}};
    // The title bar runs from 1300 to 2300. It has 620 pixels on area 0 and 380 on area 1, so
    // index 0 wins. At 1600 the split is 320 against 680, so index 1 wins. At -2000 it touches no
    // area, and the result is -1.
    QCOMPARE(WindowPlacement::titleBarScreen({1300, 0, 1000, 600}, 30, areas), 0);
    QCOMPARE(WindowPlacement::titleBarScreen({1600, 0, 1000, 600}, 30, areas), 1);
    QCOMPARE(WindowPlacement::titleBarScreen({-2000, 0, 1000, 600}, 30, areas), -1);
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
