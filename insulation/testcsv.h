#pragma once

#include "insulationcriteria.h"
#include "insulationtest.h"

#include <QByteArray>
#include <QStringList>
#include <limits>

// The tests of a session as CSV, one line per test, for kx740r-tests. Columns: test, start,
// end, duration_s, preset_voltage_V, r15_ohm, r30_ohm, r60_ohm, r600_ohm, dar, dar15, pi,
// tester_dar, tester_pi, r60_corrected_ohm, correction_factor, verdict, and with an until
// time pi_estimate, pi_estimate_low, pi_estimate_high. Resistances in ohms as plain decimals
// (four significant digits, as the tester shows them), OL for over range, empty when not
// reached; ratios with two decimals; the verdict pass, fail:reason or incomplete:reason.
class TestCsv
{
public:
    static constexpr double kNoUntil = std::numeric_limits<double>::infinity();

    static QStringList header(bool withEstimate);
    static QStringList fields(int number, const InsulationTest& test,
                              const InsulationCriteria::Conditions& conditions,
                              double untilSeconds = kNoUntil);
    static QString ohmsText(double ohms);
};
