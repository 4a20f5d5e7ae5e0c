#pragma once

#include <QColor>
#include <QImage>
#include <QLine>
#include <QPolygon>
#include <QRect>
#include <QVector>

class ChartLine;
class ChartViewport;
class QPainter;

// Draws one series' curve over the viewport's window. A window with no more than two points per
// pixel column gets the literal polyline through its points; a denser one gets one min-to-max
// span per column from the series' envelope, joined where the polyline would join them, which
// covers the same pixels at the cost of the plot width instead of the point count. Gaps break
// the curve; a point alone between gaps (or the only one) shows as a dot.
class CurvePainter
{
public:
    // Side of the square that stands for a lone point.
    static constexpr int kDotSize = 5;

    CurvePainter(QPainter& painter, const ChartViewport& viewport, const ChartLine& series);
    // literal: the polyline through every point however many there are. below, when given, is
    // what the painter's image (of the same size and format) shows under the curve: it is
    // copied first, or band by band of rows together with the envelope's spans.
    void paint(bool literal, const QImage* below = nullptr);

private:
    void literalPass(int first, int n);
    void envelopePass(int first, int n);
    // One column of the envelope pass: window indices a .. b share it.
    void envelopeColumn(int first, int a, int b, bool lastColumn);
    // The first window index right of the column of window index a.
    int nextColumnStart(int a, int n) const;
    void flush();
    // Fills the envelope pass's spans, straight into the image where the painter allows it.
    void fillSpans();
    // The image the spans may be written into directly, with its device pixels per pixel.
    QImage* directImage(int* ratio) const;
    // Copies what is left of m_below: rows first .. last, or all of it.
    void copyBelow(int first, int last);
    void copyBelow();
    int columnOf(int k) const { return int(k * m_xScale + m_left); }

    QPainter& m_painter;
    const ChartViewport& m_viewport;
    const ChartLine& m_series;
    QColor m_color;
    double m_xScale = 0.0;
    int m_left = 0;
    // The vertices joined so far, and the envelope pass's spans and joins.
    QPolygon m_run;
    QVector<QRect> m_spans;
    QVector<QLine> m_joins;
    bool m_joinable = false;
    QPoint m_previousLast;
    const QImage* m_below = nullptr;
};
