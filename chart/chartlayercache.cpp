#include "chartlayercache.h"

#include <QPainter>
#include <QRegion>

void ChartLayerCache::resize(const QSize& size, qreal ratio)
{
    m_grid = QPixmap(size * ratio);
    m_grid.setDevicePixelRatio(ratio);
    m_gridDrawn = false;
    m_gridDirty = true;
}

bool ChartLayerCache::fits(const QSize& size, qreal ratio) const
{
    return !m_grid.isNull() && m_grid.devicePixelRatio() == ratio && m_grid.size() == size * ratio;
}

void ChartLayerCache::paintGrid(const AxisPainter::Input& in)
{
    if (m_grid.isNull() || (m_gridDrawn && in == m_gridInput))
        return;
    QPainter p(&m_grid);
    AxisPainter::paint(p, in);
    m_gridInput = in;
    m_gridDrawn = true;
}

void ChartLayerCache::paintCurves(const Draw& draw)
{
    m_curve = m_grid;
    if (draw && !m_curve.isNull()) {
        QPainter p(&m_curve);
        draw(p);
    }
}

void ChartLayerCache::paintOverlay(const Draw& draw)
{
    m_overlay = m_curve;
    if (draw && !m_overlay.isNull()) {
        QPainter p(&m_overlay);
        draw(p);
    }
}

void ChartLayerCache::drawShown(QPainter& painter, const QRegion& region, const QColor& background) const
{
    if (m_overlay.isNull()) {
        for (const QRect& r : region)
            painter.fillRect(r, background);
        return;
    }
    const qreal ratio = m_overlay.devicePixelRatio();
    for (const QRect& r : region) {
        const QRectF source(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
        painter.drawPixmap(QRectF(r), m_overlay, source);
    }
}

QPixmap ChartLayerCache::composed(const Draw& draw) const
{
    QPixmap image = m_overlay;
    if (draw && !image.isNull()) {
        QPainter p(&image);
        draw(p);
    }
    return image;
}
