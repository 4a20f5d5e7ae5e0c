#pragma once

#include "chartlayout.h"
#include "chartline.h"
#include "chartpoint.h"
#include "curvepainter.h"
#include "dmmchart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

// Shared helpers for the chart tests.
namespace chartfixture {

inline QDateTime baseTime()
{
    // UTC: local time would read the time zone files for every point of a long series.
    return QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::UTC);
}

inline ChartPoint* point(int second, double value, const QString& label = QString())
{
    auto* p = new ChartPoint;
    p->time = baseTime().addSecs(second);
    p->value = value;
    p->label = label.isNull() ? QStringLiteral("%1 V").arg(value) : label;
    return p;
}

inline void fill(DMMChart& chart, const QVector<double>& values)
{
    const int start = chart.line(0)->pointCount();
    for (int k = 0; k < values.size(); ++k)
        chart.addPoint(point(start + k, values.at(k)), 0);
}

// n points rising evenly from 0 to top.
inline QVector<double> ramp(int n, double top)
{
    QVector<double> v;
    for (int k = 0; k < n; ++k)
        v << (n > 1 ? top * k / (n - 1) : top);
    return v;
}

// Counts the paints that actually reach the chart.
class CountingChart : public DMMChart
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        DMMChart::paintEvent(event);
    }
};

// Shows the chart with the given plot size under the current margins and lets every pending
// repaint happen.
inline bool showWithPlot(DMMChart& chart, int plotWidth, int plotHeight)
{
    chart.resize(plotWidth + chart.marginLeft() + chart.marginRight(),
                 plotHeight + chart.marginTop() + chart.marginBottom());
    chart.show();
    if (!QTest::qWaitForWindowExposed(&chart))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Mouse events go straight to the chart: QTest's own mouse moves travel through the cursor
// position, which the offscreen platform does not turn into move events reliably.
inline void mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void moveTo(QWidget* w, const QPoint& pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void press(QWidget* w, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, button, button);
}

inline void release(QWidget* w, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// A left-button drag between two widget positions.
inline void drag(QWidget* w, const QPoint& from, const QPoint& to)
{
    press(w, from);
    moveTo(w, to, Qt::LeftButton);
    release(w, to);
}

// The desktop default font of the target platform is about 12 pixels high; some Linux defaults
// are much larger and push labels out of the margins. Positions still come from the metrics.
inline void useCompactFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(12);
    QApplication::setFont(f);
}

// Delivers queued repaint requests.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The chart as it is now on screen, painting it first.
inline QImage snapshot(DMMChart& chart)
{
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool isColor(const QImage& img, int x, int y, const QColor& c)
{
    return img.pixelColor(x, y).rgb() == c.rgb();
}

// The text as drawText(rect exactly as wide as the text, centred) renders it on white.
inline QImage referenceText(const QString& text, const QColor& pen = Qt::black)
{
    const QFontMetrics fm{QFont()};
    QPixmap pm(fm.horizontalAdvance(text), fm.height());
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(pen);
    p.drawText(QRect(0, 0, pm.width(), pm.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
    p.end();
    return pm.toImage().convertToFormat(QImage::Format_RGB32);
}

// True when img shows ref with its top-left corner at (x, y). A glyph's antialiased edge may
// differ a little with its sub-pixel position; a text one pixel off differs in most of its ink.
inline bool showsAt(const QImage& img, const QImage& ref, int x, int y)
{
    if (x < 0 || y < 0 || x + ref.width() > img.width() || y + ref.height() > img.height())
        return false;
    int differing = 0;
    for (int yy = 0; yy < ref.height(); ++yy) {
        for (int xx = 0; xx < ref.width(); ++xx) {
            const QColor a = img.pixelColor(x + xx, y + yy);
            const QColor b = ref.pixelColor(xx, yy);
            const int d =
                qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
            if (d > 96)
                return false;
            differing += d > 24;
        }
    }
    return differing <= qMax(3, ref.width() * ref.height() / 50);
}

inline bool hasInk(const QImage& img, const QRect& area, const QColor& background = Qt::white)
{
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() != background.rgb())
                return true;
    return false;
}

// A one-pixel dotted line: some pixels black, gaps between them, never a long solid run.
inline bool looksDotted(const QVector<QRgb>& pixels)
{
    int black = 0, run = 0, longest = 0;
    for (QRgb p : pixels) {
        const bool dark = qGray(p) < 80;
        black += dark;
        run = dark ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return pixels.size() > 10 && black >= pixels.size() / 5 && black <= pixels.size() * 3 / 5 && longest <= 2;
}

inline QVector<QRgb> column(const QImage& img, int x, int y0, int y1)
{
    QVector<QRgb> v;
    for (int y = y0; y <= y1; ++y)
        v << img.pixel(x, y);
    return v;
}

inline QVector<QRgb> row(const QImage& img, int y, int x0, int x1)
{
    QVector<QRgb> v;
    for (int x = x0; x <= x1; ++x)
        v << img.pixel(x, y);
    return v;
}

} // namespace chartfixture
