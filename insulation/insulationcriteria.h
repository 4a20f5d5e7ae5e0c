#pragma once

#include "temperaturecorrection.h"
#include "testmetrics.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The criteria a test is judged by, in one table (criteria()) that the window, the report and
// the command line quote by name and source:
// - minimum 1-minute resistance corrected to 40 °C (IEEE 43 recommendation): kV + 1 MΩ for
//   windings made before about 1970, field windings and others; 100 MΩ for form-wound windings
//   made after about 1970; 5 MΩ for random-wound windings and form-wound below 1 kV;
// - minimum PI by thermal class (IEEE 43): A 1.5; B, F, H 2.0. PI is no criterion when the
//   1-minute resistance at 40 °C exceeds 5000 MΩ;
// - the rule-of-thumb bands of PI and DAR found in many tester manuals, shown, never judged by.
// The verdict: fail when a criterion is not met; else incomplete when one cannot be applied
// (rated voltage 0, no temperature, no thermal class, a reading absent or over range where a
// value is needed, every reading over range); else pass. An over-range 1-minute reading is above every
// minimum after any correction in −40..150 °C, so it meets the minimum and makes PI no criterion.
class InsulationCriteria
{
public:
    enum class Winding
    {
        Old,   // before about 1970, field windings, others
        Form,  // form-wound after about 1970
        Random // random-wound
    };
    enum class ThermalClass
    {
        None,
        A,
        B,
        F,
        H
    };

    struct Criterion
    {
        QString key;
        QString name;
        QString rule;
        QString source;
        bool ruleOfThumb = false;
    };

    struct Conditions
    {
        double ratedKv = 0.0;
        Winding winding = Winding::Old;
        ThermalClass thermalClass = ThermalClass::None;
        TemperatureCorrection correction; // to 40 °C for the verdict; its reference is the one shown
    };

    struct Verdict
    {
        enum class Outcome
        {
            Pass,
            Fail,
            Incomplete
        };
        Outcome outcome = Outcome::Incomplete;
        QStringList reasons; // of a fail or an incomplete
        QStringList applied; // names of the criteria applied
        QStringList notes;   // what was not judged, and why
        QString piBand;      // rule of thumb
        QString darBand;     // rule of thumb
        double minimumOhms = 0.0;

        // "pass", "fail:reason", "incomplete:reason".
        QString text() const;
    };

    static constexpr double kPiLimitMegaohms = 5000.0;
    static constexpr double kStepDropPercent = 25.0;

    static const QVector<Criterion>& criteria();
    static const Criterion& criterion(const QString& key);

    static double minimumMegaohms(Winding winding, double ratedKv);
    static double minimumPi(ThermalClass thermalClass);
    static QString className(ThermalClass thermalClass);
    static QString windingName(Winding winding);
    static QString piBand(double pi);
    static QString darBand(double dar);

    static Verdict judge(const InsulationTest& test, const TestMetrics& metrics,
                         const Conditions& conditions);
};
