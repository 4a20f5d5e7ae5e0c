// The routing of records with plain objects: real record tables, and sinks that note what
// they are told.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmdata.h"
#include "framebuilder.h"
#include "mydmm.h"
#include "plotpoint.h"
#include "plotsink.h"
#include "recorddisplay.h"
#include "recordrouter.h"
#include "recordsink.h"
#include "testersimulator.h"

#include <QPointer>
#include <QtTest>
#include <memory>

namespace {

// Collects every point it is given, in order, so a test can count or inspect what would have been
// plotted.
struct Points : PlotSink
{
    QVector<PlotPoint> points;
    void addPlotPoint(const PlotPoint& p) override { points << p; }
};

// Records each call the router makes on the display: the kind chosen per record, the text of each
// reading put on the panel, each listed record's kind, and each full-table notice with the limit
// it reported.
struct Display : RecordDisplay
{
    QVector<RecordKind> kinds;
    QStringList shown; // valueText of every reading put on the panel
    QVector<RecordKind> listed;
    QVector<QPair<RecordKind, int>> full;
    void showKind(RecordKind kind) override { kinds << kind; }
    void showReading(const DmmData& r) override { shown << r.valueText(); }
    void recordListed(RecordKind kind) override { listed << kind; }
    void tableFull(RecordKind kind, int points) override { full << qMakePair(kind, points); }
};

// What a sink is told: the record's text, its kind and the mode, and whether the record was
// still outside its table when the sink heard of it.
struct Noted : RecordSink
{
    struct Entry
    {
        QString text;
        RecordKind kind;
        RouteMode mode;
    };
    QVector<Entry> entries;
    // Keeps the reading's text rather than the record, because ownership passes to a table or the
    // router, and some records are destroyed right after routing.
    void recordAccepted(const DmmData& r, RecordKind kind, RouteMode mode) override
    {
        entries.push_back({r.valueText(), kind, mode});
    }
    // Texts in the order the sink heard them, ready for comparison with a QStringList.
    QStringList texts() const
    {
        QStringList t;
        for (const Entry& e : entries)
            t << e.text;
        return t;
    }
};

// Wires one router to two real tables, their point collectors, the display stub and a journal.
// Members are destroyed in reverse order, so the router goes before any target it points to.
struct Router
{
    DataModel resistance;
    DataModelVolt voltage;
    Points resistancePoints;
    Points voltagePoints;
    Display display;
    Noted journal;
    // The router reads this through the sampling source on each route, so a test changes the limit
    // or the repeat skip between calls simply by assigning fields.
    SamplingOptions options;
    RecordRouter router;

    Router()
    {
        router.setTargets(RecordKind::Resistance, &resistance, &resistancePoints);
        router.setTargets(RecordKind::Voltage, &voltage, &voltagePoints);
        router.setDisplay(&display);
        router.setJournal(&journal);
        // Captures this, so the lambda always returns the current options; a copied fixture would
        // still read the original's.
        router.setSamplingSource([this] { return options; });
    }

    // Live is the default mode; the record's ownership passes to the router.
    RecordRouter::Outcome route(std::unique_ptr<DmmData> d, RouteMode mode = RouteMode::Live)
    {
        return router.route(std::move(d), mode);
    }
};

// Builds a record with the given mode, data type and text. The receive and measure times differ,
// so a test can tell which one a plotted point took.
std::unique_ptr<DmmData> record(int mode, int dataType, const QString& text, bool load = false)
{
    auto d = std::make_unique<DmmData>();
    d->setMode(mode);
    d->setDataType(dataType);
    d->setValueText(text);
    d->setReceiveTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    d->setMeasureTime(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
    // On a live record (data type 1), load on makes it a recalled display; on a stored record
    // (data type 0), oneRecord expects the flag to change nothing.
    d->load().enabled = load;
    d->load().values = {0, 4, 2};
    return d;
}

// Mode 0 with data type 1: a live reading routed to the resistance table.
std::unique_ptr<DmmData> live(const QString& text)
{
    return record(0, 1, text);
}

// Mode 1 with data type 1: a live reading routed to the voltage table.
std::unique_ptr<DmmData> volts(const QString& text)
{
    return record(1, 1, text);
}

using Outcome = RecordRouter::Outcome;

} // namespace

// Needed so Outcome can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(RecordRouter::Outcome)

class TestRecordRouter : public QObject
{
    Q_OBJECT
private slots:
    void oneRecord_data();
    void oneRecord();
    void nullChangesNothing();
    void ownership();
    void limitPerTable();
    void limitToldOnceUntilLifted();
    void storedIgnoreLimitButCount();
    void repeatSkipShared();
    void replay();
    void addedSinks();
    void playbackListsStoredRecordsOnly();
};

// Each row gives the mode, data type and load flag, then the expected outcome, the page whose kind
// the display must be told, the rows expected in each table, and whether the reading reaches the
// panel. For example, mode 2 is discarded but still sends the display to page 0.
void TestRecordRouter::oneRecord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<bool>("load");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("resistanceRows");
    QTest::addColumn<int>("voltageRows");
    QTest::addColumn<bool>("onPanel");

    QTest::newRow("live resistance") << 0 << 1 << false << Outcome::Accepted << 0 << 1 << 0 << true;
    QTest::newRow("stored resistance") << 0 << 0 << false << Outcome::Accepted << 0 << 1 << 0 << false;
    QTest::newRow("resistance of another type")
        << 0 << 5 << false << Outcome::Discarded << 0 << 0 << 0 << false;
    QTest::newRow("live voltage") << 1 << 1 << false << Outcome::Accepted << 1 << 0 << 1 << true;
    QTest::newRow("voltage marked stored is live")
        << 1 << 0 << false << Outcome::Accepted << 1 << 0 << 1 << true;
    QTest::newRow("another mode, page 0") << 2 << 1 << false << Outcome::Discarded << 0 << 0 << 0 << false;
    QTest::newRow("recalled result on the display")
        << 0 << 1 << true << Outcome::Recalled << 0 << 0 << 0 << true;
    // The load indicator belongs to the live display; a stored record is the result itself.
    QTest::newRow("stored record with load set")
        << 0 << 0 << true << Outcome::Accepted << 0 << 1 << 0 << false;
}

void TestRecordRouter::oneRecord()
{
    QFETCH(int, mode);
    QFETCH(int, dataType);
    QFETCH(bool, load);
    QFETCH(Outcome, outcome);
    QFETCH(int, page);
    QFETCH(int, resistanceRows);
    QFETCH(int, voltageRows);
    QFETCH(bool, onPanel);

    Router r;
    QCOMPARE(r.route(record(mode, dataType, "7.00", load)), outcome);
    // Exactly one kind is told per routed record, even a discarded or recalled one.
    QCOMPARE(r.display.kinds, QVector<RecordKind>{kindOfPage(page)});
    QCOMPARE(r.resistance.rowCount(), resistanceRows);
    QCOMPARE(r.voltage.rowCount(), voltageRows);
    // Points, journal entries and listings all equal the table rows, because a record is plotted,
    // journalled and listed exactly when it enters a table.
    QCOMPARE(r.resistancePoints.points.size(), resistanceRows);
    QCOMPARE(r.voltagePoints.points.size(), voltageRows);
    QCOMPARE(r.journal.entries.size(), resistanceRows + voltageRows);
    QCOMPARE(r.display.listed.size(), resistanceRows + voltageRows);
    QCOMPARE(r.display.shown, onPanel ? QStringList{"7.00"} : QStringList());
    // Only an accepted live reading becomes the last accepted text.
    QCOMPARE(r.router.lastValueText(), outcome == Outcome::Accepted && onPanel ? "7.00" : "");
}

// A null record returns Ignored and calls nothing on the display.
void TestRecordRouter::nullChangesNothing()
{
    Router r;
    QCOMPARE(r.route(nullptr), Outcome::Ignored);
    QVERIFY(r.display.kinds.isEmpty());
    QVERIFY(r.display.shown.isEmpty());
}

// Each QPointer turns null when its record is deleted, which shows who kept each record. The
// accepted record lives in the table until clearData. The repeated and recalled ones are gone once
// routed.
void TestRecordRouter::ownership()
{
    Router r;
    r.options.skipRepeat = true;
    auto kept = live("1");
    QPointer<DmmData> keptWatch(kept.get());
    auto repeated = live("1");
    QPointer<DmmData> repeatedWatch(repeated.get());
    auto recalled = record(0, 1, "2", true);
    QPointer<DmmData> recalledWatch(recalled.get());

    r.route(std::move(kept));
    r.route(std::move(repeated));
    r.route(std::move(recalled));
    QVERIFY(!keptWatch.isNull());
    // The table holds the very object passed in, not a copy.
    QCOMPARE(r.resistance.record(0), keptWatch.data());
    QVERIFY(repeatedWatch.isNull());
    QVERIFY(recalledWatch.isNull());
    r.resistance.clearData();
    QVERIFY(keptWatch.isNull());
}

// The limit of 3 counts per table. Resistance stops after "3", and voltage still accepts three of
// its own before returning Limited for the fourth.
void TestRecordRouter::limitPerTable()
{
    Router r;
    r.options.infinite = false;
    r.options.samplePoints = 3;
    for (int i = 1; i <= 4; ++i)
        r.route(live(QString::number(i)));
    // The fourth is shown, but neither listed, plotted nor journalled.
    QCOMPARE(r.display.shown.last(), "4");
    QCOMPARE(r.resistance.rowCount(), 3);
    QCOMPARE(r.resistancePoints.points.size(), 3);
    QCOMPARE(r.journal.texts(), (QStringList{"1", "2", "3"}));
    // A reading kept out by the limit leaves the last accepted text alone.
    QCOMPARE(r.router.lastValueText(), "3");

    for (int i = 1; i <= 4; ++i)
        QCOMPARE(r.route(volts(QString::number(10 + i))), i < 4 ? Outcome::Accepted : Outcome::Limited);
    QCOMPARE(r.voltage.rowCount(), 3);

    // Turning infinite on accepts a fifth row at once. With the limit back on, clearing the table
    // empties it, so "6" fits again.
    r.options.infinite = true;
    QCOMPARE(r.route(live("5")), Outcome::Accepted);
    r.options.infinite = false;
    r.resistance.clearData();
    QCOMPARE(r.route(live("6")), Outcome::Accepted);
}

// A full-table notice is sent once per kind, when a live record first finds its table full. With a
// limit of 2, "3" triggers it, while "4" and "5" add nothing.
void TestRecordRouter::limitToldOnceUntilLifted()
{
    using Told = QVector<QPair<RecordKind, int>>;
    Router r;
    r.options.infinite = false;
    r.options.samplePoints = 2;
    for (int i = 1; i <= 5; ++i)
        r.route(live(QString::number(i)));
    QCOMPARE(r.display.full, (Told{{RecordKind::Resistance, 2}}));

    // The voltage table is told of on its own.
    for (int i = 1; i <= 3; ++i)
        r.route(volts(QString::number(i)));
    QCOMPARE(r.display.full, (Told{{RecordKind::Resistance, 2}, {RecordKind::Voltage, 2}}));

    // A Delete makes room: told again when the table is full again.
    r.resistance.clearData();
    // After the clear, "6" and "7" fill the table, "8" triggers the third notice, and "9" stays
    // silent.
    for (int i = 6; i <= 9; ++i)
        r.route(live(QString::number(i)));
    QCOMPARE(r.display.full.size(), 3);
    QCOMPARE(r.display.full.last(), qMakePair(RecordKind::Resistance, 2));

    // So does a higher limit, told with the new figure.
    r.options.samplePoints = 3;
    // The table still holds "6" and "7". "10" makes three, "11" meets the new limit and triggers a
    // notice carrying 3, and "12" stays silent.
    for (int i = 10; i <= 12; ++i)
        r.route(live(QString::number(i)));
    QCOMPARE(r.display.full.size(), 4);
    QCOMPARE(r.display.full.last(), qMakePair(RecordKind::Resistance, 3));

    // Stored records go in past the limit and tell nothing.
    r.route(record(0, 0, "s"));
    QCOMPARE(r.display.full.size(), 4);
}

// Three identical stored records pass both the repeat skip and a limit of 2. They still count, so
// the table holds 3 rows, and the next live reading is Limited.
void TestRecordRouter::storedIgnoreLimitButCount()
{
    Router r;
    r.options.infinite = false;
    r.options.samplePoints = 2;
    r.options.skipRepeat = true;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(r.route(record(0, 0, "0111")), Outcome::Accepted);
    QCOMPARE(r.resistance.rowCount(), 3);
    // Stored records neither meet nor set the repeat text.
    QCOMPARE(r.router.lastValueText(), "");
    QCOMPARE(r.route(live("0222")), Outcome::Limited);
    // Plotted at the tester's own time.
    QCOMPARE(r.resistancePoints.points.at(0).time, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
}

void TestRecordRouter::repeatSkipShared()
{
    Router r;
    r.options.skipRepeat = true;
    QCOMPARE(r.route(live("12.34")), Outcome::Accepted);
    // Shared by both kinds, exact over the whole text.
    QCOMPARE(r.route(volts("12.34")), Outcome::Repeated);
    // The repeat check compares the whole text exactly, so a trailing space makes a new reading.
    QCOMPARE(r.route(volts("12.34 ")), Outcome::Accepted);
    QCOMPARE(r.route(live(" OL ")), Outcome::Accepted);
    QCOMPARE(r.route(live(" OL ")), Outcome::Repeated);
    // Not forgotten when a table is cleared.
    r.resistance.clearData();
    // The last text survives clearData, so " OL " still counts as a repeat until the skip is
    // switched off.
    QCOMPARE(r.route(live(" OL ")), Outcome::Repeated);
    r.options.skipRepeat = false;
    QCOMPARE(r.route(live(" OL ")), Outcome::Accepted);
}

// The first live "1" fills the limit of 1. Replayed records then bypass both the limit and the
// repeat skip: "1", "1", "2" and a voltage "1" all go in, with no notice, no panel, no journal
// entry and no change to the last text.
void TestRecordRouter::replay()
{
    Router r;
    r.options.infinite = false;
    r.options.samplePoints = 1;
    r.options.skipRepeat = true;
    r.route(live("1"));
    for (const QString& text : {"1", "1", "2"})
        QCOMPARE(r.route(live(text), RouteMode::Replay), Outcome::Accepted);
    QCOMPARE(r.route(volts("1"), RouteMode::Replay), Outcome::Accepted);
    // A recalled display is no measurement, replayed or not.
    QCOMPARE(r.route(record(0, 1, "3", true), RouteMode::Replay), Outcome::Recalled);

    QCOMPARE(r.resistance.rowCount(), 4);
    QCOMPARE(r.voltage.rowCount(), 1);
    QCOMPARE(r.display.shown, QStringList{"1"});   // the live one only
    QCOMPARE(r.journal.texts(), QStringList{"1"}); // not written again
    QVERIFY(r.display.full.isEmpty());
    QCOMPARE(r.router.lastValueText(), "1");
    // The recalled replay still sends the display to the resistance kind.
    QCOMPARE(r.display.kinds.last(), RecordKind::Resistance);
    // Listings are 4 resistance rows plus 1 voltage row, replays included.
    QCOMPARE(r.display.listed.size(), 5);
}

void TestRecordRouter::addedSinks()
{
    Router r;
    Noted finder;
    // Adding the same sink twice registers it once, so each record reaches it once.
    r.router.addSink(&finder);
    r.router.addSink(&finder); // once is enough
    r.options.skipRepeat = true;
    r.route(live("1"));
    r.route(live("1")); // a repeat is not accepted
    r.route(volts("230"));
    r.route(record(0, 0, "s"));
    r.route(live("2"), RouteMode::Replay);
    // Added sinks hear accepted records of every kind and mode, including stored and replayed
    // ones, but not the skipped repeat.
    QCOMPARE(finder.texts(), (QStringList{"1", "230", "s", "2"}));
    QCOMPARE(finder.entries.at(1).kind, RecordKind::Voltage);
    QCOMPARE(finder.entries.at(3).mode, RouteMode::Replay);
    r.router.removeSink(&finder);
    r.route(live("3"));
    // After removeSink, "3" no longer reaches the sink.
    QCOMPARE(finder.entries.size(), 4);
}

// The tester playing back its memory shows every recalled result on its display (load on)
// before it sends the record itself: only the records are measurements.
void TestRecordRouter::playbackListsStoredRecordsOnly()
{
    TesterSimulator sim;
    QVERIFY(sim.setScenario(QStringLiteral("playback")));
    sim.setSeed(7);
    Router r;
    QStringList storedFrames;
    QStringList otherLiveFrames; // the blank display after the playback
    int recalls = 0;
    for (const QByteArray& frame : sim.script().frames()) {
        // Frames of 28 bytes are decoded as stored records and the rest as live. Each is noted, or
        // counted as a recall if live with load on, before being routed in Live mode.
        const bool isStored = frame.size() == 28;
        std::unique_ptr<DmmData> d(isStored ? MyDmm::decodeStored(frame) : MyDmm::decodeLive(frame));
        if (isStored)
            storedFrames << d->valueText() + d->measureTime().toString();
        else if (d->load().enabled)
            ++recalls;
        else
            otherLiveFrames << d->valueText();
        r.route(std::move(d));
    }
    QVERIFY(storedFrames.size() > 0);
    // The simulator shows one recalled result per stored record.
    QCOMPARE(recalls, storedFrames.size());

    QStringList storedRows;
    QStringList liveRows;
    // Rows with data type 0 must match the stored frames in order, and the other rows the
    // non-recalled live frames, so recalls leave no row.
    for (int row = 0; row < r.resistance.rowCount(); ++row) {
        const DmmData* d = r.resistance.record(row);
        if (d->dataType() == 0)
            storedRows << d->valueText() + d->measureTime().toString();
        else
            liveRows << d->valueText();
    }
    QCOMPARE(storedRows, storedFrames);
    QCOMPARE(liveRows, otherLiveFrames);
    QCOMPARE(r.voltage.rowCount(), 0);
    // Each resistance row was plotted and journalled once; the playback sent nothing to the
    // voltage table.
    QCOMPARE(r.resistancePoints.points.size(), r.resistance.rowCount());
    QCOMPARE(r.journal.entries.size(), r.resistance.rowCount());
}

// Runs without a GUI application, as only plain objects and real tables are used.
QTEST_GUILESS_MAIN(TestRecordRouter)
#include "tst_recordrouter.moc"
