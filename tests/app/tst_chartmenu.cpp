// The chart's context menu switches its value axis between linear and logarithmic; the choice
// is kept in a file of the program's own beside options.xml, per chart.
#include "dmmchart.h"
#include "menuchooser.h"
#include "windowfixture.h"

#include <QFile>

// Each row turns on the logarithmic axis of one chart, picked by object name, and then checks
// across new windows that share one settings directory that only that chart keeps the choice, and
// that turning it back off is kept as well.
class TestChartMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void logarithmicKept_data();
    void logarithmicKept();
};

void TestChartMenu::logarithmicKept_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("other");
    QTest::newRow("resistance chart") << "chart"
                                      << "chartVolt";
    QTest::newRow("voltage chart") << "chartVolt"
                                   << "chart";
}

void TestChartMenu::logarithmicKept()
{
    QFETCH(QString, chosen);
    QFETCH(QString, other);

    // This one temporary directory outlives all three windows, so each new window reads what was
    // left there before it.
    QTemporaryDir settings;
    {
        WindowFixture f;
        f.window->setSettingsDirectory(settings.path());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto* chart = f.find<DMMChart>(chosen.toLatin1().constData());
        // Linear until asked.
        QVERIFY(!chart->isLogarithmic());
        // The choice is set up before the context menu is raised, as a right-click at (20, 20)
        // would raise it; the chart is then checked to have switched.
        chooseFromNextMenu(QStringLiteral("menuLogScale"));
        emit chart->customContextMenuRequested(QPoint(20, 20));
        QVERIFY(chart->isLogarithmic());
        QVERIFY(!f.find<DMMChart>(other.toLatin1().constData())->isLogarithmic());
        // The file is read only after the window has closed, so the check sees what the closed
        // window left there.
        f.window->close();
        // options.xml keeps its own contents only.
        QFile options(settings.filePath(QStringLiteral("options.xml")));
        QVERIFY(options.open(QIODevice::ReadOnly));
        // Searching for "ogarithmic" catches both the capitalised and the lower-case spelling of
        // the word.
        QVERIFY(!options.readAll().contains("ogarithmic"));
    }

    // A second window on the same directory must start with the chosen chart already logarithmic
    // and the other chart still linear.
    WindowFixture g;
    g.window->setSettingsDirectory(settings.path());
    g.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
    auto* chart = g.find<DMMChart>(chosen.toLatin1().constData());
    QVERIFY(chart->isLogarithmic());
    QVERIFY(!g.find<DMMChart>(other.toLatin1().constData())->isLogarithmic());

    // And back to linear, kept the same way.
    chooseFromNextMenu(QStringLiteral("menuLogScale"));
    emit chart->customContextMenuRequested(QPoint(20, 20));
    QVERIFY(!chart->isLogarithmic());
    // g is never closed, so this passes only if switching back to linear reached the settings
    // directory while g was still open.
    WindowFixture h;
    h.window->setSettingsDirectory(settings.path());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QVERIFY(!h.find<DMMChart>(chosen.toLatin1().constData())->isLogarithmic());
}

QTEST_MAIN(TestChartMenu)
#include "tst_chartmenu.moc"
