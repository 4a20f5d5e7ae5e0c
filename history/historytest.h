#pragma once

#include "historyconditions.h"
#include "historymark.h"
#include "historyreading.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

// One insulation test as the history keeps it: marks, ratios, correction, verdict and the
// criterion it was judged by, where it came from, and its readings. Filled from the insulation
// test results; id and savedAt are set when it is read back from a database.
struct HistoryTest
{
    qint64 id = 0;
    QDateTime savedAt; // UTC

    QDateTime start; // UTC
    QDateTime end;   // UTC
    double durationSeconds = 0;
    int presetVoltage = 0; // V
    HistoryConditions conditions;

    HistoryMark r15;
    HistoryMark r30;
    HistoryMark r60;
    HistoryMark r600;
    std::optional<double> dar;
    std::optional<double> dar15;
    std::optional<double> pi;
    std::optional<double> testerDar;
    std::optional<double> testerPi;

    std::optional<double> r60CorrectedOhm; // at conditions.referenceTemperatureC
    std::optional<double> correctionFactor;

    QString verdict;       // "pass", "fail" or "incomplete"
    QString verdictReason; // e.g. "pi below 2.0 (class F)"
    QString criterion;     // the criterion's name as shown beside the verdict
    std::optional<double> criterionMinimumOhm;
    std::optional<double> criterionMinimumPi;

    QString journalFile;   // file name of the session journal the test was found in
    QString journalSha256; // hex SHA-256 of the journal lines of the test

    QVector<HistoryReading> readings;
};
