#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <cmath>

// One insulation test as TestFinder found it in the readings: a live run of resistance
// readings while the tester's output was on, or a single result played back from the tester's
// memory. Plain data that the metrics, the verdict, reports and history read.
struct InsulationTest
{
    enum class Origin
    {
        Live,
        Stored
    };
    // Why the test ended; Running while readings may still come.
    enum class End
    {
        Running,
        OutputOff,     // output at zero and the timer not counting
        Blank,         // the display went blank (" --- ")
        TimerReset,    // the timer went back
        PresetChanged, // another test voltage was chosen
        Recall,        // the tester went to its memory
        KindChanged,   // a voltage reading came
        LinkClosed,
        Cleared,   // the resistance records were deleted
        StreamEnd, // the journal ended
        Single     // a stored result
    };

    struct Sample
    {
        double seconds = 0.0;  // elapsed since the start of the test
        double ohms = 0.0;     // NaN when over range
        qint64 receiveMs = 0;  // receive time, ms since the epoch
        quint16 testerDar = 0; // the tester's own ratios on this frame, ×100, 0 = not shown
        quint16 testerPi = 0;
        // Side by side in one word: a test of days holds millions of samples.
        int outputVoltage : 31;
        bool overRange : 1;
        Sample() : outputVoltage(0), overRange(false) {}
    };

    Origin origin = Origin::Live;
    End end = End::Running;
    QDateTime startTime;   // receive time of the first reading
    QDateTime endTime;     // receive time of the last reading
    QDateTime measureTime; // the tester's clock at the first reading
    int presetVoltage = 0; // 0 for a stored result, which does not carry it
    bool timed = false;    // elapsed times come from the tester's timer
    QVector<Sample> samples;
    int memoryLocation = -1; // where the tester stored the result; -1 not stored

    bool running() const { return end == End::Running; }
    // The timer's last reading in a timed test (fractions only order the frames of a second).
    double durationSeconds() const
    {
        if (samples.isEmpty())
            return 0.0;
        return timed ? std::floor(samples.last().seconds) : samples.last().seconds;
    }
    static QString endText(End end);
};

// A day-long test holds a million samples: growing their vector moves the block instead of
// copying them one by one.
Q_DECLARE_TYPEINFO(InsulationTest::Sample, Q_MOVABLE_TYPE);
