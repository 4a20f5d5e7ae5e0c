#pragma once

#include "minmaxenvelope.h"
#include "pointpositions.h"

#include "chartpoint.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QVector>

class DMMChart;

// One series of a chart: its points (owned), a min/max summary of their values, and the
// positions of the visible ones.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    using Positions = PointPositions;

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
    // Room for this many more points, made at once.
    void expectPoints(qint64 more);
    // The value of point index, as the envelope summarises it.
    double valueAt(int index) const { return m_values.at(index); }
    // The smallest and largest finite value of points first .. last (clamped to the points
    // there are) in O(log n); false when none is finite. See MinMaxEnvelope::range().
    bool valueRange(int first, int last, double& lo, double& hi, double* minPositive = nullptr) const;

    Positions pointX() const { return m_pointX; }
    QColor color() const { return m_color; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    // The smallest and largest value above 0 in the window; infinite when there is none.
    double minPositive() const { return m_minPositive; }
    double maxPositive() const { return m_maxPositive; }
    double xScale() const { return m_xScale; }
    double yScale() const { return m_yScale; }
    DMMChart* chart() const { return m_chart; }

    // Value range over the window first .. last; both ends always include 0. Values that are
    // not finite (over range, blank) are left out.
    void computeRange(int first, int last);
    void computePixels(int count);
    void setScales(double xScale, double yScale);

private:
    void makeRoom(int count);

    QList<ChartPoint*> m_points;
    // The points' values side by side: the curve's column scans read them in a row instead of
    // visiting a point for each.
    QVector<double> m_values;
    // What m_points was last given room for.
    int m_room = 0;
    MinMaxEnvelope m_envelope;
    Positions m_pointX;
    QColor m_color;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_minPositive = 0.0;
    double m_maxPositive = 0.0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    DMMChart* m_chart = nullptr;
};
