// "Save to history" in the insulation tests window, on a real main window fed the frames the
// insulation tests are written with, into a real SQLite file: the selected tests land under the
// site, asset and test point chosen, with the session's conditions, operator and journal hash; a
// second save is refused, not duplicated; a place that is no history is told and nothing breaks.
#include "historyaccess.h"
#include "historydatabase.h"
#include "historysavedialog.h"
#include "insulationtestswindow.h"
#include "journaltests.h"
#include "modalwatcher.h"
#include "sessionconditions.h"
#include "testfinder.h"
#include "teststream.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Answered
{
    QStringList dialogs; // class names, in order
    QString siteOffered;
    QString assetOffered;
    QString pointOffered;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
};

// Answers the save dialog with the site typed (asset and point as offered), and reads the box
// that tells what happened.
ModalWatcher* answer(Answered* seen, const QString& site)
{
    return new ModalWatcher([seen, site](QWidget* modal) {
        seen->dialogs << QString::fromLatin1(modal->metaObject()->className());
        if (auto* dialog = qobject_cast<HistorySaveDialog*>(modal)) {
            auto* siteEdit = dialog->findChild<QLineEdit*>(QStringLiteral("saveSite"));
            seen->siteOffered = siteEdit->text();
            seen->assetOffered = dialog->findChild<QLineEdit*>(QStringLiteral("saveAsset"))->text();
            seen->pointOffered = dialog->findChild<QComboBox*>(QStringLiteral("savePoint"))->currentText();
            siteEdit->setText(site);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen->boxText = box->text() + QLatin1Char('\n') + box->informativeText();
            seen->boxIcon = box->icon();
            box->button(QMessageBox::Ok)->click();
        }
    });
}

void deliverAll(WindowFixture& f, TestStream::Records records)
{
    for (auto& r : records)
        f.deliver(r.release());
}

QString viewIni(const WindowFixture& f)
{
    return QDir(f.settingsDir.path()).filePath(QStringLiteral("view.ini"));
}

// Two finished tests of a session, the tests window open. The last lines of the journal are
// still in memory: the save must write them out before it takes their hash.
InsulationTestsWindow* twoTests(WindowFixture& f)
{
    TestStream s;
    s.timedTest(0, 0, 70, 500.0);
    s.blank(71000);
    s.timedTest(90000, 0, 70, 420.0);
    s.blank(161000);
    deliverAll(f, s.take());
    f.window->showInsulationTests();
    return f.window->insulationTestsWindow();
}

} // namespace

class TestHistorySave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void savedOnceUnderThePathChosen();
    void noHistoryThere_data();
    void noHistoryThere();
};

void TestHistorySave::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestHistorySave::savedOnceUnderThePathChosen()
{
    WindowFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("team.sqlite"));
    QString error;
    QVERIFY(HistoryAccess(viewIni(f)).setSetting(QStringLiteral("sqlite:") + file, &error));
    InsulationTestsWindow* w = twoTests(f);
    QCOMPARE(w->list()->rowCount(), 2);
    SessionConditions entered;
    entered.asset = QStringLiteral("Feed pump \"7\"; \u00d6l");
    entered.testPoint = QStringLiteral("U\u2013E");
    entered.insulationCelsius = 30.0;
    entered.thermalClass = InsulationCriteria::ThermalClass::F;
    w->setConditions(entered);
    w->findChild<QLineEdit*>(QStringLiteral("edtOperator"))->setText(QStringLiteral("A. Tester"));
    w->findChild<QLineEdit*>(QStringLiteral("edtSerial"))->setText(QStringLiteral("KX-0042"));
    w->list()->selectAll();

    const QString site = QStringLiteral("Works/North hall");
    Answered first;
    {
        std::unique_ptr<ModalWatcher> watcher(answer(&first, site));
        w->findChild<QPushButton*>(QStringLiteral("btnSaveHistory"))->click();
    }
    QCOMPARE(first.dialogs, QStringList({"HistorySaveDialog", "QMessageBox"}));
    // The conditions' asset and point are offered.
    QCOMPARE(first.assetOffered, entered.asset);
    QCOMPARE(first.pointOffered, entered.testPoint);
    QVERIFY2(first.boxText.contains(QStringLiteral("2 of 2 tests saved")), qPrintable(first.boxText));
    QCOMPARE(first.boxIcon, QMessageBox::Information);

    const HistoryPath path{site, entered.asset, entered.testPoint};
    HistoryConnection c;
    c.sqlitePath = file;
    JournalTests journal;
    QVERIFY(journal.read(f.window->journalFile(), &error));
    QCOMPARE(journal.tests().size(), 2);
    {
        HistoryDatabase db;
        QVERIFY(db.open(c));
        const qint64 point = db.findPoint(path);
        QVERIFY(point != 0);
        const QVector<HistoryTest> saved = db.tests(point);
        QCOMPARE(saved.size(), 2);
        const QVector<InsulationTest>& found = f.window->testFinder()->tests();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(saved.at(i).start, found.at(i).startTime.toUTC());
            QCOMPARE(saved.at(i).journalSha256, journal.lines().at(i).sha256);
            QCOMPARE(saved.at(i).journalFile, QFileInfo(f.window->journalFile()).fileName());
            QCOMPARE(saved.at(i).conditions.operatorName, QStringLiteral("A. Tester"));
            QCOMPARE(saved.at(i).conditions.instrumentSerial, QStringLiteral("KX-0042"));
            QCOMPARE(saved.at(i).conditions.insulationTemperatureC, std::optional<double>(30.0));
            QCOMPARE(saved.at(i).conditions.thermalClass, QStringLiteral("F"));
            QCOMPARE(db.readings(saved.at(i).id).size(), found.at(i).samples.size());
        }
    }

    // Again: the site is offered from the asset already there, and nothing is saved twice.
    Answered second;
    {
        std::unique_ptr<ModalWatcher> watcher(answer(&second, site));
        w->findChild<QPushButton*>(QStringLiteral("btnSaveHistory"))->click();
    }
    QCOMPARE(second.siteOffered, site);
    QVERIFY2(second.boxText.contains(QStringLiteral("0 of 2 tests saved")), qPrintable(second.boxText));
    QCOMPARE(second.boxText.count(QStringLiteral("already saved")), 2);
    QCOMPARE(second.boxIcon, QMessageBox::Warning);
    HistoryDatabase db;
    QVERIFY(db.open(c));
    QCOMPARE(db.tests(db.findPoint(path)).size(), 2);
}

void TestHistorySave::noHistoryThere_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file named, when one is made
    QTest::addColumn<QString>("url");        // %1: the file
    QTest::addColumn<QString>("told");
    QTest::newRow("not a database") << QByteArray("time,reading\n13:05:09,1.2 G\n")
                                    << QStringLiteral("sqlite:%1")
                                    << QStringLiteral("is not an SQLite database");
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("sqlite:%1")
                                << QStringLiteral("is empty");
    QTest::newRow("cut short") << QByteArray("SQLite format 3").append('\0').append(QByteArray(200, '\1'))
                               << QStringLiteral("sqlite:%1") << QStringLiteral("damaged");
    // Port 1 on this machine refuses at once.
    QTest::newRow("unreachable server")
        << QByteArray() << QStringLiteral("postgresql://tech@127.0.0.1:1/history")
        << QStringLiteral("Could not reach");
}

void TestHistorySave::noHistoryThere()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, url);
    QFETCH(QString, told);
    if (url.startsWith(QLatin1String("postgresql")) &&
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("The Qt SQL driver for PostgreSQL is not installed");
    WindowFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    if (url.contains(QLatin1String("%1"))) {
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write(content);
    }
    QString error;
    QVERIFY(HistoryAccess(viewIni(f)).setSetting(url.arg(file), &error));
    InsulationTestsWindow* w = twoTests(f);
    w->list()->selectRow(0);
    Answered seen;
    {
        std::unique_ptr<ModalWatcher> watcher(answer(&seen, QStringLiteral("Site")));
        w->findChild<QPushButton*>(QStringLiteral("btnSaveHistory"))->click();
    }
    // Told at once, before any question of where.
    QCOMPARE(seen.dialogs, QStringList({"QMessageBox"}));
    QVERIFY2(seen.boxText.contains(told), qPrintable(seen.boxText));
    QVERIFY(seen.boxText.contains(QStringLiteral("Nothing was saved")));
    QCOMPARE(seen.boxIcon, QMessageBox::Warning);
    // The file is left as it was, and the window goes on with the tests.
    if (url.contains(QLatin1String("%1"))) {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
    QCOMPARE(w->list()->rowCount(), 2);
}

QTEST_MAIN(TestHistorySave)
#include "tst_historysave.moc"
