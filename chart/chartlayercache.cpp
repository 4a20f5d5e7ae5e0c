/*
 * Keeps the chart's three layer images and rebuilds them bottom up. paintGrid draws the axes,
 * paintCurves or paintCurvesOver builds the curve image from the grid, and paintOverlay builds the
 * overlay from the curve image, so each layer is rebuilt after the one beneath it. Copies reuse
 * the destination's memory when its size and format already match. drawShown copies the overlay,
 * or the curve image when there is none, into the widget's region, and composed returns that same
 * picture with extra drawing.
 */
#include "chartlayercache.h"

#include <QPainter>
#include <QRegion>

#include <cstring>

void ChartLayerCache::resize(const QSize& size, qreal ratio)
{
    m_grid = QImage(size * ratio, QImage::Format_RGB32);
    m_grid.setDevicePixelRatio(ratio);
    // A new image has undefined pixels. Marking the grid as never drawn forces paintGrid to draw
    // it even for an unchanged input.
    m_gridDrawn = false;
    m_gridDirty = true;
}

bool ChartLayerCache::fits(const QSize& size, qreal ratio) const
{
    return !m_grid.isNull() && m_grid.devicePixelRatio() == ratio && m_grid.size() == size * ratio;
}

bool ChartLayerCache::shapeLike(const QImage& src, QImage& dst)
{
    if (src.isNull()) {
        dst = QImage();
        return false;
    }
    if (dst.size() != src.size() || dst.format() != src.format())
        dst = QImage(src.size(), src.format());
    dst.setDevicePixelRatio(src.devicePixelRatio());
    // bits() first: it detaches dst from any copy handed out, before its pixels are written.
    dst.bits();
    return true;
}

void ChartLayerCache::copyPixels(const QImage& src, QImage& dst)
{
    if (shapeLike(src, dst))
        std::memcpy(dst.bits(), src.constBits(), size_t(src.sizeInBytes()));
}

void ChartLayerCache::paintGrid(const AxisPainter::Input& in)
{
    // Skipped when the input matches the last drawing; a resize clears m_gridDrawn, so a fresh
    // image is never left blank by this check.
    if (m_grid.isNull() || (m_gridDrawn && in == m_gridInput))
        return;
    QPainter p(&m_grid);
    AxisPainter::paint(p, in);
    m_gridInput = in;
    m_gridDrawn = true;
}

void ChartLayerCache::paintCurves(const Draw& draw)
{
    copyPixels(m_grid, m_curve);
    if (draw && !m_curve.isNull()) {
        QPainter p(&m_curve);
        draw(p);
    }
}

void ChartLayerCache::paintCurvesOver(const DrawOver& draw)
{
    if (!shapeLike(m_grid, m_curve))
        return;
    QPainter p(&m_curve);
    draw(p, m_grid);
}

void ChartLayerCache::paintOverlay(const Draw& draw)
{
    m_overlayShown = draw && !m_curve.isNull();
    if (m_overlayShown) {
        copyPixels(m_curve, m_overlay);
        QPainter p(&m_overlay);
        draw(p);
    }
    // Stays false until a curve image exists, so composed returns a null image before the first
    // full paint.
    m_painted = !m_curve.isNull();
}

void ChartLayerCache::drawShown(QPainter& painter, const QRegion& region, const QColor& background) const
{
    const QImage& image = shown();
    if (image.isNull()) {
        for (const QRect& r : region)
            painter.fillRect(r, background);
        return;
    }
    const qreal ratio = image.devicePixelRatio();
    // One rectangle at a time as the only clip: under a clip of many rectangles (the paint
    // region) the raster engine blends span by span instead of copying rows.
    for (const QRect& r : region) {
        painter.setClipRect(r);
        // The source is in device pixels: at ratio 2, region rect (10,10,20,20) reads image rect
        // (20,20,40,40).
        const QRectF source(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
        painter.drawImage(QRectF(r), image, source);
    }
    painter.setClipping(false);
}

QImage ChartLayerCache::composed(const Draw& draw) const
{
    if (!m_painted)
        return QImage();
    // The copy shares its data with the cached layer. Painting on it detaches it, so the cache
    // itself is left untouched.
    QImage image = shown();
    if (draw && !image.isNull()) {
        QPainter p(&image);
        draw(p);
    }
    return image;
}
