#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QVector>

class DMMChart;
struct ChartPoint;

// One series of a chart: its points (owned) and the positions of the visible ones.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    explicit ChartLine(DMMChart* chart, const QColor& color);
    ~ChartLine() override;

    // A shallow copy; the series keeps owning the points.
    QList<ChartPoint*> points() const { return m_points; }
    int pointCount() const { return m_points.size(); }
    // Takes ownership.
    void appendPoint(ChartPoint* point);
    // Destroys every point.
    void clearPoints();

    // Plot-relative x of each point of the chart's visible window; entry 0 is its first point.
    const QVector<int>& pointX() const { return m_pointX; }
    QColor color() const { return m_color; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    double xScale() const { return m_xScale; }
    double yScale() const { return m_yScale; }
    DMMChart* chart() const { return m_chart; }

    // Value range over the chart's visible window; both ends always include 0.
    void computeRange();
    void computePixels();
    void setScales(double xScale, double yScale);

private:
    QList<ChartPoint*> m_points;
    QVector<int> m_pointX;
    QColor m_color;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    DMMChart* m_chart = nullptr;
};
