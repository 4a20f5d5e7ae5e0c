/*
 * Paints the chart's grid layer from a single Input: the background fill, then the time axis, the
 * value axis and both titles, inside a saved painter state so the font set for them does not leak
 * out. Each axis line is drawn even without data, but ticks, dotted grid lines and labels appear
 * only when hasData is set. Label boxes and title positions come from ChartLayout, using the
 * painter's own font metrics, so the painting agrees with the margins computed there. Input
 * equality compares every field, letting a caller skip a repaint when nothing changed.
 */
#include "axispainter.h"

#include "chartlayout.h"

#include <QPainter>

namespace {

const int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter;
const int kTickLength = 5;

// Solid ticks, then the grid lines dotted, then the pen as it was.
void drawTicksAndGrid(QPainter& painter, const QVector<QLine>& ticks, const QVector<QLine>& grid)
{
    // The caller's pen is restored afterwards, so the labels drawn next use it and not the dotted
    // pen.
    const QPen solid = painter.pen();
    painter.drawLines(ticks);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawLines(grid);
    painter.setPen(solid);
}

} // namespace

bool AxisPainter::Input::operator==(const Input& o) const
{
    return size == o.size && plot == o.plot && font == o.font && background == o.background &&
           hasData == o.hasData && bottomMargin == o.bottomMargin && timeTicks == o.timeTicks &&
           valueTicks == o.valueTicks && xTitle == o.xTitle && yTitle == o.yTitle;
}

void AxisPainter::paint(QPainter& painter, const Input& in)
{
    // The fill covers the whole size before anything else, so the image needs no clearing
    // beforehand.
    painter.fillRect(0, 0, in.size.width(), in.size.height(), in.background);
    painter.save();
    painter.setFont(in.font);
    timeAxis(painter, in);
    valueAxis(painter, in);
    titles(painter, in);
    painter.restore();
}

void AxisPainter::timeAxis(QPainter& painter, const Input& in)
{
    const QRect& plot = in.plot;
    // The line runs one pixel outside the plot rectangle, from left-1 to right+1, just below its
    // bottom row.
    painter.drawLine(plot.left() - 1, plot.bottom() + 1, plot.right() + 1, plot.bottom() + 1);
    if (!in.hasData)
        return;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    for (const ChartTicks::Tick& t : in.timeTicks) {
        ticks.append(QLine(t.pos, plot.bottom(), t.pos, plot.bottom() + kTickLength));
        grid.append(QLine(t.pos, plot.top(), t.pos, plot.bottom()));
    }
    drawTicksAndGrid(painter, ticks, grid);
    const QFontMetrics fm = painter.fontMetrics();
    for (const ChartTicks::Tick& t : in.timeTicks) {
        // A tick with empty text still gets its tick mark and grid line, but no label.
        if (!t.text.isEmpty())
            painter.drawText(ChartLayout::timeLabelBox(fm, t.text, t.pos, plot.bottom()), kTextFlags, t.text);
    }
}

void AxisPainter::valueAxis(QPainter& painter, const Input& in)
{
    const QRect& plot = in.plot;
    const int L = plot.left();
    painter.drawLine(L - 1, plot.top() - 1, L - 1, plot.bottom() + 1);
    if (!in.hasData)
        return;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    for (const ChartTicks::Tick& t : in.valueTicks) {
        ticks.append(QLine(L, t.pos, L - kTickLength, t.pos));
        grid.append(QLine(L, t.pos, L + plot.width(), t.pos));
    }
    drawTicksAndGrid(painter, ticks, grid);
    const QFontMetrics fm = painter.fontMetrics();
    for (const ChartTicks::Tick& t : in.valueTicks)
        painter.drawText(ChartLayout::valueLabelBox(fm, t.text, L, t.pos), kTextFlags, t.text);
}

void AxisPainter::titles(QPainter& painter, const Input& in)
{
    const QFontMetrics fm = painter.fontMetrics();
    const int h = fm.height();
    const int tw = fm.horizontalAdvance(in.yTitle);
    painter.save();
    painter.translate(ChartLayout::yTitleOrigin(fm, in.yTitle, in.plot));
    // After the translate and the -90° rotation, the box at (0,0) extends upward from the origin,
    // so the title reads bottom to top.
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, tw, h), kTextFlags, in.yTitle);
    painter.restore();
    painter.drawText(ChartLayout::xTitleBox(fm, in.xTitle, in.yTitle, in.plot, in.bottomMargin), kTextFlags,
                     in.xTitle);
}
