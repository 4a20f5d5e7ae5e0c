// Margins and text boxes from font metrics, without a widget.
#include "chartlayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>

// Each slot calls ChartLayout's functions directly with a font's metrics.
class TestChartLayout : public QObject
{
    Q_OBJECT
private slots:
    void plotRect();
    void marginsHoldLabelsAndTitles_data();
    void marginsHoldLabelsAndTitles();
};

void TestChartLayout::plotRect()
{
    ChartLayout::Margins m;
    // Default margins are 60 left, 40 top, 20 right and 40 bottom: 780 x 480 leaves 700 x 400 at
    // (60, 40).
    QCOMPARE(ChartLayout::plotRect(QSize(780, 480), m), QRect(60, 40, 700, 400));
    m.left = 70;
    m.bottom = 50;
    // Width 980 - 70 - 20 = 890, height 590 - 40 - 50 = 500.
    QCOMPARE(ChartLayout::plotRect(QSize(980, 590), m), QRect(70, 40, 890, 500));
}

void TestChartLayout::marginsHoldLabelsAndTitles_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("widest");
    QTest::addRow("12 px") << 12 << "550.00";
    QTest::addRow("24 px") << 24 << "550.00";
    QTest::addRow("24 px, exponent labels") << 24 << "-1.65e+299";
}

void TestChartLayout::marginsHoldLabelsAndTitles()
{
    QFETCH(int, pixelSize);
    QFETCH(QString, widest);
    QFont font;
    font.setPixelSize(pixelSize);
    const QFontMetrics fm(font);
    const int h = fm.height();
    const QString yTitle = QStringLiteral("Value(M)");
    const QRect plot(70, 40, 700, 400);
    // A label on every 30 pixels, the widest one beside the title's middle.
    QVector<ChartTicks::Tick> ticks;
    // Rows 439, 409, and so on down to 49 give 14 ticks, and the eighth gets the widest text.
    for (int row = plot.bottom(); row >= plot.top(); row -= 30)
        ticks.append({row, QStringLiteral("0.00")});
    ticks[ticks.size() / 2].text = widest;

    // The margin is measured for this plot and its ticks, and the plot's left is then moved to it.
    const int left = ChartLayout::leftMarginNeeded(fm, yTitle, plot, ticks);
    QRect moved = plot;
    moved.setLeft(left);
    // Every label box inside the widget and right of the rotated title's column.
    const QPoint origin = ChartLayout::yTitleOrigin(fm, yTitle, moved);
    // The rotated title must start inside the widget.
    QVERIFY(origin.x() >= 0);
    for (const ChartTicks::Tick& t : ticks) {
        const QRect box = ChartLayout::valueLabelBox(fm, t.text, left, t.pos);
        QVERIFY2(box.left() >= 0, qPrintable(t.text));
        // Labels end kLabelOffset pixels left of the plot, one box per text width.
        QCOMPARE(box.right(), left - ChartLayout::kLabelOffset - 1);
        QCOMPARE(box.width(), fm.horizontalAdvance(t.text));
        // The rotated title spans from origin.y minus its advance to origin.y; a label overlapping
        // that span must clear the title's column, one line height wide.
        const bool beside =
            box.bottom() >= origin.y() - fm.horizontalAdvance(yTitle) && box.top() <= origin.y();
        if (beside)
            QVERIFY2(box.left() >= origin.x() + h, qPrintable(t.text));
    }
    // The time labels, then the title below them with its letters above the bottom edge.
    const int bottom = ChartLayout::bottomMarginNeeded(fm, QStringLiteral("Time"));
    const QRect title =
        ChartLayout::xTitleBox(fm, QStringLiteral("Time"), yTitle, QRect(70, 40, 700, 400), bottom);
    // Below the time labels: plot bottom 439, then the offset and one line height.
    QVERIFY(title.top() >= 40 + 399 + ChartLayout::kTimeLabelOffset + h);
    // The title's ascent ends within the bottom margin.
    QVERIFY(title.top() + fm.ascent() <= 40 + 399 + bottom);
    // With no title the margin holds only the time labels.
    QCOMPARE(ChartLayout::bottomMarginNeeded(fm, QString()), ChartLayout::kTimeLabelOffset + h);
}

QTEST_MAIN(TestChartLayout)
#include "tst_chartlayout.moc"
