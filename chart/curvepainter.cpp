#include "curvepainter.h"

#include "chartline.h"
#include "chartviewport.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below this many points per pixel column the literal polyline is as cheap as the envelope.
const double kEnvelopePointsPerColumn = 2.0;
// Rows filled across all spans before going on: a few pages of an image of any usual width.
const int kBandRows = 64;

// Fills rows from .. to - 1 of the spans (device pixels) in an image of 32-bit pixels.
void fillRows(uchar* bits, qsizetype stride, const QVector<QRect>& spans, int from, int to, QRgb pixel)
{
    for (const QRect& d : spans) {
        const int first = std::max(d.top(), from);
        const int end = std::min(d.bottom() + 1, to);
        if (first >= end)
            continue;
        uchar* row = bits + first * stride + d.left() * qsizetype(sizeof(QRgb));
        // Spans are one pixel wide at one device pixel per pixel: a store per row.
        if (d.width() == 1) {
            for (int y = first; y < end; ++y, row += stride)
                *reinterpret_cast<QRgb*>(row) = pixel;
            continue;
        }
        for (int y = first; y < end; ++y, row += stride) {
            auto* line = reinterpret_cast<QRgb*>(row);
            std::fill(line, line + d.width(), pixel);
        }
    }
}

} // namespace

CurvePainter::CurvePainter(QPainter& painter, const ChartViewport& viewport, const ChartLine& series)
    : m_painter(painter), m_viewport(viewport), m_series(series), m_color(series.color()),
      m_xScale(viewport.xScale()), m_left(viewport.plot().left())
{
}

void CurvePainter::paint(bool literal, const QImage* below)
{
    m_below = below;
    const int count = m_series.pointCount();
    // Another series may hold fewer points than series 0, which defines the window.
    const int last = std::min(m_viewport.lastIndex(), count - 1);
    const int first = std::max(m_viewport.firstIndex(), 0);
    if (count == 0 || last < first) {
        copyBelow();
        return;
    }
    m_painter.setPen(QPen(m_color, 1, Qt::SolidLine));
    const int n = last - first + 1;
    if (literal || n <= kEnvelopePointsPerColumn * std::max(m_viewport.plot().width(), 1))
        literalPass(first, n);
    else
        envelopePass(first, n);
}

void CurvePainter::copyBelow()
{
    if (!m_below)
        return;
    auto* image = static_cast<QImage*>(m_painter.device());
    if (m_painter.device()->devType() == QInternal::Image && image->size() == m_below->size() &&
        image->format() == m_below->format()) {
        copyBelow(0, image->height() - 1);
    } else {
        m_painter.save();
        m_painter.resetTransform();
        m_painter.setClipping(false);
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        m_painter.drawImage(QPointF(0, 0), *m_below);
        m_painter.restore();
    }
    m_below = nullptr;
}

void CurvePainter::copyBelow(int first, int last)
{
    auto* image = static_cast<QImage*>(m_painter.device());
    const qsizetype stride = image->bytesPerLine();
    if (last >= first)
        std::memcpy(image->scanLine(first), m_below->constScanLine(first),
                    size_t(stride) * size_t(last - first + 1));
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
    copyBelow();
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
    // The smallest value above 0 only where the axis shows no other: asked for, it may cost
    // reading more of the values.
    const bool logarithmic = m_viewport.isLogarithmic();
    const bool any = m_series.valueRange(first + a, first + b, lo, hi, logarithmic ? &minPositive : nullptr);
    if (logarithmic)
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

QImage* CurvePainter::directImage(int* ratio) const
{
    QPaintDevice* device = m_painter.device();
    const qreal r = device->devicePixelRatioF();
    *ratio = int(r);
    auto* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // An image in a 32-bit opaque format at a whole pixel ratio, painted without a transform or
    // clip, takes the pixels directly.
    if (!image || *ratio != r || image->format() != QImage::Format_RGB32 || m_painter.hasClipping() ||
        !m_painter.worldTransform().isIdentity())
        return nullptr;
    if (m_below && (m_below->size() != image->size() || m_below->format() != image->format()))
        return nullptr;
    return image;
}

void CurvePainter::fillSpans()
{
    int r = 1;
    QImage* image = directImage(&r);
    // One painter call per span costs more than the span's pixels.
    if (!image) {
        copyBelow();
        for (const QRect& span : qAsConst(m_spans))
            m_painter.fillRect(span, m_color);
        return;
    }
    const QRect bounds = image->rect();
    // In device pixels, within the image, with the rows they cover in all.
    QVector<QRect> pixels;
    pixels.reserve(m_spans.size());
    int top = bounds.bottom() + 1;
    int bottom = bounds.top() - 1;
    for (const QRect& span : qAsConst(m_spans)) {
        const QRect d = QRect(span.x() * r, span.y() * r, span.width() * r, span.height() * r) & bounds;
        if (d.isEmpty())
            continue;
        pixels.append(d);
        top = std::min(top, d.top());
        bottom = std::max(bottom, d.bottom());
    }
    if (m_below) {
        top = bounds.top();
        bottom = bounds.bottom();
    }
    // A band of rows at a time across all spans: down one column, nearly every row lies in
    // another page of memory, which costs more than the store. What lies below is copied a band
    // at a time too, just before its spans, which then find its rows in the cache.
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (int band = top; band <= bottom; band += kBandRows) {
        const int bandEnd = std::min(band + kBandRows, bottom + 1);
        if (m_below)
            copyBelow(band, bandEnd - 1);
        fillRows(bits, stride, pixels, band, bandEnd, m_color.rgb());
    }
    m_below = nullptr;
}
