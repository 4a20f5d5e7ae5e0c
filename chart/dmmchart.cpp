#include "dmmchart.h"

#include "chartline.h"
#include "chartpoint.h"
#include "curvepainter.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const int kIndicatorMs = 3000;

} // namespace

DMMChart::DMMChart(QWidget* parent) : QFrame(parent)
{
    setMouseTracking(true);
    // Every pixel comes from the layers: the background under them need not be filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tmrIndicator = new QTimer(this);
    m_tmrIndicator->setObjectName(QStringLiteral("tmrIndicator"));
    m_tmrIndicator->setSingleShot(true);
    m_tmrIndicator->setInterval(kIndicatorMs);
    connect(m_tmrIndicator, &QTimer::timeout, this, &DMMChart::slotTmrIndicatorTimeout);
    m_tmrNewPoints = new QTimer(this);
    m_tmrNewPoints->setSingleShot(true);
    connect(m_tmrNewPoints, &QTimer::timeout, this, qOverload<>(&QWidget::update));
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
    if (!m_selecting && !m_viewport.isZoomHold())
        requestRebuildForPoints();
}

void DMMChart::addPoints(const QList<ChartPoint*>& points, int line)
{
    if (line < 0 || line >= m_lines.size()) {
        qDeleteAll(points);
        return;
    }
    for (ChartPoint* point : points) {
        if (point)
            m_lines.at(line)->appendPoint(point);
    }
    if (!points.isEmpty() && !m_selecting && !m_viewport.isZoomHold())
        requestRebuildForPoints();
}

void DMMChart::expectPoints(qint64 more, int line)
{
    if (line >= 0 && line < m_lines.size())
        m_lines.at(line)->expectPoints(more);
}

void DMMChart::clearPoints()
{
    for (ChartLine* l : qAsConst(m_lines))
        l->clearPoints();
    forgetHighlightedPoints();
    // A held window would point at points that no longer exist.
    if (m_viewport.isZoomHold()) {
        m_viewport.clear();
        m_indicatorIndex = -1;
    }
    requestRebuild();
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
    const QImage image = m_layers.composed([this](QPainter& p) {
        OverlayPainter::paintIndicator(p, m_shownIndicator, m_indicatorColor, m_indicatorTexts);
    });
    if (image.isNull())
        return false;
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix))
        return false;
    // A high-density screen renders more pixels than the widget has; the file keeps the widget's size.
    if (image.devicePixelRatio() != 1.0)
        return image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(fileName);
    return image.save(fileName);
}

void DMMChart::setMarginLeft(int margin)
{
    m_margins.left = margin;
    requestRebuild();
}

void DMMChart::setMarginBottom(int margin)
{
    m_margins.bottom = margin;
}

void DMMChart::setYTitle(const QString& title)
{
    if (title == m_yTitle)
        return;
    m_yTitle = title;
    requestRebuild();
}

void DMMChart::setXTitle(const QString& title)
{
    if (title == m_xTitle)
        return;
    m_xTitle = title;
    requestRebuild();
}

void DMMChart::setDecimals(int decimals)
{
    m_decimals = decimals;
}

void DMMChart::setLiteralCurve(bool literal)
{
    m_literalCurve = literal;
    requestRebuild();
}

void DMMChart::setLogarithmic(bool logarithmic)
{
    if (logarithmic == m_viewport.isLogarithmic())
        return;
    m_viewport.setLogarithmic(logarithmic);
    requestRebuild();
}

void DMMChart::setLogUnit(const QString& unit, int exponent)
{
    m_logUnit = unit;
    m_logUnitExponent = exponent;
    requestRebuild();
}

void DMMChart::setHighlight(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid()) {
        clearHighlight();
        return;
    }
    if (m_highlight && from == m_highlightFrom && to == m_highlightTo)
        return;
    m_highlight = true;
    m_highlightFrom = from;
    m_highlightTo = to;
    forgetHighlightedPoints();
    // The band lies under the curve: the curve layer is drawn again, the grid is kept.
    m_layers.setCurveDirty(true);
    update();
}

void DMMChart::clearHighlight()
{
    if (!m_highlight)
        return;
    m_highlight = false;
    m_highlightFrom = QDateTime();
    m_highlightTo = QDateTime();
    forgetHighlightedPoints();
    m_layers.setCurveDirty(true);
    update();
}

const ChartLine* DMMChart::line(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index) : nullptr;
}

void DMMChart::requestRebuild()
{
    m_layers.setGridDirty(true);
    update();
}

void DMMChart::requestRebuildForPoints()
{
    const qint64 since = m_sinceCurvesDrawn.isValid() ? m_sinceCurvesDrawn.elapsed() : m_newPointsMs;
    if (since >= m_newPointsMs) {
        requestRebuild();
        return;
    }
    // Dirty already, so that a repaint for anything else draws the points too. The point after
    // next draws them at the time of its own repaint; the timer only draws them when no point
    // follows: a repaint of its own would cost the whole window a second repaint per reading.
    m_layers.setGridDirty(true);
    if (!m_tmrNewPoints->isActive())
        m_tmrNewPoints->start(m_newPointsMs);
}

void DMMChart::setNewPointsInterval(int ms)
{
    m_newPointsMs = std::max(0, ms);
    if (m_tmrNewPoints->isActive()) {
        m_tmrNewPoints->stop();
        update();
    }
}

void DMMChart::slotTmrIndicatorTimeout()
{
    m_indicatorVisible = false;
    // The repaint recomposes (the indicator is still marked dirty) without the indicator.
    if (m_shownIndicator.isEmpty())
        update();
    else
        update(m_shownIndicator.region());
}

QPoint DMMChart::plotPosition(const QPoint& widgetPos) const
{
    const QRect plot = m_viewport.plot();
    const int x = std::max(0, std::min(widgetPos.x() - plot.left(), plot.width()));
    const int y = std::max(0, std::min(widgetPos.y() - plot.top(), plot.height()));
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
        m_layers.setOverlayDirty(true);
        update();
    } else {
        const int k = m_viewport.indexAtX(pos.x());
        m_indicatorVisible = k != -1 && k != m_indicatorIndex;
        if (m_indicatorVisible) {
            m_indicatorIndex = k;
            // Restarts a running timer.
            m_tmrIndicator->start(kIndicatorMs);
            m_layers.setIndicatorDirty(true);
            // Only where the indicator leaves and where it arrives.
            update(m_shownIndicator.region() | indicatorAt(k).region());
        }
    }
    QFrame::mouseMoveEvent(event);
}

void DMMChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selecting) {
        m_viewport.zoomTo(m_selStart, m_selEnd);
        m_selecting = false;
        requestRebuild();
    }
    QFrame::mouseReleaseEvent(event);
}

void DMMChart::resizeEvent(QResizeEvent* event)
{
    m_resizedRect = ChartLayout::plotRect(event->size(), m_margins);
    m_viewport.setPlot(m_resizedRect);
    m_layers.resize(event->size(), devicePixelRatioF());
    QFrame::resizeEvent(event);
}

void DMMChart::wheelEvent(QWheelEvent* event)
{
    const int x = int(event->position().x()) - m_viewport.plot().left();
    const auto result = m_selecting
                            ? ChartViewport::WheelResult::Ignored
                            : m_viewport.wheel(event->angleDelta().y(), x, m_lines.first()->pointCount());
    if (result == ChartViewport::WheelResult::Ignored) {
        QFrame::wheelEvent(event);
        return;
    }
    if (result == ChartViewport::WheelResult::Changed) {
        m_indicatorIndex = -1;
        m_indicatorVisible = false;
        requestRebuild();
    }
    event->accept();
}

void DMMChart::paintEvent(QPaintEvent* event)
{
    // Moved to a screen of another pixel density (or painted before the first resize).
    if (!m_layers.fits(size(), devicePixelRatioF()))
        m_layers.resize(size(), devicePixelRatioF());
    const bool rebuilt = rebuildLayers();
    if (m_layers.indicatorDirty() || rebuilt)
        recomposeIndicator(event->region());
    QPainter painter(this);
    // The line is painted over whatever lies under it.
    const QRect line = m_shownIndicator.solidLine(devicePixelRatioF(), m_indicatorColor);
    m_layers.drawShown(painter, line.isNull() ? event->region() : event->region() - line, m_backgroundColor);
    OverlayPainter::paintIndicator(painter, m_shownIndicator, m_indicatorColor, m_indicatorTexts);
    // What QFrame::paintEvent does, with this painter instead of a second one.
    painter.setClipping(false);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    m_frame.draw(painter, frame, style(), this, frameWidth(), devicePixelRatioF());
}

bool DMMChart::rebuildLayers()
{
    bool rebuilt = false;
    if (m_layers.gridDirty()) {
        m_layers.setGridDirty(false);
        const QFontMetrics fm =
            m_layers.isNull() ? QFontMetrics(QFont()) : QFontMetrics(QFont(), &m_layers.device());
        m_layers.paintGrid(prepareRebuild(fm));
        rebuilt = true;
    }
    if (m_layers.curveDirty() || rebuilt) {
        m_layers.setCurveDirty(false);
        m_sinceCurvesDrawn.start();
        m_tmrNewPoints->stop();
        const bool data = hasData();
        const QRect band = data ? highlightBand() : QRect();
        // Without a band under it, the curve copies the grid as it goes.
        if (data && band.isEmpty())
            m_layers.paintCurvesOver([this](QPainter& p, const QImage& below) { drawCurves(p, &below); });
        else
            m_layers.paintCurves(data ? ChartLayerCache::Draw([this, band](QPainter& p) {
                OverlayPainter::paintBand(p, band, m_highlightColor);
                drawCurves(p);
            })
                                      : nullptr);
        rebuilt = rebuilt || data;
    }
    if (m_layers.overlayDirty() || rebuilt) {
        m_layers.setOverlayDirty(false);
        m_layers.paintOverlay(m_selecting ? ChartLayerCache::Draw([this](QPainter& p) {
            OverlayPainter::paintSelection(p, m_viewport.plot(), m_selStart, m_selEnd);
        })
                                          : nullptr);
        rebuilt = true;
    }
    return rebuilt;
}

AxisPainter::Input DMMChart::prepareRebuild(const QFontMetrics& fm)
{
    // Points, font or window may have changed under the placed indicator.
    m_placedIndex = -1;
    m_viewport.follow(m_lines.first()->pointCount());
    const int span = ChartTicks::timeLabelSpan(fm);
    // With fonts whose labels fit the margins the plot is exactly the resized one.
    QRect plot = m_resizedRect;
    const int bottomNeed = ChartLayout::bottomMarginNeeded(fm, m_xTitle);
    if (bottomNeed > height() - 1 - plot.bottom())
        plot.setBottom(height() - 1 - bottomNeed);
    QVector<ChartTicks::Tick> valueTicks = scaleTo(plot, span);
    // The value labels follow from the range; the time axis from the width that is left.
    const int leftNeed = ChartLayout::leftMarginNeeded(fm, m_yTitle, plot, valueTicks);
    if (leftNeed > plot.left()) {
        plot.setLeft(leftNeed);
        valueTicks = scaleTo(plot, span);
    }
    for (ChartLine* l : qAsConst(m_lines))
        l->computePixels(m_viewport.size());

    AxisPainter::Input in;
    in.size = size();
    in.plot = plot;
    in.font = QFont();
    in.background = m_backgroundColor;
    in.hasData = hasData();
    in.bottomMargin = std::max(m_margins.bottom, height() - 1 - plot.bottom());
    const ChartLine* series = m_lines.first();
    in.timeTicks = ChartTicks::timeTicks(m_viewport, m_grid, series->pointCount(),
                                         [series](int i) { return series->pointAt(i)->time.wallClock(); });
    in.valueTicks = valueTicks;
    in.xTitle = m_xTitle;
    in.yTitle = m_yTitle;
    return in;
}

QVector<ChartTicks::Tick> DMMChart::scaleTo(const QRect& plot, int timeLabelSpan)
{
    m_viewport.setPlot(plot);
    computeScale();
    m_grid = ChartTicks::grid(m_viewport, timeLabelSpan, hasData());
    return ChartTicks::valueTicks(m_viewport, m_grid, m_decimals, m_logUnit, m_logUnitExponent);
}

void DMMChart::computeScale()
{
    const double inf = std::numeric_limits<double>::infinity();
    double lo = 0.0;
    double hi = 0.0;
    double minPositive = inf;
    double maxPositive = -inf;
    for (ChartLine* l : qAsConst(m_lines)) {
        l->computeRange(m_viewport.firstIndex(), m_viewport.lastIndex());
        lo = std::min(lo, l->minValue());
        hi = std::max(hi, l->maxValue());
        minPositive = std::min(minPositive, l->minPositive());
        if (std::isfinite(l->maxPositive()))
            maxPositive = std::max(maxPositive, l->maxPositive());
    }
    m_viewport.setScale(lo, hi, minPositive, maxPositive);
    for (ChartLine* l : qAsConst(m_lines))
        l->setScales(m_viewport.xScale(), m_viewport.yScale());
}

void DMMChart::drawCurves(QPainter& painter, const QImage* below) const
{
    for (const ChartLine* l : m_lines) {
        CurvePainter(painter, m_viewport, *l).paint(m_literalCurve, below);
        below = nullptr;
    }
}

QRect DMMChart::highlightBand()
{
    if (!m_highlight)
        return QRect();
    findHighlightedRun();
    if (m_highlightFirst < 0)
        return QRect();
    const int begin = m_viewport.firstIndex();
    const PointPositions positions = m_viewport.positions();
    const int first = std::max(m_highlightFirst, begin) - begin;
    const int last = std::min(m_highlightLast - begin, positions.size() - 1);
    return OverlayPainter::band(m_viewport.plot(), positions, first, last);
}

// The run of consecutive points timed within the span. Live points come in time order, so
// halving finds it; a point out of order, such as a result played back from the tester's memory
// with the tester's older clock, is looked for from the newest point back. Points only arrive at
// the end: later, only the new ones are looked at.
void DMMChart::findHighlightedRun()
{
    const ChartLine* series = m_lines.first();
    const int count = series->pointCount();
    if (m_highlightScanned > count)
        forgetHighlightedPoints();
    if (m_highlightScanned == count)
        return;
    // Compared in the points' own kind of time: two local times need no time zone lookup, and
    // a point's time at an offset compares with a time in UTC by its milliseconds alone.
    const bool local = series->pointAt(0)->time.timeSpec() == Qt::LocalTime;
    const ChartTime from = local ? m_highlightFrom.toLocalTime() : m_highlightFrom.toUTC();
    const ChartTime to = local ? m_highlightTo.toLocalTime() : m_highlightTo.toUTC();
    auto inSpan = [&](int i) {
        const ChartTime& t = series->pointAt(i)->time;
        return !(t < from) && !(to < t);
    };
    if (m_highlightFirst >= 0) {
        // A running test grows at the end.
        if (m_highlightLast == m_highlightScanned - 1) {
            while (m_highlightLast + 1 < count && inSpan(m_highlightLast + 1))
                ++m_highlightLast;
        }
        m_highlightScanned = count;
        return;
    }
    int found = -1;
    if (m_highlightScanned == 0) {
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (series->pointAt(mid)->time < from)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count && inSpan(lo))
            found = lo;
        for (int i = count - 1; found < 0 && i >= 0; --i) {
            if (inSpan(i))
                found = i;
        }
    } else {
        for (int i = m_highlightScanned; found < 0 && i < count; ++i) {
            if (inSpan(i))
                found = i;
        }
    }
    m_highlightScanned = count;
    if (found < 0)
        return;
    m_highlightFirst = found;
    m_highlightLast = found;
    while (m_highlightFirst > 0 && inSpan(m_highlightFirst - 1))
        --m_highlightFirst;
    while (m_highlightLast + 1 < count && inSpan(m_highlightLast + 1))
        ++m_highlightLast;
}

void DMMChart::forgetHighlightedPoints()
{
    m_highlightFirst = -1;
    m_highlightLast = -1;
    m_highlightScanned = 0;
}

void DMMChart::recomposeIndicator(const QRegion& painted)
{
    // While the timer runs, every repaint recomposes so a hidden indicator goes away.
    if (!m_tmrIndicator->isActive())
        m_layers.setIndicatorDirty(false);
    OverlayPainter::Indicator next;
    if (hasData() && m_indicatorVisible && m_indicatorIndex != -1) {
        const int count = m_lines.first()->pointX().size();
        if (m_indicatorIndex >= count)
            m_indicatorIndex = count - 1;
        // Points added during a zoom held over a cleared chart leave the window empty.
        if (m_indicatorIndex >= 0)
            next = indicatorAt(m_indicatorIndex);
    }
    // Where the indicator left or arrived outside this paint, the screen still needs it.
    const bool moved = m_shownIndicator.area != next.area || m_shownIndicator.texts != next.texts;
    const QRegion outside = (m_shownIndicator.region() | next.region()) - painted;
    m_shownIndicator = next;
    if (moved && !outside.isEmpty())
        update(outside);
}

OverlayPainter::Indicator DMMChart::indicatorAt(int windowIndex)
{
    const PointPositions pointX = m_lines.first()->pointX();
    if (windowIndex < 0 || windowIndex >= pointX.size())
        return {};
    const int index = m_viewport.firstIndex() + windowIndex;
    if (windowIndex == m_placedIndex && m_viewport.firstIndex() == m_placedFirst &&
        m_viewport.plot() == m_placedPlot && m_viewport.xScale() == m_placedScale)
        return m_placedIndicator;
    QStringList texts;
    for (const ChartLine* l : qAsConst(m_lines)) {
        // Only a second series, which the chart never has, could hold fewer points than series 0.
        if (index < 0 || index >= l->pointCount())
            continue;
        const ChartPoint* point = l->pointAt(index);
        texts.append(QStringLiteral("%1: %2\r\n")
                         .arg(ChartTicks::timeLabel(point->time.wallClock()), point->label.toString()));
    }
    // Texts are laid out for the painter they are drawn with on screen.
    m_indicatorTexts.setLayoutDirection(layoutDirection());
    m_placedIndicator = OverlayPainter::indicator(m_indicatorTexts, m_viewport.plot(), pointX.at(windowIndex),
                                                  texts, devicePixelRatioF());
    m_placedIndex = windowIndex;
    m_placedFirst = m_viewport.firstIndex();
    m_placedPlot = m_viewport.plot();
    m_placedScale = m_viewport.xScale();
    return m_placedIndicator;
}
