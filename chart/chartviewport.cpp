#include "chartviewport.h"

#include <algorithm>
#include <cmath>

namespace {

// Data beyond this is drawn at it: a range of twice it plus a tenth still fits in a double.
const double kValueLimit = 1e307;
// Window size change per wheel notch (120 eighths of a degree).
const double kWheelZoomPerNotch = 0.8;
// Far outside any plot, inside int: rows are clamped here before they are truncated.
const double kRowLimit = 1e6;

} // namespace

void ChartViewport::follow(int count)
{
    if (m_zoomHold && (m_firstIndex < 0 || m_lastIndex >= count || m_lastIndex < m_firstIndex))
        m_zoomHold = false;
    if (!m_zoomHold) {
        m_firstIndex = 0;
        m_lastIndex = count - 1;
    }
}

void ChartViewport::clear()
{
    m_zoomHold = false;
    m_firstIndex = 0;
    m_lastIndex = -1;
}

void ChartViewport::zoomTo(const QPoint& selStart, const QPoint& selEnd)
{
    if (selEnd.x() <= selStart.x() || selEnd.y() <= selStart.y()) {
        m_zoomHold = false;
        return;
    }
    const PointPositions pointX = positions();
    const int count = pointX.size();
    // The first position at or right of each edge; count when there is none.
    const int atStart = pointX.lowerBound(selStart.x());
    const int atEnd = pointX.lowerBound(selEnd.x());
    const int first = atStart < count ? atStart : 0;
    int last = atEnd < count ? std::max(atEnd - 1, 1) : -1;
    if (last == -1 || last > count - 1)
        last = count - 1;
    if (last - first > 0) {
        m_zoomHold = true;
        m_lastIndex = m_firstIndex + last;
        m_firstIndex = m_firstIndex + first;
    }
}

ChartViewport::WheelResult ChartViewport::wheel(int delta, int x, int count)
{
    const int shown = m_lastIndex - m_firstIndex + 1;
    if (delta == 0 || count == 0 || shown <= 0 || m_plot.width() <= 0)
        return WheelResult::Ignored;
    // Every notch changes the window by the same factor and at least by one point.
    const double wanted = shown * std::pow(kWheelZoomPerNotch, delta / 120.0);
    int size = int(std::lround(std::min(wanted, double(count))));
    size = delta > 0 ? std::min(size, shown - 1) : std::max(size, shown + 1);
    if (delta > 0 && size < 2)
        return WheelResult::Unchanged;
    x = std::max(0, std::min(x, m_plot.width()));
    if (size >= count) {
        m_zoomHold = false;
        return WheelResult::Changed;
    }
    // The point under the pointer stays under it.
    const int anchor = m_firstIndex + std::max(indexAtX(x), 0);
    const double share = double(x) / m_plot.width();
    int first = anchor - int(std::lround(share * (size - 1)));
    first = std::max(0, std::min(first, count - size));
    m_zoomHold = true;
    m_firstIndex = first;
    m_lastIndex = first + size - 1;
    return WheelResult::Changed;
}

void ChartViewport::setScale(double lo, double hi, double minPositive, double maxPositive)
{
    if (m_logarithmic)
        logScale(minPositive, maxPositive);
    else
        linearScale(lo, hi);
    m_scaledCount = std::max(size(), 0);
    m_xScale = m_scaledCount > 0 ? double(m_plot.width()) / m_scaledCount : 0.0;
}

void ChartViewport::linearScale(double lo, double hi)
{
    m_maxValue = std::min(std::max(1.0, hi), kValueLimit);
    m_minValue = std::max(std::min(-1.0, lo), -kValueLimit);
    m_maxValue = m_maxValue + std::fabs(m_maxValue) / 10;
    m_minValue = m_minValue - std::fabs(m_minValue) / 10;
    m_yScale = m_plot.height() / (m_maxValue - m_minValue);
}

void ChartViewport::logScale(double minPositive, double maxPositive)
{
    m_lowDecade = 0;
    m_highDecade = 1;
    if (std::isfinite(minPositive) && std::isfinite(maxPositive) && minPositive > 0) {
        m_lowDecade = int(std::floor(std::log10(minPositive)));
        m_highDecade = std::max(int(std::ceil(std::log10(maxPositive))), m_lowDecade + 1);
    }
    m_minValue = std::pow(10.0, m_lowDecade);
    m_maxValue = std::pow(10.0, m_highDecade);
    // The lowest decade on the plot's bottom row, the highest on its top row.
    m_yScale = (m_plot.height() - 1) / double(m_highDecade - m_lowDecade);
}

int ChartViewport::zeroY() const
{
    if (m_logarithmic)
        return m_plot.bottom();
    // The range always spans -1.1 .. 1.1 at least, so only the middle case is ever taken; the
    // other two keep the rule whole for a range that would not include 0.
    if (m_minValue >= 0 && m_maxValue >= 0)
        return m_plot.bottom();
    if (m_maxValue >= 0)
        return int(m_plot.top() + m_yScale * m_maxValue);
    return m_plot.top();
}

int ChartViewport::rowOf(double value) const
{
    double row = 0.0;
    if (m_logarithmic)
        row = m_plot.top() + (m_highDecade - std::log10(value)) * m_yScale;
    else
        row = zeroY() - m_yScale * std::max(-kValueLimit, std::min(value, kValueLimit));
    return int(std::max(-kRowLimit, std::min(row, kRowLimit)));
}

bool ChartViewport::isGap(double value) const
{
    return !std::isfinite(value) || (m_logarithmic && value <= 0);
}

int ChartViewport::indexAtX(int x) const
{
    const PointPositions pointX = positions();
    const int count = pointX.size();
    if (count == 0)
        return -1;
    if (x < 0)
        return 0;
    if (x > m_plot.width())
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
