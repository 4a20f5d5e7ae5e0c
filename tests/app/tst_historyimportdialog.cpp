#include "historyconnection.h"
#include "historydatabase.h"
#include "historyimportdialog.h"
#include "teststream.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The import dialog on a real SQLite file and real journals: everything lands once, a second
// run skips what is saved, Cancel keeps the tests already saved and no partial one.
class TstHistoryImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void importsThenSkips();
    void cancelKeepsWholeTests();
    void refusesBadInput_data();
    void refusesBadInput();

private:
    int savedTests();
    QTemporaryDir m_dir;
    QString m_folder;
    HistoryConnection m_connection;
    HistoryPath m_point;
    static constexpr int kTestsPerJournal = 3;
    static constexpr int kJournals = 2;
};

void TstHistoryImportDialog::init()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("journals-%1").arg(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(m_folder));
    for (int j = 0; j < kJournals; ++j) {
        TestStream s;
        for (int t = 0; t < kTestsPerJournal; ++t) {
            const qint64 at = t * 200000;
            s.timedTest(at, 0, 90, 800.0 + 100 * t + 1000 * j, 2.0, 1000);
            s.blank(at + 91000);
        }
        QVERIFY(TestStream::writeJournal(
            s.records(), m_folder + QStringLiteral("/session-2024-05-0%1_10-00-00.csv").arg(j + 1)));
    }
    QVERIFY(HistoryConnection::parse(
        QStringLiteral("sqlite:") +
            m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentTestFunction())),
        &m_connection, nullptr));
    m_point = {QStringLiteral("Works \"North\"/Line 1"), QStringLiteral("Pump; M3"),
               QStringLiteral("U\u2013E")};
}

int TstHistoryImportDialog::savedTests()
{
    HistoryDatabase db;
    if (!db.open(m_connection))
        return -1;
    const qint64 id = db.findPoint(m_point);
    return id ? db.tests(id).size() : 0;
}

void TstHistoryImportDialog::importsThenSkips()
{
    HistoryDatabase db;
    QVERIFY(db.open(m_connection));
    HistoryImportDialog dialog(&db);
    dialog.setFolder(m_folder);
    dialog.setPoint(m_point);
    QSignalSpy finished(&dialog, &HistoryImportDialog::finished);

    auto* import = dialog.findChild<QPushButton*>(QStringLiteral("import"));
    QVERIFY(import && import->isEnabled());
    QTest::mouseClick(import, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0), (QVariantList{kJournals * kTestsPerJournal, 0, 0}));
    QCOMPARE(savedTests(), kJournals * kTestsPerJournal);
    QVERIFY(dialog.summary().contains(QStringLiteral("session-2024-05-01_10-00-00.csv: 3 saved")));

    QTest::mouseClick(import, Qt::LeftButton);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1), (QVariantList{0, kJournals * kTestsPerJournal, 0}));
    QCOMPARE(savedTests(), kJournals * kTestsPerJournal);
}

void TstHistoryImportDialog::cancelKeepsWholeTests()
{
    HistoryDatabase db;
    QVERIFY(db.open(m_connection));
    HistoryImportDialog dialog(&db);
    dialog.setFolder(m_folder);
    dialog.setPoint(m_point);
    // Cancel as a user would, from the button, once the first test is in.
    bool cancelled = false;
    connect(&dialog, &HistoryImportDialog::progressed, &dialog, [&](int journal, int, int test, int) {
        if (!cancelled && journal == 0 && test == 1) {
            cancelled = true;
            QVERIFY(dialog.running());
            dialog.reject();
        }
    });
    QSignalSpy finished(&dialog, &HistoryImportDialog::finished);
    dialog.startImport();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QVERIFY(!dialog.running());
    QCOMPARE(savedTests(), 1);
    {
        HistoryDatabase check;
        QVERIFY(check.open(m_connection));
        const QVector<HistoryTest> tests = check.tests(check.findPoint(m_point));
        QCOMPARE(tests.size(), 1);
        QCOMPARE(check.readings(tests.first().id).size(), 91);
    }
    // The dialog stays open after a cancel; the next run completes the rest.
    dialog.startImport();
    QCOMPARE(finished.at(1), (QVariantList{kJournals * kTestsPerJournal - 1, 1, 0}));
}

void TstHistoryImportDialog::refusesBadInput_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not a folder") << "missing"
                                  << "Pump"
                                  << "is not a folder";
    QTest::newRow("no journal") << "empty"
                                << "Pump"
                                << "No session journal";
    QTest::newRow("slash in asset") << "journals"
                                    << "Pump/M3"
                                    << "cannot hold a '/'";
}

void TstHistoryImportDialog::refusesBadInput()
{
    QFETCH(QString, folder);
    QFETCH(QString, asset);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("empty"))));
    HistoryDatabase db;
    QVERIFY(db.open(m_connection));
    HistoryImportDialog dialog(&db);
    dialog.setFolder(folder == QLatin1String("journals") ? m_folder : m_dir.filePath(folder));
    dialog.setPoint({m_point.site, asset, m_point.point});
    QSignalSpy finished(&dialog, &HistoryImportDialog::finished);
    dialog.startImport();
    QCOMPARE(finished.size(), 0);
    bool told = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        told = told || label->text().contains(expected);
    QVERIFY2(told, qPrintable(expected));
    QCOMPARE(savedTests(), 0);
}

QTEST_MAIN(TstHistoryImportDialog)
#include "tst_historyimportdialog.moc"
