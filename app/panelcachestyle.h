#pragma once

#include <QImage>
#include <QProxyStyle>
#include <QStyleOptionFrame>

#include <vector>

// The application's style, except that the panel of a plain line edit is drawn once for each
// look and copied after that. The reading panel's fields get a new text at every reading, and a style
// draws their panel (an antialiased, rounded outline) anew each time, which costs more than
// the text. Only a painter that moves and scales the panel onto whole device pixels gets the
// copy; any other gets the style's own drawing.
class PanelCacheStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Over a style of the application's style's kind.
    PanelCacheStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // How many panels were drawn by the style rather than copied: for the tests.
    int panelsDrawn() const { return m_drawn; }

private:
    struct Panel
    {
        QStyleOptionFrame option; // moved to the origin
        qint64 paletteKey = 0;
        qreal ratio = 1;
        QImage image;
    };

    const Panel& panelFor(const QStyleOptionFrame& option, QPainter* painter, const QWidget* widget,
                          qreal ratio) const;

    // A few looks: a field or two, focused or not, enabled or not.
    mutable std::vector<Panel> m_panels;
    mutable int m_drawn = 0;
};
