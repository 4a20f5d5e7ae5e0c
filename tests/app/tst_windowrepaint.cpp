// The window repaints little at each live reading (only the fields, rows and sections that
// change, the reading panel on its own background): what is on screen must still be what a full
// repaint shows, and the panel's own background what lay under it.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "windowfixture.h"

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>

class TestWindowRepaint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void screenMatchesFullRepaint_data();
    void screenMatchesFullRepaint();
    void panelBackgroundAsUnderneath_data();
    void panelBackgroundAsUnderneath();
    void readingLeavesThePageAlone_data();
    void readingLeavesThePageAlone();
};

namespace {

QByteArray reading(bool voltage, int n)
{
    // Texts of changing widths, so that the panel's fields change their size hints too.
    const QString digits = QString::number(1 + n * 37 % 900) + QStringLiteral(".5");
    if (voltage)
        return FrameBuilder::live(voltageFrame(digits, n % 2 == 0));
    FrameBuilder::LiveFrame f =
        resistanceFrame(digits.rightJustified(5, QLatin1Char('0')), 0, 90 + n * 53 % 1000);
    f.current = QString::number(n * 7 % 100).rightJustified(5, QLatin1Char('0'));
    f.measureTime = f.measureTime.addSecs(n);
    return FrameBuilder::live(f);
}

void settle(Widget* window)
{
    // Rows wait for their announcement, and points close behind others wait for the chart's
    // next drawing; a delayed layout posts the paint it causes.
    window->resistanceRecords()->announcePending();
    window->voltageRecords()->announcePending();
    QTest::qWait(window->findChild<DMMChart*>(QStringLiteral("chart"))->newPointsInterval() + 20);
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window's pixels as last painted on screen against the window painted whole; empty when
// they are the same.
QString difference(QWidget* window)
{
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), 0, 0, window->width(), window->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != painted.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != painted.pixel(x, y)) {
                const QWidget* in = window->childAt(x, y);
                return QStringLiteral("first difference at (%1, %2) in %3 %4")
                    .arg(x)
                    .arg(y)
                    .arg(in ? QString::fromLatin1(in->metaObject()->className()) : QString())
                    .arg(in ? in->objectName() : QString());
            }
        }
    }
    return QString();
}

void feedRows(WindowFixture& f, bool voltage, int count, int* n)
{
    for (int i = 0; i < count; ++i)
        f.feed(reading(voltage, (*n)++));
}

} // namespace

void TestWindowRepaint::screenMatchesFullRepaint_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("steps");

    QTest::newRow("resistance, filling the table") << false << 0 << 8;
    QTest::newRow("resistance, following a full table") << false << 60 << 6;
    QTest::newRow("voltage, following a full table") << true << 60 << 4;
}

void TestWindowRepaint::screenMatchesFullRepaint()
{
    QFETCH(bool, voltage);
    QFETCH(int, before);
    QFETCH(int, steps);

    WindowFixture f;
    f.window->resize(1000, 600);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    int n = 0;
    feedRows(f, voltage, before, &n);
    settle(f.window.get());
    for (int step = 0; step < steps; ++step) {
        feedRows(f, voltage, 1, &n);
        settle(f.window.get());
        const QString where = difference(f.window.get());
        QVERIFY2(where.isEmpty(), qPrintable(QStringLiteral("reading %1: %2").arg(step).arg(where)));
    }
}

void TestWindowRepaint::panelBackgroundAsUnderneath_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::newRow("resistance page") << false;
    QTest::newRow("voltage page") << true;
}

void TestWindowRepaint::panelBackgroundAsUnderneath()
{
    QFETCH(bool, voltage);

    WindowFixture f;
    f.window->resize(1000, 600);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    int n = 0;
    feedRows(f, voltage, 3, &n);
    settle(f.window.get());
    auto* dock = f.find<QDockWidget>("dwLCD");
    const QImage own = dock->grab().toImage();

    // Without a background of their own the same widgets show what lies under them. A scroll
    // area's viewport fills its own by design.
    QList<QWidget*> filled;
    for (QWidget* w : dock->findChildren<QWidget*>()) {
        if (w->autoFillBackground() && !qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            filled << w;
    }
    QVERIFY(!filled.isEmpty());
    for (QWidget* w : filled)
        w->setAutoFillBackground(false);
    const QImage underneath = dock->grab().toImage();
    QCOMPARE(own.size(), underneath.size());
    QVERIFY(own == underneath);
}

struct PaintCounter : QObject
{
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

void TestWindowRepaint::readingLeavesThePageAlone_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::newRow("resistance page") << false;
    QTest::newRow("voltage page") << true;
}

// The fields that change at a reading fill their own background: the page under them is not
// painted again with them.
void TestWindowRepaint::readingLeavesThePageAlone()
{
    QFETCH(bool, voltage);

    WindowFixture f;
    f.window->resize(1000, 600);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Texts of the same widths, so that nothing is laid out anew.
    const auto frame = [voltage](int n) {
        const QString digits = QString::number(100 + n) + QStringLiteral(".5");
        if (voltage)
            return FrameBuilder::live(voltageFrame(digits, true));
        FrameBuilder::LiveFrame r = resistanceFrame(QStringLiteral("0") + digits, 0, 500);
        r.current = QStringLiteral("01.%1").arg(20 + n);
        return FrameBuilder::live(r);
    };
    f.feed(frame(0));
    settle(f.window.get());

    auto* pages = f.find<QStackedWidget>("stackedWgtDisplay");
    QWidget* page = pages->currentWidget();
    QWidget* field = f.find<QLineEdit>(voltage ? "edtLCDVolt" : "edtLCD");
    QWidget* current = f.find<QLabel>("lblTestCurrent");
    PaintCounter counter;
    for (QWidget* w : {page, field, current})
        w->installEventFilter(&counter);
    f.feed(frame(1));
    settle(f.window.get());
    QCOMPARE(counter.paints.value(field), 1);
    // The resistance page's test current changes with the reading too.
    QCOMPARE(counter.paints.value(current), voltage ? 0 : 1);
    QCOMPARE(counter.paints.value(page), 0);
}

QTEST_MAIN(TestWindowRepaint)
#include "tst_windowrepaint.moc"
