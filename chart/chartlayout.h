#pragma once

#include "chartticks.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class QFontMetrics;

// Where the plot, the labels and the titles go: the plot rectangle from the margins, the
// margins the labels and titles need with a font, and the boxes the texts are drawn into.
// Every text box is exactly as wide as its text and one font height tall.
class ChartLayout
{
public:
    struct Margins
    {
        int left = 60;
        int right = 20;
        int top = 40;
        int bottom = 40;
    };

    // Tick length plus the gap between a value label and its tick.
    static constexpr int kLabelOffset = 5 + 2;
    // A time label's top below the plot's bottom row: the tick's length and a gap of 2.
    static constexpr int kTimeLabelOffset = 7;

    static QRect plotRect(const QSize& size, const Margins& margins);
    // The least left margin that holds the value labels and, beside them, the rotated title.
    static int leftMarginNeeded(const QFontMetrics& fm, const QString& yTitle, const QRect& plot,
                                const QVector<ChartTicks::Tick>& valueTicks);
    // The least bottom margin that holds the time labels and, below them, the title.
    static int bottomMarginNeeded(const QFontMetrics& fm, const QString& xTitle);

    static QRect valueLabelBox(const QFontMetrics& fm, const QString& text, int plotLeft, int row);
    static QRect timeLabelBox(const QFontMetrics& fm, const QString& text, int column, int plotBottom);
    // The point the rotated value-axis title is drawn from (reading upward from there).
    static QPoint yTitleOrigin(const QFontMetrics& fm, const QString& yTitle, const QRect& plot);
    // Placed from the value title's width, not its own.
    static QRect xTitleBox(const QFontMetrics& fm, const QString& xTitle, const QString& yTitle,
                           const QRect& plot, int bottomMargin);
};
