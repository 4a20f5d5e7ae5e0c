#pragma once

#include <QImage>
#include <QRect>
#include <QStyleOptionFrame>
#include <QVector>

class QPainter;
class QStyle;
class QWidget;

// A QFrame's frame drawn once into the four strips along its edges and blended from them
// afterwards. Styles draw even a one-pixel outline by stroking a path the size of the widget,
// which costs a chart repainted at every reading as much as its curve. Whatever the style
// draws inside the strips (no built-in style does) is kept too, and then the whole drawing is
// blended.
class FrameStrips
{
public:
    // What QFrame::drawFrame draws for option and widget, drawn over painter. The strips are
    // drawn again whenever the option, style or pixel density differs from the last call.
    void draw(QPainter& painter, const QStyleOptionFrame& option, const QStyle* style, const QWidget* widget,
              int frameWidth, qreal devicePixelRatio);
    // The last draw blended the whole drawing, not strips along the edges.
    bool blendsWhole() const { return m_whole; }

private:
    struct Piece
    {
        QRectF target; // in the widget's coordinates
        QImage image;
    };

    bool matches(const QStyleOptionFrame& option, const QStyle* style, int frameWidth, qreal ratio) const;
    void render(const QStyleOptionFrame& option, const QStyle* style, const QWidget* widget, int frameWidth,
                qreal ratio);
    // The strips of the frame drawn whole, or the whole drawing when it reaches further in.
    void keepPieces(const QImage& whole, const QRect& bounds, int frameWidth, qreal ratio);

    QVector<Piece> m_pieces;
    QStyleOptionFrame m_option;
    qint64 m_paletteKey = -1;
    const QStyle* m_style = nullptr;
    int m_frameWidth = -1;
    qreal m_ratio = 0;
    bool m_whole = false;
};
