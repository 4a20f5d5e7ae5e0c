#include "curvepainter.h"

#include "chartline.h"
#include "chartviewport.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Below this many points per pixel column the literal polyline is as cheap as the envelope.
const double kEnvelopePointsPerColumn = 2.0;

} // namespace

CurvePainter::CurvePainter(QPainter& painter, const ChartViewport& viewport, const ChartLine& series)
    : m_painter(painter), m_viewport(viewport), m_series(series), m_color(series.color()),
      m_xScale(viewport.xScale()), m_left(viewport.plot().left())
{
}

void CurvePainter::paint(bool literal)
{
    const int count = m_series.pointCount();
    if (count == 0)
        return;
    // Another series may hold fewer points than series 0, which defines the window.
    const int last = std::min(m_viewport.lastIndex(), count - 1);
    const int first = std::max(m_viewport.firstIndex(), 0);
    if (last < first)
        return;
    m_painter.setPen(QPen(m_color, 1, Qt::SolidLine));
    const int n = last - first + 1;
    if (literal || n <= kEnvelopePointsPerColumn * std::max(m_viewport.plot().width(), 1))
        literalPass(first, n);
    else
        envelopePass(first, n);
}

void CurvePainter::flush()
{
    if (m_run.size() == 1) {
        const QPoint p = m_run.first();
        m_painter.fillRect(QRect(p.x() - kDotSize / 2, p.y() - kDotSize / 2, kDotSize, kDotSize), m_color);
    } else if (m_run.size() > 1) {
        m_painter.drawPolyline(m_run);
    }
    m_run.clear();
}

void CurvePainter::literalPass(int first, int n)
{
    m_run.reserve(n);
    for (int k = 0; k < n; ++k) {
        const double v = m_series.valueAt(first + k);
        if (m_viewport.isGap(v))
            flush();
        else
            m_run.append(QPoint(columnOf(k), m_viewport.rowOf(v)));
    }
    flush();
}

// Many points per column: all vertices of a column share its x, so the literal polyline covers
// exactly its minimum to its maximum there, entered at its first point and left at its last. A
// one-pixel-wide rectangle fills that span at a fraction of a stroke's cost; lines join each
// column's last point to the next column's first. The window's last column is stroked as the
// polyline ends, without its final pixel.
void CurvePainter::envelopePass(int first, int n)
{
    const int width = m_viewport.plot().width();
    m_spans.reserve(width + 2);
    m_joins.reserve(width + 2);
    m_joinable = false;
    for (int a = 0; a < n;) {
        const int next = nextColumnStart(a, n);
        envelopeColumn(first, a, next - 1, next == n);
        a = next;
    }
    fillSpans();
    m_painter.drawLines(m_joins);
    flush();
}

int CurvePainter::nextColumnStart(int a, int n) const
{
    const int column = columnOf(a);
    // Found from the same arithmetic the vertices use, so that no point changes column.
    int next = std::max(a + 1, int(std::ceil((column + 1 - m_left) / m_xScale)));
    while (next - 1 > a && columnOf(next - 1) > column)
        --next;
    while (next < n && columnOf(next) <= column)
        ++next;
    return std::min(next, n);
}

void CurvePainter::envelopeColumn(int first, int a, int b, bool lastColumn)
{
    const int column = columnOf(a);
    double lo = 0.0;
    double hi = 0.0;
    double minPositive = 0.0;
    const bool any = m_series.valueRange(first + a, first + b, lo, hi, &minPositive);
    if (m_viewport.isLogarithmic())
        lo = minPositive;
    if (!any || m_viewport.isGap(lo) || m_viewport.isGap(hi)) {
        m_joinable = false;
        return;
    }
    const double firstValue = m_series.valueAt(first + a);
    const double lastValue = m_series.valueAt(first + b);
    const bool firstShown = !m_viewport.isGap(firstValue);
    const bool entered = m_joinable && firstShown;
    if (lastColumn) {
        if (entered)
            m_run.append(m_previousLast);
        if (firstShown)
            m_run.append(QPoint(column, m_viewport.rowOf(firstValue)));
        m_run.append(QPoint(column, m_viewport.rowOf(lo)));
        m_run.append(QPoint(column, m_viewport.rowOf(hi)));
        if (!m_viewport.isGap(lastValue))
            m_run.append(QPoint(column, m_viewport.rowOf(lastValue)));
    } else {
        if (entered)
            m_joins.append(QLine(m_previousLast, QPoint(column, m_viewport.rowOf(firstValue))));
        const int top = m_viewport.rowOf(hi);
        m_spans.append(QRect(column, top, 1, m_viewport.rowOf(lo) - top + 1));
    }
    m_joinable = !m_viewport.isGap(lastValue);
    m_previousLast = QPoint(column, m_joinable ? m_viewport.rowOf(lastValue) : 0);
}

void CurvePainter::fillSpans()
{
    QPaintDevice* device = m_painter.device();
    const qreal ratio = device->devicePixelRatioF();
    const int r = int(ratio);
    auto* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // One painter call per span costs more than the span's pixels; an image in a 32-bit opaque
    // format at a whole pixel ratio, painted without a transform or clip, takes them directly.
    if (!image || r != ratio || image->format() != QImage::Format_RGB32 || m_painter.hasClipping() ||
        !m_painter.worldTransform().isIdentity()) {
        for (const QRect& span : qAsConst(m_spans))
            m_painter.fillRect(span, m_color);
        return;
    }
    const QRgb pixel = m_color.rgb();
    const QRect bounds = image->rect();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& span : qAsConst(m_spans)) {
        const QRect d = QRect(span.x() * r, span.y() * r, span.width() * r, span.height() * r) & bounds;
        if (d.isEmpty())
            continue;
        uchar* row = bits + d.top() * stride + d.left() * qsizetype(sizeof(QRgb));
        // Spans are one pixel wide at one device pixel per pixel: a store per row, no loop.
        if (d.width() == 1) {
            for (int y = d.top(); y <= d.bottom(); ++y, row += stride)
                *reinterpret_cast<QRgb*>(row) = pixel;
            continue;
        }
        for (int y = d.top(); y <= d.bottom(); ++y, row += stride) {
            auto* line = reinterpret_cast<QRgb*>(row);
            std::fill(line, line + d.width(), pixel);
        }
    }
}
