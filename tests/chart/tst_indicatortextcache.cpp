#include "indicatortextcache.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

const QString kFirst = QStringLiteral("10:00:17: 777.0 VDC\r\n");
const QString kSecond = QStringLiteral("23:59:59: 1.25 G\u03A9 1000 V\r\n");

QFont font(int pixelSize)
{
    QFont f;
    f.setPixelSize(pixelSize);
    return f;
}

QImage canvas(qreal ratio)
{
    QImage img(QSize(320, 80) * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    return img;
}

QRect boxFor(const QString& text, const QFont& f)
{
    const QFontMetrics fm(f);
    return QRect(37, 30, fm.horizontalAdvance(text), fm.height());
}

// What the chart drew before the texts were kept: drawText centred in the text's own box.
// An image painter's layout direction is Qt::LayoutDirectionAuto; a widget's follows the widget.
QImage direct(qreal ratio, const QString& text, const QFont& f, const QColor& color,
              Qt::LayoutDirection direction = Qt::LayoutDirectionAuto)
{
    QImage img = canvas(ratio);
    QPainter p(&img);
    p.setLayoutDirection(direction);
    p.setFont(f);
    p.setPen(color);
    p.drawText(boxFor(text, f), Qt::AlignHCenter | Qt::AlignVCenter, text);
    return img;
}

QImage cached(IndicatorTextCache& cache, qreal ratio, const QString& text, const QFont& f,
              const QColor& color, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto)
{
    QImage img = canvas(ratio);
    QPainter p(&img);
    p.setLayoutDirection(direction);
    cache.draw(p, boxFor(text, f), text, f, color);
    return img;
}

} // namespace

class TestIndicatorTextCache : public QObject
{
    Q_OBJECT
private slots:
    void samePixelsAsDrawText_data();
    void samePixelsAsDrawText();
    void keyedByFontAndColour();
    void laidOutOnceAsDrawTextLaysOut_data();
    void laidOutOnceAsDrawTextLaysOut();
};

void TestIndicatorTextCache::samePixelsAsDrawText_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("1x, 12 px") << 1.0 << 12;
    QTest::newRow("1x, 17 px") << 1.0 << 17;
    QTest::newRow("2x, 12 px") << 2.0 << 12;
    // Pictures cannot land on whole device pixels: drawn directly.
    QTest::newRow("1.5x, 12 px") << 1.5 << 12;
}

void TestIndicatorTextCache::samePixelsAsDrawText()
{
    QFETCH(qreal, ratio);
    QFETCH(int, pixelSize);
    const QFont f = font(pixelSize);
    const QColor color(0, 100, 250);
    IndicatorTextCache cache;
    QCOMPARE(cache.width(kFirst, f), QFontMetrics(f).horizontalAdvance(kFirst));
    // Drawn directly the first time, then from the picture made the second time and kept while
    // another text came between.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(cached(cache, ratio, kFirst, f, color), direct(ratio, kFirst, f, color));
        QCOMPARE(cached(cache, ratio, kSecond, f, color), direct(ratio, kSecond, f, color));
    }
}

void TestIndicatorTextCache::keyedByFontAndColour()
{
    IndicatorTextCache cache;
    const QColor blue(0, 100, 250);
    // Each drawn twice: the first time directly, then from its picture.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(cached(cache, 1.0, kFirst, font(12), blue), direct(1.0, kFirst, font(12), blue));
    // Another font (the application's changed) is measured and drawn anew.
    QCOMPARE(cache.width(kFirst, font(20)), QFontMetrics(font(20)).horizontalAdvance(kFirst));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(cached(cache, 1.0, kFirst, font(20), blue), direct(1.0, kFirst, font(20), blue));
    QCOMPARE(cached(cache, 1.0, kFirst, font(12), Qt::red), direct(1.0, kFirst, font(12), Qt::red));
    // Another pixel ratio.
    QCOMPARE(cached(cache, 2.0, kFirst, font(12), blue), direct(2.0, kFirst, font(12), blue));
    // More texts than are kept: the oldest is drawn anew, still the same.
    for (int i = 0; i < 20; ++i)
        cache.width(QString::number(i), font(12));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(cached(cache, 1.0, kFirst, font(12), blue), direct(1.0, kFirst, font(12), blue));
}

// A text is shaped once, for its width and its drawing: both must stay what QFontMetrics and
// drawText give, also for texts that drawText treats in its own ways.
void TestIndicatorTextCache::laidOutOnceAsDrawTextLaysOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<qreal>("ratio");
    // The direction the texts are laid out for, and the painter's.
    QTest::addColumn<Qt::LayoutDirection>("laidOut");
    QTest::addColumn<Qt::LayoutDirection>("painter");
    const auto ltr = Qt::LeftToRight;
    QTest::newRow("reading") << kFirst << 12 << 1.0 << ltr << ltr;
    QTest::newRow("large font, 2x") << kSecond << 23 << 2.0 << ltr << ltr;
    QTest::newRow("small font") << kSecond << 9 << 1.0 << ltr << ltr;
    // Glyph pairs pulled together; an f reaching past the box's right edge is cut there.
    QTest::newRow("kerning pairs") << QStringLiteral("AVAWAT: Tj To Yo ff\r\n") << 17 << 1.0 << ltr << ltr;
    // The blank before the line end is part of the text, not of its end.
    QTest::newRow("blank before the end") << QStringLiteral("12:00:00: \r\n") << 12 << 1.0 << ltr << ltr;
    QTest::newRow("no line end") << QStringLiteral("12:00:00: 5.0 V") << 12 << 1.0 << ltr << ltr;
    QTest::newRow("line break inside") << QStringLiteral("12:00:00: 5.0\nV\r\n") << 12 << 1.0 << ltr << ltr;
    QTest::newRow("ampersand") << QStringLiteral("R&D: 5 V\r\n") << 12 << 1.0 << ltr << ltr;
    QTest::newRow("tab") << QStringLiteral("12:00:00:\t5 V\r\n") << 12 << 1.0 << ltr << ltr;
    const QString hebrew = QStringLiteral("12:00:00: \u05E9\u05DC\u05D5\u05DD (5 V)\r\n");
    QTest::newRow("right-to-left words") << hebrew << 12 << 1.0 << ltr << ltr;
    QTest::newRow("right-to-left words, auto")
        << hebrew << 12 << 1.0 << Qt::LayoutDirectionAuto << Qt::LayoutDirectionAuto;
    QTest::newRow("right-to-left widget") << hebrew << 12 << 1.0 << Qt::RightToLeft << Qt::RightToLeft;
    // Laid out for the screen, drawn into an image.
    QTest::newRow("other painter") << hebrew << 12 << 1.0 << ltr << Qt::LayoutDirectionAuto;
}

void TestIndicatorTextCache::laidOutOnceAsDrawTextLaysOut()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(qreal, ratio);
    QFETCH(Qt::LayoutDirection, laidOut);
    QFETCH(Qt::LayoutDirection, painter);
    const QFont f = font(pixelSize);
    const QColor color(0, 100, 250);
    IndicatorTextCache cache;
    cache.setLayoutDirection(laidOut);
    QCOMPARE(cache.width(text, f), QFontMetrics(f).horizontalAdvance(text));
    const QImage reference = direct(ratio, text, f, color, painter);
    QCOMPARE(cached(cache, ratio, text, f, color, painter), reference);
    // The second time its picture is made, then kept.
    QCOMPARE(cached(cache, ratio, text, f, color, painter), reference);
    QCOMPARE(cached(cache, ratio, text, f, color, painter), reference);
}

QTEST_MAIN(TestIndicatorTextCache)
#include "tst_indicatortextcache.moc"
