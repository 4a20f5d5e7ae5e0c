/*
 * Exercises DeviceSelector against a FakeHidBridge, whose chip type, report payload size, line
 * pace, presence, open refusals and feature-report failures each test sets, plus one run against
 * the real HidapiBackend. Every test builds a Link, which gives the selector its ids, baud rate
 * and timeouts and records every readyRead chunk and every opened and closed signal. Bytes pushed
 * into the fake are read by the selector's reader and handed over to the main thread, and the
 * tests check their order, chunk sizes, hand-over counts and thread. Other tests open, close,
 * unplug, reopen or destroy the selector at awkward moments, then check that each signal fires
 * once, the device is released and nothing from an old session reaches a later one.
 */
#include "deviceselector.h"
#include "fakehidbridge.h"
#include "hidapibackend.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <numeric>

using Chip = FakeHidBridge::Chip;
// Registering these enums lets them be QTest data columns and be read back with QFETCH; addColumn
// needs a registered metatype.
Q_DECLARE_METATYPE(Chip)
Q_DECLARE_METATYPE(FakeHidBridge::Unplug)
Q_DECLARE_METATYPE(FakeHidBridge::Refusal)
Q_DECLARE_METATYPE(HidOpenError)

namespace {

// Short, so that close() (which waits out one read) stays quick in the tests.
constexpr int kTestReadTimeoutMs = 20;

// A selector configured as the main window does, on a fake bridge, recording what it delivers.
struct Link
{
    // Defaults to a CP2110 at 9600 baud; the ids set below are the pairs the other tests expect to
    // see requested and reported.
    explicit Link(Chip chip = Chip::Cp2110, int baudrate = 9600)
        : bridge(std::make_shared<FakeHidBridge>(chip)), selector(std::make_unique<DeviceSelector>(bridge))
    {
        selector->setCh9329VID(0x1A86);
        selector->setCh9329PID(0xE429);
        selector->setCp2110VID(0x10C4);
        selector->setCp2110PID(0xEA80);
        selector->setBaudrate(baudrate);
        selector->setReadTimeout(kTestReadTimeoutMs);
        selector->setWriteTimeout(100);
        // The lambdas capture this, so a Link must stay where it was built: a moved Link would
        // leave them writing into the old object. Each test therefore builds its Link in place.
        QObject::connect(selector.get(), &DeviceSelector::readyRead, selector.get(),
                         [this](const byte* data, int len) {
                             // Any chunk handled away from the application thread is counted, so
                             // tests can require that every delivery reaches the main thread.
                             if (QThread::currentThread() != qApp->thread())
                                 ++offThreadDeliveries;
                             // A chunk that arrives once the selector reports itself inactive
                             // belongs to a session that has already ended, and tests expect this
                             // count to stay zero.
                             if (!selector->isActived())
                                 ++deliveriesWhileClosed;
                             received.append(reinterpret_cast<const char*>(data), len);
                         });
        QObject::connect(selector.get(), &DeviceSelector::opened, selector.get(),
                         [this]() { ++openedCount; });
        // Copies received at the moment closed() fires, so a test can tell what came out before
        // the close from what arrived later.
        QObject::connect(selector.get(), &DeviceSelector::closed, selector.get(), [this]() {
            ++closedCount;
            receivedAtClose = received;
        });
    }

    // Shared with the selector, so the test can still drive the fake and read its counters after
    // the selector is reset.
    std::shared_ptr<FakeHidBridge> bridge;
    // Held by unique_ptr so destroyWhileStreaming can destroy the selector while the bridge and
    // the recorded data outlive it.
    std::unique_ptr<DeviceSelector> selector;
    QByteArray received;
    QByteArray receivedAtClose;
    int openedCount = 0;
    int closedCount = 0;
    int offThreadDeliveries = 0;
    int deliveriesWhileClosed = 0;
};

// Builds each byte as (i*31 + seed*7 + 3) & 0xFF. For seed 0 the first bytes are 3, 34 and 65; for
// seed 1 they are 10, 41 and 72. Because 31 is odd, any 256 consecutive bytes are all different,
// and different seeds shift the sequence, so a dropped, repeated or reordered burst changes the
// comparison.
QByteArray pattern(int length, int seed = 0)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + 3) & 0xFF);
    return bytes;
}

// Waits for the reader without running the event loop, so that its chunks pile up undelivered.
bool readerDrainsWithoutEvents(const FakeHidBridge& bridge, int belowBytes)
{
    // Gives up after 5 s and returns false, so a reader that never drains fails the test instead
    // of hanging it.
    QElapsedTimer clock;
    clock.start();
    while (bridge.pendingUartBytes() >= belowBytes) {
        if (clock.elapsed() > 5000)
            return false;
        // msleep blocks without processing events, so every hand-over the reader queues meanwhile
        // stays undelivered.
        QThread::msleep(1);
    }
    return true;
}

// Counts QEvent::MetaCall events on the object it filters, which is how Qt delivers queued calls
// to an object. Returning false lets every event go on to its target unchanged.
struct HandOverCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// Lets already queued deliveries run, so that a missing or extra signal would show.
void settle()
{
    // With a 20 ms read timeout this waits 60 ms while processing events, giving the reader about
    // three read periods.
    QTest::qWait(3 * kTestReadTimeoutMs);
}

} // namespace

// QtTest runs each private slot as a test case, once per row that its matching _data slot adds.
class TestDeviceSelector : public QObject
{
    Q_OBJECT
private slots:
    void cp2110SetUp_data();
    void cp2110SetUp();
    void burstsArriveInOrder_data();
    void burstsArriveInOrder();
    void rawReports_data();
    void rawReports();
    void readTimeoutIsTheReadPeriod_data();
    void readTimeoutIsTheReadPeriod();
    void bytesCloseTogetherComeTogether_data();
    void bytesCloseTogetherComeTogether();
    void removalMidStream_data();
    void removalMidStream();
    void staleRemovalLeavesReopenedLinkOpen();
    void openWithoutBridge();
    void openFailureReason_data();
    void openFailureReason();
    void openWhenOpenDoesNothing();
    void closeTwiceEmitsOnce();
    void closeDropsUndeliveredChunks();
    void closeByAReceiverEndsTheHandOver();
    void setUpFailureFailsOpen_data();
    void setUpFailureFailsOpen();
    void destroyWhileStreaming();
    void discoverySignalsCanBeQueued();
    void fakeLinePaceHoldsBytesBack();
    void hidapiBackendFindsNoAbsentDevice();
};

void TestDeviceSelector::cp2110SetUp_data()
{
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<QByteArray>("config");
    QTest::newRow("9600") << 9600 << QByteArray::fromHex("500000258000000300");
    QTest::newRow("115200") << 115200 << QByteArray::fromHex("500001c20000000300");
    QTest::newRow("300") << 300 << QByteArray::fromHex("500000012c00000300");
    QTest::newRow("1000000") << 1000000 << QByteArray::fromHex("50000f424000000300");
}

void TestDeviceSelector::cp2110SetUp()
{
    QFETCH(int, baudrate);
    QFETCH(QByteArray, config);
    Link link(Chip::Cp2110, baudrate);

    QVERIFY(link.selector->open());
    QVERIFY(link.selector->isActived());
    QCOMPARE(link.openedCount, 1);
    QCOMPARE(link.closedCount, 0);
    // Opening a CP2110 must send exactly these three feature reports, in this order, with the
    // middle one depending on the baud rate.
    const QList<QByteArray> expected = {QByteArray::fromHex("4101"), config, QByteArray::fromHex("4303")};
    QCOMPARE(link.bridge->featureReports(), expected);
}

void TestDeviceSelector::burstsArriveInOrder_data()
{
    QTest::addColumn<Chip>("chip");
    QTest::addColumn<int>("payload"); // 0 = random sizes
    QTest::addColumn<QList<int>>("bursts");
    // Single bytes, sizes next to 63, 64 and 127, and one long burst, so bursts end at many
    // different offsets within a report.
    const QList<int> bursts = {1, 63, 64, 200, 5, 127, 1000, 2};
    // Two chips times four payload settings give eight rows, and the one-byte row adds a ninth.
    for (Chip chip : {Chip::Cp2110, Chip::Ch9329}) {
        const char* name = chip == Chip::Cp2110 ? "cp2110" : "ch9329";
        for (int payload : {1, 7, 63, 0})
            QTest::addRow("%s payload %d", name, payload) << chip << payload << bursts;
    }
    // Fifty one-byte bursts with room for 63 bytes per report.
    QTest::addRow("cp2110 one byte bursts") << Chip::Cp2110 << 63 << QVector<int>(50, 1).toList();
}

void TestDeviceSelector::burstsArriveInOrder()
{
    QFETCH(Chip, chip);
    QFETCH(int, payload);
    QFETCH(QList<int>, bursts);
    Link link(chip);
    if (payload > 0)
        link.bridge->setPayloadSize(payload);
    else
        link.bridge->setRandomPayloadSize(12345);
    QVERIFY(link.selector->open());
    // The CP2110 is looked for first.
    QList<std::uint32_t> requests = {0x10C4EA80};
    // On a CH9329 fake the CP2110 pair is requested first, and only then the CH9329 pair.
    if (chip == Chip::Ch9329)
        requests << 0x1A86E429;
    QCOMPARE(link.bridge->openRequests(), requests);
    if (chip == Chip::Ch9329)
        QVERIFY(link.bridge->featureReports().isEmpty()); // its UART is set up in the chip

    QByteArray expected;
    for (int i = 0; i < bursts.size(); ++i) {
        const QByteArray burst = pattern(bursts[i], i);
        expected += burst;
        link.bridge->pushUartBytes(burst);
        // Only bursts 0, 3 and 6 of the eight wait for delivery; the others are pushed straight
        // after the previous one, so reports from several bursts are in flight together.
        if (i % 3 == 0) // let some bursts be read before the next one arrives
            QTRY_COMPARE(link.received.size(), expected.size());
    }
    QTRY_COMPARE(link.received.size(), expected.size());
    QCOMPARE(link.received, expected);
    // A second comparison after settling catches chunks delivered twice or late.
    settle();
    QCOMPARE(link.received, expected);
    QCOMPARE(link.offThreadDeliveries, 0);
    QCOMPARE(link.openedCount, 1);
    QCOMPARE(link.closedCount, 0);
    QVERIFY(link.selector->isActived());
}

void TestDeviceSelector::rawReports_data()
{
    QTest::addColumn<Chip>("chip");
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QByteArray>("expected");

    // Size 64 with a first byte of 0xFF asks for more bytes than the report holds; the row below
    // expects the 63 bytes that are there.
    QByteArray ch9329Full(64, 'q');
    ch9329Full[0] = static_cast<char>(0xFF);
    // A 64-byte report whose first byte is 3: only three of its 63 payload bytes count.
    QByteArray ch9329Padded(64, 'z');
    ch9329Padded[0] = 3;

    // The literal is split so that the \x03 escape does not swallow the following hex digits a, b
    // and c.
    QTest::newRow("cp2110 exact report") << Chip::Cp2110
                                         << QList<QByteArray>{QByteArray("\x03"
                                                                         "abc")}
                                         << QByteArray("abc");
    QTest::newRow("cp2110 id 0x40 ignored") << Chip::Cp2110
                                            << QList<QByteArray>{QByteArray("\x40"
                                                                            "xyz")}
                                            << QByteArray();
    // The explicit length 3 keeps the leading zero byte, which the const char* constructor alone
    // would treat as the end of the string.
    QTest::newRow("cp2110 id 0x00 ignored") << Chip::Cp2110
                                            << QList<QByteArray>{QByteArray("\x00"
                                                                            "xy",
                                                                            3)}
                                            << QByteArray();
    QTest::newRow("cp2110 id 0xff ignored") << Chip::Cp2110
                                            << QList<QByteArray>{QByteArray("\xff"
                                                                            "xy")}
                                            << QByteArray();
    // 0x3f asks for 63 bytes but only three follow, so only those three come out.
    QTest::newRow("cp2110 count past report") << Chip::Cp2110
                                              << QList<QByteArray>{QByteArray("\x3f"
                                                                              "abc")}
                                              << QByteArray("abc");
    QTest::newRow("cp2110 id byte only")
        << Chip::Cp2110 << QList<QByteArray>{QByteArray("\x05")} << QByteArray();
    // The 0x41 report in the middle yields nothing, while the reports on either side still join up
    // to "abc".
    QTest::newRow("cp2110 mixed") << Chip::Cp2110
                                  << QList<QByteArray>{QByteArray("\x02"
                                                                  "ab"),
                                                       QByteArray("\x41\x01"),
                                                       QByteArray("\x01"
                                                                  "c")}
                                  << QByteArray("abc");
    QTest::newRow("ch9329 count limits payload")
        << Chip::Ch9329 << QList<QByteArray>{ch9329Padded} << QByteArray("zzz");
    QTest::newRow("ch9329 count past report")
        << Chip::Ch9329 << QList<QByteArray>{ch9329Full} << QByteArray(63, 'q');
    QTest::newRow("ch9329 short report") << Chip::Ch9329
                                         << QList<QByteArray>{QByteArray("\x0a"
                                                                         "ab")}
                                         << QByteArray("ab");
    // A zero count yields nothing, even though bytes follow it.
    QTest::newRow("ch9329 count zero") << Chip::Ch9329
                                       << QList<QByteArray>{QByteArray("\x00"
                                                                       "ab",
                                                                       3)}
                                       << QByteArray();
}

void TestDeviceSelector::rawReports()
{
    QFETCH(Chip, chip);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QByteArray, expected);
    Link link(chip);
    QVERIFY(link.selector->open());

    for (const QByteArray& report : reports)
        link.bridge->pushRawReport(report);
    // Reports are read in order, so once the marker is in, every report before it was handled.
    const QByteArray marker("END");
    link.bridge->pushUartBytes(marker);
    // QTRY_VERIFY keeps processing events and retrying until the marker shows up or QtTest's
    // default timeout runs out.
    QTRY_VERIFY(link.received.endsWith(marker));
    QCOMPARE(link.received, expected + marker);
    QVERIFY(link.selector->isActived());
}

void TestDeviceSelector::readTimeoutIsTheReadPeriod_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("used");
    QTest::newRow("configured") << 37 << 37;
    // 0 would poll in a tight loop and a negative value would block close() for ever.
    QTest::newRow("zero falls back") << 0 << 100;
    QTest::newRow("negative falls back") << -1 << 100;
}

void TestDeviceSelector::readTimeoutIsTheReadPeriod()
{
    QFETCH(int, configured);
    QFETCH(int, used);
    Link link;
    link.selector->setReadTimeout(configured);
    QVERIFY(link.selector->open());
    link.bridge->pushUartBytes("x");
    QTRY_COMPARE(link.received, QByteArray("x"));
    // The read after a quiet line, once the byte is handed over.
    QTRY_COMPARE(link.bridge->lastReadTimeout(), used);
}

void TestDeviceSelector::bytesCloseTogetherComeTogether_data()
{
    QTest::addColumn<int>("payload");
    QTest::addColumn<int>("frames");
    // A frame time at 9600 baud is 66 ms: a handful of wake-ups per frame, not one a report.
    QTest::newRow("a byte a report, one frame") << 1 << 1;
    QTest::newRow("a byte a report, frames back to back") << 1 << 4;
    QTest::newRow("seven bytes a report") << 7 << 2;
}

void TestDeviceSelector::bytesCloseTogetherComeTogether()
{
    QFETCH(int, payload);
    QFETCH(int, frames);
    Link link;
    link.bridge->setPayloadSize(payload);
    link.bridge->setLinePace(9600);
    // Every hand-over from the reader is one queued call on the selector.
    HandOverCounter handOvers;
    link.selector->installEventFilter(&handOvers);
    QVERIFY(link.selector->open());
    QVector<int> chunks;
    connect(link.selector.get(), &DeviceSelector::readyRead, this,
            [&chunks](const byte*, int len) { chunks.append(len); });

    const QByteArray bytes = pattern(63 * frames, frames);
    link.bridge->pushUartBytes(bytes);
    QTRY_COMPARE(link.received, bytes);
    // The limit grows with the data: four frames may take at most 12 hand-overs. The actual count
    // is printed on failure.
    QVERIFY2(handOvers.count <= 3 * frames, qPrintable(QString::number(handOvers.count)));
    // Still a chunk per report (at most a report's payload), wherever the hand-overs fell.
    QVERIFY(
        std::all_of(chunks.begin(), chunks.end(), [payload](int len) { return len >= 1 && len <= payload; }));
    // Together with the size check above, the chunk lengths must add up to every pushed byte, so
    // no chunk is lost or split beyond a report.
    QCOMPARE(std::accumulate(chunks.begin(), chunks.end(), 0), bytes.size());
}

void TestDeviceSelector::removalMidStream_data()
{
    QTest::addColumn<Chip>("chip");
    QTest::addColumn<FakeHidBridge::Unplug>("mode");
    QTest::newRow("cp2110 after pending") << Chip::Cp2110 << FakeHidBridge::Unplug::AfterPendingBytes;
    QTest::newRow("cp2110 immediately") << Chip::Cp2110 << FakeHidBridge::Unplug::Immediately;
    QTest::newRow("ch9329 after pending") << Chip::Ch9329 << FakeHidBridge::Unplug::AfterPendingBytes;
}

void TestDeviceSelector::removalMidStream()
{
    QFETCH(Chip, chip);
    QFETCH(FakeHidBridge::Unplug, mode);
    Link link(chip);
    // A payload of 7 turns the 700-byte second burst into 100 reports.
    link.bridge->setPayloadSize(7);
    QVERIFY(link.selector->open());

    const QByteArray first = pattern(300, 1);
    link.bridge->pushUartBytes(first);
    QTRY_COMPARE(link.received, first);

    // Many small reports still in flight when the cable goes.
    const QByteArray second = pattern(700, 2);
    link.bridge->pushUartBytes(second);
    link.bridge->unplug(mode);
    QTRY_COMPARE(link.closedCount, 1);
    QVERIFY(!link.selector->isActived());
    QCOMPARE(link.bridge->openDevices(), 0);
    // The fake holds back the unplug until its queued bytes are read in one mode and acts at once
    // in the other, so only the first mode can require the whole second burst.
    if (mode == FakeHidBridge::Unplug::AfterPendingBytes) {
        // Everything read before the failure came out before closed().
        QCOMPARE(link.receivedAtClose, first + second);
    } else {
        // An immediate unplug may cut the second burst anywhere. What arrived must still start
        // with all of the first burst and be an unbroken prefix of both bursts together.
        QVERIFY(link.receivedAtClose.startsWith(first));
        QVERIFY((first + second).startsWith(link.receivedAtClose));
    }
    settle();
    QCOMPARE(link.closedCount, 1);
    QCOMPARE(link.deliveriesWhileClosed, 0);

    // close() on a selector that the removal already closed must not emit closed() again.
    link.selector->close(); // already closed by the removal
    QCOMPARE(link.closedCount, 1);
    QVERIFY(!link.selector->open()); // still unplugged
    QCOMPARE(link.openedCount, 1);

    // Making the fake present again lets the same selector open a second time and stream again.
    link.bridge->setPresent(true);
    QVERIFY(link.selector->open());
    QCOMPARE(link.openedCount, 2);
    const QByteArray before = link.received;
    link.bridge->pushUartBytes("again");
    QTRY_COMPARE(link.received, before + "again");
}

void TestDeviceSelector::staleRemovalLeavesReopenedLinkOpen()
{
    Link link;
    QVERIFY(link.selector->open());
    link.bridge->unplug(FakeHidBridge::Unplug::Immediately);
    // No event loop: the reader fails and its notice waits in the queue.
    QThread::msleep(3 * kTestReadTimeoutMs);
    // This close ends the first session while the reader's failure notice is still queued; the
    // reopen below must survive that notice being delivered later.
    link.selector->close();
    link.bridge->setPresent(true);
    QVERIFY(link.selector->open());
    settle();
    QVERIFY(link.selector->isActived());
    // The single close is the explicit one above, so the stale notice neither emitted closed() nor
    // shut the new session.
    QCOMPARE(link.closedCount, 1);
    QCOMPARE(link.openedCount, 2);
    link.bridge->pushUartBytes("still open");
    QTRY_COMPARE(link.received, QByteArray("still open"));
}

void TestDeviceSelector::openWithoutBridge()
{
    Link link;
    link.bridge->setPresent(false);
    QVERIFY(!link.selector->open());
    QVERIFY(!link.selector->isActived());

    // Present, but neither configured pair of ids matches it.
    Link wrongIds;
    wrongIds.selector->setCp2110PID(0x1234);
    wrongIds.selector->setCh9329PID(0x1234);
    QVERIFY(!wrongIds.selector->open());
    QVERIFY(!wrongIds.selector->isActived());

    for (Link* l : {&link, &wrongIds}) {
        QCOMPARE(l->openedCount, 0);
        QCOMPARE(l->closedCount, 0);
        // openCount of zero shows no device was ever opened, so there is nothing to release.
        QCOMPARE(l->bridge->openCount(), 0);
        // close() on a selector that never opened emits nothing.
        l->selector->close();
        QCOMPARE(l->closedCount, 0);
    }
}

void TestDeviceSelector::openFailureReason_data()
{
    QTest::addColumn<Chip>("chip");
    QTest::addColumn<bool>("present");
    QTest::addColumn<FakeHidBridge::Refusal>("refusal");
    QTest::addColumn<bool>("setUpFails");
    QTest::addColumn<HidOpenError>("reason");
    QTest::addColumn<QStringList>("bridges");

    using R = FakeHidBridge::Refusal;
    // Each entry in the failure's bridge list is the lowercase vid:pid followed by the chip name.
    const QString cp2110 = QStringLiteral("10c4:ea80 (CP2110)");
    const QString ch9329 = QStringLiteral("1a86:e429 (CH9329)");
    // When nothing is found, both pairs appear in the order they were looked for. When a bridge is
    // found but refused, or its set-up fails, only that bridge is listed, with the matching
    // reason.
    QTest::newRow("no bridge: both looked for")
        << Chip::Cp2110 << false << R::None << false << HidOpenError::NotFound << QStringList{cp2110, ch9329};
    QTest::newRow("cp2110 permission denied") << Chip::Cp2110 << true << R::PermissionDenied << false
                                              << HidOpenError::PermissionDenied << QStringList{cp2110};
    QTest::newRow("ch9329 permission denied") << Chip::Ch9329 << true << R::PermissionDenied << false
                                              << HidOpenError::PermissionDenied << QStringList{ch9329};
    QTest::newRow("cp2110 busy") << Chip::Cp2110 << true << R::Busy << false << HidOpenError::Busy
                                 << QStringList{cp2110};
    QTest::newRow("ch9329 busy") << Chip::Ch9329 << true << R::Busy << false << HidOpenError::Busy
                                 << QStringList{ch9329};
    QTest::newRow("cp2110 set-up refused")
        << Chip::Cp2110 << true << R::None << true << HidOpenError::Failed << QStringList{cp2110};
    QTest::newRow("opened") << Chip::Ch9329 << true << R::None << false << HidOpenError::None
                            << QStringList();
}

void TestDeviceSelector::openFailureReason()
{
    QFETCH(Chip, chip);
    QFETCH(bool, present);
    QFETCH(FakeHidBridge::Refusal, refusal);
    QFETCH(bool, setUpFails);
    QFETCH(HidOpenError, reason);
    QFETCH(QStringList, bridges);

    Link link(chip);
    link.bridge->setPresent(present);
    link.bridge->setRefusal(refusal);
    // A failing feature report makes the set-up fail after the device opened, which the rows
    // expect to be reported as Failed.
    link.bridge->setFeatureReportsFail(setUpFails);
    QCOMPARE(link.selector->open(), reason == HidOpenError::None);
    QCOMPARE(link.selector->openFailure().reason, reason);
    QCOMPARE(link.selector->openFailure().bridges, bridges);
    QCOMPARE(link.openedCount, reason == HidOpenError::None ? 1 : 0);

    // The reason is that of the last attempt only.
    link.bridge->setPresent(true);
    link.bridge->setRefusal(FakeHidBridge::Refusal::None);
    link.bridge->setFeatureReportsFail(false);
    // Closed first so that the open below is a fresh attempt even in the row where the first open
    // succeeded.
    link.selector->close();
    QVERIFY(link.selector->open());
    QCOMPARE(link.selector->openFailure().reason, HidOpenError::None);
    QVERIFY(link.selector->openFailure().bridges.isEmpty());
}

void TestDeviceSelector::openWhenOpenDoesNothing()
{
    Link link;
    QVERIFY(link.selector->open());
    const QList<QByteArray> setUp = link.bridge->featureReports();
    // A second open() on an open selector returns true without opening the device again or
    // resending the set-up reports.
    QVERIFY(link.selector->open());
    QCOMPARE(link.openedCount, 1);
    QCOMPARE(link.bridge->openCount(), 1);
    QCOMPARE(link.bridge->openDevices(), 1);
    QCOMPARE(link.bridge->featureReports(), setUp);

    link.bridge->pushUartBytes("one reader");
    QTRY_COMPARE(link.received, QByteArray("one reader"));
    settle();
    // Still one copy after settling, so only one reader is running.
    QCOMPARE(link.received, QByteArray("one reader"));
}

void TestDeviceSelector::closeTwiceEmitsOnce()
{
    Link link;
    QVERIFY(link.selector->open());
    link.selector->close();
    QCOMPARE(link.closedCount, 1);
    QVERIFY(!link.selector->isActived());
    // The fake counts zero open devices, so close() returned only after the reader stopped and the
    // device was released.
    QCOMPARE(link.bridge->openDevices(), 0); // reader stopped, device released
    link.selector->close();
    QCOMPARE(link.closedCount, 1);

    QVERIFY(link.selector->open());
    QCOMPARE(link.openedCount, 2);
    link.bridge->pushUartBytes("back");
    QTRY_COMPARE(link.received, QByteArray("back"));
}

void TestDeviceSelector::closeDropsUndeliveredChunks()
{
    Link link;
    // A payload of 1 makes every byte its own report, so the 2000 bytes become 2000 chunks.
    link.bridge->setPayloadSize(1);
    QVERIFY(link.selector->open());
    link.bridge->pushUartBytes(pattern(2000));
    // Waits until the reader has taken more than 100 bytes, all of them held in queued hand-overs.
    QVERIFY(readerDrainsWithoutEvents(*link.bridge, 1900));
    QVERIFY(link.received.isEmpty()); // all of it still queued
    link.selector->close();
    QCOMPARE(link.closedCount, 1);
    // Reopened before the old chunks were dispatched: they must not leak into the new session.
    // Replugging empties the fake's queue, so only what the old reader took could show up.
    link.bridge->unplug(FakeHidBridge::Unplug::Immediately);
    link.bridge->setPresent(true);
    QVERIFY(link.selector->open());
    link.bridge->pushUartBytes("new");
    QTRY_COMPARE(link.received, QByteArray("new"));
    settle();
    QCOMPARE(link.received, QByteArray("new"));
}

void TestDeviceSelector::closeByAReceiverEndsTheHandOver()
{
    Link link;
    link.bridge->setPayloadSize(1);
    QVERIFY(link.selector->open());
    HandOverCounter handOvers;
    link.selector->installEventFilter(&handOvers);
    // Closes the link on the first chunk, while the rest of its hand-over is still to come.
    connect(link.selector.get(), &DeviceSelector::readyRead, this, [&link]() { link.selector->close(); });
    link.bridge->pushUartBytes(pattern(40));
    QTRY_COMPARE(link.closedCount, 1);
    settle();
    // With one byte per report, fewer than 40 hand-overs shows that several reports shared one
    // hand-over, so the close lands while a hand-over still has chunks left.
    QVERIFY(handOvers.count < 40); // reports did come together
    // Only the first byte comes out: the chunks left in that hand-over and in any later one are
    // dropped.
    QCOMPARE(link.received, pattern(40).left(1));
    QCOMPARE(link.deliveriesWhileClosed, 0);
}

void TestDeviceSelector::setUpFailureFailsOpen_data()
{
    // With the set-up order 0x41, 0x50, 0x43, the count includes the failing report. A failing
    // 0x50 means 0x41 went through and 0x50 was attempted, which makes 2.
    QTest::addColumn<int>("failingId"); // -1 = every report
    QTest::addColumn<int>("reportsSent");
    QTest::newRow("all") << -1 << 1;
    QTest::newRow("enable") << 0x41 << 1;
    QTest::newRow("config") << 0x50 << 2;
    QTest::newRow("purge") << 0x43 << 3;
}

void TestDeviceSelector::setUpFailureFailsOpen()
{
    QFETCH(int, failingId);
    QFETCH(int, reportsSent);
    Link link;
    link.bridge->setFeatureReportsFail(true, failingId);

    QVERIFY(!link.selector->open());
    QVERIFY(!link.selector->isActived());
    QCOMPARE(link.bridge->featureReports().size(), reportsSent);
    // The device was opened once, and set-up failure closed it again without emitting opened or
    // closed.
    QCOMPARE(link.bridge->openCount(), 1);
    QCOMPARE(link.bridge->openDevices(), 0); // closed again
    QCOMPARE(link.openedCount, 0);
    QCOMPARE(link.closedCount, 0);

    link.bridge->setFeatureReportsFail(false);
    QVERIFY(link.selector->open());
    QCOMPARE(link.openedCount, 1);
}

void TestDeviceSelector::destroyWhileStreaming()
{
    Link link;
    link.bridge->setPayloadSize(3);
    QVERIFY(link.selector->open());
    QSignalSpy closedSpy(link.selector.get(), &DeviceSelector::closed);
    link.bridge->pushUartBytes(pattern(3000));
    QVERIFY(readerDrainsWithoutEvents(*link.bridge, 2900));

    // Destroying the selector mid-stream releases the device without emitting closed().
    link.selector.reset();
    QCOMPARE(closedSpy.count(), 0);
    QCOMPARE(link.closedCount, 0);
    QCOMPARE(link.bridge->openDevices(), 0);
    const int delivered = link.received.size();
    // Chunks still queued when the selector died must not be delivered to the recorder.
    settle(); // chunks queued for the dead selector must not run
    QCOMPARE(link.received.size(), delivered);
}

void TestDeviceSelector::discoverySignalsCanBeQueued()
{
    Link link;
    HIDDeviceInfo got;
    int calls = 0;
    QObject receiver;
    // A queued connection must copy HIDDeviceInfo into the event, so this fails if the type cannot
    // be queued.
    connect(
        link.selector.get(), &DeviceSelector::deviceDiscovered, &receiver,
        [&](HIDDeviceInfo info) {
            got = info;
            ++calls;
        },
        Qt::QueuedConnection);
    HIDDeviceInfo info;
    info.path = "/dev/hidraw3";
    info.vendorId = 0x10C4;
    emit link.selector->deviceDiscovered(info);
    QTRY_COMPARE(calls, 1);
    QCOMPARE(got.path, info.path);
    QCOMPARE(got.vendorId, info.vendorId);
}

void TestDeviceSelector::fakeLinePaceHoldsBytesBack()
{
    Link link;
    // 96 bytes at 960 bytes per second take 100 ms. The check allows 95 ms for timer slack.
    link.bridge->setLinePace(9600); // 960 bytes per second
    QVERIFY(link.selector->open());
    const QByteArray bytes = pattern(96);
    QElapsedTimer clock;
    clock.start();
    link.bridge->pushUartBytes(bytes);
    QTRY_COMPARE(link.received, bytes);
    QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
}

void TestDeviceSelector::hidapiBackendFindsNoAbsentDevice()
{
    // Uses the real backend, with ids 0xFFFF for vendor and product, which the test expects no
    // attached device to have.
    HidapiBackend backend;
    QVERIFY(backend.open(0xFFFF, 0xFFFF) == nullptr);
    QCOMPARE(backend.lastOpenError(), HidOpenError::NotFound);

    DeviceSelector selector;
    QSignalSpy openedSpy(&selector, &DeviceSelector::opened);
    // Applies each setter through its member pointer, so all four ids become 0xFFFF.
    for (auto setter : {&DeviceSelector::setCh9329VID, &DeviceSelector::setCh9329PID,
                        &DeviceSelector::setCp2110VID, &DeviceSelector::setCp2110PID})
        (selector.*setter)(0xFFFF);
    QVERIFY(!selector.open());
    QVERIFY(!selector.isActived());
    QCOMPARE(openedSpy.count(), 0);
    QCOMPARE(selector.openFailure().reason, HidOpenError::NotFound);
    // Both bridges appear, CP2110 first, with ids in the lowercase form.
    QCOMPARE(selector.openFailure().bridges,
             (QStringList{QStringLiteral("ffff:ffff (CP2110)"), QStringLiteral("ffff:ffff (CH9329)")}));
}

// QTEST_MAIN supplies main(). The test class has Q_OBJECT in a .cpp file, so its moc output is
// included below.
QTEST_MAIN(TestDeviceSelector)
#include "tst_deviceselector.moc"
