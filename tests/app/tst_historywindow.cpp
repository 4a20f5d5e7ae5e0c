// The history window on a real SQLite file: the tree and its search, a test point's tests in
// order with their flags, the trend chart's markers where its own scale puts the flagged tests,
// a past curve laid over a chosen one, the database setting (never a password), and the entries
// that open the window.
#include "curveoverlayview.h"
#include "historyaccess.h"
#include "historydatabase.h"
#include "historyimportdialog.h"
#include "historywindow.h"
#include "insulationtestswindow.h"
#include "menuchooser.h"
#include "modalwatcher.h"
#include "trendchart.h"
#include "windowfixture.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

const HistoryPath kMotor{QStringLiteral("Plant North"), QStringLiteral("Motor 3"),
                         QStringLiteral("U\u2013E")};
const HistoryPath kPump{QStringLiteral("Plant North"), QStringLiteral("Pump 7"), QStringLiteral("V\u2013E")};
const HistoryPath kCrane{QStringLiteral("Dock/Harbour"), QStringLiteral("Crane; 'A' \u00d6l"),
                         QStringLiteral("W\u2013E")};

HistoryTest savedTest(int year, double correctedOhm, double pi)
{
    HistoryTest t;
    t.start = QDateTime(QDate(year, 3, 1), QTime(10, 0), Qt::UTC);
    t.end = t.start.addSecs(600);
    t.durationSeconds = 600;
    t.presetVoltage = 1000;
    t.conditions.insulationTemperatureC = 40.0;
    t.conditions.thermalClass = QStringLiteral("F");
    t.r60 = HistoryMark::value(correctedOhm);
    t.r60CorrectedOhm = correctedOhm;
    t.correctionFactor = 1.0;
    t.pi = pi;
    t.verdict = pi < 2.0 ? QStringLiteral("fail") : QStringLiteral("pass");
    t.criterionMinimumOhm = 1e8;
    t.criterionMinimumPi = 2.0;
    t.journalFile = QStringLiteral("session.csv");
    t.journalSha256 = QStringLiteral("%1 %2").arg(year).arg(correctedOhm);
    // A curve of its own per test: rises from a third of the 1-minute value.
    for (int s = 5; s <= 600; s += 5)
        t.readings.append({double(s), correctedOhm * std::pow(s / 60.0, std::log10(pi)), false});
    return t;
}

// Motor 3 U–E over four years: 2022 falls 62 % from 2021 and 70 % from the baseline; 2023 is 75 %
// below the baseline but only 17 % below 2022, and its PI is below class F's 2.0.
struct HistoryFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QString settings = dir.filePath(QStringLiteral("view.ini"));

    HistoryFile()
    {
        HistoryDatabase db;
        HistoryConnection c;
        c.sqlitePath = path;
        QVERIFY(db.open(c));
        // Saved out of order: the window shows them by date.
        for (const auto& [year, ohm, pi] :
             {std::make_tuple(2022, 3e9, 2.5), std::make_tuple(2020, 10e9, 3.0),
              std::make_tuple(2023, 2.5e9, 1.6), std::make_tuple(2021, 8e9, 2.8)})
            QVERIFY2(db.save(kMotor, savedTest(year, ohm, pi)) == HistoryDatabase::SaveOutcome::Saved,
                     qPrintable(db.lastError().message));
        QCOMPARE(db.save(kPump, savedTest(2021, 5e9, 2.2)), HistoryDatabase::SaveOutcome::Saved);
        QCOMPARE(db.save(kCrane, savedTest(2019, 1e10, 4.1)), HistoryDatabase::SaveOutcome::Saved);
        QString error;
        QVERIFY(HistoryAccess(settings).setSetting(QStringLiteral("sqlite:") + path, &error));
    }
};

QStringList shownPoints(QTreeWidget* tree)
{
    QStringList paths;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (item->childCount() == 0 && item->parent() && item->parent()->parent())
            paths << HistoryPath{item->parent()->parent()->text(0), item->parent()->text(0), item->text(0)}
                         .toString();
    }
    return paths;
}

bool isFlagRed(QRgb c)
{
    const QColor flag = TrendChart::flagColor();
    return qAbs(qRed(c) - flag.red()) < 40 && qGreen(c) < 80 && qBlue(c) < 80;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void treeFiltered_data();
    void treeFiltered();
    void pointTestsInOrderWithFlags_data();
    void pointTestsInOrderWithFlags();
    void trendMarksFlaggedTests();
    void baselineOverlay();
    void databaseSettingKeepsNoPassword_data();
    void databaseSettingKeepsNoPassword();
    void opened_data();
    void opened();
    void serverPasswordAskedOnce();
};

void TestHistoryWindow::initTestCase()
{
    // The embedded default, should a test reach it, is not the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestHistoryWindow::treeFiltered_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("points");
    const QString motor = kMotor.toString();
    const QString pump = kPump.toString();
    const QString crane = kCrane.toString();
    QTest::newRow("everything") << QString() << QStringList{crane, motor, pump};
    QTest::newRow("an asset, any case") << QStringLiteral("PUMP") << QStringList{pump};
    QTest::newRow("a site keeps all of its points") << QStringLiteral("north") << QStringList{motor, pump};
    QTest::newRow("a point") << QStringLiteral("W\u2013E") << QStringList{crane};
    QTest::newRow("quote and semicolon") << QStringLiteral("; 'a'") << QStringList{crane};
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
}

void TestHistoryWindow::treeFiltered()
{
    QFETCH(QString, search);
    QFETCH(QStringList, points);
    HistoryFile file;
    HistoryWindow w(file.settings);
    w.reload();
    QVERIFY2(w.problem().isEmpty(), qPrintable(w.problem()));
    w.findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(search);
    QCOMPARE(shownPoints(w.tree()), points);
    // The test counts beside the points.
    for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
        if ((*it)->text(0) == kMotor.point)
            QCOMPARE((*it)->text(1), QStringLiteral("4"));
    }
}

void TestHistoryWindow::pointTestsInOrderWithFlags_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("flags");
    QTest::newRow("baseline") << 0 << "2020-03-01" << QStringList{};
    QTest::newRow("20 % down") << 1 << "2021-03-01" << QStringList{};
    QTest::newRow("fell from both") << 2 << "2022-03-01"
                                    << QStringList{QStringLiteral("\u221263 % vs previous"),
                                                   QStringLiteral("\u221270 % vs baseline")};
    QTest::newRow("fell from baseline, PI low")
        << 3 << "2023-03-01"
        << QStringList{QStringLiteral("\u221275 % vs baseline"), QStringLiteral("PI below class minimum")};
}

void TestHistoryWindow::pointTestsInOrderWithFlags()
{
    QFETCH(int, row);
    QFETCH(QString, date);
    QFETCH(QStringList, flags);
    HistoryFile file;
    HistoryWindow w(file.settings);
    w.reload();
    QVERIFY(w.selectPoint(kMotor));
    QTableWidget* table = w.table();
    QCOMPARE(table->rowCount(), 4);
    QVERIFY(table->item(row, HistoryWindow::ColDate)->text().startsWith(date));
    const QString shown = table->item(row, HistoryWindow::ColFlags)->text();
    QCOMPARE(shown, flags.join(QLatin1Char('\n')));
    QCOMPARE(table->item(row, HistoryWindow::ColPi)->text(), QString::number(*w.tests().at(row).pi, 'f', 2));
    if (!flags.isEmpty()) {
        QCOMPARE(table->item(row, HistoryWindow::ColFlags)->foreground().color(), TrendChart::flagColor());
        // The tooltip says the threshold is a rule of thumb.
        QVERIFY(
            table->item(row, HistoryWindow::ColFlags)->toolTip().contains(QStringLiteral("rule of thumb")) ||
            flags == QStringList{QStringLiteral("PI below class minimum")});
    }
    // The newest test is the one chosen, its curve drawn.
    QCOMPARE(table->currentRow(), 3);
    QCOMPARE(w.curve()->data().main.readings.size(), 120);
}

void TestHistoryWindow::trendMarksFlaggedTests()
{
    HistoryFile file;
    HistoryWindow w(file.settings);
    w.reload();
    QVERIFY(w.selectPoint(kMotor));
    const TrendChart::Data data = w.trend()->data();
    QCOMPARE(data.points.size(), 4);

    const QRect area(0, 0, 720, 360);
    QImage image(area.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    const HistoryTrendScale scale = TrendChart::scaleFor(area, painter.fontMetrics(), data);
    TrendChart::paint(painter, area, data);
    painter.end();

    const QRectF plot = scale.plot();
    QVERIFY(area.contains(plot.toRect()));
    // The marker sits on the date axis at the x the chart's own scale gives the test's date.
    const auto markerAt = [&](double x) {
        int red = 0;
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = 3; dy <= 6; ++dy)
                red += isFlagRed(image.pixel(qRound(x) + dx, qRound(plot.bottom()) - dy));
        }
        return red > 5;
    };
    for (int i = 0; i < data.points.size(); ++i) {
        const double x = scale.xOf(data.points.at(i).start);
        QVERIFY(x > plot.left() && x < plot.right());
        QCOMPARE(markerAt(x), w.flags().at(i).any());
    }
    // And the resistance dot of a flagged test has its ring.
    const HistoryTrendPoint& fell = data.points.at(2);
    const QPointF dot(scale.xOf(fell.start), scale.yOfOhm(*fell.r60CorrectedOhm));
    int ring = 0;
    for (int dx = -12; dx <= 12; ++dx)
        ring += isFlagRed(image.pixel(qRound(dot.x()) + dx, qRound(dot.y())));
    QVERIFY2(ring >= 2, qPrintable(QString::number(ring)));
}

void TestHistoryWindow::baselineOverlay()
{
    HistoryFile file;
    HistoryWindow w(file.settings);
    w.reload();
    QVERIFY(w.selectPoint(kMotor));
    w.table()->selectRow(3);
    QVERIFY(w.curve()->data().overlay.readings.isEmpty());
    w.setOverlay(0);
    const CurveOverlayView::Data data = w.curve()->data();
    HistoryDatabase db;
    HistoryConnection c;
    c.sqlitePath = file.path;
    QVERIFY(db.open(c));
    const QVector<HistoryReading> newest = db.readings(w.tests().at(3).id);
    const QVector<HistoryReading> baseline = db.readings(w.tests().at(0).id);
    QCOMPARE(data.main.readings.size(), newest.size());
    QCOMPARE(data.main.readings.last().resistanceOhm, newest.last().resistanceOhm);
    QCOMPARE(data.overlay.readings.size(), baseline.size());
    QCOMPARE(data.overlay.readings.first().resistanceOhm, baseline.first().resistanceOhm);
    QVERIFY(data.overlay.label.contains(QStringLiteral("baseline")));

    // Both curves are drawn: the baseline above the newest, as its resistance is higher.
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    CurveOverlayView::paint(painter, image.rect(), data);
    painter.end();
    const auto count = [&](const QColor& want) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAbs(qRed(image.pixel(x, y)) - want.red()) < 30 &&
                     qAbs(qGreen(image.pixel(x, y)) - want.green()) < 30 &&
                     qAbs(qBlue(image.pixel(x, y)) - want.blue()) < 30;
        return n;
    };
    QVERIFY(count(CurveOverlayView::mainColor()) > 100);
    QVERIFY(count(CurveOverlayView::overlayColor()) > 100);

    // Reading the point again keeps the choice.
    w.reload();
    QCOMPARE(w.table()->currentRow(), 3);
    QCOMPARE(w.curve()->data().overlay.readings.size(), baseline.size());
}

void TestHistoryWindow::databaseSettingKeepsNoPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("opens");
    QTest::newRow("another file") << QStringLiteral("sqlite:%1/other.sqlite")
                                  << QStringLiteral("sqlite:%1/other.sqlite") << true;
    // Port 1 on this machine refuses at once: the window says so and goes on.
    QTest::newRow("server with a password in the URL")
        << QStringLiteral("postgresql://tech:s3cret@127.0.0.1:1/history?sslmode=disable")
        << QStringLiteral("postgresql://tech@127.0.0.1:1/history?sslmode=disable") << false;
    QTest::newRow("empty: the embedded default") << QString() << QString() << true;
}

void TestHistoryWindow::databaseSettingKeepsNoPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, opens);
    HistoryFile file;
    typed.replace(QStringLiteral("%1"), file.dir.path());
    kept.replace(QStringLiteral("%1"), file.dir.path());
    HistoryWindow w(file.settings);
    w.reload();
    ModalWatcher answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->textValue(), QStringLiteral("sqlite:") + file.path);
        dialog->setTextValue(typed);
        dialog->accept();
    });
    w.findChild<QPushButton*>(QStringLiteral("btnDatabase"))->click();
    QCOMPARE(answer.seen(), 1);
    QCOMPARE(HistoryAccess(file.settings).setting(), kept);
    QFile ini(file.settings);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("s3cret"));
    QCOMPARE(w.problem().isEmpty(), opens);
    // The new place has nothing yet (or could not be reached): no point is shown.
    QCOMPARE(shownPoints(w.tree()), QStringList());
    QCOMPARE(w.table()->rowCount(), 0);
    if (!opens)
        QVERIFY2(w.problem().contains(QStringLiteral("127.0.0.1")), qPrintable(w.problem()));
    HistoryAccess::forgetPasswords();
}

void TestHistoryWindow::opened_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("resistance table menu") << QStringLiteral("tv");
    QTest::newRow("resistance chart menu") << QStringLiteral("chart");
    QTest::newRow("tests window button") << QStringLiteral("btnHistory");
}

void TestHistoryWindow::opened()
{
    QFETCH(QString, from);
    WindowFixture f;
    HistoryFile file;
    // The main window's view.ini names the history file.
    QString error;
    QVERIFY(HistoryAccess(QDir(f.settingsDir.path()).filePath(QStringLiteral("view.ini")))
                .setSetting(QStringLiteral("sqlite:") + file.path, &error));
    for (int round = 0; round < 2; ++round) {
        if (from == QLatin1String("btnHistory")) {
            f.window->showInsulationTests();
            f.window->insulationTestsWindow()->findChild<QPushButton*>(from)->click();
        } else {
            bool found = false;
            chooseFromNextMenu(QStringLiteral("menuHistory"), &found);
            emit f.window->findChild<QWidget*>(from)->customContextMenuRequested(QPoint(10, 10));
            QVERIFY(found);
        }
        HistoryWindow* w = f.window->historyWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(shownPoints(w->tree()).size(), 3);
    }
    QCOMPARE(f.window->findChildren<HistoryWindow*>().size(), 1);
    // Import… opens the import dialog on the point chosen in the tree.
    HistoryWindow* w = f.window->historyWindow();
    HistoryPath chosen;
    QVERIFY(HistoryPath::parsePoint(shownPoints(w->tree()).first(), &chosen));
    QVERIFY(w->selectPoint(chosen));
    QString site;
    QString point;
    ModalWatcher watcher([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<HistoryImportDialog*>(modal)) {
            site = dialog->findChild<QLineEdit*>(QStringLiteral("site"))->text();
            point = dialog->findChild<QLineEdit*>(QStringLiteral("point"))->text();
        }
        qobject_cast<QDialog*>(modal)->reject();
    });
    w->findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(site, chosen.site);
    QCOMPARE(point, chosen.point);
}

void TestHistoryWindow::serverPasswordAskedOnce()
{
    // scripts/test.sh starts a server with a role that must give a password.
    const QString url = qEnvironmentVariable("KX_TEST_PG_PASSWORD_URL");
    const QString password = qEnvironmentVariable("KX_TEST_PG_PASSWORD");
    if (url.isEmpty() || password.isEmpty())
        QSKIP("No PostgreSQL server asking for a password: set KX_TEST_PG_PASSWORD_URL");
    HistoryAccess::forgetPasswords();
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("view.ini"));
    QString error;
    QVERIFY2(HistoryAccess(settings).setSetting(url, &error), qPrintable(error));

    // Declined: told in the window, nothing else asked.
    {
        HistoryWindow w(settings);
        ModalWatcher decline([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        w.reload();
        QCOMPARE(decline.seen(), 1);
        QVERIFY(w.problem().contains(QStringLiteral("no password")));
    }
    // A wrong one is asked again, saying it was refused; the right one opens the history.
    QStringList prompts;
    {
        HistoryWindow w(settings);
        ModalWatcher answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
            prompts << dialog->labelText();
            dialog->setTextValue(prompts.size() == 1 ? QStringLiteral("wrong") : password);
            dialog->accept();
        });
        w.reload();
        QCOMPARE(answer.seen(), 2);
        QVERIFY2(w.problem().isEmpty(), qPrintable(w.problem()));
    }
    QVERIFY(!prompts.at(0).contains(QStringLiteral("refused")));
    QVERIFY(prompts.at(1).contains(QStringLiteral("refused")));
    // For the rest of the run it is not asked again, and it was never written down.
    {
        HistoryWindow w(settings);
        ModalWatcher none([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        w.reload();
        QCOMPARE(none.seen(), 0);
        QVERIFY2(w.problem().isEmpty(), qPrintable(w.problem()));
    }
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains(password.toUtf8()));
    HistoryAccess::forgetPasswords();
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
