#pragma once

#include "insulationtest.h"

#include <QString>
#include <QStringList>
#include <limits>

// What one test says: its readings at the marks, extremes and ratios, beside the tester's own
// ratios. The rules:
// - A mark (15 s, 30 s, 1 min, 10 min) is the reading at that elapsed time: the first reading
//   exactly there, else interpolated linearly in log R between the readings either side (in R
//   when one of them is 0 Ω). It is "over range" when either of them is over range, and absent
//   when the test did not reach it, started after it, or the readings either side are further
//   apart than max(10 s, a quarter of the mark) and differ (nothing is made up across a gap).
// - DAR = R(60 s) / R(30 s), DAR15 = R(60 s) / R(15 s), PI = R(10 min) / R(1 min); a ratio is
//   not computed from an absent, over-range or 0 Ω reading, and says why.
// - The tester's DAR and PI are the last it showed during the test. A computed ratio agrees
//   with the tester's when they differ by at most the tester's rounding (0.005) plus the
//   resolution and scatter of the two readings (0.5 % each); any other difference is listed in
//   disagreements.
// - until: the test as it stood at that elapsed time, readings after it ignored.
class TestMetrics
{
public:
    struct Reading
    {
        enum class State
        {
            Absent,
            Value,
            OverRange
        };
        State state = State::Absent;
        double ohms = 0.0;
        double seconds = 0.0; // where it was taken

        bool hasValue() const { return state == State::Value; }
        bool isOverRange() const { return state == State::OverRange; }
    };

    struct Ratio
    {
        bool valid = false;
        double value = 0.0;
        QString reason; // why there is none
    };

    static constexpr double kMarks[4] = {15.0, 30.0, 60.0, 600.0};
    static constexpr double kRatioRounding = 0.005;
    static constexpr double kReadingTolerance = 0.005;
    static constexpr double kMinMarkGap = 10.0;
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    Reading r15, r30, r60, r600;
    Reading minimum, maximum;
    Ratio dar, dar15, pi;
    double testerDar = 0.0; // 0 = the tester showed none
    double testerPi = 0.0;
    QStringList disagreements;
    double meanOutputVoltage = 0.0;
    double durationSeconds = 0.0;
    int readings = 0; // readings taken into account

    static TestMetrics compute(const InsulationTest& test, double untilSeconds = kNever);
    // The readings of test up to until.
    static int countUntil(const InsulationTest& test, double untilSeconds);
    // The reading at seconds among the first count samples, per the mark rule above.
    static Reading readingAt(const QVector<InsulationTest::Sample>& samples, int count, double seconds);
    static Ratio ratio(const Reading& numerator, const Reading& denominator, const QString& numeratorName,
                       const QString& denominatorName);
    static bool agrees(double computed, double tester);
};
