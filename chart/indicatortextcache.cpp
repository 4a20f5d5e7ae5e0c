#include "indicatortextcache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

const int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter;
// Enough for a back-and-forth over a few points.
const std::size_t kEntries = 8;
// Last characters whose end width was compared, per font.
const std::size_t kEndWidths = 64;
// As wide as drawText lets an unwrapped line be.
const qreal kLineWidth = 0x01000000;

// The resolution fonts are resolved at without a paint device; a painter on a device of another
// one shapes the text in another size.
int defaultDpi()
{
    static const int dpi = QImage(1, 1, QImage::Format_RGB32).logicalDpiY();
    return dpi;
}

// Text that drawText lays out as plain lines: no tab stops, mnemonics, length variants or
// control characters other than the line ends it turns into a blank and a line separator.
bool plainLines(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\r' && u != '\n') || u == 0x9c)
            return false;
    }
    return true;
}

// Characters that make a line, or part of it, run right to left.
bool reorders(QChar c)
{
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirNSM:
    case QChar::DirBN:
    case QChar::DirB:
    case QChar::DirS:
    case QChar::DirWS:
    case QChar::DirON:
        return false;
    default:
        return true;
    }
}

// One line ending in "\r\n" after a visible character: its width is the advance of the line.
bool endsInOneLineBreak(const QString& text)
{
    const int n = text.size();
    return n >= 3 && text.indexOf(QLatin1Char('\r')) == n - 2 && text.indexOf(QLatin1Char('\n')) == n - 1 &&
           !text.at(n - 3).isSpace();
}

} // namespace

void IndicatorTextCache::layOut(Entry& e, Qt::LayoutDirection direction)
{
    // Lines that run right to left are placed by drawText in ways of its own.
    if (!plainLines(e.text) || direction == Qt::RightToLeft ||
        std::any_of(e.text.begin(), e.text.end(), reorders))
        return;
    QString t = e.text;
    for (QChar& c : t) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    e.direction = direction;
    e.boxHeight = QFontMetrics(e.font).height();
    auto layout = std::make_shared<QTextLayout>(t, e.font);
    QTextOption option;
    option.setTextDirection(e.direction);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Lines on whole pixels, one under the other, until they fill the box's height.
    const qreal leading = QFontMetricsF(e.font).leading();
    qreal height = -leading;
    qreal natural = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kLineWidth);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        natural = std::max(natural, line.naturalTextWidth());
        if (height >= e.boxHeight)
            break;
    }
    layout->endLayout();
    e.layout = std::move(layout);
    e.height = height;
    e.natural = natural;
}

bool IndicatorTextCache::sameEndWidth(QChar ch, const QFont& font)
{
    for (const EndWidth& w : m_endWidths) {
        if (w.ch == ch && w.font == font)
            return w.same;
    }
    // A kerning pair of ch and a blank, or a line end with an advance of its own, would make the
    // two differ.
    Entry probe;
    probe.text = QString(ch) + QStringLiteral("\r\n");
    probe.font = font;
    layOut(probe, Qt::LeftToRight);
    const bool same =
        probe.layout && probe.layout->lineCount() > 0 &&
        probe.layout->lineAt(0).horizontalAdvance() == QFontMetricsF(font).horizontalAdvance(probe.text);
    if (m_endWidths.size() >= kEndWidths)
        m_endWidths.clear();
    m_endWidths.push_back({ch, font, same});
    return same;
}

void IndicatorTextCache::drawLayout(QPainter& painter, const QRect& box, const Entry& e, const QColor& color)
{
    painter.setFont(e.font);
    painter.setPen(color);
    const QRectF r(box);
    const qreal yoff = (r.height() - e.height) / 2;
    // Lines that reach out of the box are cut at its edges.
    const QRectF bounds(r.x() + (r.width() - e.natural) / 2, r.y() + yoff, e.natural, e.height);
    const bool clip = !r.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    for (int i = 0; i < e.layout->lineCount(); ++i) {
        const QTextLine line = e.layout->lineAt(i);
        line.draw(&painter, QPointF(r.x() + (r.width() - line.horizontalAdvance()) / 2, r.y() + yoff));
    }
    if (clip)
        painter.restore();
}

void IndicatorTextCache::drawDirect(QPainter& painter, const QRect& box, const Entry& e, const QColor& color)
{
    if (e.layout && box.height() == e.boxHeight && painter.layoutDirection() == e.direction &&
        painter.device()->logicalDpiY() == defaultDpi()) {
        drawLayout(painter, box, e, color);
        return;
    }
    painter.setFont(e.font);
    painter.setPen(color);
    painter.drawText(box, kTextFlags, e.text);
}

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
    layOut(e, m_direction);
    if (e.layout && endsInOneLineBreak(text) && sameEndWidth(text.at(text.size() - 3), font))
        e.width = qRound(e.layout->lineAt(0).horizontalAdvance());
    else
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
        drawDirect(painter, box, e, color);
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
        // Text in the direction it is drawn on screen.
        p.setLayoutDirection(painter.layoutDirection());
        drawDirect(p, QRect(QPoint(pad, pad), box.size()), e, color);
        e.box = box.size();
        e.color = color.rgba();
    }
    painter.drawImage(box.topLeft() - QPoint(pad, pad), e.picture);
}
