#pragma once

#include "historytrendpoint.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVector>

// Where a test point's trend goes in a plot: the dates along x, the corrected 1-minute
// resistance on whole decades (left axis) and PI on a linear axis from 0 (right axis). A single
// test, or tests of one day, get a day either side so that they sit in the middle.
class HistoryTrendScale
{
public:
    struct Tick
    {
        QDateTime at; // UTC
        QString label;
    };

    static HistoryTrendScale fit(const QVector<HistoryTrendPoint>& points, const QRectF& plot);

    double xOf(const QDateTime& t) const;
    double yOfOhm(double ohm) const;
    double yOfPi(double pi) const;

    // Date ticks on whole days, months or years, at most maxTicks of them, labelled as
    // precisely as their step needs.
    QVector<Tick> timeTicks(int maxTicks) const;
    // Whole numbers from 0 to piHigh, at most maxTicks.
    QVector<double> piTicks(int maxTicks) const;

    QRectF plot() const { return m_plot; }
    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }
    double logLow() const { return m_logLow; }
    double logHigh() const { return m_logHigh; }
    double piHigh() const { return m_piHigh; }

private:
    QRectF m_plot;
    QDateTime m_from;
    QDateTime m_to;
    double m_logLow = 6.0;
    double m_logHigh = 10.0;
    double m_piHigh = 4.0;
};
