// Reopening a session too long to read at once: the window keeps running while it loads,
// every record arrives in order, Cancel puts back what was shown, and damaged or cut-off
// files say what was read.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "insulationtestswindow.h"
#include "journalformat.h"
#include "journalloader.h"
#include "sessionsnapshot.h"
#include "testfinder.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <functional>

namespace {

// Above the size from which a reopen shows its progress, in a few dozen batches.
constexpr int kRecords = 40000;

// Decoded live readings of a running insulation test with some voltage readings between
// them, each at a time of its own; a Delete of each kind part way.
QByteArray longSession()
{
    std::vector<std::unique_ptr<DmmData>> templates;
    for (int i = 0; i < 100; ++i) {
        FrameBuilder::LiveFrame f = i % 25 == 24 ? voltageFrame(QString::number(200 + i), true)
                                                 : resistanceFrame(QString::number(1000 + 37 * i));
        f.timing = {1, {quint8(i / 60), quint8(i % 60)}};
        templates.emplace_back(MyDmm::decodeLive(FrameBuilder::live(f)));
    }
    const QDateTime start(QDate(2024, 4, 1), QTime(8, 0), Qt::OffsetFromUTC, 7200);
    QByteArray bytes = JournalFormat::headerLine();
    for (int n = 0; n < kRecords; ++n) {
        DmmData& d = *templates[size_t(n % 100)];
        d.setReceiveTime(start.addMSecs(qint64(n) * 250));
        bytes += JournalFormat::recordLine(d);
        if (n == kRecords / 3)
            bytes += JournalFormat::deleteLine(1, start.addMSecs(qint64(n) * 250));
        if (n == kRecords / 5)
            bytes += JournalFormat::deleteLine(0, start.addMSecs(qint64(n) * 250));
    }
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList testsOf(const TestFinder& finder)
{
    QStringList tests;
    for (const InsulationTest& t : finder.tests())
        tests << QStringLiteral("%1 %2 %3")
                     .arg(t.startTime.toString(Qt::ISODateWithMs))
                     .arg(t.samples.size())
                     .arg(int(t.end));
    return tests;
}

// Runs every few milliseconds inside whatever event loop is running, modal ones included.
class Poll : public QObject
{
public:
    explicit Poll(std::function<void()> step) : m_step(std::move(step))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { m_step(); });
        m_timer.start(5);
    }

private:
    std::function<void()> m_step;
    QTimer m_timer;
};

QProgressDialog* progressShown()
{
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

class TestSessionReopen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowRunsWhileRecordsArriveInOrder();
    void cancelHalfWayPutsBackTheWindow();
    void damagedOrCutFilesSayWhatWasRead_data();
    void damagedOrCutFilesSayWhatWasRead();

private:
    QTemporaryDir m_dir;
    QString m_session;
};

void TestSessionReopen::initTestCase()
{
    QLoggingCategory::setFilterRules("default.debug=false");
    m_session = m_dir.filePath(QStringLiteral("long.csv"));
    writeFile(m_session, longSession());
    QVERIFY(QFileInfo(m_session).size() > 4 * 1024 * 1024);
}

void TestSessionReopen::windowRunsWhileRecordsArriveInOrder()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Open before the session: it lists the session's tests once they are all in.
    f.window->showInsulationTests();
    // A timer of the window: it fires while records are still arriving, not only after.
    auto* tick = new QTimer(f.window.get());
    int midway = 0;
    int progressSeen = 0;
    connect(tick, &QTimer::timeout, f.window.get(), [&] {
        const int rows = f.window->resistanceRecords()->rowCount() + f.window->voltageRecords()->rowCount();
        if (rows > 0 && f.window->findChild<QProgressDialog*>())
            ++midway;
        if (progressShown())
            ++progressSeen;
    });
    tick->start(10);
    f.window->openSession(m_session);
    tick->stop();
    QVERIFY2(midway >= 2, qPrintable(QStringLiteral("fired %1 times while loading").arg(midway)));
    QVERIFY(progressSeen > 0);
    QVERIFY(!f.window->findChild<QProgressDialog*>());

    // Every record, in the order of the file, in the tables and on the charts.
    const SessionSnapshot expected = SessionSnapshot::ofJournal(m_session);
    const SessionSnapshot shown = SessionSnapshot::of(*f.window);
    QVERIFY(expected.resistanceRows.size() > kRecords / 2);
    QVERIFY(!expected.voltageRows.isEmpty());
    QCOMPARE(shown.resistanceRows, expected.resistanceRows);
    QCOMPARE(shown.voltageRows, expected.voltageRows);
    QCOMPARE(shown.resistancePoints.size(), expected.resistanceRows.size());
    QCOMPARE(shown.voltagePoints.size(), expected.voltageRows.size());
    // The charts, painted only now and then while records poured in, paint again.
    for (const char* name : {"chart", "chartVolt"})
        QVERIFY2(f.find<QWidget>(name)->updatesEnabled(), name);
    // The insulation tests as a finder fed the file record by record finds them.
    TestFinder alone;
    QFile file(m_session);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(alone.readJournal(&file));
    QVERIFY(!alone.tests().isEmpty());
    QCOMPARE(testsOf(*f.window->testFinder()), testsOf(alone));
    QCOMPARE(f.window->insulationTestsWindow()->list()->rowCount(), alone.tests().size());
    QCOMPARE(f.window->shownSessionFile(), m_session);
}

void TestSessionReopen::cancelHalfWayPutsBackTheWindow()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    for (const char* r : {"0111", "0222", "0333"})
        f.feed(FrameBuilder::live(resistanceFrame(QString::fromLatin1(r))));
    f.feed(FrameBuilder::live(voltageFrame("230.5", false)));
    f.feed(FrameBuilder::live(resistanceFrame("0444")));
    f.window->syncJournal();
    const SessionSnapshot before = SessionSnapshot::of(*f.window);
    const QString journal = f.window->journalFile();
    const qint64 journalSize = QFileInfo(journal).size();
    const QStringList testsBefore = testsOf(*f.window->testFinder());
    const QString tipBefore = f.find<QTableView>("tv")->toolTip();
    QVector<int> pagesBefore;
    for (const char* name : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        pagesBefore << f.find<QStackedWidget>(name)->currentIndex();

    int rowsAtCancel = -1;
    Poll answer([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click(); // replace the records on screen
        } else if (QProgressDialog* progress = progressShown()) {
            const int rows = f.window->resistanceRecords()->rowCount();
            if (rowsAtCancel < 0 && rows >= 2 * JournalLoader::kBatchEntries) {
                rowsAtCancel = rows;
                const auto buttons = progress->findChildren<QAbstractButton*>();
                QCOMPARE(buttons.size(), 1);
                QCOMPARE(buttons.first()->text(), QStringLiteral("Cancel"));
                buttons.first()->click();
            }
        }
    });
    f.window->openSession(m_session);
    QVERIFY(rowsAtCancel > 0);
    QVERIFY(rowsAtCancel < SessionSnapshot::ofJournal(m_session).resistanceRows.size());

    const SessionSnapshot after = SessionSnapshot::of(*f.window);
    QCOMPARE(after.resistanceRows, before.resistanceRows);
    QCOMPARE(after.voltageRows, before.voltageRows);
    QCOMPARE(after.resistancePoints, before.resistancePoints);
    QCOMPARE(after.voltagePoints, before.voltagePoints);
    QCOMPARE(testsOf(*f.window->testFinder()), testsBefore);
    QCOMPARE(f.find<QTableView>("tv")->toolTip(), tipBefore);
    for (const char* name : {"tv", "tvVolt"}) {
        auto* view = f.find<QTableView>(name);
        QVERIFY(view->model() && view->model()->rowCount() > 0);
    }
    QVector<int> pagesAfter;
    for (const char* name : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        pagesAfter << f.find<QStackedWidget>(name)->currentIndex();
    QCOMPARE(pagesAfter, pagesBefore);
    for (const char* name : {"chart", "chartVolt"})
        QVERIFY2(f.find<QWidget>(name)->updatesEnabled(), name);
    QCOMPARE(f.window->shownSessionFile(), journal);
    QVERIFY(!f.window->findChild<QProgressDialog*>());
    // Nothing was replaced: this run's journal notes no emptied tables.
    f.window->syncJournal();
    QCOMPARE(QFileInfo(journal).size(), journalSize);

    // The run goes on where it was: the next reading joins its curve without a gap.
    f.feed(FrameBuilder::live(resistanceFrame("0555")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), before.resistanceRows.size() + 1);
    QCOMPARE(SessionSnapshot::of(*f.window).resistancePoints.size(), before.resistancePoints.size() + 1);
}

void TestSessionReopen::damagedOrCutFilesSayWhatWasRead_data()
{
    QTest::addColumn<bool>("cutWhileLoading");
    QTest::newRow("damaged lines in every part") << false;
    QTest::newRow("file cut short while it loads") << true;
}

void TestSessionReopen::damagedOrCutFilesSayWhatWasRead()
{
    QFETCH(bool, cutWhileLoading);
    QByteArray bytes = longSession();
    if (!cutWhileLoading) {
        // A damaged line every few thousand, each in a batch of its own.
        QList<QByteArray> lines = bytes.split('\n');
        for (int i = lines.size() - 2; i > 0; i -= 3001)
            lines.insert(i, QByteArray("record,resistance,live,\x01garbage\r"));
        bytes = lines.join('\n');
    }
    const QString path = m_dir.filePath(QStringLiteral("damaged.csv"));
    writeFile(path, bytes);

    WindowFixture f;
    QString told;
    bool cut = false;
    Poll answer([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (QProgressDialog* dialog = progressShown();
                   cutWhileLoading && !cut && dialog && dialog->value() > 0) {
            // Another program cuts the file in the middle of a line, ahead of the reader. The
            // progress tells, to a step, how far the reader was when the window took its last
            // batch (rows shown would not: the file's Deletes take rows away); beyond that it
            // reads at most the waiting batches, the one it fills and a chunk of the file.
            const qint64 taken = qint64(bytes.size()) * (dialog->value() + 1) / dialog->maximum();
            const int ahead = (JournalLoader::kMaxWaitingBatches + 2) * JournalLoader::kBatchEntries + 1000;
            int at = int(taken);
            for (int n = 0; n <= ahead && at > 0; ++n)
                at = bytes.indexOf('\n', at) + 1;
            QFile file(path);
            cut = at > 0 && at + 7 < bytes.size() && file.resize(qMax(at, bytes.size() / 2) + 7);
        }
    });
    f.window->openSession(path);
    QCOMPARE(cut, cutWhileLoading);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    JournalReader reader(&file);
    JournalEntry entry;
    int records = 0;
    while (reader.next(&entry))
        records += entry.type == JournalEntry::Type::Record ? 1 : 0;
    QVERIFY(reader.skipped() > 0);
    QCOMPARE(told, QStringLiteral("%1 records loaded, %2 lines skipped.").arg(records).arg(reader.skipped()));
    const SessionSnapshot expected = SessionSnapshot::ofJournal(path);
    QCOMPARE(SessionSnapshot::of(*f.window).resistanceRows, expected.resistanceRows);
    QCOMPARE(SessionSnapshot::of(*f.window).voltageRows, expected.voltageRows);
}

QTEST_MAIN(TestSessionReopen)
#include "tst_sessionreopen.moc"
