#pragma once

#include "chartticks.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class QPainter;

// Draws the grid layer: background, both axis lines, ticks, dotted grid lines, labels and the
// two titles. Everything it draws is in its input, so an unchanged input needs no redrawing.
class AxisPainter
{
public:
    struct Input
    {
        QSize size;
        QRect plot;
        QFont font;
        QColor background;
        bool hasData = false;
        // The bottom margin the time title is centred in.
        int bottomMargin = 0;
        QVector<ChartTicks::Tick> timeTicks;
        QVector<ChartTicks::Tick> valueTicks;
        QString xTitle;
        QString yTitle;

        bool operator==(const Input& o) const;
        bool operator!=(const Input& o) const { return !(*this == o); }
    };

    static void paint(QPainter& painter, const Input& in);

private:
    static void timeAxis(QPainter& painter, const Input& in);
    static void valueAxis(QPainter& painter, const Input& in);
    static void titles(QPainter& painter, const Input& in);
};
