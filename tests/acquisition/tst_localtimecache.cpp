/*
 * Checks LocalTimeCache, which turns milliseconds since the epoch into local QDateTime values and
 * offsets, against QDateTime's own local conversion. Each test selects a zone by constructing a
 * LocalZone before it calls the cache. followsAChangeOfZone does this in two scopes in turn and
 * expects the cache to follow the second zone. exactCount and cachedCount tell apart lookups that
 * asked the zone from those answered by the cache.
 */
#include "localtimecache.h"
#include "localzone.h"

#include <QtTest>

namespace {

// Durations are in milliseconds, to match toMSecsSinceEpoch.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

// Converts a UTC wall time to milliseconds since the epoch; the tests use it to place each row at
// a change of offset.
qint64 utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

// Puts wall time, spec, offset and moment into one string, so a single comparison checks all of
// them and a failure shows each.
QString describe(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QStringLiteral(" timeSpec %1 offset %2 at %3")
               .arg(int(t.timeSpec()))
               .arg(t.offsetFromUtc())
               .arg(t.toMSecsSinceEpoch());
}

} // namespace

class TestLocalTimeCache : public QObject
{
    Q_OBJECT
private slots:
    void matchesExactConversion_data();
    void matchesExactConversion();
    void otherSpecsKeepTheirOffset();
    void steadyHoursAskTheZoneOnce();
    void followsAChangeOfZone();
};

void TestLocalTimeCache::matchesExactConversion_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("change"); // a moment of a change of offset, or any other moment

    QTest::newRow("Berlin, spring forward") << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 1, 0);
    QTest::newRow("Berlin, fall back") << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 1, 0);
    QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << utc(2024, 1, 15, 11, 0);
    QTest::newRow("New York, spring forward") << QByteArray("America/New_York") << utc(2024, 3, 10, 7, 0);
    QTest::newRow("New York, fall back") << QByteArray("America/New_York") << utc(2024, 11, 3, 6, 0);
    // Half-hour changes, at half past an hour of UTC in spring.
    QTest::newRow("Lord Howe, half hour back") << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 15, 0);
    QTest::newRow("Lord Howe, half hour on") << QByteArray("Australia/Lord_Howe") << utc(2024, 10, 5, 15, 30);
    QTest::newRow("UTC") << QByteArray("UTC") << utc(2024, 7, 1, 12, 0);
}

// Around a change and far from it, the cache gives what the C library gives: the same moment,
// wall clock, timeSpec and offset, also in the hour that is repeated.
void TestLocalTimeCache::matchesExactConversion()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, change);
    const LocalZone local(zone);
    // The steps fall on both sides of the change, at and around the hour and the half hour,
    // including one millisecond either side. An offset carried across a boundary would therefore
    // show up.
    const qint64 steps[] = {-5 * kHour, -kHour - 1, -kHour,       -31 * kMinute, -30 * kMinute, -1,
                            0,          1,          kMinute,      29 * kMinute,  30 * kMinute,  kHour - 1,
                            kHour,      kHour + 17, 90 * kMinute, 5 * kHour};
    for (qint64 step : steps) {
        // The extra 123 ms keeps every moment off a whole second, so any loss of milliseconds
        // shows in the zzz field.
        const qint64 ms = change + step + 123;
        const QDateTime exact = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const QDateTime cached = LocalTimeCache::localTime(ms);
        // step / 1000 labels a failure in whole seconds, truncated toward zero.
        const QByteArray where = QByteArray::number(step / 1000) + "s: " + describe(exact).toUtf8();
        QVERIFY2(cached.timeSpec() == Qt::LocalTime, where);
        QVERIFY2(cached.toMSecsSinceEpoch() == ms, where);
        QVERIFY2(describe(cached) == describe(exact), qPrintable(describe(cached) + " != " + where));
        QVERIFY2(LocalTimeCache::offsetAt(ms) == exact.offsetFromUtc(), where);
        // offsetFromUtc is checked on both the exact and the cached value: it must give the same
        // answer whichever way the QDateTime was made.
        QVERIFY2(LocalTimeCache::offsetFromUtc(exact) == exact.offsetFromUtc(), where);
        QVERIFY2(LocalTimeCache::offsetFromUtc(cached) == exact.offsetFromUtc(), where);
    }
}

// Only local times are looked up in the zone. A fixed offset or UTC comes back exactly as stated,
// even at a wall time inside the hour the local zone skips, and a null QDateTime gives 0.
void TestLocalTimeCache::otherSpecsKeepTheirOffset()
{
    const LocalZone local("Europe/Berlin");
    const QDateTime wall(QDate(2024, 3, 31), QTime(2, 30));
    QCOMPARE(LocalTimeCache::offsetFromUtc(QDateTime(wall.date(), wall.time(), Qt::OffsetFromUTC, 3600)),
             3600);
    QCOMPARE(LocalTimeCache::offsetFromUtc(QDateTime(wall.date(), wall.time(), Qt::OffsetFromUTC, -34200)),
             -34200);
    QCOMPARE(LocalTimeCache::offsetFromUtc(QDateTime(wall.date(), wall.time(), Qt::UTC)), 0);
    QCOMPARE(LocalTimeCache::offsetFromUtc(QDateTime()), 0);
}

// The point of the cache: a day of readings away from a change asks the zone a few times, not
// once per reading.
void TestLocalTimeCache::steadyHoursAskTheZoneOnce()
{
    const LocalZone local("Europe/Berlin");
    const qint64 start = utc(2024, 6, 1, 0, 0);
    // One call first, so the hour is already in the cache before the counters are read.
    LocalTimeCache::offsetFromUtc(LocalTimeCache::localTime(start));
    const quint64 before = LocalTimeCache::exactCount();
    const quint64 cachedBefore = LocalTimeCache::cachedCount();
    // 3600 readings one second apart, all within one hour that holds no change of offset.
    for (qint64 ms = start; ms < start + kHour; ms += 1000)
        LocalTimeCache::offsetFromUtc(LocalTimeCache::localTime(ms));
    // exactCount must not rise at all while cachedCount must, so the whole hour is answered from
    // the cache.
    QCOMPARE(LocalTimeCache::exactCount(), before);
    QVERIFY(LocalTimeCache::cachedCount() > cachedBefore);
}

void TestLocalTimeCache::followsAChangeOfZone()
{
    const qint64 ms = utc(2024, 7, 1, 12, 0);
    {
        const LocalZone local("Europe/Berlin");
        // Berlin in summer is two hours ahead, so noon UTC shows as 14:00.
        QCOMPARE(LocalTimeCache::offsetAt(ms), 7200);
        QCOMPARE(LocalTimeCache::localTime(ms).time(), QTime(14, 0));
    }
    {
        // Same moment, new zone: a cache that remembered the previous zone would still answer 7200
        // here.
        const LocalZone local("America/New_York");
        QCOMPARE(LocalTimeCache::offsetAt(ms), -4 * 3600);
        QCOMPARE(LocalTimeCache::localTime(ms).time(), QTime(8, 0));
        // now() must also come back as a local time with the current offset.
        QCOMPARE(LocalTimeCache::now().timeSpec(), Qt::LocalTime);
        QCOMPARE(LocalTimeCache::now().offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    }
}

QTEST_GUILESS_MAIN(TestLocalTimeCache)
#include "tst_localtimecache.moc"
