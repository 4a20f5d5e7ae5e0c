#pragma once

#include <QString>
#include <QVector>

#include <functional>

class ChartViewport;
class QDateTime;
class QFontMetrics;

// Grid steps, grid line positions and label texts of the chart's two axes: arithmetic on the
// viewport's numbers, no drawing.
class ChartTicks
{
public:
    // Steps and counts of both grids.
    struct Grid
    {
        int xGridPoints = 0;    // points per time-grid step
        double xGridPixels = 0; // pixels per time-grid step
        int xGridCount = 0;     // time-grid lines
        double yGridValue = 0;  // value units (decades on a logarithmic axis) per value-grid step
        double yGridPixels = 0; // pixels per value-grid step
        int yGridCountPos = 0;  // value-grid steps above the zero line (the lowest decade)
        int yGridCountNeg = 0;  // and below it
    };

    // One grid line and its label: the line's pixel column or row and the text.
    struct Tick
    {
        int pos = 0;
        QString text;
        bool operator==(const Tick& o) const { return pos == o.pos && text == o.text; }
    };

    // Least pixels between value-grid lines.
    static constexpr int kValueGridPixels = 30;

    // Points per time-grid step: the first of 1, 2, 3, 5, 10, 20, 30, 40, then multiples of 50,
    // that spans at least minPixels. 0 when no step can (pixelsPerPoint not positive).
    static int xGridStep(double pixelsPerPoint, int minPixels);
    // Value units per value-grid step, chosen the same way from 0.00001 .. 40, then multiples
    // of 50. 0 when no step can.
    static double yGridStep(double pixelsPerUnit, int minPixels);
    // Smallest multiple of 50 steps whose span reaches minPixels; 0 when it would exceed limit.
    static double multipleOf50(double pixelsPerStep, int minPixels, double limit);
    // Decades per grid step on a logarithmic axis: 1, 2, 5, 10, 20, 50, ... reaching minPixels.
    static int decadeStep(double pixelsPerDecade, int minPixels);

    // A value-axis label: fixed notation with k or M, exponent notation from 10^9 on so that an
    // absurd value still gives a short label. The number printed is -v when negated.
    static QString valueLabel(double v, int decimals, bool negated);
    // The label of the decade 10^exponent of a logarithmic axis whose values are in units of
    // 10^unitExponent unit: "1GΩ" for exponent 3 in megaohms (unit "Ω", unitExponent 6).
    static QString decadeLabel(int exponent, const QString& unit, int unitExponent);
    static QString timeLabel(const QDateTime& time);
    // Least pixels between time-grid lines: 80, or more where the time labels need it.
    static int timeLabelSpan(const QFontMetrics& fm);

    static Grid grid(const ChartViewport& viewport, int timeLabelSpan, bool hasData);
    // The value-axis lines from the bottom up: upper half, then the lower half below the zero
    // line (whose own line the upper half already has); decades on a logarithmic axis.
    static QVector<Tick> valueTicks(const ChartViewport& viewport, const Grid& grid, int decimals,
                                    const QString& unit, int unitExponent);
    // The time-axis lines, labelled with the time of their point (no label where the points no
    // longer reach).
    static QVector<Tick> timeTicks(const ChartViewport& viewport, const Grid& grid, int pointCount,
                                   const std::function<QDateTime(int)>& timeAt);

private:
    static QVector<Tick> decadeTicks(const ChartViewport& viewport, const Grid& grid, const QString& unit,
                                     int unitExponent);
};
