/*
 * Round-trips QDateTime values of many kinds through ChartTime. It checks that converting back,
 * formatting, copies, moves, assignments and all six comparisons give exactly what the QDateTime
 * itself gives. One row set, addTimes, feeds both the round-trip test and the ownership test; it
 * covers UTC, fixed offsets, local times around summer-time changes, a named zone, far past and
 * far future years, and null and invalid times. initTestCase pins the local zone before any row is
 * built, because the local rows depend on it.
 */
#include "charttime.h"

#include <QTimeZone>
#include <QtTest>

#include <time.h>

// A point's time must give back exactly what it was given: the instant, the kind of time, the
// offset and the wall clock shown on the axis, whether it is packed into a word or kept whole.
class TestChartTime : public QObject
{
    Q_OBJECT

private:
    // Shared row set for two tests; each row is a single QDateTime.
    static void addTimes()
    {
        QTest::addColumn<QDateTime>("time");
        const QDate day(2024, 3, 31);
        const QTime clock(2, 30, 15, 123);
        QTest::newRow("utc") << QDateTime(day, clock, Qt::UTC);
        QTest::newRow("offset +1 h") << QDateTime(day, clock, Qt::OffsetFromUTC, 3600);
        QTest::newRow("offset -5:30") << QDateTime(day, clock, Qt::OffsetFromUTC, -(5 * 3600 + 1800));
        QTest::newRow("offset +14 h") << QDateTime(day, clock, Qt::OffsetFromUTC, 14 * 3600);
        // timeSpec is compared below, so whatever spec QDateTime gives a zero offset must come
        // back unchanged.
        QTest::newRow("offset 0 becomes utc") << QDateTime(day, clock, Qt::OffsetFromUTC, 0);
        // 3607 seconds, not a whole number of minutes.
        QTest::newRow("offset with seconds") << QDateTime(day, clock, Qt::OffsetFromUTC, 3600 + 7);
        // Local times in a zone with summer time: the same wall clock twice an hour apart in
        // autumn, and a wall clock that does not exist in spring.
        QTest::newRow("local, in the spring gap") << QDateTime(day, clock, Qt::LocalTime);
        // January and July wall clocks fall in Berlin winter time (UTC+1) and summer time (UTC+2).
        QTest::newRow("local, winter") << QDateTime(QDate(2024, 1, 15), clock, Qt::LocalTime);
        QTest::newRow("local, summer") << QDateTime(QDate(2024, 7, 15), clock, Qt::LocalTime);
        // 00:30 UTC on 27 October 2024 is 02:30 Berlin summer time, and one hour later, 01:30 UTC,
        // is 02:30 winter time: the same wall clock with another offset.
        const qint64 autumn = QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("local, 02:30 first") << QDateTime::fromMSecsSinceEpoch(autumn, Qt::LocalTime);
        QTest::newRow("local, 02:30 again")
            << QDateTime::fromMSecsSinceEpoch(autumn + 3600000, Qt::LocalTime);
        // A zone given by name has its own timeZone to compare, not just an offset.
        QTest::newRow("named zone") << QDateTime(day, clock, QTimeZone("Europe/Berlin"));
        // Before 1970 the milliseconds since the epoch are negative.
        QTest::newRow("before 1970") << QDateTime(QDate(1901, 12, 13), clock, Qt::OffsetFromUTC, -3600);
        QTest::newRow("year 2900") << QDateTime(QDate(2900, 1, 1), clock, Qt::OffsetFromUTC, 7200);
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), clock, Qt::OffsetFromUTC, 7200);
        QTest::newRow("year -300") << QDateTime(QDate(-300, 6, 1), clock, Qt::UTC);
        QTest::newRow("null") << QDateTime();
        // February 30 does not exist, so this time is invalid but not null.
        QTest::newRow("invalid") << QDateTime(QDate(2024, 2, 30), clock, Qt::UTC);
        // Instant 0 at one minute west of UTC.
        QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, -60);
    }

private slots:
    void initTestCase()
    {
        // The variable is set before any local time is built, because the local rows and their
        // summer-time cases assume Berlin; tzset makes the C library read TZ again.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void givesBackWhatItWasGiven_data() { addTimes(); }
    void givesBackWhatItWasGiven()
    {
        QFETCH(QDateTime, time);
        const ChartTime t(time);
        // Converts back through ChartTime's implicit conversion to QDateTime.
        const QDateTime back = t;
        QCOMPARE(back, time);
        QCOMPARE(back.isNull(), time.isNull());
        QCOMPARE(back.isValid(), time.isValid());
        QCOMPARE(t.isNull(), time.isNull());
        QCOMPARE(t.isValid(), time.isValid());
        QCOMPARE(back.timeSpec(), time.timeSpec());
        QCOMPARE(t.timeSpec(), time.timeSpec());
        QCOMPARE(back.timeZone(), time.timeZone());
        // Offsets and milliseconds are compared only for valid times.
        if (time.isValid()) {
            QCOMPARE(back.offsetFromUtc(), time.offsetFromUtc());
            QCOMPARE(t.offsetFromUtc(), time.offsetFromUtc());
            QCOMPARE(t.toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
        }
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz t");
        // The t in the format adds the zone abbreviation, so the zone must survive as well as the
        // instant.
        QCOMPARE(t.toString(format), time.toString(format));
        QCOMPARE(t.toString(Qt::ISODateWithMs), time.toString(Qt::ISODateWithMs));
        // What the axis and the indicator show.
        QCOMPARE(t.wallClock().toString(format.chopped(2)), time.toString(format.chopped(2)));
    }

    // Copies, moves and assignments between packed and kept times own what they hold (a kept
    // time freed twice or leaked shows under the sanitizer build).
    void copiesAndAssignments_data() { addTimes(); }
    void copiesAndAssignments()
    {
        QFETCH(QDateTime, time);
        // other is a second, local time, so each assignment replaces a different value.
        const QDateTime other(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
        ChartTime a(time);
        ChartTime b(a);
        QCOMPARE(b.toDateTime(), time);
        ChartTime c(other);
        // Copy-assigning over a ChartTime that already holds another time.
        c = b;
        QCOMPARE(c.toDateTime(), time);
        // Self-assignment must leave the value intact.
        c = c;
        QCOMPARE(c.toDateTime(), time);
        ChartTime d(std::move(c));
        QCOMPARE(d.toDateTime(), time);
        // A moved-from ChartTime is null.
        QVERIFY(c.isNull());
        ChartTime e(QDateTime::fromMSecsSinceEpoch(5, Qt::UTC));
        // Move-assigning over a time that was built from a UTC instant 5 ms after the epoch.
        e = std::move(d);
        QCOMPARE(e.toDateTime(), time);
        // a is reassigned from a QDateTime; b, copied from a earlier, must still hold the row's
        // time.
        a = other;
        QCOMPARE(a.toDateTime(), other);
        QCOMPARE(b.toDateTime(), time);
    }

    // Every operator orders two times as QDateTime orders them, whatever kinds the two are and
    // whichever side holds the QDateTime.
    void ordersAsQDateTime_data()
    {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        const QDateTime utc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        // QDateTime compares instants, so these two are equal despite different offsets.
        QTest::newRow("same instant, other offset") << utc << utc.toOffsetFromUtc(7200);
        QTest::newRow("a millisecond apart") << utc.toOffsetFromUtc(-3600) << utc.addMSecs(1);
        QTest::newRow("a millisecond before") << utc.addMSecs(-1).toOffsetFromUtc(3600) << utc;
        QTest::newRow("local and offset") << utc.toLocalTime() << utc.addSecs(1).toOffsetFromUtc(60);
        QTest::newRow("same local") << utc.toLocalTime() << utc.toLocalTime();
        QTest::newRow("named zone and utc") << utc.toTimeZone(QTimeZone("America/New_York")) << utc;
        QTest::newRow("before 1970 and after")
            << QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC) << utc.toOffsetFromUtc(-7200);
        QTest::newRow("far future kept") << QDateTime(QDate(5000, 1, 1), QTime(0, 0), Qt::UTC) << utc;
        // For null against valid and null against null, ChartTime must give whatever QDateTime
        // answers.
        QTest::newRow("null and valid") << QDateTime() << utc;
        QTest::newRow("null and null") << QDateTime() << QDateTime();
    }
    void ordersAsQDateTime()
    {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        const ChartTime ca(a);
        const ChartTime cb(b);
        // Each pair runs both ways round, so every operator is checked with each time on each
        // side.
        for (const auto& [x, y, cx, cy] :
             {std::tuple<QDateTime, QDateTime, ChartTime, ChartTime>{a, b, ca, cb}, {b, a, cb, ca}}) {
            QCOMPARE(cx == cy, x == y);
            QCOMPARE(cx != cy, x != y);
            QCOMPARE(cx < cy, x < y);
            QCOMPARE(cx <= cy, x <= y);
            QCOMPARE(cx > cy, x > y);
            QCOMPARE(cx >= cy, x >= y);
            // ChartTime on the left and QDateTime on the right.
            QCOMPARE(cx == y, x == y);
            QCOMPARE(cx != y, x != y);
            QCOMPARE(cx < y, x < y);
            QCOMPARE(cx <= y, x <= y);
            QCOMPARE(cx > y, x > y);
            QCOMPARE(cx >= y, x >= y);
            // QDateTime on the left and ChartTime on the right.
            QCOMPARE(x == cy, x == y);
            QCOMPARE(x != cy, x != y);
            QCOMPARE(x < cy, x < y);
            QCOMPARE(x <= cy, x <= y);
            QCOMPARE(x > cy, x > y);
            QCOMPARE(x >= cy, x >= y);
        }
    }
};

// Runs without a QApplication.
QTEST_APPLESS_MAIN(TestChartTime)
#include "tst_charttime.moc"
