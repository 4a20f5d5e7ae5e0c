/*
 * Draws two test curves on shared axes: resistance on decades against elapsed minutes. The axis
 * comes from TestCurveView::axisFor over the readings of both curves, so both fit on it. paint()
 * sizes its margins from the font, then draws the decade and minute grid, the labels, a legend and
 * the minimum line. It draws the overlay curve dashed and the main curve solid above it. The
 * widget only keeps its data and calls paint() over its whole rectangle.
 */
#include "curveoverlayview.h"

#include "ohmstext.h"
#include "testcurveview.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The tests window's axis, over both curves.
TestCurveView::Data axisData(const CurveOverlayView::Data& data)
{
    TestCurveView::Data d;
    for (const CurveOverlayView::Curve* c : {&data.main, &data.overlay}) {
        for (const HistoryReading& r : c->readings) {
            InsulationTest::Sample s;
            s.seconds = r.elapsedSeconds;
            // An over-range reading carries NaN in place of a resistance, with its overRange flag
            // kept.
            s.ohms = r.overRange ? std::nan("") : r.resistanceOhm;
            s.overRange = r.overRange;
            d.samples << s;
        }
    }
    d.minimumOhms = data.minimumOhms;
    return d;
}

// Whether both legend entries fit on one line.
bool legendBeside(const QRect& area, double left, const QFontMetrics& fm, const CurveOverlayView::Data& data)
{
    // Both labels with their dashes, plus a three-character gap between them; an empty overlay
    // label always counts as fitting.
    const double both = fm.horizontalAdvance(QStringLiteral("\u2014 ") + data.main.label) +
                        fm.averageCharWidth() * 3 +
                        fm.horizontalAdvance(QStringLiteral("\u2014 ") + data.overlay.label);
    return data.overlay.label.isEmpty() || left + both <= area.right();
}

void drawCurve(QPainter& painter, const TestCurveView::Axis& axis, const QRectF& plot,
               const QVector<HistoryReading>& readings, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    bool open = false;
    for (const HistoryReading& r : readings) {
        const double x = TestCurveView::xOf(axis, plot, r.elapsedSeconds);
        // An over-range or non-positive reading breaks the path, since it has no place on a log
        // scale. An over-range reading also gets a six-pixel tick down from the top edge at its
        // time.
        if (r.overRange || !(r.resistanceOhm > 0)) {
            open = false;
            if (r.overRange)
                painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.top() + 6));
            continue;
        }
        const QPointF p(x, TestCurveView::yOf(axis, plot, r.resistanceOhm));
        // moveTo starts a new piece after a break; lineTo joins the previous drawn point.
        open ? path.lineTo(p) : path.moveTo(p);
        open = true;
    }
    painter.drawPath(path);
}

} // namespace

CurveOverlayView::CurveOverlayView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("curveOverlay"));
}

void CurveOverlayView::setData(const Data& data)
{
    m_data = data;
    update();
}

QSize CurveOverlayView::sizeHint() const
{
    // Sized in font units: about 50 characters by 16 lines preferred, and 30 by 8 at least.
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.averageCharWidth() * 50, fm.height() * 16);
}

QSize CurveOverlayView::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.averageCharWidth() * 30, fm.height() * 8);
}

void CurveOverlayView::paint(QPainter& painter, const QRect& area, const Data& data)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const QFontMetrics fm = painter.fontMetrics();
    if (data.main.readings.isEmpty()) {
        painter.setPen(Qt::gray);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                         QObject::tr("The curve of the chosen test shows here."));
        painter.restore();
        return;
    }
    const TestCurveView::Axis axis = TestCurveView::axisFor(axisData(data));
    // The margins follow the font: the decade labels on the left, a legend line above and the
    // minutes with their title below.
    const double left = area.left() + fm.horizontalAdvance(QStringLiteral("100 M\u03A9")) + 10;
    const int legendLines = legendBeside(area, left, fm, data) ? 1 : 2;
    // Leaves room above for one or two legend lines plus a gap, two average characters on the
    // right, and two text lines plus six pixels below for the minutes and their title.
    const QRectF plot = QRectF(area).adjusted(left - area.left(), fm.height() * (legendLines + 0.6),
                                              -fm.averageCharWidth() * 2, -(fm.height() * 2 + 6));
    // An area too small for a plot keeps only its white fill.
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }

    painter.setPen(QPen(QColor(225, 225, 225), 1));
    // A light grid line at every whole decade and, below, at every labelled minute.
    for (int d = int(axis.logLow); d <= int(axis.logHigh); ++d) {
        const double y = TestCurveView::yOf(axis, plot, std::pow(10.0, d));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("00")) * 2;
    int minuteStep = 1;
    // Minute labels thin out in steps of 1, 2, 5, 10, 20 and so on until they fit. Example: 30
    // minutes with 20-pixel labels on a 250-pixel plot needs 600 pixels at step 1 and 300 at step
    // 2, but 120 at step 5, so every fifth minute is labelled.
    while (axis.minutes / minuteStep * labelWidth > plot.width())
        minuteStep = minuteStep == 1 ? 2 : minuteStep == 2 ? 5 : minuteStep * 2;
    for (int m = 0; m <= axis.minutes; m += minuteStep) {
        const double x = TestCurveView::xOf(axis, plot, m * 60.0);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    const int decades = int(axis.logHigh - axis.logLow);
    // Decade labels skip decades so each gets about 1.2 text lines of height. Example: 8 decades
    // of 15-pixel text on a 100-pixel plot gives ceil(8*15*1.2/100) = ceil(1.44) = 2, so every
    // second decade is labelled.
    const int decadeStep = std::max(1, int(std::ceil(decades * fm.height() * 1.2 / plot.height())));
    for (int d = int(axis.logLow); d <= int(axis.logHigh); d += decadeStep) {
        const double y = TestCurveView::yOf(axis, plot, std::pow(10.0, d));
        painter.drawText(
            QRectF(area.left(), y - fm.height() / 2.0, plot.left() - area.left() - 4, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, OhmsText::format(std::pow(10.0, d)));
    }
    for (int m = 0; m <= axis.minutes; m += minuteStep) {
        const double x = TestCurveView::xOf(axis, plot, m * 60.0);
        painter.drawText(QRectF(x - labelWidth / 2.0, plot.bottom() + 2, labelWidth, fm.height()),
                         Qt::AlignCenter, QString::number(m));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2 + fm.height(), plot.width(), fm.height()),
                     Qt::AlignCenter, QObject::tr("elapsed time (min)"));

    // Legend: the chosen test, then the one laid over it, beside it or under it.
    {
        const QString main = QStringLiteral("\u2014 ") + data.main.label;
        const QString overlay = QStringLiteral("\u2014 ") + data.overlay.label;
        const double y = area.top() + fm.ascent() + 2;
        painter.setPen(mainColor());
        // Elided to the width left between the plot's left edge and the area's right edge.
        painter.drawText(QPointF(plot.left(), y),
                         fm.elidedText(main, Qt::ElideRight, int(area.right() - plot.left())));
        if (!data.overlay.label.isEmpty()) {
            const bool beside = legendBeside(area, plot.left(), fm, data);
            // Beside means after the main label and a three-character gap; otherwise the overlay
            // label goes on the next line at the plot's left edge.
            const double x =
                beside ? plot.left() + fm.horizontalAdvance(main) + fm.averageCharWidth() * 3 : plot.left();
            painter.setPen(overlayColor());
            painter.drawText(QPointF(x, beside ? y : y + fm.height()),
                             fm.elidedText(overlay, Qt::ElideRight, int(area.right() - x)));
        }
    }

    // Clipped to the plot plus one pixel, so the minimum line and the curves stay out of the
    // margins without cutting the frame line.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    if (data.minimumOhms > 0) {
        const double y = TestCurveView::yOf(axis, plot, data.minimumOhms);
        painter.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawText(QPointF(plot.left() + 4, y - 3),
                         QObject::tr("minimum %1").arg(OhmsText::format(data.minimumOhms)));
    }
    // The overlay is drawn first, so the main curve lies over it where the two cross.
    drawCurve(painter, axis, plot, data.overlay.readings, QPen(overlayColor(), 2, Qt::DashLine));
    drawCurve(painter, axis, plot, data.main.readings, QPen(mainColor(), 2));
    painter.restore();
}

void CurveOverlayView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paint(painter, rect(), m_data);
}
