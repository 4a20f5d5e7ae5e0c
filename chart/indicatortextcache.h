#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QRect;
class QTextLayout;

// The hover indicator's texts, measured once each and, when drawn again, rendered once: moving
// back to a point shown lately neither lays its text out again nor measures it. A text's picture holds
// exactly what drawing it centred in its box gives, on a transparent ground, so laying it over the chart
// gives the same pixels; where that cannot hold (a fractional pixel ratio, a transformed
// painter) the text is drawn directly. Keeps the last few texts.
// A text shown for the first time is shaped once: laid out as drawText lays out a text centred in
// its box, the layout gives both its width and, when drawn, the same glyphs at the same places.
// Texts that drawText would treat otherwise (tabs, control characters, lines that run right to
// left, a painter of another layout direction or resolution) are measured by QFontMetrics and
// drawn by drawText.
class IndicatorTextCache
{
public:
    // The layout direction of the painters it will draw with (the widget's); texts laid out for
    // another are drawn by drawText. Qt::LayoutDirectionAuto, an image painter's, by default.
    void setLayoutDirection(Qt::LayoutDirection direction) { m_direction = direction; }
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
        // Laid out for a box of boxHeight as drawText would; null where drawText is used.
        std::shared_ptr<QTextLayout> layout;
        int boxHeight = 0;
        qreal height = 0;  // of the lines laid out
        qreal natural = 0; // their widest natural width, trailing blanks included
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    };
    Entry& entry(const QString& text, const QFont& font);
    static void layOut(Entry& e, Qt::LayoutDirection direction);
    static void drawLayout(QPainter& painter, const QRect& box, const Entry& e, const QColor& color);
    // From the layout where it holds, by drawText otherwise.
    static void drawDirect(QPainter& painter, const QRect& box, const Entry& e, const QColor& color);
    // Whether the width of text up to ch followed by "\r\n", as QFontMetrics measures it, is the
    // advance of the same line laid out for drawing (ch then a blank and a line separator).
    bool sameEndWidth(QChar ch, const QFont& font);

    std::vector<Entry> m_entries; // the most recently used last
    struct EndWidth
    {
        QChar ch;
        QFont font;
        bool same = false;
    };
    std::vector<EndWidth> m_endWidths;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
};
