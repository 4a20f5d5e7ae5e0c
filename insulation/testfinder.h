#pragma once

#include "insulationtest.h"

#include <QDateTime>
#include <QObject>
#include <QVector>

class DmmData;
class QIODevice;

// Finds the insulation tests in a stream of records, fed live record by record or from a
// session journal. The rules:
// - A test is a run of consecutive live resistance readings while the output is on: output
//   voltage above zero, or the tester's timer counting up. It starts with the first such
//   reading that is not blank.
// - It ends when the output is at zero and the timer does not count, the display goes blank
//   (" --- "), the timer goes back, the preset voltage changes, the tester shows a recalled
//   memory location, a voltage reading arrives, the link closes (linkClosed), the resistance
//   records are deleted (cleared) or the stream ends (finish). A reading that ends a test
//   by a timer reset or a preset change may start the next one.
// - Elapsed time comes from the timer where the frame shows it; frames that share a timer
//   second are spread over that second by their receive times (never reaching the next).
//   Without a timer it is the receive time since the first reading. A pause in the stream
//   does not split a test whose timer keeps counting: the timer says how long it was.
// - Over-range readings are kept as such; readings that are no number are skipped.
// - A stored record (memory playback) is a test of its own with one reading, the tester's
//   DAR and PI, and the memory location of the recall display just before it. It does not
//   end a live test.
class TestFinder : public QObject
{
    Q_OBJECT
public:
    // What the finder takes of a record: a few numbers, quick to copy and to hand from one
    // thread to another, where a record is a few hundred bytes in several blocks of the heap.
    struct Reading
    {
        // A time as numbers when it is at a fixed offset from UTC (as journals write them), so
        // that it is rebuilt where it is needed instead of shared between threads; any other
        // time is kept as it is.
        struct Time
        {
            qint64 ms = 0; // since the epoch
            int offset = 0;
            bool valid = false;
            bool atOffset = false;
            QDateTime kept; // when not at an offset

            static Time of(const QDateTime& time);
            QDateTime toDateTime() const;
            // Sets *time to this time, in place when it is at the same offset already.
            void assignTo(QDateTime* time) const;
        };

        Time receive;
        Time measure;
        double ohms = 0.0; // when number
        int mode = 0;
        int dataType = 1;
        int timer = -1; // timer seconds, -1 when the frame does not show the timer
        int outputVoltage = 0;
        int presetVoltage = 0;
        int storeLocation = -1; // -1 none
        int loadLocation = -1;  // -1 none, also when the recall indicator shows no location
        quint16 testerDar = 0;
        quint16 testerPi = 0;
        bool recall = false; // the recall indicator is on
        bool blank = false;  // no reading on the display
        bool overRange = false;
        bool number = false; // an in-range reading that is a number, in ohms
    };
    // The receive time is the record's own unless given.
    static Reading reading(const DmmData& record);
    static Reading reading(const DmmData& record, const QDateTime& receiveTime);

    explicit TestFinder(QObject* parent = nullptr);

    // The receive time is the record's own unless given.
    void addRecord(const DmmData& record);
    void addRecord(const DmmData& record, const QDateTime& receiveTime);
    void addReading(const Reading& reading);
    void linkClosed();
    // mode: the kind whose records were deleted; only 0 (resistance) ends a test.
    void cleared(int mode = 0);
    // The stream ended: a running test ends.
    void finish();
    // Forgets every test.
    void reset();
    // Takes over what another finder has found and where it stands; signals nothing.
    void restoreFrom(const TestFinder& other);
    // About how many records are still to come (a journal being read); counted down as they
    // arrive. A running test that outgrows its room takes room for them at once instead of
    // growing step by step, each step copying every sample it holds. 0: nobody knows.
    void expectRecords(qint64 count) { m_expected = qMax<qint64>(count, 0); }

    // Feeds a session journal (records and Delete markers) and then finishes. False when
    // nothing in it was a journal entry although it held lines.
    bool readJournal(QIODevice* device, int* entries = nullptr, int* skipped = nullptr);

    const QVector<InsulationTest>& tests() const { return m_tests; }
    // The index of the running test, or -1.
    int runningIndex() const { return m_current; }

signals:
    void testStarted(int index);
    void testUpdated(int index);
    void testEnded(int index);

private:
    void endCurrent(InsulationTest::End why);
    void addStored(const Reading& reading, qint64 receiveMs);
    void append(InsulationTest& test, const Reading& reading, qint64 receiveMs);

    QVector<InsulationTest> m_tests;
    int m_current = -1;
    int m_previousTimer = -1; // timer seconds of the previous live resistance reading, -1 none
    int m_anchorTimer = -1;   // timer second whose first frame came at m_anchorMs
    qint64 m_anchorMs = 0;
    qint64 m_startMs = 0;
    qint64 m_lastMs = 0;
    int m_recallLocation = -1;
    qint64 m_expected = 0;
};
