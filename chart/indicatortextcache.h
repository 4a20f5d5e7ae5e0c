#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;
class QRect;

// The hover indicator's texts, measured once each and, when drawn again, rendered once: moving
// back to a point shown lately neither lays its text out again nor measures it. A text's picture holds
// exactly what drawing it centred in its box gives, on a transparent ground, so laying it over the chart
// gives the same pixels; where that cannot hold (a fractional pixel ratio, a transformed
// painter) the text is drawn directly. Keeps the last few texts.
class IndicatorTextCache
{
public:
    // Its width in the font, as QFontMetrics gives it.
    int width(const QString& text, const QFont& font);
    // Draws the text centred in box, in the painter's device pixels, as drawText would.
    void draw(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
              const QColor& color);

private:
    struct Entry
    {
        QString text;
        QFont font;
        int width = 0;
        QImage picture; // null until drawn
        QSize box;
        QRgb color = 0;
        int draws = 0;
    };
    Entry& entry(const QString& text, const QFont& font);

    std::vector<Entry> m_entries; // the most recently used last
};
