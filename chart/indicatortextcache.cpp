#include "indicatortextcache.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

const int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter;
// Enough for a back-and-forth over a few points.
const std::size_t kEntries = 8;

} // namespace

IndicatorTextCache::Entry& IndicatorTextCache::entry(const QString& text, const QFont& font)
{
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].text == text && m_entries[i].font == font) {
            if (i + 1 != m_entries.size()) {
                Entry found = std::move(m_entries[i]);
                m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
                m_entries.push_back(std::move(found));
            }
            return m_entries.back();
        }
    }
    if (m_entries.size() >= kEntries)
        m_entries.erase(m_entries.begin());
    Entry e;
    e.text = text;
    e.font = font;
    e.width = QFontMetrics(font).horizontalAdvance(text);
    m_entries.push_back(std::move(e));
    return m_entries.back();
}

int IndicatorTextCache::width(const QString& text, const QFont& font)
{
    return entry(text, font).width;
}

void IndicatorTextCache::draw(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
                              const QColor& color)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    Entry& e = entry(text, font);
    // A text shown once (the pointer passing over) costs no more than drawing it; the picture
    // pays from the second time on.
    if (ratio != std::floor(ratio) || painter.transform().type() > QTransform::TxTranslate ||
        e.draws++ == 0) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, kTextFlags, text);
        return;
    }
    // Room for glyphs that reach past their advance.
    const int pad = QFontMetrics(font).height() / 2 + 1;
    if (e.picture.isNull() || e.picture.devicePixelRatio() != ratio || e.box != box.size() ||
        e.color != color.rgba()) {
        e.picture =
            QImage((box.size() + QSize(2 * pad, 2 * pad)) * ratio, QImage::Format_ARGB32_Premultiplied);
        e.picture.setDevicePixelRatio(ratio);
        e.picture.fill(Qt::transparent);
        QPainter p(&e.picture);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(QPoint(pad, pad), box.size()), kTextFlags, text);
        e.box = box.size();
        e.color = color.rgba();
    }
    painter.drawImage(box.topLeft() - QPoint(pad, pad), e.picture);
}
