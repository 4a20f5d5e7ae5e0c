/*
 * Tests MyDmm's framing, sampling and link handling. Meter connects a MyDmm to a DeviceSelector
 * over a FakeHidBridge and keeps every record emitted through display, taking ownership of it.
 * feed passes bytes to slotSerialDevRead the way a link read would, and tick sends a timer event
 * with the sampling timer's id. Bytes collect in a receive buffer, from which whole live and
 * stored frames are cut and decoded. Stored records go out at once; a live record waits as the
 * pending record, replaced by any newer one, until a tick, unless the sample rate is zero or less.
 */
#include "bridgeids.h"
#include "deviceselector.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "framebuilder.h"
#include "mydmm.h"

#include <QtTest>
#include <memory>
#include <vector>

namespace {

// A live frame with every field at its FrameBuilder default except the reading.
QByteArray liveFrame(const QString& reading)
{
    FrameBuilder::LiveFrame f;
    f.reading = reading;
    return FrameBuilder::live(f);
}

QByteArray storedFrame(const QString& reading)
{
    FrameBuilder::StoredFrame f;
    f.reading = reading;
    return FrameBuilder::stored(f);
}

// Live records show as "L:" and stored ones as "S:", followed by the reading.
QString label(const DmmData& d)
{
    // dataType 1, the value of a new record, is labelled live; any other value is labelled stored.
    // In the rows below a live 01.25 reads L:1.25, while a stored one keeps its text as S:01.25.
    return (d.dataType() == 1 ? QStringLiteral("L:") : QStringLiteral("S:")) + d.valueText();
}

QByteArray junk(int size)
{
    // Filler of 0x11 bytes, which can never form either header.
    return QByteArray(size, char(0x11));
}

// A meter on a link with a scripted bridge; keeps every record it emits.
struct Meter
{
    // Member order matters: the bridge is built before the link that uses it and the meter after
    // the link, and all three are destroyed in reverse order.
    std::shared_ptr<FakeHidBridge> bridge = std::make_shared<FakeHidBridge>();
    DeviceSelector link{bridge};
    MyDmm dmm{&link};
    std::vector<std::unique_ptr<DmmData>> records;

    Meter()
    {
        link.setCp2110VID(BridgeIds::kCp2110VendorId);
        link.setCp2110PID(BridgeIds::kCp2110ProductId);
        link.setCh9329VID(BridgeIds::kCh9329VendorId);
        link.setCh9329PID(BridgeIds::kCh9329ProductId);
        link.setReadTimeout(10);
        // The meter is the connection's context. Each record goes into a unique_ptr, so the test
        // owns and deletes everything the meter emits.
        QObject::connect(&dmm, &Dmm::display, &dmm, [this](DmmData* d) { records.emplace_back(d); });
    }

    void feed(const QByteArray& chunk)
    {
        dmm.slotSerialDevRead(reinterpret_cast<const uint8_t*>(chunk.constData()), chunk.size());
    }

    void tick()
    {
        // Sent synchronously, the event does what the timer firing would do, without waiting for
        // it.
        QTimerEvent event(dmm.samplingTimerId());
        QCoreApplication::sendEvent(&dmm, &event);
    }

    // from lets a caller see only the records that one chunk added.
    QStringList labels(std::size_t from = 0) const
    {
        QStringList out;
        for (std::size_t i = from; i < records.size(); ++i)
            out << label(*records[i]);
        return out;
    }
};

class TimerEventCounter : public QObject
{
public:
    int count = 0;

protected:
    // Counts timer events reaching the watched object and still passes every one of them on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Debug lines recorded by captureDebug while debugLines has it installed.
QStringList capturedLines;

void captureDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg)
        capturedLines << msg;
}

// The handler in place before initTestCase. dropDebug forwards every non-debug message to it, and
// cleanupTestCase puts it back.
QtMessageHandler defaultHandler = nullptr;

// The hex dumps of every chunk would bury the test log.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type != QtDebugMsg)
        defaultHandler(type, context, msg);
}

} // namespace

class TestMyDmm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void defaults();
    void framing_data();
    void framing();
    void twoFramesOneChunkSampled();
    void supersededRecordIsDeleted();
    void pendingRecordDeletedWhenClosed();
    void tickWithoutPendingDoesNothing();
    void storedRecordsAreNotSampled();
    void foreignTimerEventIgnored();
    void samplingTimerRuns();
    void samplingTimerPeriod_data();
    void samplingTimerPeriod();
    void noSamplingTimer_data();
    void noSamplingTimer();
    void openOnOpenLink();
    void openWithoutBridge();
    void openAndCloseForwarded();
    void usbRemovedCloses();
    void destructorDeletesPendingAndClosesLink();
    void linkDestroyedFirst();
    void parseFrameIgnoresOthers_data();
    void parseFrameIgnoresOthers();
    void debugLines_data();
    void debugLines();
    void bytesThroughTheLink();
};

void TestMyDmm::initTestCase()
{
    defaultHandler = qInstallMessageHandler(dropDebug);
}

void TestMyDmm::cleanupTestCase()
{
    qInstallMessageHandler(defaultHandler);
}

void TestMyDmm::defaults()
{
    Meter m;
    // Before any open, the meter already has a 1000 rate with a timer running, an empty buffer and
    // no pending record.
    QCOMPARE(m.dmm.sampleRate(), 1000);
    QCOMPARE(m.dmm.samplePoints(), 1000);
    QVERIFY(m.dmm.isInfinite());
    QVERIFY(!m.dmm.isSkipRepeat());
    QVERIFY(m.dmm.samplingTimerId() != 0);
    QVERIFY(!m.dmm.isOpen());
    QVERIFY(m.dmm.receiveBuffer().isEmpty());
    QCOMPARE(m.dmm.pendingRecord(), nullptr);
}

void TestMyDmm::framing_data()
{
    // Each row gives the chunks to feed in order, the labels each chunk emits (comma-joined, empty
    // when nothing comes out) and the bytes left in the receive buffer at the end.
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("emittedPerChunk");
    QTest::addColumn<QByteArray>("remaining");

    const QByteArray l1 = liveFrame("01.25");
    const QByteArray l2 = liveFrame("02.50");
    const QByteArray s = storedFrame("01.25");

    QTest::newRow("live frame in chunks of 20, 20, 23")
        << QByteArrayList{l1.left(20), l1.mid(20, 20), l1.mid(40)} << QStringList{"", "", "L:1.25"}
        << QByteArray();
    QTest::newRow("two live frames in one chunk")
        << QByteArrayList{l1 + l2} << QStringList{"L:1.25,L:2.50"} << QByteArray();
    // Junk before a frame stays in the buffer rather than being dropped.
    QTest::newRow("junk in front stays") << QByteArrayList{junk(5) + l1} << QStringList{"L:1.25"} << junk(5);
    QTest::newRow("junk is joined to what follows")
        << QByteArrayList{junk(5) + l1, s.left(10)} << QStringList{"L:1.25", ""} << junk(5) + s.left(10);
    // A stored record goes out ahead of a live frame that comes earlier in the same chunk.
    QTest::newRow("stored record taken before a live frame ahead of it")
        << QByteArrayList{l1 + s} << QStringList{"S:01.25,L:1.25"} << QByteArray();
    QTest::newRow("stored record inside junk")
        << QByteArrayList{junk(3) + s + junk(4)} << QStringList{"S:01.25"} << junk(7);
    QTest::newRow("27 bytes of a stored record")
        << QByteArrayList{s.left(27)} << QStringList{""} << s.left(27);
    QTest::newRow("stored record completed")
        << QByteArrayList{s.left(27), s.mid(27)} << QStringList{"", "S:01.25"} << QByteArray();
    QTest::newRow("62 bytes of a live frame")
        << QByteArrayList{l1.left(62)} << QStringList{""} << l1.left(62);
    QTest::newRow("live frame completed by its last byte")
        << QByteArrayList{l1.left(62), l1.mid(62)} << QStringList{"", "L:1.25"} << QByteArray();
    QTest::newRow("header split between chunks")
        << QByteArrayList{l1.left(1), l1.mid(1)} << QStringList{"", "L:1.25"} << QByteArray();
    QTest::newRow("header without a frame behind it is passed over")
        << QByteArrayList{l1 + s.left(10)} << QStringList{"L:1.25"} << s.left(10);
    // At the bound, 126 unframed bytes stay, while 127 are dropped entirely rather than trimmed to
    // 126.
    QTest::newRow("126 bytes without a frame are kept")
        << QByteArrayList{junk(126)} << QStringList{""} << junk(126);
    QTest::newRow("127 bytes without a frame are dropped")
        << QByteArrayList{junk(127)} << QStringList{""} << QByteArray();
    // 130 bytes with no whole frame pass the bound, so the torn frame's start is dropped together
    // with the junk.
    QTest::newRow("a torn frame goes with the junk")
        << QByteArrayList{junk(100) + l1.left(30)} << QStringList{""} << QByteArray();
    // Once the 63-byte frame is cut, 100 bytes remain, which is under the bound, so they are kept.
    QTest::newRow("junk is kept while frames can be cut")
        << QByteArrayList{junk(100) + l1} << QStringList{"L:1.25"} << junk(100);
    // The buffer holds 60 junk bytes after the first frame and 120 after the second; 6 more make
    // 126 and are kept, and 1 more makes 127 and empties the buffer.
    QTest::newRow("junk piles up until dropped")
        << QByteArrayList{junk(60) + l1, junk(60) + l2, junk(6), junk(1)}
        << QStringList{"L:1.25", "L:2.50", "", ""} << QByteArray();
    QTest::newRow("empty chunk") << QByteArrayList{QByteArray()} << QStringList{""} << QByteArray();

    // Ratios 2.04 and 2.21 put the bytes of a stored header into a live frame's body.
    FrameBuilder::LiveFrame ratios;
    ratios.reading = "01.25";
    ratios.absorptionRatio = 0xCC;
    ratios.polarizationIndex = 0xDD;
    const QByteArray r1 = FrameBuilder::live(ratios);
    ratios.reading = "02.50";
    const QByteArray r2 = FrameBuilder::live(ratios);
    // Both frames carry the stored header in their ratio bytes, yet both must decode as live
    // frames.
    QTest::newRow("ratios 2.04 and 2.21 are no stored header")
        << QByteArrayList{r1 + r2} << QStringList{"L:1.25,L:2.50"} << QByteArray();
    QTest::newRow("ratios 2.04 and 2.21 in cut frames")
        << QByteArrayList{r1.left(50), r1.mid(50) + r2.left(50), r2.mid(50)}
        << QStringList{"", "L:1.25", "L:2.50"} << QByteArray();
    QTest::newRow("a stored record after such a frame still goes first")
        << QByteArrayList{r1 + s} << QStringList{"S:01.25,L:1.25"} << QByteArray();
    // Only the ratio bytes are looked through: a stored record anywhere else in a torn live frame
    // still goes first.
    QTest::newRow("a stored record inside a torn live frame")
        << QByteArrayList{l1.left(44) + s} << QStringList{"S:01.25"} << l1.left(44);

    // A torn frame's header with the next frame or noise behind it is no reading; its bytes go.
    QTest::newRow("a torn live frame before a whole one")
        << QByteArrayList{l1.left(30) + l2} << QStringList{"L:2.50"} << QByteArray();
    QTest::newRow("a torn live frame, junk, a whole one")
        << QByteArrayList{l1.left(40) + junk(10) + l2} << QStringList{"L:2.50"} << QByteArray();
    QTest::newRow("a torn stored record before a live frame")
        << QByteArrayList{s.left(20) + l1} << QStringList{"L:1.25"} << QByteArray();
    // 40 torn bytes plus 30 of noise, 70 in all, stay under the bound and wait; the next whole
    // frame then clears them.
    QTest::newRow("a torn live frame with noise behind it waits for the next header")
        << QByteArrayList{l1.left(40) + junk(30), l2} << QStringList{"", "L:2.50"} << QByteArray();
    QTest::newRow("a whole frame arriving behind a torn one")
        << QByteArrayList{l1.left(30) + l2.left(40), l2.mid(40)} << QStringList{"", "L:2.50"} << QByteArray();
}

void TestMyDmm::framing()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, emittedPerChunk);
    QFETCH(QByteArray, remaining);

    Meter m;
    // Sample rate 0: every record is emitted from within the call that completes its frame.
    m.dmm.setSampleRate(0);
    for (int i = 0; i < chunks.size(); ++i) {
        const std::size_t before = m.records.size();
        m.feed(chunks.at(i));
        // Labels are compared chunk by chunk, so a record emitted one chunk late fails even when
        // the total is right.
        QCOMPARE(m.labels(before).join(QLatin1Char(',')), emittedPerChunk.at(i));
    }
    QCOMPARE(m.dmm.receiveBuffer(), remaining);
}

// Two live frames in one chunk with sampling on: only the later one is kept as pending, one tick
// emits it, and a second tick emits nothing.
void TestMyDmm::twoFramesOneChunkSampled()
{
    Meter m;
    QVERIFY(m.dmm.open());
    m.feed(liveFrame("01.25") + liveFrame("02.50"));
    QVERIFY(m.records.empty());
    QVERIFY(m.dmm.pendingRecord());
    QCOMPARE(m.dmm.pendingRecord()->valueText(), QStringLiteral("2.50"));
    m.tick();
    QCOMPARE(m.labels(), QStringList{"L:2.50"});
    QCOMPARE(m.dmm.pendingRecord(), nullptr);
    m.tick();
    QCOMPARE(m.records.size(), std::size_t(1));
}

// With the default rate and no open, a newer live record replaces the pending one; the meter
// deletes the replaced record instead of emitting it.
void TestMyDmm::supersededRecordIsDeleted()
{
    Meter m;
    m.feed(liveFrame("01.25"));
    const DmmData* first = m.dmm.pendingRecord();
    QVERIFY(first);
    QSignalSpy destroyed(first, &QObject::destroyed);
    m.feed(liveFrame("02.50"));
    QCOMPARE(destroyed.count(), 1);
    QVERIFY(m.dmm.pendingRecord());
    QCOMPARE(m.dmm.pendingRecord()->valueText(), QStringLiteral("2.50"));
    QVERIFY(m.records.empty());
}

// Closing keeps the pending record until the next tick, which deletes it rather than emitting it.
void TestMyDmm::pendingRecordDeletedWhenClosed()
{
    Meter m;
    QVERIFY(m.dmm.open());
    m.feed(liveFrame("01.25"));
    m.dmm.close();
    const DmmData* pending = m.dmm.pendingRecord();
    QVERIFY(pending);
    QSignalSpy destroyed(pending, &QObject::destroyed);
    m.tick();
    QCOMPARE(destroyed.count(), 1);
    QVERIFY(m.records.empty());
    QCOMPARE(m.dmm.pendingRecord(), nullptr);
}

void TestMyDmm::tickWithoutPendingDoesNothing()
{
    Meter m;
    QVERIFY(m.dmm.open());
    m.tick();
    QVERIFY(m.records.empty());
}

// A stored frame goes out straight away and leaves the pending live record as it was; the tick
// then emits the live record after it.
void TestMyDmm::storedRecordsAreNotSampled()
{
    Meter m;
    QVERIFY(m.dmm.open());
    m.feed(liveFrame("01.25"));
    const DmmData* pending = m.dmm.pendingRecord();
    m.feed(storedFrame("03.00"));
    QCOMPARE(m.labels(), QStringList{"S:03.00"});
    QCOMPARE(m.dmm.pendingRecord(), pending);
    m.tick();
    QCOMPARE(m.labels(), (QStringList{"S:03.00", "L:1.25"}));
}

void TestMyDmm::foreignTimerEventIgnored()
{
    Meter m;
    QVERIFY(m.dmm.open());
    m.feed(liveFrame("01.25"));
    // A timer id that is not the meter's own must not flush the pending record.
    QTimerEvent other(m.dmm.samplingTimerId() + 1000);
    QCoreApplication::sendEvent(&m.dmm, &other);
    QVERIFY(m.records.empty());
    QVERIFY(m.dmm.pendingRecord());
}

void TestMyDmm::samplingTimerRuns()
{
    Meter m;
    QVERIFY(m.dmm.open());
    const int oldTimer = m.dmm.samplingTimerId();
    // Changing the rate may start a new timer with a new id; QTRY_COMPARE then waits for that
    // timer to emit the record.
    m.dmm.setSampleRate(20);
    QCOMPARE(m.dmm.sampleRate(), 20);
    QVERIFY(m.dmm.samplingTimerId() != 0);
    m.feed(liveFrame("01.25"));
    QVERIFY(m.records.empty());
    QTRY_COMPARE(m.labels(), QStringList{"L:1.25"});
    // The timer started with the default rate is gone: sending its id does nothing.
    m.feed(liveFrame("02.50"));
    // The old id can only be checked when it differs from the new one; if the id was reused, the
    // check is skipped.
    if (oldTimer != m.dmm.samplingTimerId()) {
        QTimerEvent old(oldTimer);
        QCoreApplication::sendEvent(&m.dmm, &old);
        QCOMPARE(m.records.size(), std::size_t(1));
    }
    QTRY_COMPARE(m.records.size(), std::size_t(2));
}

void TestMyDmm::samplingTimerPeriod_data()
{
    QTest::addColumn<QList<int>>("rates");
    QTest::addColumn<int>("period");
    QTest::newRow("default") << QList<int>{} << 1000;
    // Qt itself makes a coarse timer of 20 ms or less precise, and one of 20 s or more very coarse.
    QTest::newRow("changed") << QList<int>{50} << 50;
    QTest::newRow("changed twice") << QList<int>{250, 40} << 40;
    // Rate 0 stops the timer, and a later positive rate must start one again.
    QTest::newRow("restarted after a stop") << QList<int>{0, 500} << 500;
}

// The dispatcher's view: exactly one coarse timer whose period is the sample rate.
void TestMyDmm::samplingTimerPeriod()
{
    QFETCH(QList<int>, rates);
    QFETCH(int, period);
    Meter m;
    for (int rate : rates)
        m.dmm.setSampleRate(rate);
    // registeredTimers lists the timers the event dispatcher holds for the meter, so a timer left
    // over from an earlier rate would make the size 2.
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&m.dmm);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.at(0).timerId, m.dmm.samplingTimerId());
    QCOMPARE(timers.at(0).interval, period);
    QCOMPARE(timers.at(0).timerType, Qt::CoarseTimer);
}

void TestMyDmm::noSamplingTimer_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -5;
}

void TestMyDmm::noSamplingTimer()
{
    QFETCH(int, rate);
    Meter m;
    TimerEventCounter counter;
    // The filter goes in before the rates change, so a stray event from the brief 10 ms timer
    // would be counted during the 60 ms wait.
    m.dmm.installEventFilter(&counter);
    m.dmm.setSampleRate(10);
    m.dmm.setSampleRate(rate);
    QCOMPARE(m.dmm.sampleRate(), rate);
    QCOMPARE(m.dmm.samplingTimerId(), 0);
    QTest::qWait(60);
    QCOMPARE(counter.count, 0);
    // Without a timer nothing could ever show a pending reading: it goes out at once.
    m.feed(liveFrame("01.25"));
    QCOMPARE(m.labels(), QStringList{"L:1.25"});
    QCOMPARE(m.dmm.pendingRecord(), nullptr);
}

void TestMyDmm::openOnOpenLink()
{
    Meter m;
    QVERIFY(m.dmm.open());
    // A whole frame plus 30 bytes of the next leaves a lastFrame and a partial frame in the
    // buffer, both for open to clear.
    m.feed(liveFrame("01.25") + liveFrame("02.50").left(30));
    QCOMPARE(m.dmm.lastFrame(), liveFrame("01.25"));
    QCOMPARE(m.dmm.receiveBuffer().size(), 30);
    // Opening an already open meter returns false but leaves it open, clears the buffer and
    // lastFrame, and does not open the bridge a second time.
    QVERIFY(!m.dmm.open());
    QVERIFY(m.dmm.isOpen());
    QVERIFY(m.link.isActived());
    QVERIFY(m.dmm.receiveBuffer().isEmpty());
    QVERIFY(m.dmm.lastFrame().isEmpty());
    QCOMPARE(m.bridge->openCount(), 1);
}

void TestMyDmm::openWithoutBridge()
{
    Meter m;
    // With the bridge absent, open fails and emits no opened signal.
    m.bridge->setPresent(false);
    QSignalSpy opened(&m.dmm, &Dmm::opened);
    QVERIFY(!m.dmm.open());
    QVERIFY(!m.dmm.isOpen());
    QCOMPARE(opened.count(), 0);
}

void TestMyDmm::openAndCloseForwarded()
{
    Meter m;
    QSignalSpy opened(&m.dmm, &Dmm::opened);
    QSignalSpy closed(&m.dmm, &Dmm::closed);
    QVERIFY(m.dmm.open());
    QCOMPARE(opened.count(), 1);
    QVERIFY(m.dmm.isOpen());
    m.dmm.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m.dmm.isOpen());
    // A second close emits no second closed signal.
    m.dmm.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m.link.isActived());
    // A closed link opens again.
    QVERIFY(m.dmm.open());
    QCOMPARE(opened.count(), 2);
    QCOMPARE(m.bridge->openCount(), 2);
}

void TestMyDmm::usbRemovedCloses()
{
    Meter m;
    QVERIFY(m.dmm.open());
    QSignalSpy closed(&m.dmm, &Dmm::closed);
    // Removing the USB device closes the link and emits closed exactly once.
    m.dmm.slotUSBRemoved();
    QVERIFY(!m.link.isActived());
    QCOMPARE(closed.count(), 1);
}

void TestMyDmm::destructorDeletesPendingAndClosesLink()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    DeviceSelector link(bridge);
    link.setCp2110VID(BridgeIds::kCp2110VendorId);
    link.setCp2110PID(BridgeIds::kCp2110ProductId);
    link.setReadTimeout(10);
    // The meter is on the heap so it can be deleted while the link still exists. Its destructor
    // must delete the pending record and close the link, leaving the bridge with no open devices.
    auto* dmm = new MyDmm(&link);
    QVERIFY(dmm->open());
    const QByteArray frame = liveFrame("01.25");
    dmm->slotSerialDevRead(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    QVERIFY(dmm->pendingRecord());
    QSignalSpy destroyed(dmm->pendingRecord(), &QObject::destroyed);
    QSignalSpy linkClosed(&link, &DeviceSelector::closed);
    delete dmm;
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(linkClosed.count(), 1);
    QVERIFY(!link.isActived());
    QCOMPARE(bridge->openDevices(), 0);
}

void TestMyDmm::linkDestroyedFirst()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    auto link = std::make_unique<DeviceSelector>(bridge);
    link->setCp2110VID(BridgeIds::kCp2110VendorId);
    link->setCp2110PID(BridgeIds::kCp2110ProductId);
    link->setReadTimeout(10);
    MyDmm dmm(link.get());
    QVERIFY(dmm.open());
    // Destroying the link under an open meter must leave the meter closed; after that, open fails
    // and close can still be called.
    link.reset();
    QVERIFY(!dmm.isOpen());
    QVERIFY(!dmm.open());
    dmm.close();
}

void TestMyDmm::parseFrameIgnoresOthers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("emitted");

    // Taken together, the rows show that a stored record is recognised by its first header byte
    // alone and a live frame by its second; a frame with neither is ignored.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one byte") << QByteArray(1, char(0xCC)) << QStringList();
    QTest::newRow("unknown header") << QByteArray(63, '\0') << QStringList();
    QTest::newRow("stored by first byte")
        << QByteArray::fromHex("cc00") + QByteArray(26, '\0') << QStringList{"S:0000"};
    QTest::newRow("live by second byte")
        << QByteArray::fromHex("00cd") + QByteArray(61, '\0') << QStringList{"L:"};
    // Header of one kind, length of the other: decoded without reading past the end.
    QTest::newRow("short live") << QByteArray::fromHex("abcd") + QByteArray(9, '\0') +
                                       QByteArray::fromHex("01020304") + QByteArray(13, '\0')
                                << QStringList{"L:1234"};
}

void TestMyDmm::parseFrameIgnoresOthers()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, emitted);
    Meter m;
    m.dmm.setSampleRate(0);
    m.dmm.parseFrame(frame);
    QCOMPARE(m.labels(), emitted);
}

void TestMyDmm::debugLines_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("lines");

    // Each chunk prints the slot's hex dump of the bytes received. A cut frame adds an ok line,
    // and a stored one also a store data line, while a partial frame prints only the first line.
    QTest::newRow("part of a frame") << QByteArray::fromHex("abcd01")
                                     << QStringList{"MyDmm::slotSerialDevRead AB CD 01 "};
    QByteArray s = storedFrame("01.25");
    s[13] = char(0xAF);
    const QString hex =
        "CC DD 00 01 00 00 00 00 51 02 05 00 00 AF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    QTest::newRow("stored record") << s
                                   << QStringList{"MyDmm::slotSerialDevRead " + hex, "ok: " + hex,
                                                  "store data: " + hex};
    const QByteArray l = liveFrame("0000");
    const QString liveHex =
        "AB CD 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 ";
    // The leading junk byte appears in the read dump but not in the ok line, which holds only the
    // frame.
    QTest::newRow("live frame behind junk")
        << QByteArray::fromHex("fe") + l
        << QStringList{"MyDmm::slotSerialDevRead FE " + liveHex, "ok: " + liveHex};
}

void TestMyDmm::debugLines()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, lines);
    Meter m;
    m.dmm.setSampleRate(0);
    capturedLines.clear();
    // The previous handler goes back right after the feed, so only lines printed during it are
    // captured.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    m.feed(chunk);
    qInstallMessageHandler(previous);
    QCOMPARE(capturedLines, lines);
}

void TestMyDmm::bytesThroughTheLink()
{
    Meter m;
    m.dmm.setSampleRate(0);
    // The fake bridge hands out bytes in payloads of 7 to 17 bytes, so frames arrive cut at points
    // no row chose; QTRY_COMPARE waits for all three records.
    m.bridge->setRandomPayloadSize(7, 17);
    QVERIFY(m.dmm.open());
    m.bridge->pushUartBytes(junk(3) + liveFrame("01.25") + storedFrame("07.50") + liveFrame("02.50"));
    QTRY_COMPARE(m.labels(), (QStringList{"L:1.25", "S:07.50", "L:2.50"}));
}

QTEST_GUILESS_MAIN(TestMyDmm)
#include "tst_mydmm.moc"
