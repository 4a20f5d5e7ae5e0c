#pragma once

#include "insulationtest.h"
#include "piestimate.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <functional>

class QPainter;

// The curve of one insulation test as the field reads it: resistance on a logarithmic axis in
// Ω units against elapsed minutes, the 15 s / 30 s / 1 min / 10 min marks, the criterion's
// minimum line, over-range readings as ticks at the top edge labelled OL, and while the test
// runs the estimate's band out to 10 minutes. paint() draws into any painter (tests render it
// into an image).
class TestCurveView : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        QVector<InsulationTest::Sample> samples;
        bool running = false;
        double minimumOhms = 0.0; // 0: no minimum line
        PiEstimate estimate;
    };

    // Decades of log10(ohms) and minutes the plot spans.
    struct Axis
    {
        double logLow = 6.0;
        double logHigh = 10.0;
        double minutes = 1.0;
    };

    explicit TestCurveView(QWidget* parent = nullptr);

    void setData(const Data& data);
    const Data& data() const { return m_data; }

    static Axis axisFor(const Data& data);
    static QRectF plotRect(const QRect& area, const QFontMetrics& fm);
    static double yOf(const Axis& axis, const QRectF& plot, double ohms);
    static double xOf(const Axis& axis, const QRectF& plot, double seconds);
    static void paint(QPainter& painter, const QRect& area, const Data& data);

    QSize sizeHint() const override { return QSize(420, 300); }

    // The readings' line, thinned to what the plot's columns can show; over-range readings
    // break it and are handed to overRangeTick (at most one a pixel column) with their x.
    static QPainterPath curvePath(const Axis& axis, const QRectF& plot,
                                  const QVector<InsulationTest::Sample>& samples,
                                  const std::function<void(double)>& overRangeTick);

private:
    static int leftMargin(const QFontMetrics& fm);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data m_data;
};
