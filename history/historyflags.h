#pragma once

#include "historytestflags.h"
#include "historytrendpoint.h"

#include <QStringList>
#include <QVector>

// The flags of a test point's tests, oldest first. The fall threshold is a rule of thumb.
class HistoryFlags
{
public:
    static constexpr double kDefaultFallThreshold = 0.5;
    static const char* const kFallRuleLabel;

    static QVector<HistoryTestFlags> evaluate(const QVector<HistoryTrendPoint>& oldestFirst,
                                              double fallThreshold = kDefaultFallThreshold);
    // One line per raised flag, e.g. for a tooltip.
    static QStringList describe(const HistoryTestFlags& flags, double fallThreshold = kDefaultFallThreshold);
};
