// The session journal end to end: a simulated tester streaming into the real window, and the
// demo program killed or starved of disk space while it streams.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "fakehidbridge.h"
#include "journalentry.h"
#include "journalreader.h"
#include "modalwatcher.h"
#include "mydmm.h"
#include "sessionsnapshot.h"
#include "simulatorfeeder.h"
#include "testersimulator.h"
#include "widget.h"

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QtMessageHandler defaultHandler = nullptr;

// Debug messages are dropped; every other type goes on to the handler that was installed before
// this one.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type != QtDebugMsg)
        defaultHandler(type, context, msg);
}

// Returns a path only when exactly one session file exists under the demo's data folder. No file
// yet, or several, gives an empty string, so countEntries on it finds nothing and the polling
// loops keep waiting.
QString journalIn(const QString& dataHome)
{
    QDir dir(dataHome + QStringLiteral("/kx740r-demo/sessions"));
    const QStringList files = dir.entryList({QStringLiteral("session-*.csv")}, QDir::Files);
    return files.size() == 1 ? dir.filePath(files.first()) : QString();
}

struct JournalCount
{
    int entries = 0;
    int skipped = 0;
};

// A file that cannot be opened, such as the empty path from journalIn, gives zero entries and zero
// skipped.
JournalCount countEntries(const QString& path)
{
    JournalCount count;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return count;
    JournalReader reader(&file);
    JournalEntry entry;
    while (reader.next(&entry))
        ++count.entries;
    // Read after the loop has reached the end, so it covers every line that was not parsed.
    count.skipped = reader.skipped();
    return count;
}

} // namespace

class TestSessionRecovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { defaultHandler = qInstallMessageHandler(dropDebug); }
    void cleanupTestCase() { qInstallMessageHandler(defaultHandler); }
    void simulatedSessionReplays();
    void killedDemoLeavesAReadableJournal();
    void demoOnAFullDiskKeepsMeasuring();

private:
    // With an empty shellPrefix the demo runs directly; otherwise /bin/sh runs the prefix, which
    // then execs the demo.
    void startDemo(QProcess& demo, const QString& dataHome, const QString& shellPrefix = QString());
};

void TestSessionRecovery::simulatedSessionReplays()
{
    QTemporaryDir dir;
    // The widget reads from this bridge, the feeder writes into it, and play() polls it for bytes
    // that are still pending.
    auto bridge = std::make_shared<FakeHidBridge>(FakeHidBridge::Chip::Cp2110);
    Widget w(nullptr, bridge);
    // Settings and journal share one temporary folder, so the reopened window below reads the same
    // settings.
    w.setSettingsDirectory(dir.path());
    w.setJournalDirectory(dir.filePath(QStringLiteral("sessions")));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MyDmm* meter = w.meter();
    meter->setSampleRate(0);
    meter->setSkipRepeat(true);
    SimulatorFeeder feeder(bridge);
    feeder.setBaudrate(0);
    bridge->setRandomPayloadSize(41, 63);

    // Plays one seeded "mixed" scenario to its end. It first waits for the feeder's script to
    // finish, then for the bridge to drain, then 100 ms more. Seeds 41 and 42 give two different
    // sessions.
    const auto play = [&](quint32 seed) {
        TesterSimulator sim;
        sim.setScenario(QStringLiteral("mixed"));
        sim.setTimeScale(60);
        sim.setSeed(seed);
        feeder.start(sim.script());
        QTRY_VERIFY_WITH_TIMEOUT(!feeder.isRunning(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bridge->pendingUartBytes(), 0, 30000);
        QTest::qWait(100); // the last chunk through the link thread
    };
    // The meter must be open before play(), or the streamed bytes would have no reader.
    w.findChild<QAction*>(QStringLiteral("actionConnect"))->trigger();
    QVERIFY(meter->isOpen());
    play(41);
    const int page = w.findChild<QStackedWidget*>(QStringLiteral("stackedWgtTable"))->currentIndex();
    // Clicks Yes on the confirmation box; seen() == 1 shows that exactly one box appeared.
    ModalWatcher yes([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    w.findChild<QAction*>(QStringLiteral("actionDelete"))->trigger();
    QCOMPARE(yes.seen(), 1);
    play(42);
    // Disconnect puts the journal on the disk: no flush of our own here.
    w.findChild<QAction*>(QStringLiteral("actionDisconnect"))->trigger();
    QVERIFY(!meter->isOpen());

    const SessionSnapshot shown = SessionSnapshot::of(w);
    // The minimum row counts keep the comparisons below from passing on nearly empty tables.
    QVERIFY(shown.resistanceRows.size() > 10);
    QVERIFY(shown.voltageRows.size() > 3);
    const SessionSnapshot journal = SessionSnapshot::ofJournal(w.journalFile());
    QCOMPARE(journal.skipped, 0);
    QCOMPARE(journal.resistanceRows, shown.resistanceRows);
    QCOMPARE(journal.voltageRows, shown.voltageRows);
    {
        QFile file(w.journalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The leading CRLF matches only a record at the start of a line; the count of 1 means the
        // one delete is journaled for the right table.
        QCOMPARE(file.readAll().count(page == 1 ? "\r\ndelete,voltage," : "\r\ndelete,resistance,"), 1);
    }

    // This window gets a fresh bridge and is never connected, so its rows and chart points come
    // only from replaying the journal. Its empty journalFile shows that opening a session starts
    // no journal of its own.
    Widget reopened(nullptr, std::make_shared<FakeHidBridge>());
    reopened.setSettingsDirectory(dir.path());
    reopened.setJournalDirectory(dir.filePath(QStringLiteral("sessions")));
    reopened.openSession(w.journalFile());
    const SessionSnapshot replayed = SessionSnapshot::of(reopened);
    QCOMPARE(replayed.resistanceRows, shown.resistanceRows);
    QCOMPARE(replayed.voltageRows, shown.voltageRows);
    QCOMPARE(replayed.resistancePoints, shown.resistancePoints);
    QCOMPARE(replayed.voltagePoints, shown.voltagePoints);
    QVERIFY(reopened.journalFile().isEmpty());
}

void TestSessionRecovery::startDemo(QProcess& demo, const QString& dataHome, const QString& shellPrefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the demo's data folder at the temporary home, which is where journalIn looks. The
    // offscreen platform needs no display.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    demo.setProcessEnvironment(env);
    demo.setWorkingDirectory(dataHome);
    // Only stderr is forwarded to the test's output; stdout stays in the process and is never
    // read.
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args = {QStringLiteral("--autoconnect"), QStringLiteral("--scale"),
                              QStringLiteral("200")};
    if (shellPrefix.isEmpty()) {
        demo.start(QStringLiteral(KX_DEMO), args);
    } else {
        // sh -c gets KX_DEMO as $0 and the demo's arguments as $1 onward. For example "trap ''
        // XFSZ; exec prlimit --fsize=1024" becomes "... prlimit --fsize=1024 KX_DEMO --autoconnect
        // --scale 200". A signal ignored by trap stays ignored across exec.
        const QStringList shell = {QStringLiteral("-c"), shellPrefix + QStringLiteral(" \"$0\" \"$@\""),
                                   QStringLiteral(KX_DEMO)};
        demo.start(QStringLiteral("/bin/sh"), shell + args);
    }
    QVERIFY(demo.waitForStarted(10000));
}

void TestSessionRecovery::killedDemoLeavesAReadableJournal()
{
    QTemporaryDir home;
    QProcess demo;
    startDemo(demo, home.path());
    // The demo lists about one reading a second; the journal has them half a second later at most.
    QTRY_VERIFY_WITH_TIMEOUT(countEntries(journalIn(home.path())).entries >= 4, 60000);
    demo.kill(); // SIGKILL: no close event, no destructor
    QVERIFY(demo.waitForFinished(10000));
    // CrashExit confirms the demo was killed and did not exit on its own.
    QCOMPARE(demo.exitStatus(), QProcess::CrashExit);

    const QString path = journalIn(home.path());
    const JournalCount count = countEntries(path);
    QVERIFY(count.entries >= 4);
    // Only whole lines go out, so not even the last line is broken.
    QCOMPARE(count.skipped, 0);

    Widget w(nullptr, std::make_shared<FakeHidBridge>());
    w.setSettingsDirectory(home.path());
    w.setJournalDirectory(home.filePath(QStringLiteral("sessions")));
    // Any message box during the replay is counted and logged; none is expected.
    ModalWatcher none([](QWidget*) { qWarning("unexpected message"); });
    w.openSession(path);
    QCOMPARE(none.seen(), 0);
    // Rows of both tables together must equal the entry count, so each entry read becomes exactly
    // one row.
    QCOMPARE(w.resistanceRecords()->rowCount() + w.voltageRecords()->rowCount(), count.entries);
}

void TestSessionRecovery::demoOnAFullDiskKeepsMeasuring()
{
    QTemporaryDir home;
    QProcess demo;
    // A file-size limit of 1024 bytes (prlimit) stands in for a full disk. Its signal is ignored:
    // on a real full disk the program sees no signal, only an error from write().
    startDemo(demo, home.path(), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=1024"));
    // Waits until the journal is within reach of the 1024-byte limit.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(journalIn(home.path())).size() > 700, 60000);
    // Past the limit the demo goes on; give it a few more readings.
    QTest::qWait(4000);
    // Still running shows that failed writes past the limit, with XFSZ ignored, did not stop the
    // demo.
    QCOMPARE(demo.state(), QProcess::Running);
    demo.kill();
    QVERIFY(demo.waitForFinished(10000));

    const QString path = journalIn(home.path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() <= 1024);
    // The file stays within the limit and ends on a line break, so the write that reached the
    // limit left no partial line.
    QVERIFY(bytes.endsWith("\r\n"));
    const JournalCount count = countEntries(path);
    QVERIFY(count.entries >= 1);
    QCOMPARE(count.skipped, 0);
}

QTEST_MAIN(TestSessionRecovery)
#include "tst_sessionrecovery.moc"
