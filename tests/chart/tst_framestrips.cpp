/*
 * Checks that FrameStrips paints a frame pixel for pixel as the style's own CE_ShapedFrame drawing
 * does. Each data row picks a frame shape, a device pixel ratio, a style that may draw inside the
 * frame, and a change made after the strips were first used. The test draws once through the
 * strips so they hold the earlier state, then applies the change. It then compares a style-drawn
 * image with a strips-drawn one using firstDifference. It also checks whether the strips fell back
 * to blending the whole drawing, and that the reference image is more than bare background.
 */
#include "framestrips.h"
#include "imagediff.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// Frame makes QFrame's protected initStyleOption reachable, so both drawing paths get the exact
// option the frame would paint with.
class Frame : public QFrame
{
public:
    QStyleOptionFrame option() const
    {
        QStyleOptionFrame o;
        initStyleOption(&o);
        return o;
    }
};

// Draws a line across the middle of the frame, where no built-in style draws.
class CrossingStyle : public QProxyStyle
{
public:
    // Fusion is the base, so the rows with and without the crossing line share one base drawing on
    // every platform.
    CrossingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The base drawing goes first and the line lands on top of it, inside the frame's
        // interior; that is why the rows using this style expect the whole drawing to be blended.
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_ShapedFrame)
            painter->drawLine(option->rect.topLeft(), option->rect.bottomRight());
    }
};

// Each value selects one case of the switch in drawsWhatTheStyleDraws, made between the first
// strips drawing and the comparison.
enum class Change
{
    None,
    Resize,
    Palette,
    LineWidth,
    Disabled,
    Ratio
};

// Both images start from this fill, and the blank image built from it shows whether the frame drew
// anything at all.
const QColor kUnder(30, 120, 200);

// The frame over the background, drawn by the style itself or from the strips.
QImage drawn(Frame& frame, qreal ratio, FrameStrips* strips)
{
    // The size is in device pixels, and QSize times a qreal rounds each side: 157x93 at a ratio of
    // 1.5 gives 236x140. Setting the ratio lets the painter work in the frame's own coordinates.
    QImage image(frame.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(kUnder);
    QPainter p(&image);
    // The pen and font match a widget painter's, so both paths start from the same painter state.
    p.setPen(frame.palette().color(frame.foregroundRole()));
    p.setFont(frame.font());
    const QStyleOptionFrame option = frame.option();
    // Both paths get the same option, style and widget; the only thing that differs is whether the
    // strips or the style do the drawing.
    if (strips)
        strips->draw(p, option, frame.style(), &frame, frame.frameWidth(), ratio);
    else
        frame.style()->drawControl(QStyle::CE_ShapedFrame, &option, &p, &frame);
    return image;
}

} // namespace

// Change can serve as a QTest data column only once it is a registered meta type.
Q_DECLARE_METATYPE(Change)

class TestFrameStrips : public QObject
{
    Q_OBJECT
private slots:
    void drawsWhatTheStyleDraws_data();
    void drawsWhatTheStyleDraws();
};

void TestFrameStrips::drawsWhatTheStyleDraws_data()
{
    QTest::addColumn<int>("frameStyle");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("crossing");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("wholeBlended");

    const int styled = QFrame::StyledPanel | QFrame::Plain;
    QTest::addRow("styled panel") << styled << 1.0 << false << Change::None << false;
    QTest::addRow("styled panel, 2 pixels a point") << styled << 2.0 << false << Change::None << false;
    QTest::addRow("styled panel, 1.5 pixels a point") << styled << 1.5 << false << Change::None << false;
    QTest::addRow("sunken panel, 1.25")
        << int(QFrame::Panel | QFrame::Sunken) << 1.25 << false << Change::None << false;
    QTest::addRow("raised box") << int(QFrame::Box | QFrame::Raised) << 1.0 << false << Change::None << false;
    QTest::addRow("win panel, 1.5") << int(QFrame::WinPanel | QFrame::Sunken) << 1.5 << false << Change::None
                                    << false;
    QTest::addRow("no frame") << int(QFrame::NoFrame) << 1.0 << false << Change::None << false;
    // A horizontal line encloses no interior, so the row expects the strips to blend the whole
    // drawing.
    QTest::addRow("a line is not a ring")
        << int(QFrame::HLine | QFrame::Sunken) << 1.0 << false << Change::None << true;
    // The crossing style draws in the middle, where strips along the edges cannot reproduce it.
    QTest::addRow("style draws inside") << styled << 1.0 << true << Change::None << true;
    QTest::addRow("style draws inside, 1.5") << styled << 1.5 << true << Change::None << true;
    QTest::addRow("after a resize") << styled << 1.0 << false << Change::Resize << false;
    QTest::addRow("after a palette change") << styled << 1.0 << false << Change::Palette << false;
    QTest::addRow("after a line width change")
        << int(QFrame::Box | QFrame::Plain) << 1.0 << false << Change::LineWidth << false;
    QTest::addRow("after disabling") << int(QFrame::Panel | QFrame::Raised) << 1.0 << false
                                     << Change::Disabled << false;
    QTest::addRow("on a screen of another density") << styled << 1.0 << false << Change::Ratio << false;
}

void TestFrameStrips::drawsWhatTheStyleDraws()
{
    QFETCH(int, frameStyle);
    QFETCH(qreal, ratio);
    QFETCH(bool, crossing);
    QFETCH(Change, change);
    QFETCH(bool, wholeBlended);

    // Declared before the frame, the style is destroyed after it, so the frame never outlives the
    // style it uses.
    std::unique_ptr<QStyle> style(crossing ? static_cast<QStyle*>(new CrossingStyle)
                                           : QStyleFactory::create(QStringLiteral("Fusion")));
    Frame frame;
    frame.setStyle(style.get());
    frame.setFrameStyle(frameStyle);
    // The line width of 2 is the starting width, and the LineWidth change later raises it to 5.
    frame.setLineWidth(2);
    frame.resize(157, 93);
    FrameStrips strips;
    // What the strips held before the change must not show after it.
    drawn(frame, ratio, &strips);
    switch (change) {
    case Change::None:
        break;
    case Change::Resize:
        frame.resize(211, 64);
        break;
    case Change::Palette: {
        QPalette palette = frame.palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Light,
                                         QPalette::Dark, QPalette::Mid, QPalette::Shadow, QPalette::Midlight})
            palette.setColor(role, QColor(200, 30, 90));
        frame.setPalette(palette);
        break;
    }
    case Change::LineWidth:
        frame.setLineWidth(5);
        break;
    case Change::Disabled:
        frame.setEnabled(false);
        break;
    case Change::Ratio:
        // Only the ratio of the later drawings changes; the frame itself stays as it was.
        ratio = 2.0;
        break;
    }

    const QImage want = drawn(frame, ratio, nullptr);
    const QImage got = drawn(frame, ratio, &strips);
    // Matching images give (-1,-1), which the check below requires.
    const QPoint at = firstDifference(got, want);
    QVERIFY2(at == QPoint(-1, -1), qPrintable(QStringLiteral("differs at %1,%2").arg(at.x()).arg(at.y())));
    // The strips are what saves the time; the whole drawing is blended only where they would not do.
    QCOMPARE(strips.blendsWhole(), wholeBlended);
    // Otherwise two blank images would pass.
    QImage blank(want.size(), want.format());
    blank.fill(kUnder);
    // Only a NoFrame row may leave the image equal to the plain background.
    QCOMPARE(want == blank, frameStyle == QFrame::NoFrame);
}

QTEST_MAIN(TestFrameStrips)
#include "tst_framestrips.moc"
