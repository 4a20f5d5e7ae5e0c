// The test finder on streams of records: where tests start and end, their elapsed times, the
// stored results between them and the step-voltage series.
#include "journalentry.h"
#include "journalreader.h"
#include "stepvoltageseries.h"
#include "testfinder.h"
#include "teststream.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using End = InsulationTest::End;
using Origin = InsulationTest::Origin;

// Registered so that a data column can hold a factory. Each row's record stream is then built only
// when its row runs.
Q_DECLARE_METATYPE(std::function<TestStream::Records()>)

namespace {

// The test one found test should be, checked through the same text as a real test.
struct Expected
{
    Origin origin;
    End end;
    int duration; // seconds, rounded
    // Given for tests at no memory location, compared as is.
    int memoryLocation = -1;
};

// One line per test: live or stored, end reason, duration rounded to whole seconds, and memory
// location. Comparing string lists shows a failing row as readable text.
QString describe(const InsulationTest& t)
{
    return QStringLiteral("%1 %2 %3 s at %4")
        .arg(t.origin == Origin::Live ? QStringLiteral("live") : QStringLiteral("stored"))
        .arg(InsulationTest::endText(t.end))
        .arg(qRound(t.durationSeconds()))
        .arg(t.memoryLocation);
}

// Formats an expectation through the found-test describe, so expected and actual text cannot
// differ in format. The duration is put in as the seconds of a lone sample.
QString describe(const Expected& e)
{
    InsulationTest t;
    t.origin = e.origin;
    t.end = e.end;
    t.memoryLocation = e.memoryLocation;
    InsulationTest::Sample s;
    s.seconds = e.duration;
    t.samples.append(s);
    return describe(t);
}

// Feeds every record in order and returns the tests' descriptions in the order found.
QStringList run(const TestStream::Records& records)
{
    TestFinder finder;
    for (const auto& r : records)
        finder.addRecord(*r);
    // Without finish a last test still running would stay open and not get its StreamEnd end.
    finder.finish();
    QStringList out;
    for (const InsulationTest& t : finder.tests())
        out << describe(t);
    return out;
}

} // namespace

class TestTestFinder : public QObject
{
    Q_OBJECT
private slots:
    void streams_data();
    void streams();
    void sameTestsFromJournal();
    void journalGivesWhatItsRecordsGive_data();
    void journalGivesWhatItsRecordsGive();
    void signalsFollowTheTest();
    void linkClosedAndClearedEndTheTest();
    void endedTestsKeepNoSpareRoom();
    void toldWhatComesALongTestGrowsOnce_data();
    void toldWhatComesALongTestGrowsOnce();
    void stepVoltageSeries();
};

void TestTestFinder::streams_data()
{
    QTest::addColumn<std::function<TestStream::Records()>>("make");
    QTest::addColumn<QStringList>("expected");

    // Turns a brace list of expectations into the description strings that run() returns.
    const auto list = [](std::initializer_list<Expected> e) {
        QStringList out;
        for (const Expected& x : e)
            out << describe(x);
        return out;
    };
    // The simulator's insulation scenario: a full ten-minute test stored at location 1, a damp
    // cable stopped with the timer at 2 s, open leads over range.
    const QStringList insulation = list(
        {{Origin::Live, End::Blank, 600, 1}, {Origin::Live, End::Blank, 2}, {Origin::Live, End::Blank, 2}});
    QTest::newRow("full 10-minute test") << std::function<TestStream::Records()>([] {
        return TestStream::scenario(QStringLiteral("insulation"));
    }) << insulation;
    // The same scenario sampled once a second. The full test still lasts 600 s, while both stopped
    // tests are expected at 5 s instead of 2.
    QTest::newRow("sample rate 1000 ms") << std::function<TestStream::Records()>([] {
        return TestStream::scenario(QStringLiteral("insulation"), 1.0, 1, 1000);
    })
                                         << list({{Origin::Live, End::Blank, 600, 1},
                                                  {Origin::Live, End::Blank, 5},
                                                  {Origin::Live, End::Blank, 5}});
    // With skip repeat on, the last test is expected to round to 0 s.
    QTest::newRow("skip repeat on") << std::function<TestStream::Records()>([] {
        return TestStream::scenario(QStringLiteral("insulation"), 1.0, 1, 500, true);
    })
                                    << list({{Origin::Live, End::Blank, 600, 1},
                                             {Origin::Live, End::Blank, 2},
                                             {Origin::Live, End::Blank, 0}});
    // The final record comes a second later with the timer still at 20, so the test ends OutputOff
    // at 20 s, not 21.
    QTest::newRow("stopped at 20 s") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 20, 800.0);
        s.live(21000, 20, 790.0, 0); // output off, the timer stands
        return s.take();
    }) << list({{Origin::Live, End::OutputOff, 20}});
    // The second test's timer starts again at 0. That ends the first test as TimerReset, and
    // finish ends the second as StreamEnd.
    QTest::newRow("two tests back to back") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 30, 800.0);
        s.timedTest(31000, 0, 40, 900.0);
        return s.take();
    }) << list({{Origin::Live, End::TimerReset, 30}, {Origin::Live, End::StreamEnd, 40}});
    // Ten over-range readings, two per second with the timer at 0 to 4, come before the timed part
    // from 5 s. Together they are expected as a single test of 70 s ending at the blank.
    QTest::newRow("over-range start") << std::function<TestStream::Records()>([] {
        TestStream s;
        for (int n = 0; n < 10; ++n)
            s.live(n * 500, n / 2, -1.0);
        s.timedTest(5000, 5, 70, 800.0);
        s.blank(76000);
        return s.take();
    }) << list({{Origin::Live, End::Blank, 70}});
    // The records stop from 30 s to 35.5 s, but the timer goes on from 35. A gap in the stream
    // alone does not split the test.
    QTest::newRow("five-second gap mid-test") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 30, 800.0);
        s.timedTest(35500, 35, 90, 800.0);
        s.blank(91000);
        return s.take();
    }) << list({{Origin::Live, End::Blank, 90}});
    // A recalled stored result between two live tests comes out as its own Stored test at location
    // 7, ended Single with no duration.
    QTest::newRow("stored record between tests") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 20, 800.0);
        s.blank(21000);
        s.recallAndStored(22000, 7, 45.6, 130, 210);
        s.timedTest(30000, 0, 25, 900.0);
        s.blank(56000);
        return s.take();
    })
                                                 << list({{Origin::Live, End::Blank, 20},
                                                          {Origin::Stored, End::Single, 0, 7},
                                                          {Origin::Live, End::Blank, 25}});
    // The two parts differ only in their last argument, 500 then 1000. The first is expected to
    // end PresetChanged at 10 s.
    QTest::newRow("preset voltage changes") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 10, 800.0, 2.0, 500, 500);
        s.timedTest(10500, 11, 20, 800.0, 2.0, 500, 1000);
        return s.take();
    }) << list({{Origin::Live, End::PresetChanged, 10}, {Origin::Live, End::StreamEnd, 20}});
    // A voltage record after an insulation test ends it as KindChanged.
    QTest::newRow("voltage reading ends a test") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 12, 800.0);
        s.voltage(13000);
        return s.take();
    }) << list({{Origin::Live, End::KindChanged, 12}});
    // With the timer at -1 the duration is taken from receive times, 0 to 80000 ms. The output-off
    // record at 81000 ends the test at 80 s.
    QTest::newRow("no timer: receive times") << std::function<TestStream::Records()>([] {
        TestStream s;
        for (int n = 0; n <= 80; ++n)
            s.live(n * 1000, -1, 500.0 + n);
        s.live(81000, -1, 581.0, 0);
        return s.take();
    }) << list({{Origin::Live, End::OutputOff, 80}});
    // Six output-off records with the timer held at 15 start no second test. Only the first one is
    // found, ended OutputOff at 15 s.
    QTest::newRow("timer held after the test is no test") << std::function<TestStream::Records()>([] {
        TestStream s;
        s.timedTest(0, 0, 15, 800.0);
        for (int n = 1; n <= 6; ++n)
            s.live(15000 + n * 500, 15, 805.0, 0);
        return s.take();
    }) << list({{Origin::Live, End::OutputOff, 15}});
    // Four 60 s tests stored at locations 1 to 4.
    QTest::newRow("step-voltage scenario") << std::function<TestStream::Records()>([] {
        return TestStream::scenario(QStringLiteral("step-voltage"));
    })
                                           << list({{Origin::Live, End::Blank, 60, 1},
                                                    {Origin::Live, End::Blank, 60, 2},
                                                    {Origin::Live, End::Blank, 60, 3},
                                                    {Origin::Live, End::Blank, 60, 4}});
    // Playback at 30 times speed is expected as twelve stored results, locations 1 to 12, each
    // Single and 0 s long. The lambda is called at once to build the list.
    QTest::newRow("memory playback") << std::function<TestStream::Records()>([] {
        return TestStream::scenario(QStringLiteral("playback"), 30.0);
    }) <<
        [&] {
            QStringList twelve;
            for (int n = 1; n <= 12; ++n)
                twelve << describe(Expected{Origin::Stored, End::Single, 0, n});
            return twelve;
        }();
}

void TestTestFinder::streams()
{
    QFETCH(std::function<TestStream::Records()>, make);
    QFETCH(QStringList, expected);
    // Each row's factory is called here, so every row gets a fresh stream.
    QCOMPARE(run(make()), expected);
}

// A journal written by the program gives the same tests as the records it was written from.
void TestTestFinder::sameTestsFromJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.csv"));
    const TestStream::Records records = TestStream::scenario(QStringLiteral("mixed"), 20.0);
    // The mixed scenario is written at 20 times speed through the program's own journal writer.
    QVERIFY(TestStream::writeJournal(records, path));

    TestFinder live;
    for (const auto& r : records)
        live.addRecord(*r);
    live.finish();
    TestFinder reopened;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    int entries = 0;
    QVERIFY(reopened.readJournal(&file, &entries));
    // The journal holds one entry per record.
    QCOMPARE(entries, int(records.size()));
    QCOMPARE(reopened.tests().size(), live.tests().size());
    // The mixed scenario is expected to give 3 + 12 tests.
    QCOMPARE(live.tests().size(), 3 + 12);
    for (int i = 0; i < live.tests().size(); ++i) {
        const InsulationTest& a = live.tests().at(i);
        const InsulationTest& b = reopened.tests().at(i);
        QCOMPARE(describe(b), describe(a));
        QCOMPARE(b.samples.size(), a.samples.size());
        QCOMPARE(b.startTime.toMSecsSinceEpoch(), a.startTime.toMSecsSinceEpoch());
        for (int k = 0; k < a.samples.size(); ++k) {
            QCOMPARE(b.samples.at(k).seconds, a.samples.at(k).seconds);
            QCOMPARE(b.samples.at(k).overRange, a.samples.at(k).overRange);
            // The live finder sees the in-memory values, and the reopened one sees them after the
            // journal's text. So ohms need only agree to a relative 1e-12. Over-range samples are
            // left out of that check.
            if (!a.samples.at(k).overRange)
                QVERIFY(qAbs(b.samples.at(k).ohms / a.samples.at(k).ohms - 1.0) < 1e-12);
        }
    }
    // Not a journal at all.
    QBuffer junk;
    // Binary bytes and a line of plain commas: readJournal must refuse it and return false.
    junk.setData("\x01\x02 binary\nnot,a,journal\n");
    QVERIFY(junk.open(QIODevice::ReadOnly));
    TestFinder none;
    QVERIFY(!none.readJournal(&junk));
}

// The finder reading a journal takes a few numbers of each record on the reading thread:
// every time of the tests must come out as the records themselves carry it, at whatever
// offset the journal wrote, and every sample as feeding the records gives it.
void TestTestFinder::journalGivesWhatItsRecordsGive_data()
{
    QTest::addColumn<QString>("offset"); // put in place of every time's offset; "keep" leaves it
    QTest::newRow("as written") << QStringLiteral("keep");
    QTest::newRow("east") << QStringLiteral("+02:00");
    QTest::newRow("west, half hour") << QStringLiteral("-05:30");
    QTest::newRow("at UTC") << QStringLiteral("+00:00");
    QTest::newRow("Z") << QStringLiteral("Z");
    // An empty string removes the offset, so every time in the file is read as local time.
    QTest::newRow("no offset: local time") << QString();
}

void TestTestFinder::journalGivesWhatItsRecordsGive()
{
    QFETCH(QString, offset);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.csv"));
    QVERIFY(TestStream::writeJournal(TestStream::scenario(QStringLiteral("mixed"), 20.0), path));
    if (offset != QLatin1String("keep")) {
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        // Keeps each time of day with its milliseconds and swaps only the numeric offset after it.
        // For example, "T13:05:00.250+01:00" becomes "T13:05:00.250-05:30" for the west row.
        text.replace(
            QRegularExpression(QStringLiteral("(T\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)[+-]\\d\\d:\\d\\d")),
            QStringLiteral("\\1") + offset);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }

    // The records as the plain reader gives them, fed one by one, and their times by receive
    // time.
    TestFinder fed;
    // The times each record itself carries, looked up later by its receive time in ms.
    struct Times
    {
        QDateTime receive;
        QDateTime measure;
    };
    QHash<qint64, Times> times;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        JournalReader reader(&file);
        JournalEntry entry;
        while (reader.next(&entry)) {
            if (entry.type == JournalEntry::Type::Delete) {
                // Delete entries are replayed as clears, so the fed finder sees the same clears
                // that readJournal does.
                fed.cleared(entry.mode);
            } else {
                fed.addRecord(*entry.record);
                const QDateTime receive = entry.record->receiveTime();
                // Receive times must be unique, or one sample's record could not be found from its
                // receiveMs.
                QVERIFY(!times.contains(receive.toMSecsSinceEpoch()));
                times.insert(receive.toMSecsSinceEpoch(), {receive, entry.record->measureTime()});
            }
            // Reset each round so no field of the previous entry carries into the next read.
            entry = JournalEntry();
        }
        fed.finish();
    }
    TestFinder read;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(read.readJournal(&file));

    QCOMPARE(read.tests().size(), fed.tests().size());
    QCOMPARE(fed.tests().size(), 3 + 12);
    // QDateTime == compares instants only. The spec, offset and ISO text are also compared, so the
    // same instant shown at another offset fails.
    const auto sameTime = [](const QDateTime& a, const QDateTime& b) {
        return a == b && a.isValid() == b.isValid() && a.timeSpec() == b.timeSpec() &&
               a.offsetFromUtc() == b.offsetFromUtc() &&
               a.toString(Qt::ISODateWithMs) == b.toString(Qt::ISODateWithMs);
    };
    for (int i = 0; i < fed.tests().size(); ++i) {
        const InsulationTest& a = fed.tests().at(i);
        const InsulationTest& b = read.tests().at(i);
        QCOMPARE(describe(b), describe(a));
        QCOMPARE(b.presetVoltage, a.presetVoltage);
        QCOMPARE(b.timed, a.timed);
        QCOMPARE(b.samples.size(), a.samples.size());
        for (int k = 0; k < a.samples.size(); ++k) {
            const InsulationTest::Sample& x = a.samples.at(k);
            const InsulationTest::Sample& y = b.samples.at(k);
            QCOMPARE(y.seconds, x.seconds);
            QCOMPARE(y.overRange, x.overRange);
            if (!x.overRange)
                QCOMPARE(y.ohms, x.ohms);
            QCOMPARE(y.receiveMs, x.receiveMs);
            QCOMPARE(y.outputVoltage, x.outputVoltage);
            QCOMPARE(y.testerDar, x.testerDar);
            QCOMPARE(y.testerPi, x.testerPi);
        }
        // A test runs from its first reading's receive time to its last one's.
        for (const InsulationTest* t : {&a, &b}) {
            const Times first = times.value(t->samples.first().receiveMs);
            const Times last = times.value(t->samples.last().receiveMs);
            QVERIFY2(sameTime(t->startTime, first.receive),
                     qPrintable(t->startTime.toString(Qt::ISODateWithMs)));
            QVERIFY2(sameTime(t->endTime, last.receive), qPrintable(t->endTime.toString(Qt::ISODateWithMs)));
            QVERIFY2(sameTime(t->measureTime, first.measure),
                     qPrintable(t->measureTime.toString(Qt::ISODateWithMs)));
        }
    }
}

void TestTestFinder::signalsFollowTheTest()
{
    TestStream s;
    s.timedTest(0, 0, 5, 800.0);
    s.blank(6000);
    s.timedTest(7000, 0, 3, 800.0);
    const TestStream::Records records = s.take();
    TestFinder finder;
    QSignalSpy started(&finder, &TestFinder::testStarted);
    QSignalSpy updated(&finder, &TestFinder::testUpdated);
    QSignalSpy ended(&finder, &TestFinder::testEnded);
    for (const auto& r : records)
        finder.addRecord(*r);
    // Two tests started: 5 s, then 3 s after the blank.
    QCOMPARE(started.size(), 2);
    QCOMPARE(ended.size(), 1);
    // The signal's first argument is the index of the ended test, here the first one.
    QCOMPARE(ended.at(0).at(0).toInt(), 0);
    // No blank or finish follows the second test, so it is still running at index 1.
    QCOMPARE(finder.runningIndex(), 1);
    QVERIFY(finder.tests().at(1).running());
    // Every reading after the first of a test is an update.
    QCOMPARE(updated.size(),
             finder.tests().at(0).samples.size() - 1 + finder.tests().at(1).samples.size() - 1);
    // finish ends the running test, and runningIndex drops to -1.
    finder.finish();
    QCOMPARE(ended.size(), 2);
    QCOMPARE(finder.runningIndex(), -1);
}

void TestTestFinder::linkClosedAndClearedEndTheTest()
{
    TestStream s;
    s.timedTest(0, 0, 5, 800.0);
    const TestStream::Records records = s.take();
    TestFinder finder;
    for (const auto& r : records)
        finder.addRecord(*r);
    finder.cleared(1); // voltage records deleted: the test goes on
    QCOMPARE(finder.runningIndex(), 0);
    finder.cleared(0);
    // cleared(0) ends the running test with End::Cleared.
    QCOMPARE(finder.tests().at(0).end, End::Cleared);
    // The same records fed again after the clear start a new test. linkClosed then ends it as
    // LinkClosed.
    for (const auto& r : records)
        finder.addRecord(*r);
    finder.linkClosed();
    QCOMPARE(finder.tests().size(), 2);
    QCOMPARE(finder.tests().at(1).end, End::LinkClosed);
}

void TestTestFinder::endedTestsKeepNoSpareRoom()
{
    // Room is made for a long test as one starts; thousands of short tests in a long session
    // must not each keep it.
    TestStream s;
    s.timedTest(0, 0, 5, 800.0);
    s.blank(6000);
    s.timedTest(10000, 0, 2, 800.0);
    s.blank(13000);
    TestFinder finder;
    for (const auto& r : s.take())
        finder.addRecord(*r);
    QCOMPARE(finder.tests().size(), 2);
    for (const InsulationTest& t : finder.tests()) {
        QVERIFY(!t.running());
        // The capacity of an ended test's samples must be at most twice its size.
        QVERIFY2(t.samples.capacity() <= 2 * t.samples.size(),
                 qPrintable(QStringLiteral("%1 of %2").arg(t.samples.size()).arg(t.samples.capacity())));
    }
}

void TestTestFinder::toldWhatComesALongTestGrowsOnce_data()
{
    QTest::addColumn<double>("told");  // records said to come, as a share of the stream; 0 none
    QTest::addColumn<int>("maxMoves"); // times the long test's samples may move; -1 not looked at
    // The room a test starts with, then room for the rest; told too many, the test gives back
    // what it did not use as it ends.
    QTest::newRow("not told") << 0.0 << -1;
    // Told exactly, two moves are allowed: the starting room, then one grow to the full length.
    QTest::newRow("told exactly") << 1.0 << 2;
    QTest::newRow("told a little short") << 0.95 << 2;
    // Told five times the stream, a third move is allowed, for handing back the unused room as the
    // test ends.
    QTest::newRow("told far too many") << 5.0 << 3;
}

void TestTestFinder::toldWhatComesALongTestGrowsOnce()
{
    QFETCH(double, told);
    QFETCH(int, maxMoves);
    // Fifty minutes at two frames a second, then a short test after a blank.
    TestStream s;
    // 3000 s at two frames a second is about 6000 records in one test.
    s.timedTest(0, 0, 3000, 800.0);
    s.blank(3001000);
    s.timedTest(3002000, 0, 3, 800.0);
    const TestStream::Records records = s.take();

    // A finder told nothing, kept as the reference result.
    TestFinder alone;
    for (const auto& r : records)
        alone.addRecord(*r);
    alone.finish();

    TestFinder finder;
    // The count told is the stream length times told, cut to a whole number. With 0 the finder is
    // told 0.
    finder.expectRecords(qint64(told * double(records.size())));
    const InsulationTest::Sample* place = nullptr;
    int moves = 0;
    for (const auto& r : records) {
        finder.addRecord(*r);
        // A new data pointer means the first test's samples were moved to new storage. The first
        // time the test appears also counts, since place starts null.
        if (!finder.tests().isEmpty() && finder.tests().first().samples.constData() != place) {
            place = finder.tests().first().samples.constData();
            ++moves;
        }
    }
    finder.finish();
    if (maxMoves >= 0)
        QVERIFY2(moves <= maxMoves, qPrintable(QStringLiteral("moved %1 times").arg(moves)));

    // Told or not, the same tests, and no spare room once they end.
    QCOMPARE(finder.tests().size(), 2);
    QCOMPARE(finder.tests().size(), alone.tests().size());
    for (int i = 0; i < alone.tests().size(); ++i) {
        const InsulationTest& a = alone.tests().at(i);
        const InsulationTest& b = finder.tests().at(i);
        QCOMPARE(describe(b), describe(a));
        QCOMPARE(b.samples.size(), a.samples.size());
        for (int k = 0; k < a.samples.size(); ++k) {
            QCOMPARE(b.samples.at(k).seconds, a.samples.at(k).seconds);
            QCOMPARE(b.samples.at(k).ohms, a.samples.at(k).ohms);
        }
        QVERIFY2(b.samples.capacity() <= 2 * b.samples.size(),
                 qPrintable(QStringLiteral("%1 of %2").arg(b.samples.size()).arg(b.samples.capacity())));
    }

    // The stream has ended: what was said to come is forgotten, and the next long test grows
    // as any does.
    for (int n = 0; n < 3000; ++n)
        finder.addRecord(*records.at(size_t(n)));
    QCOMPARE(finder.runningIndex(), 2);
    const QVector<InsulationTest::Sample>& again = finder.tests().at(2).samples;
    QVERIFY2(again.capacity() <= 2 * again.size(),
             qPrintable(QStringLiteral("%1 of %2").arg(again.size()).arg(again.capacity())));
}

void TestTestFinder::stepVoltageSeries()
{
    TestFinder finder;
    for (const auto& r : TestStream::scenario(QStringLiteral("step-voltage")))
        finder.addRecord(*r);
    finder.finish();
    // One series is expected from the four stored 60 s tests, with presets 500, 1000, 2500 and
    // 5000.
    const QVector<StepVoltageSeries> series = StepVoltageSeries::find(finder.tests());
    QCOMPARE(series.size(), 1);
    const StepVoltageSeries& s = series.first();
    QCOMPARE(s.steps.size(), 4);
    QCOMPARE(s.atSeconds, 60.0);
    const int presets[] = {500, 1000, 2500, 5000};
    // The scenario's steps read 100 %, 98 %, 93 % and 62 % of the first.
    const double change[] = {0.0, -2.0, -7.0, -38.0};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(s.steps.at(i).presetVoltage, presets[i]);
        QVERIFY(s.steps.at(i).hasChange);
        QVERIFY2(qAbs(s.steps.at(i).changePercent - change[i]) < 1.5,
                 qPrintable(QString::number(s.steps.at(i).changePercent)));
        // With the default threshold only the last step, about -38 %, is flagged.
        QCOMPARE(s.steps.at(i).flagged, i == 3);
    }
    QVERIFY(s.isFlagged());
    // A stricter threshold flags nothing more than a 40 % one would miss.
    QVERIFY(!StepVoltageSeries::find(finder.tests(), 40.0).first().isFlagged());

    // Falling preset voltages or unequal lengths make no series.
    TestStream down;
    // Three tests are found, yet no series: the preset argument falls from 1000 to 500, and the
    // third test lasts 20 s, not 60.
    down.timedTest(0, 0, 60, 800.0, 2.0, 1000, 1000);
    down.blank(61000);
    down.timedTest(62000, 0, 60, 800.0, 2.0, 1000, 500);
    down.blank(123000);
    down.timedTest(124000, 0, 20, 800.0, 2.0, 1000, 2500);
    TestFinder other;
    for (const auto& r : down.take())
        other.addRecord(*r);
    other.finish();
    QCOMPARE(other.tests().size(), 3);
    QVERIFY(StepVoltageSeries::find(other.tests()).isEmpty());
}

QTEST_GUILESS_MAIN(TestTestFinder)
#include "tst_testfinder.moc"
