/*
 * Renders a read-only line edit styled with PanelCacheStyle next to an identical line edit left on
 * the application style (Fusion), and requires the two images to match pixel for pixel. The first
 * render always goes through the style once; then one Change is applied to both fields alike, and
 * panelsDrawn shows whether the second render needed another panel drawing or reused the earlier
 * one.
 */
#include "imagediff.h"
#include "panelcachestyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// Selects what differs between the first and second render; Rotated and HalfPixel alter only the
// painter in rendered, not the widget.
enum class Change
{
    None,
    Resize,
    Disabled,
    Palette,
    Ratio,
    Rotated,
    HalfPixel
};

// The field as the reading panel has it.
void setUpField(QLineEdit& field)
{
    field.setReadOnly(true);
    field.setFrame(true);
    field.setAlignment(Qt::AlignCenter);
    QFont font = field.font();
    font.setPointSize(20);
    font.setWeight(QFont::Bold);
    field.setFont(font);
    field.resize(200, 50);
    field.setText(QStringLiteral("1.234"));
}

// Draws the field onto a 260x110 image filled with a fixed colour, larger than the 200x50 field,
// so the frame edges and their surroundings are compared too. The size is scaled by ratio and the
// device pixel ratio is set to match, so logical coordinates stay the same: ratio 2 gives a
// 520x220 image.
QImage rendered(QLineEdit& field, qreal ratio, Change change)
{
    QImage image(QSize(260, 110) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(240, 200, 160));
    QPainter p(&image);
    // An x offset of 13.5 instead of 13 places the field halfway between pixel columns.
    p.translate(change == Change::HalfPixel ? 13.5 : 13, 7);
    if (change == Change::Rotated)
        p.rotate(10);
    // Only DrawChildren is passed, so no window background is painted and the fill colour stays
    // wherever the field draws nothing.
    field.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// Needed so that Change can be used as a QTest column type and read with QFETCH.
Q_DECLARE_METATYPE(Change)

class TestPanelCacheStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void looksAsTheStyleDrawsIt_data();
    void looksAsTheStyleDrawsIt();
};

void TestPanelCacheStyle::initTestCase()
{
    // The reference field uses the application style, so fixing it to Fusion makes the expected
    // image independent of the platform default.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestPanelCacheStyle::looksAsTheStyleDrawsIt_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("drawnAfter"); // panels the style drew itself, after the change

    // drawnAfter is the running total, including the 1 from the first render: 1 means the second
    // render added no drawing, 2 means it added one.
    QTest::addRow("same look again") << Change::None << 1;
    QTest::addRow("resized") << Change::Resize << 2;
    QTest::addRow("disabled") << Change::Disabled << 2;
    QTest::addRow("another palette") << Change::Palette << 2;
    QTest::addRow("twice the pixels") << Change::Ratio << 2;
    // A copy cannot be turned or put between pixels: the style draws these.
    QTest::addRow("turned painter") << Change::Rotated << 1;
    QTest::addRow("half a pixel over") << Change::HalfPixel << 1;
}

void TestPanelCacheStyle::looksAsTheStyleDrawsIt()
{
    QFETCH(Change, change);
    QFETCH(int, drawnAfter);

    QLineEdit reference;
    QLineEdit field;
    setUpField(reference);
    setUpField(field);
    PanelCacheStyle style;
    field.setStyle(&style);

    // firstDifference returns (-1,-1) when the images match, which is the success value here and
    // below.
    QCOMPARE(firstDifference(rendered(field, 1, Change::None), rendered(reference, 1, Change::None)),
             QPoint(-1, -1));
    QCOMPARE(style.panelsDrawn(), 1);

    qreal ratio = 1;
    switch (change) {
    case Change::None:
    case Change::Rotated:
    case Change::HalfPixel:
        break;
    case Change::Resize:
        // Every change is made to both fields, so the reference always shows the look the styled
        // field should have.
        field.resize(230, 61);
        reference.resize(230, 61);
        break;
    case Change::Disabled:
        field.setEnabled(false);
        reference.setEnabled(false);
        break;
    case Change::Palette: {
        QPalette palette = field.palette();
        palette.setColor(QPalette::Base, QColor(20, 60, 20));
        palette.setColor(QPalette::Window, QColor(200, 30, 90));
        field.setPalette(palette);
        reference.setPalette(palette);
        break;
    }
    case Change::Ratio:
        ratio = 2;
        break;
    }
    const QImage want = rendered(reference, ratio, change);
    const QImage got = rendered(field, ratio, change);
    const QPoint at = firstDifference(got, want);
    // On failure the message gives the first differing pixel and both ARGB values as 8-digit hex.
    QVERIFY2(at == QPoint(-1, -1), qPrintable(QStringLiteral("differs at %1,%2: %3 %4")
                                                  .arg(at.x())
                                                  .arg(at.y())
                                                  .arg(got.pixel(at), 8, 16)
                                                  .arg(want.pixel(at), 8, 16)));
    QCOMPARE(style.panelsDrawn(), drawnAfter);
    // The field was drawn at all.
    QImage blank(want.size(), want.format());
    blank.fill(QColor(240, 200, 160));
    QVERIFY(want != blank);
}

QTEST_MAIN(TestPanelCacheStyle)
#include "tst_panelcachestyle.moc"
