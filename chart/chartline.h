#pragma once

#include "minmaxenvelope.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QVector>

class DMMChart;
struct ChartPoint;

// One series of a chart: its points (owned), a min/max summary of their values, and the
// positions of the visible ones.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    // Plot-relative x of each point of the chart's visible window; entry 0 is its first point.
    // Computed on demand from the scale, so a rebuild costs nothing per point.
    class Positions
    {
    public:
        Positions() = default;
        Positions(int count, double xScale) : m_count(count), m_xScale(xScale) {}
        int size() const { return m_count; }
        bool isEmpty() const { return m_count == 0; }
        int at(int k) const { return int(k * m_xScale + 0.5); }
        // The first entry at or right of x; size() when there is none. The entries never decrease.
        int lowerBound(int x) const;
        operator QVector<int>() const;

    private:
        int m_count = 0;
        double m_xScale = 0.0;
    };

    explicit ChartLine(DMMChart* chart, const QColor& color);
    ~ChartLine() override;

    // A shallow copy; the series keeps owning the points.
    QList<ChartPoint*> points() const { return m_points; }
    int pointCount() const { return m_points.size(); }
    const ChartPoint* pointAt(int index) const { return m_points.at(index); }
    // Takes ownership. The value is read once, here: a point does not change once added.
    void appendPoint(ChartPoint* point);
    // Destroys every point.
    void clearPoints();
    const MinMaxEnvelope& envelope() const { return m_envelope; }

    Positions pointX() const { return m_pointX; }
    QColor color() const { return m_color; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double xScale() const { return m_xScale; }
    double yScale() const { return m_yScale; }
    DMMChart* chart() const { return m_chart; }

    // Value range over the chart's visible window; both ends always include 0. Values that are
    // not finite (over range, blank) are left out.
    void computeRange();
    void computePixels();
    void setScales(double xScale, double yScale);

private:
    QList<ChartPoint*> m_points;
    MinMaxEnvelope m_envelope;
    Positions m_pointX;
    QColor m_color;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    DMMChart* m_chart = nullptr;
};
