#include "dmmchart.h"

#include "chartline.h"
#include "chartpoint.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QTimer>
#include <QVector>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter;
const int kIndicatorMs = 3000;
const int kTimeGridPixels = 80;
const int kTimeLabelGap = 8;
// Tick length plus the gap between a value label and its tick.
const int kLabelOffset = 5 + 2;
// Below this many points per pixel column the literal polyline is as cheap as the envelope.
const double kEnvelopePointsPerColumn = 2.0;
// Window size change per wheel notch (120 eighths of a degree).
const double kWheelZoomPerNotch = 0.8;

// Smallest multiple of 50 whose span reaches minPixels; 0 when none can.
double multipleOf50(double pixelsPerStep, int minPixels, double limit)
{
    const double guess = std::ceil(minPixels / (50.0 * pixelsPerStep));
    if (!std::isfinite(guess) || guess > limit / 50.0)
        return 0.0;
    double k = std::max(guess, 1.0);
    // The division above may land one off the exact product test. Beyond 2^52 a double has no
    // room for a step of one: the guess is as exact as it gets.
    if (k < 4.5e15) {
        while (k > 1.0 && (k - 1.0) * 50.0 * pixelsPerStep >= minPixels)
            k -= 1.0;
        while (k * 50.0 * pixelsPerStep < minPixels)
            k += 1.0;
    }
    return k * 50.0;
}

QString valueLabel(double v, int decimals, bool negated)
{
    QString suffix;
    if (v >= 1000000) {
        v /= 1000000;
        suffix = QStringLiteral("M");
    } else if (v >= 1000) {
        v /= 1000;
        suffix = QStringLiteral("k");
    }
    return QString::number(negated ? -v : v, 'f', decimals) + suffix;
}

} // namespace

DMMChart::DMMChart(QWidget* parent) : QFrame(parent)
{
    setMouseTracking(true);
    m_tmrIndicator = new QTimer(this);
    m_tmrIndicator->setObjectName(QStringLiteral("tmrIndicator"));
    m_tmrIndicator->setSingleShot(true);
    m_tmrIndicator->setInterval(kIndicatorMs);
    connect(m_tmrIndicator, &QTimer::timeout, this, &DMMChart::slotTmrIndicatorTimeout);
    m_lines.append(new ChartLine(this, QColor(250, 150, 0)));
}

DMMChart::~DMMChart()
{
    qDeleteAll(m_lines);
}

void DMMChart::addPoint(ChartPoint* point, int line)
{
    if (!point)
        return;
    if (line < 0 || line >= m_lines.size()) {
        // Nobody else would ever free it.
        delete point;
        return;
    }
    m_lines.at(line)->appendPoint(point);
    if (!m_selecting && !m_zoomHold) {
        m_gridDirty = true;
        update();
    }
}

void DMMChart::clearPoints()
{
    {
        QMutexLocker locker(&m_mutex);
        for (ChartLine* l : qAsConst(m_lines))
            l->clearPoints();
        // A held window would point at points that no longer exist.
        if (m_zoomHold) {
            m_zoomHold = false;
            m_firstIndex = 0;
            m_lastIndex = -1;
            m_indicatorIndex = -1;
        }
    }
    m_gridDirty = true;
    update();
}

bool DMMChart::hasData() const
{
    for (const ChartLine* l : m_lines) {
        if (l->pointCount() > 0)
            return true;
    }
    return false;
}

bool DMMChart::saveImage(const QString& fileName)
{
    if (m_finalLayer.isNull())
        return false;
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix))
        return false;
    // A high-density screen renders more pixels than the widget has; the file keeps the widget's size.
    if (m_finalLayer.devicePixelRatio() != 1.0)
        return m_finalLayer.toImage()
            .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(fileName);
    return m_finalLayer.save(fileName);
}

void DMMChart::setMarginLeft(int margin)
{
    m_marginLeft = margin;
    m_gridDirty = true;
    update();
}

void DMMChart::setMarginBottom(int margin)
{
    m_marginBottom = margin;
}

void DMMChart::setYTitle(const QString& title)
{
    if (title == m_yTitle)
        return;
    m_yTitle = title;
    m_gridDirty = true;
    update();
}

void DMMChart::setXTitle(const QString& title)
{
    if (title == m_xTitle)
        return;
    m_xTitle = title;
    m_gridDirty = true;
    update();
}

void DMMChart::setDecimals(int decimals)
{
    m_decimals = decimals;
}

void DMMChart::setLiteralCurve(bool literal)
{
    m_literalCurve = literal;
    m_gridDirty = true;
    update();
}

const ChartLine* DMMChart::line(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index) : nullptr;
}

int DMMChart::xGridStep(double pixelsPerPoint, int minPixels)
{
    if (!(pixelsPerPoint > 0))
        return 0;
    for (int s : {1, 2, 3, 5, 10, 20, 30, 40}) {
        if (s * pixelsPerPoint >= minPixels)
            return s;
    }
    return int(multipleOf50(pixelsPerPoint, minPixels, INT_MAX));
}

double DMMChart::yGridStep(double pixelsPerUnit, int minPixels)
{
    if (!(pixelsPerUnit > 0))
        return 0.0;
    for (double s : {0.00001, 0.0001, 0.001, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0,
                     30.0, 40.0}) {
        if (s * pixelsPerUnit >= minPixels)
            return s;
    }
    return multipleOf50(pixelsPerUnit, minPixels, 1e300);
}

int DMMChart::zeroY() const
{
    // The range always spans -1.1 .. 1.1 at least, so only the middle case is ever taken; the
    // other two keep the rule whole for a range that would not include 0.
    if (m_minValue >= 0 && m_maxValue >= 0)
        return m_plotRect.bottom();
    if (m_maxValue >= 0)
        return int(m_plotRect.top() + m_yScale * m_maxValue);
    return m_plotRect.top();
}

int DMMChart::leftMarginNeeded(const QFontMetrics& fm) const
{
    const int h = fm.height();
    const int tw = fm.horizontalAdvance(m_yTitle);
    // The rotated title's rows, as drawAxes places it; labels beside it must stay clear of it.
    const int titleBottom = tw / 2 + m_plotRect.height() / 2 + m_plotRect.top();
    const int titleTop = titleBottom - tw;
    int widest = 0;
    int widestBeside = 0;
    if (hasData()) {
        const int zero = zeroY();
        auto measure = [&](int j, bool lower) {
            const int w = fm.horizontalAdvance(valueLabel(j * m_yGridValue, m_decimals, lower));
            const int y = lower ? int(j * m_yGridPixels + zero) : int(zero - j * m_yGridPixels);
            widest = std::max(widest, w);
            if (y - h / 2 <= titleBottom && y - h / 2 + h > titleTop)
                widestBeside = std::max(widestBeside, w);
        };
        for (int j = 0; j <= m_yGridCountPos; ++j)
            measure(j, false);
        for (int j = 1; j <= m_yGridCountNeg; ++j)
            measure(j, true);
    }
    int margin = kLabelOffset + widest;
    if (m_yTitle.isEmpty())
        return margin;
    const int ref = fm.horizontalAdvance(QStringLiteral("000.0k "));
    for (;; ++margin) {
        const int titleLeft = (margin - ref) / 2 - h / 2;
        if (titleLeft >= 0 && margin - kLabelOffset - widestBeside >= titleLeft + h)
            return margin;
    }
}

int DMMChart::bottomMarginNeeded(const QFontMetrics& fm) const
{
    // Time labels from 7 below the plot, then the title, as drawAxes places them.
    const int h = fm.height();
    if (m_xTitle.isEmpty())
        return 7 + h;
    for (int margin = 0;; ++margin) {
        const int titleTop = h + (margin - h) / 2;
        // The title's letters above the frame's bottom line; only a descender may reach it.
        if (titleTop >= 7 + h && titleTop + fm.ascent() <= margin)
            return margin;
    }
}

int DMMChart::indexAtX(int x) const
{
    // The chart always holds series 0.
    const ChartLine::Positions pointX = m_lines.first()->pointX();
    const int count = pointX.size();
    if (count == 0)
        return -1;
    if (x < 0)
        return 0;
    if (x > m_plotRect.width())
        return count - 1;
    // The positions never decrease: the first one at or right of x, or its left neighbour.
    const int k = pointX.lowerBound(x);
    if (k == count)
        return count - 1;
    if (pointX.at(k) == x)
        return k;
    const int p = std::max(k - 1, 0);
    return std::abs(pointX.at(p) - x) > std::abs(pointX.at(k) - x) ? k : p;
}

void DMMChart::slotTmrIndicatorTimeout()
{
    m_indicatorVisible = false;
    update();
}

QPoint DMMChart::plotPosition(const QPoint& widgetPos) const
{
    const int x = std::max(0, std::min(widgetPos.x() - m_plotRect.left(), m_plotRect.width()));
    const int y = std::max(0, std::min(widgetPos.y() - m_plotRect.top(), m_plotRect.height()));
    return QPoint(x, y);
}

void DMMChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasData()) {
        m_indicatorIndex = -1;
        m_indicatorVisible = false;
        update();
        if (!m_selecting) {
            m_selecting = true;
            m_selStart = m_selEnd = plotPosition(event->pos());
        }
    }
    QFrame::mousePressEvent(event);
}

void DMMChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = plotPosition(event->pos());
    if (m_selecting) {
        m_selEnd = pos;
        m_overlayDirty = true;
        update();
    } else {
        const int k = indexAtX(pos.x());
        m_indicatorVisible = k != -1 && k != m_indicatorIndex;
        if (m_indicatorVisible) {
            m_indicatorIndex = k;
            m_tmrIndicator->stop();
            m_tmrIndicator->start(kIndicatorMs);
            m_indicatorDirty = true;
            update();
        }
    }
    QFrame::mouseMoveEvent(event);
}

void DMMChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selecting) {
        if (m_selEnd.x() > m_selStart.x() && m_selEnd.y() > m_selStart.y()) {
            const ChartLine::Positions pointX = m_lines.first()->pointX();
            const int count = pointX.size();
            // The first position at or right of each edge; count when there is none.
            const int atStart = pointX.lowerBound(m_selStart.x());
            const int atEnd = pointX.lowerBound(m_selEnd.x());
            int first = atStart < count ? atStart : 0;
            int last = atEnd < count ? std::max(atEnd - 1, 1) : -1;
            if (last == -1 || last > count - 1)
                last = count - 1;
            if (last - first > 0) {
                m_zoomHold = true;
                m_lastIndex = m_firstIndex + last;
                m_firstIndex = m_firstIndex + first;
            }
        } else {
            m_zoomHold = false;
        }
        m_selecting = false;
        m_gridDirty = true;
        update();
    }
    QFrame::mouseReleaseEvent(event);
}

void DMMChart::resizeEvent(QResizeEvent* event)
{
    const QSize size = event->size();
    m_resizedRect = QRect(m_marginLeft, m_marginTop, size.width() - m_marginLeft - m_marginRight,
                          size.height() - m_marginTop - m_marginBottom);
    m_plotRect = m_resizedRect;
    makeGridLayer(size);
    QFrame::resizeEvent(event);
}

void DMMChart::makeGridLayer(const QSize& size)
{
    const qreal ratio = devicePixelRatioF();
    m_gridLayer = QPixmap(size * ratio);
    m_gridLayer.setDevicePixelRatio(ratio);
    m_gridDirty = true;
}

void DMMChart::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    const int count = m_lines.first()->pointCount();
    const int shown = m_lastIndex - m_firstIndex + 1;
    if (delta == 0 || m_selecting || count == 0 || shown <= 0 || m_plotRect.width() <= 0) {
        QFrame::wheelEvent(event);
        return;
    }
    // Away from the user (positive) zooms in; every notch changes the window by the same factor
    // and at least by one point.
    const double wanted = shown * std::pow(kWheelZoomPerNotch, delta / 120.0);
    int size = int(std::lround(std::min(wanted, double(count))));
    size = delta > 0 ? std::min(size, shown - 1) : std::max(size, shown + 1);
    if (delta > 0 && size < 2) {
        event->accept();
        return;
    }
    const int x = std::max(0, std::min(int(event->position().x()) - m_plotRect.left(), m_plotRect.width()));
    if (size >= count) {
        m_zoomHold = false;
    } else {
        // The point under the pointer stays under it.
        const int anchor = m_firstIndex + std::max(indexAtX(x), 0);
        const double share = double(x) / m_plotRect.width();
        int first = anchor - int(std::lround(share * (size - 1)));
        first = std::max(0, std::min(first, count - size));
        m_zoomHold = true;
        m_firstIndex = first;
        m_lastIndex = first + size - 1;
    }
    m_indicatorIndex = -1;
    m_indicatorVisible = false;
    m_gridDirty = true;
    update();
    event->accept();
}

void DMMChart::prepareRebuild(const QFontMetrics& fm)
{
    const int count = m_lines.first()->pointCount();
    // A held window must still lie within the points; otherwise follow all of them again.
    if (m_zoomHold && (m_firstIndex < 0 || m_lastIndex >= count || m_lastIndex < m_firstIndex))
        m_zoomHold = false;
    if (!m_zoomHold) {
        m_firstIndex = 0;
        m_lastIndex = count - 1;
    }
    // Time labels wider than the usual 80 pixels between grid lines would run into each other.
    m_timeLabelSpan =
        std::max(kTimeGridPixels, fm.horizontalAdvance(QStringLiteral("00:00:00")) + kTimeLabelGap);
    // With fonts whose labels fit the margins the plot is exactly the resized one.
    m_plotRect = m_resizedRect;
    const int bottomNeed = bottomMarginNeeded(fm);
    const int bottomMargin = height() - 1 - m_plotRect.bottom();
    if (bottomNeed > bottomMargin)
        m_plotRect.setBottom(height() - 1 - bottomNeed);
    computeScale();
    computeGrid();
    // The value labels follow from the range; the time axis from the width that is left.
    const int leftNeed = leftMarginNeeded(fm);
    if (leftNeed > m_plotRect.left()) {
        m_plotRect.setLeft(leftNeed);
        computeScale();
        computeGrid();
    }
    for (ChartLine* l : qAsConst(m_lines))
        l->computePixels();
}

void DMMChart::computeScale()
{
    for (ChartLine* l : qAsConst(m_lines))
        l->computeRange();
    m_minValue = -1.0;
    m_maxValue = 1.0;
    for (const ChartLine* l : qAsConst(m_lines)) {
        if (l->maxValue() > m_maxValue)
            m_maxValue = l->maxValue();
        if (l->minValue() <= m_minValue)
            m_minValue = l->minValue();
    }
    m_maxValue = m_maxValue + std::fabs(m_maxValue) / 10;
    m_minValue = m_minValue - std::fabs(m_minValue) / 10;
    m_yScale = m_plotRect.height() / (m_maxValue - m_minValue);
    m_xScale = 0.0;
    if (m_lastIndex - m_firstIndex >= 0)
        m_xScale = double(m_plotRect.width()) / (m_lastIndex - m_firstIndex + 1);
    for (ChartLine* l : qAsConst(m_lines))
        l->setScales(m_xScale, m_yScale);
}

void DMMChart::computeGrid()
{
    m_xGridCount = m_yGridCountPos = m_yGridCountNeg = 0;
    if (!hasData())
        return;
    m_xGridPoints = xGridStep(m_xScale, m_timeLabelSpan);
    m_xGridPixels = m_xGridPoints * m_xScale;
    m_yGridValue = yGridStep(m_yScale, 30);
    m_yGridPixels = m_yScale * m_yGridValue;
    // A plot squeezed below its margins has no room for a grid.
    if (!(m_xGridPixels > 0) || !(m_yGridPixels > 0))
        return;
    m_xGridCount = int(m_plotRect.width() / m_xGridPixels);

    const int up = int(m_maxValue * m_yScale / m_yGridPixels);
    const int down = int(std::fabs(m_minValue) * m_yScale / m_yGridPixels);
    // As in zeroY, the range always includes -1.1 .. 1.1: only the second case is ever taken.
    if (m_minValue >= 0 && m_maxValue >= 0) {
        m_yGridCountPos = up;
        m_yGridCountNeg = 0;
    } else if (m_minValue <= 0) {
        m_yGridCountPos = m_maxValue >= 0 ? up : 0;
        m_yGridCountNeg = down;
    }
}

void DMMChart::paintEvent(QPaintEvent* event)
{
    QPainter widgetPainter(this);
    {
        QMutexLocker locker(&m_mutex);
        bool rebuilt = false;
        // Moved to a screen of another pixel density (or painted before the first resize).
        if (m_gridLayer.isNull() || m_gridLayer.devicePixelRatio() != devicePixelRatioF())
            makeGridLayer(size());
        if (m_gridDirty) {
            m_gridDirty = false;
            if (!m_gridLayer.isNull()) {
                QPainter p(&m_gridLayer);
                prepareRebuild(p.fontMetrics());
                p.fillRect(0, 0, width(), height(), m_backgroundColor);
                p.save();
                drawAxes(p);
                p.restore();
            } else {
                // A widget without pixels still keeps its window and scales current.
                prepareRebuild(QFontMetrics(font()));
            }
            rebuilt = true;
        }
        if (m_curveDirty || rebuilt) {
            m_curveDirty = false;
            m_curveLayer = m_gridLayer;
            if (hasData() && !m_curveLayer.isNull()) {
                QPainter p(&m_curveLayer);
                for (const ChartLine* l : qAsConst(m_lines))
                    drawLine(p, l);
                rebuilt = true;
            }
        }
        if (m_overlayDirty || rebuilt) {
            m_overlayDirty = false;
            m_overlayLayer = m_curveLayer;
            if (m_selecting && !m_overlayLayer.isNull()) {
                QPainter p(&m_overlayLayer);
                drawSelection(p);
            }
            rebuilt = true;
        }
        if (m_indicatorDirty || rebuilt) {
            // While the timer runs, every repaint recomposes so a hidden indicator goes away.
            if (!m_tmrIndicator->isActive())
                m_indicatorDirty = false;
            m_finalLayer = m_overlayLayer;
            if (hasData() && m_indicatorVisible && !m_finalLayer.isNull()) {
                QPainter p(&m_finalLayer);
                p.save();
                drawIndicator(p);
                p.restore();
            }
        }
    }
    widgetPainter.drawPixmap(0, 0, width(), height(), m_finalLayer);
    QFrame::paintEvent(event);
}

void DMMChart::drawAxes(QPainter& painter)
{
    const QFontMetrics fm = painter.fontMetrics();
    const int h = fm.height();
    const int L = m_plotRect.left();
    const int T = m_plotRect.top();
    const int R = m_plotRect.right();
    const int B = m_plotRect.bottom();
    const QPen solid = painter.pen();
    const QPen dotted(Qt::black, 1, Qt::DotLine);
    const bool data = hasData();

    painter.drawLine(L - 1, B + 1, R + 1, B + 1);

    if (data) {
        QVector<QLine> ticks;
        QVector<QLine> grid;
        for (int i = 0; i < m_xGridCount; ++i) {
            const int x = int(i * m_xGridPixels + L + 0.5);
            ticks.append(QLine(x, B, x, B + 5));
            grid.append(QLine(x, T, x, B));
        }
        painter.drawLines(ticks);
        painter.setPen(dotted);
        painter.drawLines(grid);
        painter.setPen(solid);

        const ChartLine* series = m_lines.first();
        for (int i = 0; i < m_xGridCount; ++i) {
            // The grid count keeps every labelled point inside the window; the check guards a
            // window left over by clearPoints.
            const int index = m_xGridPoints * i + m_firstIndex;
            if (index < 0 || index >= series->pointCount())
                break;
            const int x = int(i * m_xGridPixels + L + 0.5);
            const QString text = series->pointAt(index)->time.toString(QStringLiteral("hh:mm:ss"));
            const int w = fm.horizontalAdvance(text);
            painter.drawText(QRect(x - w / 2, B + 7, w, h), kTextFlags, text);
        }
    }

    painter.drawLine(L - 1, T - 1, L - 1, B + 1);

    if (data) {
        const int zero = zeroY();
        // Upper half first, then the lower half below the zero line, which the upper half has
        // already drawn and labelled.
        for (int half = 0; half < 2; ++half) {
            const bool lower = half == 1;
            const int steps = lower ? m_yGridCountNeg : m_yGridCountPos;
            QVector<QLine> ticks;
            QVector<QLine> grid;
            QVector<int> rows;
            for (int j = lower ? 1 : 0; j <= steps; ++j) {
                const int y = lower ? int(j * m_yGridPixels + zero) : int(zero - j * m_yGridPixels);
                rows.append(y);
                ticks.append(QLine(L, y, L - 5, y));
                grid.append(QLine(L, y, L + m_plotRect.width(), y));
            }
            painter.drawLines(ticks);
            painter.setPen(dotted);
            painter.drawLines(grid);
            painter.setPen(solid);
            for (int r = 0; r < rows.size(); ++r) {
                const int j = lower ? r + 1 : r;
                const QString text = valueLabel(j * m_yGridValue, m_decimals, lower);
                const int w = fm.horizontalAdvance(text);
                painter.drawText(QRect(L - kLabelOffset - w, rows.at(r) - h / 2, w, h), kTextFlags, text);
            }
        }
    }

    const int tw = fm.horizontalAdvance(m_yTitle);
    const int ref = fm.horizontalAdvance(QStringLiteral("000.0k "));
    painter.save();
    painter.translate((L - ref) / 2 - h / 2, tw / 2 + m_plotRect.height() / 2 + T);
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, tw, h), kTextFlags, m_yTitle);
    painter.restore();

    // Placed from the value title's width, not its own.
    const int bottomMargin = std::max(m_marginBottom, height() - 1 - B);
    painter.drawText(QRect(L + m_plotRect.width() / 2 - tw, B + h + (bottomMargin - h) / 2,
                           fm.horizontalAdvance(m_xTitle), h),
                     kTextFlags, m_xTitle);
}

void DMMChart::drawLine(QPainter& painter, const ChartLine* series)
{
    const MinMaxEnvelope& envelope = series->envelope();
    if (envelope.size() == 0)
        return;
    // Another series may hold fewer points than series 0, which defines the window.
    const int last = std::min(m_lastIndex, envelope.size() - 1);
    const int first = std::max(m_firstIndex, 0);
    if (last < first)
        return;
    const int L = m_plotRect.left();
    const int zero = zeroY();
    const double xScale = series->xScale();
    const double yScale = series->yScale();
    const double* values = envelope.values();
    auto rowOf = [&](double v) { return int(zero - yScale * v); };
    auto columnOf = [&](int k) { return int(k * xScale + L); };
    painter.setPen(QPen(series->color(), 1, Qt::SolidLine));

    // A run of joined vertices; a lone point between two gaps shows as a dot.
    QPolygon run;
    auto flush = [&] {
        if (run.size() == 1)
            painter.drawPoint(run.first());
        else if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };

    const int n = last - first + 1;
    if (m_literalCurve || n <= kEnvelopePointsPerColumn * std::max(m_plotRect.width(), 1)) {
        run.reserve(n);
        for (int k = 0; k < n; ++k) {
            const double v = values[first + k];
            if (MinMaxEnvelope::isGap(v))
                flush();
            else
                run.append(QPoint(columnOf(k), rowOf(v)));
        }
        flush();
        return;
    }

    // Many points per column: all vertices of a column share its x, so the literal polyline
    // covers exactly its minimum to its maximum there, entered at its first point and left at
    // its last. A one-pixel-wide rectangle fills that span at a fraction of a stroke's cost;
    // lines join each column's last point to the next column's first. The window's last column
    // is stroked as the polyline ends, without its final pixel.
    QVector<QRect> spans;
    QVector<QLine> joins;
    spans.reserve(m_plotRect.width() + 2);
    joins.reserve(m_plotRect.width() + 2);
    bool joinable = false;
    QPoint previousLast;
    int a = 0;
    while (a < n) {
        const int column = columnOf(a);
        // The first window index of the next column, found from the same arithmetic the
        // vertices use so that no point changes column.
        int next = std::max(a + 1, int(std::ceil((column + 1 - L) / xScale)));
        while (next - 1 > a && columnOf(next - 1) > column)
            --next;
        while (next < n && columnOf(next) <= column)
            ++next;
        next = std::min(next, n);
        const int b = next - 1;
        const double firstValue = values[first + a];
        const double lastValue = values[first + b];
        double lo = 0.0;
        double hi = 0.0;
        if (!envelope.range(first + a, first + b, lo, hi)) {
            joinable = false;
        } else {
            const bool entered = joinable && !MinMaxEnvelope::isGap(firstValue);
            if (next == n) {
                if (entered)
                    run.append(previousLast);
                if (!MinMaxEnvelope::isGap(firstValue))
                    run.append(QPoint(column, rowOf(firstValue)));
                run.append(QPoint(column, rowOf(lo)));
                run.append(QPoint(column, rowOf(hi)));
                if (!MinMaxEnvelope::isGap(lastValue))
                    run.append(QPoint(column, rowOf(lastValue)));
            } else {
                if (entered)
                    joins.append(QLine(previousLast, QPoint(column, rowOf(firstValue))));
                const int top = rowOf(hi);
                spans.append(QRect(column, top, 1, rowOf(lo) - top + 1));
            }
            joinable = !MinMaxEnvelope::isGap(lastValue);
            previousLast = QPoint(column, joinable ? rowOf(lastValue) : 0);
        }
        a = next;
    }
    for (const QRect& span : qAsConst(spans))
        painter.fillRect(span, series->color());
    painter.drawLines(joins);
    flush();
}

void DMMChart::drawSelection(QPainter& painter)
{
    const int L = m_plotRect.left();
    const int T = m_plotRect.top();
    QPolygon rect;
    rect << QPoint(L + m_selStart.x(), T + m_selStart.y()) << QPoint(L + m_selEnd.x(), T + m_selStart.y())
         << QPoint(L + m_selEnd.x(), T + m_selEnd.y()) << QPoint(L + m_selStart.x(), T + m_selEnd.y());
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(rect);
}

void DMMChart::drawIndicator(QPainter& painter)
{
    if (!hasData() || m_indicatorIndex == -1)
        return;
    const ChartLine::Positions pointX = m_lines.first()->pointX();
    if (m_indicatorIndex >= pointX.size())
        m_indicatorIndex = pointX.size() - 1;
    // Points added during a zoom held over a cleared chart leave the window empty.
    if (m_indicatorIndex < 0)
        return;

    const QFontMetrics fm = painter.fontMetrics();
    const int h = fm.height();
    const int T = m_plotRect.top();
    const int B = m_plotRect.bottom();
    const int R = m_plotRect.right();
    painter.setPen(m_indicatorColor);

    int x = m_plotRect.left() + pointX.at(m_indicatorIndex);
    painter.drawLine(x, T, x, B);

    int bottom = T;
    for (const ChartLine* l : qAsConst(m_lines)) {
        // Only a second series, which the chart never has, could hold fewer points than series 0.
        const int index = m_firstIndex + m_indicatorIndex;
        if (index < 0 || index >= l->pointCount())
            continue;
        const ChartPoint* point = l->pointAt(index);
        const QString text =
            QStringLiteral("%1: %2\r\n")
                .arg(point->time.toString(QStringLiteral("hh:mm:ss")), point->label.toString());
        const int w = fm.horizontalAdvance(text);
        if (x + 2 + w >= R)
            x = x - 2 - w;
        else
            x = x + 2;
        painter.drawText(QRect(x, bottom - h, w, h), kTextFlags, text);
        bottom = bottom - h + 1;
    }
}
