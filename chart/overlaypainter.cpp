#include "overlaypainter.h"

#include "indicatortextcache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace {

// Glyphs may reach a little past the box their advance gives.
const int kGlyphOverhang = 3;

bool fillsLine(const QLine& l, qreal ratio)
{
    return ratio == 1.0 && l.x1() == l.x2() && l.y1() <= l.y2();
}

QRect lineRect(const QLine& l)
{
    return QRect(l.x1(), l.y1(), 1, l.y2() - l.y1() + 1);
}

} // namespace

QRect OverlayPainter::Indicator::solidLine(qreal ratio, const QColor& color) const
{
    if (!shown || color.alpha() != 255 || !fillsLine(line, ratio))
        return QRect();
    return lineRect(line);
}

void OverlayPainter::paintSelection(QPainter& painter, const QRect& plot, const QPoint& start,
                                    const QPoint& end)
{
    const int L = plot.left();
    const int T = plot.top();
    QPolygon rect;
    rect << QPoint(L + start.x(), T + start.y()) << QPoint(L + end.x(), T + start.y())
         << QPoint(L + end.x(), T + end.y()) << QPoint(L + start.x(), T + end.y());
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(rect);
}

OverlayPainter::Indicator OverlayPainter::indicator(IndicatorTextCache& cache, const QRect& plot, int x,
                                                    const QStringList& texts, qreal ratio)
{
    Indicator ind;
    ind.shown = true;
    const QFont font;
    const int h = QFontMetrics(font).height();
    int left = plot.left() + x;
    ind.line = QLine(left, plot.top(), left, plot.bottom());
    int bottom = plot.top();
    for (const QString& text : texts) {
        const int w = cache.width(text, font);
        if (left + 2 + w >= plot.right())
            left = left - 2 - w;
        else
            left = left + 2;
        ind.boxes.append(QRect(left, bottom - h, w, h));
        ind.texts.append(text);
        bottom = bottom - h + 1;
    }
    // Filled, the line covers its own column exactly; drawn as a line at another density it may
    // reach into the neighbouring ones.
    const QLine& l = ind.line;
    ind.area = fillsLine(l, ratio) ? QRegion(lineRect(l))
                                   : QRegion(QRect(l.p1(), l.p2()).normalized().adjusted(-1, -1, 1, 1));
    for (const QRect& box : qAsConst(ind.boxes))
        ind.area += box.adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang, kGlyphOverhang);
    return ind;
}

void OverlayPainter::paintIndicator(QPainter& painter, const Indicator& indicator, const QColor& color,
                                    IndicatorTextCache& cache)
{
    if (indicator.isEmpty())
        return;
    painter.save();
    // The layers' font, also when the painter is the widget's.
    const QFont font;
    painter.setPen(color);
    // At one device pixel per pixel the line is exactly a one-pixel-wide rectangle, which fills
    // without the general line rasteriser.
    // Each part clipped to a rectangle around it: within the paint region of a widget (a clip of
    // many rectangles) that leaves one rectangle, where the raster engine fills and blits whole
    // rows instead of clipping span by span. The widget's paint region still clips as well.
    const QLine& l = indicator.line;
    if (fillsLine(l, painter.device()->devicePixelRatioF())) {
        painter.setClipRect(lineRect(l));
        painter.fillRect(lineRect(l), color);
    } else {
        painter.setClipRect(QRect(l.p1(), l.p2()).normalized().adjusted(-1, -1, 1, 1));
        painter.drawLine(l);
    }
    for (int i = 0; i < indicator.boxes.size(); ++i) {
        // Wide enough for any glyph's ink.
        const QRect& box = indicator.boxes.at(i);
        painter.setClipRect(box.adjusted(-box.height(), -box.height(), box.height(), box.height()));
        cache.draw(painter, indicator.boxes.at(i), indicator.texts.at(i), font, color);
    }
    painter.restore();
}

QRect OverlayPainter::band(const QRect& plot, const PointPositions& positions, int first, int last)
{
    if (first < 0 || last >= positions.size() || first > last)
        return QRect();
    const QRect r(QPoint(plot.left() + positions.at(first), plot.top()),
                  QPoint(plot.left() + positions.at(last), plot.bottom()));
    return r.intersected(plot);
}

void OverlayPainter::paintBand(QPainter& painter, const QRect& band, const QColor& color)
{
    if (band.isEmpty())
        return;
    painter.fillRect(band, color);
}
