#pragma once

#include <QDateTime>
#include <optional>

// One test on the trend of a test point, with what its flags are judged by.
struct HistoryTrendPoint
{
    qint64 testId = 0;
    QDateTime start; // UTC
    std::optional<double> r60CorrectedOhm;
    std::optional<double> pi;
    std::optional<double> criterionMinimumOhm;
    std::optional<double> criterionMinimumPi;
};
