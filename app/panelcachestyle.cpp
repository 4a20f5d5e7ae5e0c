#include "panelcachestyle.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kMostPanels = 8;

bool sameLook(const QStyleOptionFrame& a, const QStyleOptionFrame& b)
{
    return a.rect.size() == b.rect.size() && a.state == b.state && a.direction == b.direction &&
           a.lineWidth == b.lineWidth && a.midLineWidth == b.midLineWidth && a.features == b.features &&
           a.frameShape == b.frameShape;
}

// Device pixels per pixel when the painter puts rect on whole device pixels, only scaled and
// moved, as a widget's own painter does; 0 otherwise. A painter that paints a widget into
// something else (QWidget::render) may be turned or scaled by its device transform alone.
qreal copyRatio(const QPainter& painter, const QRect& rect)
{
    const QTransform t = painter.deviceTransform();
    if (rect.isEmpty() || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22() ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return 0;
    const QPointF at = t.map(QPointF(rect.topLeft()));
    const qreal w = rect.width() * t.m11();
    const qreal h = rect.height() * t.m22();
    const auto whole = [](qreal v) { return qFuzzyIsNull(v - std::round(v)); };
    return whole(at.x()) && whole(at.y()) && whole(w) && whole(h) ? t.m11() : 0;
}

} // namespace

// A proxy owns its base, so it gets an instance of its own.
PanelCacheStyle::PanelCacheStyle() : QProxyStyle(QApplication::style()->objectName()) {}

const PanelCacheStyle::Panel& PanelCacheStyle::panelFor(const QStyleOptionFrame& option, QPainter* painter,
                                                        const QWidget* widget, qreal ratio) const
{
    const qint64 paletteKey = option.palette.cacheKey();
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const Panel& p = m_panels[i];
        if (p.ratio == ratio && p.paletteKey == paletteKey && sameLook(p.option, option)) {
            // The most recent first, so the oldest is the one to go.
            if (i != 0)
                std::rotate(m_panels.begin(), m_panels.begin() + long(i), m_panels.begin() + long(i) + 1);
            return m_panels.front();
        }
    }

    Panel panel;
    panel.option = option;
    panel.option.rect.moveTo(0, 0);
    panel.paletteKey = paletteKey;
    panel.ratio = ratio;
    panel.image = QImage(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    panel.image.setDevicePixelRatio(ratio);
    panel.image.fill(Qt::transparent);
    {
        QPainter p(&panel.image);
        // As the painter it stands in for begins, a style's drawing may lean on that.
        p.setPen(painter->pen());
        p.setBrush(painter->brush());
        p.setFont(painter->font());
        p.setBackground(painter->background());
        p.setRenderHints(painter->renderHints());
        QProxyStyle::drawPrimitive(PE_PanelLineEdit, &panel.option, &p, widget);
    }
    ++m_drawn;
    if (m_panels.size() >= kMostPanels)
        m_panels.pop_back();
    m_panels.insert(m_panels.begin(), std::move(panel));
    return m_panels.front();
}

void PanelCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const qreal ratio = frame && painter ? copyRatio(*painter, frame->rect) : 0;
    if (element != PE_PanelLineEdit || ratio <= 0) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const Panel& panel = panelFor(*frame, painter, widget, ratio);
    painter->drawImage(QRectF(frame->rect), panel.image, QRectF(panel.image.rect()));
}
