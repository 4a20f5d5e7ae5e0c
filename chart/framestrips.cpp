/*
 * Keeps a style-drawn frame as cached images so repaints only blend them. draw compares the
 * option, style, frame width and pixel ratio with those of the last render, and renders again only
 * when one differs. render paints the frame once into a transparent image at the device pixel
 * ratio. keepPieces then keeps just the non-transparent strips outside the frame's wholly-inside
 * pixels, or the whole image when that inside is not transparent.
 */
#include "framestrips.h"

#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace {

// The most pixels the inner rectangle shrinks on each side while looking for a transparent inside.
constexpr int kMostPixelsGrown = 4;

// Reads scan lines as QRgb, which holds for the 32-bit ARGB image render makes; pixels must lie
// within the image. An empty rect gives true.
bool transparentIn(const QImage& image, const QRect& pixels)
{
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

// The device pixels wholly inside r.
QRect pixelsInside(const QRectF& r, qreal ratio)
{
    // Edges round inward. With ratio 1.5 and edges 1 and 10, the left is ceil(1.5) = 2 and the
    // right is floor(15) = 15, an exclusive edge, so the last pixel is 14.
    const int left = int(std::ceil(r.left() * ratio));
    const int top = int(std::ceil(r.top() * ratio));
    const int right = int(std::floor(r.right() * ratio));
    const int bottom = int(std::floor(r.bottom() * ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

bool FrameStrips::matches(const QStyleOptionFrame& option, const QStyle* style, int frameWidth,
                          qreal ratio) const
{
    // The palette counts as the same when its cache key is; fields not compared here never cause a
    // new render.
    return style == m_style && ratio == m_ratio && frameWidth == m_frameWidth &&
           option.palette.cacheKey() == m_paletteKey && option.rect == m_option.rect &&
           option.state == m_option.state && option.direction == m_option.direction &&
           option.frameShape == m_option.frameShape && option.lineWidth == m_option.lineWidth &&
           option.midLineWidth == m_option.midLineWidth && option.features == m_option.features;
}

void FrameStrips::render(const QStyleOptionFrame& option, const QStyle* style, const QWidget* widget,
                         int frameWidth, qreal ratio)
{
    // The new key is stored before the early return, so an empty rect or no style leaves no pieces
    // until something differs.
    m_pieces.clear();
    m_whole = false;
    m_option = option;
    m_paletteKey = option.palette.cacheKey();
    m_style = style;
    m_frameWidth = frameWidth;
    m_ratio = ratio;
    const QRect bounds = option.rect;
    if (bounds.isEmpty() || !style)
        return;

    QImage whole(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    whole.setDevicePixelRatio(ratio);
    {
        QPainter p(&whole);
        // What a painter opened on the widget starts with.
        if (widget) {
            p.setPen(widget->palette().color(widget->foregroundRole()));
            p.setBackground(widget->palette().brush(widget->backgroundRole()));
            p.setFont(widget->font());
        }
        // Moves the frame drawn at option.rect to the image's origin.
        p.translate(-bounds.topLeft());
        style->drawControl(QStyle::CE_ShapedFrame, &option, &p, widget);
    }

    keepPieces(whole, bounds, frameWidth, ratio);
}

void FrameStrips::keepPieces(const QImage& whole, const QRect& bounds, int frameWidth, qreal ratio)
{
    // The strips are what lies outside the pixels wholly inside the frame, cut so that none
    // overlaps another.
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(bounds.size()))
                             .adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
    // Clipping to the image keeps transparentIn within its scan lines.
    QRect innerPixels = pixelsInside(inner, ratio) & whole.rect();
    // A line on the frame's edge drawn at a fractional or doubled pixel density may reach a
    // pixel or two further in.
    for (int grown = 0;
         grown < kMostPixelsGrown && !innerPixels.isEmpty() && !transparentIn(whole, innerPixels); ++grown)
        innerPixels.adjust(1, 1, -1, -1);
    // With no frame width, or no transparent inside after growing, the whole image is one piece;
    // an all-transparent image leaves none.
    if (frameWidth <= 0 || innerPixels.isEmpty() || !transparentIn(whole, innerPixels)) {
        m_whole = !transparentIn(whole, whole.rect());
        if (m_whole)
            m_pieces.append({QRectF(bounds), whole});
        return;
    }
    const QRect all = whole.rect();
    // Top and bottom span the full width, left and right only the inner rows, so no pixel is in
    // two strips.
    const QRect strips[] = {
        QRect(QPoint(0, 0), QPoint(all.right(), innerPixels.top() - 1)),
        QRect(QPoint(0, innerPixels.bottom() + 1), all.bottomRight()),
        QRect(QPoint(0, innerPixels.top()), QPoint(innerPixels.left() - 1, innerPixels.bottom())),
        QRect(QPoint(innerPixels.right() + 1, innerPixels.top()), QPoint(all.right(), innerPixels.bottom())),
    };
    for (const QRect& pixels : strips) {
        if (pixels.isEmpty() || transparentIn(whole, pixels))
            continue;
        QImage image = whole.copy(pixels);
        image.setDevicePixelRatio(ratio);
        // Device pixels divided by the ratio, offset by the frame's origin, give widget
        // coordinates.
        const QRectF target(QPointF(pixels.topLeft()) / ratio + QPointF(bounds.topLeft()),
                            QSizeF(pixels.size()) / ratio);
        m_pieces.append({target, image});
    }
}

void FrameStrips::draw(QPainter& painter, const QStyleOptionFrame& option, const QStyle* style,
                       const QWidget* widget, int frameWidth, qreal devicePixelRatio)
{
    if (!matches(option, style, frameWidth, devicePixelRatio))
        render(option, style, widget, frameWidth, devicePixelRatio);
    for (const Piece& piece : m_pieces)
        painter.drawImage(piece.target, piece.image, QRectF(piece.image.rect()));
}
