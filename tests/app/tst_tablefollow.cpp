// A table follows its newest row only while the user leaves it at the bottom.
#include "windowfixture.h"

#include <QScrollBar>
#include <QTableView>

class TestTableFollow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void followsOnlyAtBottom_data();
    void followsOnlyAtBottom();
};

namespace {

QByteArray reading(bool voltage, int n)
{
    // Distinct readings, so that no repeat is skipped whatever the options say.
    const QString digits = QString::number(100 + n % 800) + QStringLiteral(".5");
    return voltage ? FrameBuilder::live(voltageFrame(digits, true))
                   : FrameBuilder::live(resistanceFrame(digits.rightJustified(5, QLatin1Char('0'))));
}

} // namespace

void TestTableFollow::followsOnlyAtBottom_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<QString>("view");
    QTest::newRow("resistance") << false << "tv";
    QTest::newRow("voltage") << true << "tvVolt";
}

void TestTableFollow::followsOnlyAtBottom()
{
    QFETCH(bool, voltage);
    QFETCH(QString, view);

    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* tv = f.find<QTableView>(view.toLatin1().constData());
    QScrollBar* bar = tv->verticalScrollBar();

    int n = 0;
    for (; n < 60; ++n)
        f.feed(reading(voltage, n));
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // The user scrolls to the top to read the first rows: new readings leave the view there.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    const int rows = tv->model()->rowCount();
    for (int i = 0; i < 5; ++i)
        f.feed(reading(voltage, n++));
    QCOMPARE(tv->model()->rowCount(), rows + 5);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);

    // Back at the bottom, the newest row is followed again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    f.feed(reading(voltage, n++));
    QTRY_COMPARE(tv->rowAt(tv->viewport()->height() - 2), tv->model()->rowCount() - 1);
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TestTableFollow)
#include "tst_tablefollow.moc"
