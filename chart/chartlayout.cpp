/*
 * Computes the chart's geometry from a font: the plot rectangle inside the margins, the least left
 * and bottom margins that hold the labels and titles, and the boxes the texts are drawn into. The
 * margin functions search upward one pixel at a time using the same formulas as the box functions.
 * A margin found here therefore fits what is later drawn in those boxes.
 */
#include "chartlayout.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// The width the value-axis title's place is measured from.
int titleReference(const QFontMetrics& fm)
{
    return fm.horizontalAdvance(QStringLiteral("000.0k "));
}

} // namespace

QRect ChartLayout::plotRect(const QSize& size, const Margins& m)
{
    return QRect(m.left, m.top, size.width() - m.left - m.right, size.height() - m.top - m.bottom);
}

int ChartLayout::leftMarginNeeded(const QFontMetrics& fm, const QString& yTitle, const QRect& plot,
                                  const QVector<ChartTicks::Tick>& valueTicks)
{
    const int h = fm.height();
    const int tw = fm.horizontalAdvance(yTitle);
    // The rotated title's rows, as the axes are drawn; labels beside it must stay clear of it.
    const int titleBottom = tw / 2 + plot.height() / 2 + plot.top();
    const int titleTop = titleBottom - tw;
    int widest = 0;
    int widestBeside = 0;
    for (const ChartTicks::Tick& tick : valueTicks) {
        const int w = fm.horizontalAdvance(tick.text);
        widest = std::max(widest, w);
        // A label occupies rows pos-h/2 to pos-h/2+h; only labels overlapping the title's rows
        // must clear it horizontally.
        if (tick.pos - h / 2 <= titleBottom && tick.pos - h / 2 + h > titleTop)
            widestBeside = std::max(widestBeside, w);
    }
    // Without a title, the margin is just the widest label plus its offset from the plot.
    int margin = kLabelOffset + widest;
    if (yTitle.isEmpty())
        return margin;
    const int ref = titleReference(fm);
    for (;; ++margin) {
        // The same x as yTitleOrigin, taking the plot's left edge as the margin. The search stops
        // at the first margin where the title starts inside the widget and ends left of the widest
        // label beside it.
        const int titleLeft = (margin - ref) / 2 - h / 2;
        if (titleLeft >= 0 && margin - kLabelOffset - widestBeside >= titleLeft + h)
            return margin;
    }
}

int ChartLayout::bottomMarginNeeded(const QFontMetrics& fm, const QString& xTitle)
{
    const int h = fm.height();
    // Without a title, the margin is only the time labels' offset plus one line.
    if (xTitle.isEmpty())
        return kTimeLabelOffset + h;
    for (int margin = 0;; ++margin) {
        // The same top as xTitleBox, measured from the plot's bottom row.
        const int titleTop = h + (margin - h) / 2;
        // The title's letters above the frame's bottom line; only a descender may reach it.
        if (titleTop >= kTimeLabelOffset + h && titleTop + fm.ascent() <= margin)
            return margin;
    }
}

QRect ChartLayout::valueLabelBox(const QFontMetrics& fm, const QString& text, int plotLeft, int row)
{
    const int w = fm.horizontalAdvance(text);
    return QRect(plotLeft - kLabelOffset - w, row - fm.height() / 2, w, fm.height());
}

QRect ChartLayout::timeLabelBox(const QFontMetrics& fm, const QString& text, int column, int plotBottom)
{
    const int w = fm.horizontalAdvance(text);
    return QRect(column - w / 2, plotBottom + kTimeLabelOffset, w, fm.height());
}

QPoint ChartLayout::yTitleOrigin(const QFontMetrics& fm, const QString& yTitle, const QRect& plot)
{
    const int h = fm.height();
    const int tw = fm.horizontalAdvance(yTitle);
    return QPoint((plot.left() - titleReference(fm)) / 2 - h / 2, tw / 2 + plot.height() / 2 + plot.top());
}

QRect ChartLayout::xTitleBox(const QFontMetrics& fm, const QString& xTitle, const QString& yTitle,
                             const QRect& plot, int bottomMargin)
{
    const int h = fm.height();
    return QRect(plot.left() + plot.width() / 2 - fm.horizontalAdvance(yTitle),
                 plot.bottom() + h + (bottomMargin - h) / 2, fm.horizontalAdvance(xTitle), h);
}
