// Where the history window's trend puts a test point's tests: dates along x, corrected 1-minute
// resistance on decades, PI from 0, and date ticks that fit the width they are given.
#include "historytrendscale.h"

#include <QtTest>

namespace {

const QRectF kPlot(50, 20, 600, 300);

QDateTime utc(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

HistoryTrendPoint point(const QDateTime& start, double ohm, double pi)
{
    HistoryTrendPoint p;
    p.start = start;
    p.r60CorrectedOhm = ohm;
    p.pi = pi;
    return p;
}

} // namespace

class TestHistoryTrendScale : public QObject
{
    Q_OBJECT
private slots:
    void datesAlongX();
    void singleTestInTheMiddle();
    void valueAxes();
    void timeTicks_data();
    void timeTicks();
};

void TestHistoryTrendScale::datesAlongX()
{
    // Out of order on purpose: the span comes from the earliest and latest, not the ends.
    const QVector<HistoryTrendPoint> points = {
        point(utc(2022, 1, 1), 2e9, 2.0), point(utc(2020, 1, 1), 1e9, 2.0), point(utc(2021, 1, 1), 3e9, 2.0)};
    const HistoryTrendScale s = HistoryTrendScale::fit(points, kPlot);
    const double x20 = s.xOf(utc(2020, 1, 1));
    const double x21 = s.xOf(utc(2021, 1, 1));
    const double x22 = s.xOf(utc(2022, 1, 1));
    // Inside the frame, not on it, and proportional to time (2020 is a leap year).
    QVERIFY(x20 > kPlot.left() + 5 && x22 < kPlot.right() - 5);
    QVERIFY(x20 < x21 && x21 < x22);
    QVERIFY(qAbs((x21 - x20) / (x22 - x20) - 366.0 / 731.0) < 1e-9);
    QCOMPARE(s.xOf(s.from()), kPlot.left());
    QCOMPARE(s.xOf(s.to()), kPlot.right());
}

void TestHistoryTrendScale::singleTestInTheMiddle()
{
    const QDateTime when = utc(2023, 6, 15, 10);
    const HistoryTrendScale s = HistoryTrendScale::fit({point(when, 5e8, 1.2)}, kPlot);
    QVERIFY(qAbs(s.xOf(when) - kPlot.center().x()) < 1e-6);
    QVERIFY(s.from().msecsTo(s.to()) >= 2LL * 24 * 3600 * 1000);
    // Nothing at all still gives a usable frame.
    const HistoryTrendScale empty = HistoryTrendScale::fit({}, kPlot);
    QVERIFY(empty.from() < empty.to());
    QVERIFY(empty.logLow() < empty.logHigh());
}

void TestHistoryTrendScale::valueAxes()
{
    HistoryTrendPoint low = point(utc(2020, 1, 1), 3.2e7, 7.3);
    low.criterionMinimumOhm = 1e8;
    HistoryTrendPoint high = point(utc(2021, 1, 1), 4.5e10, 1.1);
    high.criterionMinimumPi = 2.0;
    HistoryTrendPoint none;
    none.start = utc(2022, 1, 1);
    const HistoryTrendScale s = HistoryTrendScale::fit({low, high, none}, kPlot);
    // Whole decades round the lowest and highest resistance.
    QCOMPARE(s.logLow(), 7.0);
    QCOMPARE(s.logHigh(), 11.0);
    QCOMPARE(s.yOfOhm(1e7), kPlot.bottom());
    QCOMPARE(s.yOfOhm(1e11), kPlot.top());
    QVERIFY(qAbs(s.yOfOhm(1e9) - kPlot.center().y()) < 1e-9);
    // PI from 0 to the whole number above the largest.
    QCOMPARE(s.piHigh(), 8.0);
    QCOMPARE(s.yOfPi(0.0), kPlot.bottom());
    QCOMPARE(s.yOfPi(8.0), kPlot.top());
    QCOMPARE(s.piTicks(9), QVector<double>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(s.piTicks(5), QVector<double>({0, 2, 4, 6, 8}));
    // Small PIs still show the usual bands up to 4.
    QCOMPARE(HistoryTrendScale::fit({point(utc(2020, 1, 1), 1e9, 1.3)}, kPlot).piHigh(), 4.0);
}

void TestHistoryTrendScale::timeTicks_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<int>("labelLength");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstLabel");
    // The span is padded by 4 % each side; days, months and years are counted by hand.
    QTest::newRow("days") << utc(2024, 4, 1, 9) << utc(2024, 4, 5, 15) << 8 << 10 << 4 << "2024-04-02";
    QTest::newRow("weeks") << utc(2024, 4, 1) << utc(2024, 5, 20) << 10 << 10 << 7 << "2024-04-06";
    QTest::newRow("months") << utc(2023, 11, 3) << utc(2024, 8, 20) << 12 << 7 << 10 << "2023-11";
    QTest::newRow("years") << utc(2010, 2, 1) << utc(2024, 9, 1) << 8 << 4 << 8 << "2010";
    QTest::newRow("decades in a narrow plot") << utc(1975, 5, 1) << utc(2024, 9, 1) << 3 << 4 << 3 << "1980";
    QTest::newRow("one tick") << utc(2019, 5, 1) << utc(2024, 9, 1) << 1 << 4 << 1 << "2020";
    QTest::newRow("one tick, no round decade inside")
        << utc(2001, 5, 1) << utc(2008, 9, 1) << 1 << 4 << 1 << "2005";
}

void TestHistoryTrendScale::timeTicks()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(int, maxTicks);
    QFETCH(int, labelLength);
    QFETCH(int, count);
    QFETCH(QString, firstLabel);
    const HistoryTrendScale s = HistoryTrendScale::fit({point(first, 1e9, 2), point(last, 1e9, 2)}, kPlot);
    const QVector<HistoryTrendScale::Tick> ticks = s.timeTicks(maxTicks);
    QCOMPARE(ticks.size(), count);
    QVERIFY(ticks.size() <= maxTicks);
    QCOMPARE(ticks.first().label, firstLabel);
    for (int i = 0; i < ticks.size(); ++i) {
        const HistoryTrendScale::Tick& t = ticks.at(i);
        QVERIFY(t.at >= s.from() && t.at <= s.to());
        QCOMPARE(t.at.time(), QTime(0, 0));
        QCOMPARE(t.label.size(), labelLength);
        QCOMPARE(t.label, t.at.toString(QStringLiteral("yyyy-MM-dd")).left(labelLength));
        if (i > 0)
            QVERIFY(ticks.at(i - 1).at < t.at);
    }
    // Where the labels are months or years, the ticks are on the first of them.
    if (labelLength < 10) {
        for (const HistoryTrendScale::Tick& t : ticks)
            QCOMPARE(t.at.date().day(), 1);
    }
}

QTEST_APPLESS_MAIN(TestHistoryTrendScale)
#include "tst_historytrendscale.moc"
