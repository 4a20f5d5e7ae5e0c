/*
 * Property tests of the meter's byte framing. Each run seeds a QRandomGenerator, builds a stream
 * from generated frames, random bytes and torn pieces, feeds it to MyDmm in random chunks, and
 * returns an empty string on success or a message describing the failure. cutLiveFramesProperty
 * checks that chunking never changes the decoded records, compared with whole delivery and with
 * decodeLive run on each frame. junkStreamProperty checks the bound on the receive buffer, that
 * only whole frames are cut, and that every record gets deleted. Seeds run consecutively from
 * baseSeed, and the test slots print the failing seed so the run can be replayed.
 */
#include "bridgeids.h"
#include "deviceselector.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "framebuilder.h"
#include "mydmm.h"
#include "recordfields.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>
#include <set>

namespace {

// Each property runs once for each seed from the base seed to base + kRuns - 1.
constexpr int kRuns = 300;
// Override with KX_FRAMING_SEED to replay a failure.
constexpr quint32 kDefaultBaseSeed = 740;

// The environment value is used only when it parses as an unsigned number. An unset, empty or
// non-numeric value falls back to kDefaultBaseSeed.
quint32 baseSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("KX_FRAMING_SEED").toUInt(&ok);
    return ok ? seed : kDefaultBaseSeed;
}

// QRandomGenerator::bounded(lo, hi) excludes hi, and the +1 makes the range inclusive:
// between(rng, 1, 8) yields 1 to 8.
int between(QRandomGenerator& rng, int lo, int hi)
{
    return rng.bounded(lo, hi + 1);
}

// Each byte is uniform over 0..255, so a header of either frame kind can appear by chance.
QByteArray randomBytes(QRandomGenerator& rng, int size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(rng.bounded(256));
    return bytes;
}

// Builds width random digits, then inserts a point after digit number point unless point equals
// width. With width 4, point 0 gives a text like 1.234, point 3 gives 1234. with a trailing point,
// and point 4 gives no point at all.
QString randomDigits(QRandomGenerator& rng, int width)
{
    QString text;
    for (int i = 0; i < width; ++i)
        text += QChar('0' + rng.bounded(10));
    const int point = rng.bounded(width + 1);
    if (point < width)
        text.insert(point + 1, QLatin1Char('.'));
    return text;
}

QByteArray randomLiveFrame(QRandomGenerator& rng)
{
    // Half of the frames are the live header followed by 61 random bytes, 63 bytes in all; the
    // other half are built field by field.
    if (rng.bounded(2) == 0) {
        // Any body at all behind the header.
        return QByteArray::fromHex("abcd") + randomBytes(rng, 61);
    }
    FrameBuilder::LiveFrame f;
    f.voltage = rng.bounded(4) == 0;
    // voltageCode spans 0..7, one step past each end of the 1..6 codes.
    f.voltageCode = qint8(between(rng, 0, 7));
    f.outputVoltage = QString::number(rng.bounded(100000));
    f.overRange = rng.bounded(8) == 0 ? 1 : 0;
    // One reading in ten is a null string.
    f.reading = rng.bounded(10) == 0 ? QString() : randomDigits(rng, 4);
    f.range = quint8(rng.bounded(4));
    // Days stop at 28, so every month gives a valid date.
    f.measureTime = QDateTime(QDate(2000 + rng.bounded(100), between(rng, 1, 12), between(rng, 1, 28)),
                              QTime(rng.bounded(24), rng.bounded(60), rng.bounded(60)));
    f.store = {quint8(rng.bounded(2)),
               {quint8(rng.bounded(10)), quint8(rng.bounded(10)), quint8(rng.bounded(10))}};
    f.timing = {quint8(rng.bounded(2)), {quint8(rng.bounded(60)), quint8(rng.bounded(60))}};
    f.absorptionRatio = quint8(rng.bounded(256));
    f.polarizationIndex = quint8(rng.bounded(256));
    f.currentUnit = quint8(rng.bounded(4));
    f.current = randomDigits(rng, 4);
    f.acDc = quint8(rng.bounded(2));
    f.polarity = quint8(rng.bounded(2));
    // shortLayout selects a 3-digit voltage reading instead of a 4-digit one.
    f.shortLayout = rng.bounded(2) == 0;
    f.voltageReading = randomDigits(rng, f.shortLayout ? 3 : 4);
    f.presetVoltage = rng.bounded(100000);
    return FrameBuilder::live(f);
}

QByteArray randomStoredFrame(QRandomGenerator& rng)
{
    // As with live frames, half are the stored header followed by 26 random bytes, 28 bytes in
    // all.
    if (rng.bounded(2) == 0)
        return QByteArray::fromHex("ccdd") + randomBytes(rng, 26);
    FrameBuilder::StoredFrame f;
    f.voltageCode = qint8(between(rng, 1, 6));
    f.reading = randomDigits(rng, 4);
    f.range = quint8(rng.bounded(3));
    f.overRange = rng.bounded(8) == 0 ? 1 : 0;
    f.absorptionRatio = quint8(rng.bounded(256));
    f.polarizationIndex = quint8(rng.bounded(256));
    f.measureTime = QDateTime(QDate(2000 + rng.bounded(100), between(rng, 1, 12), between(rng, 1, 28)),
                              QTime(rng.bounded(24), rng.bounded(60), rng.bounded(60)));
    return FrameBuilder::stored(f);
}

// Cuts bytes into chunks of 1..maxChunk bytes, with an occasional empty one.
QByteArrayList randomCuts(QRandomGenerator& rng, const QByteArray& bytes, int maxChunk)
{
    QByteArrayList chunks;
    int at = 0;
    while (at < bytes.size()) {
        // One chunk in twenty is empty, which checks that an empty read changes nothing. The last
        // chunk may be shorter than len because mid stops at the end, and the loop stops once at
        // reaches the size.
        const int len = rng.bounded(20) == 0 ? 0 : between(rng, 1, maxChunk);
        chunks << bytes.mid(at, len);
        at += len;
    }
    return chunks;
}

// Hands a chunk to the meter the way a serial read would deliver it.
void feed(MyDmm& dmm, const QByteArray& chunk)
{
    dmm.slotSerialDevRead(reinterpret_cast<const uint8_t*>(chunk.constData()), chunk.size());
}

// Every record of a meter with sample rate 0, described and deleted as it arrives.
struct Collector
{
    // The meter has no link. Sample rate 0 sends each record out from the call that completes its
    // frame, so records is complete as soon as a feed returns.
    MyDmm dmm{nullptr};
    QStringList records;

    Collector()
    {
        dmm.setSampleRate(0);
        // The meter is the connection's context, so the connection ends with the meter. The slot
        // takes ownership of each record and deletes it once described.
        QObject::connect(&dmm, &Dmm::display, &dmm, [this](DmmData* d) {
            records << RecordFields::describe(*d);
            delete d;
        });
    }
};

// A run of live frames, delivered whole and in random cuts, gives the same records.
QString cutLiveFramesProperty(quint32 seed)
{
    QRandomGenerator rng(seed);
    const int count = between(rng, 1, 8);
    QByteArray stream;
    QStringList expected;
    // Frames are drawn until count of them are kept. A rejected frame consumes random numbers too,
    // so the stream for a given seed is fixed, but each rejection shifts every later draw.
    while (expected.size() < count) {
        QByteArray frame = randomLiveFrame(rng);
        // Ratios of 2.04 and 2.21 put a stored header's bytes where the ratios are; the framing
        // must read through them.
        if (rng.bounded(4) == 0) {
            frame[45] = char(0xCC);
            frame[46] = char(0xDD);
        }
        // A stored-record header anywhere else inside a live frame would be cut out first; the
        // tester never sends one there.
        const QByteArray storedHeader = QByteArray::fromHex("ccdd");
        const int at = frame.indexOf(storedHeader);
        // Searching from 46 skips the copy at 45 but finds any later one. A frame is therefore
        // skipped when the header appears anywhere other than 45, or appears again after 45.
        if (at >= 0 && (at != 45 || frame.indexOf(storedHeader, 46) >= 0))
            continue;
        stream += frame;
        // decodeLive on the frame alone gives the expected record; the unique_ptr deletes it once
        // describe has read it.
        const std::unique_ptr<DmmData> d(MyDmm::decodeLive(frame));
        expected << RecordFields::describe(*d);
    }

    Collector whole;
    feed(whole.dmm, stream);
    // Whole delivery must first agree with frame-by-frame decoding; only then is cut delivery
    // compared with it.
    if (whole.records != expected)
        return QStringLiteral("whole delivery gave %1 records, expected %2")
            .arg(whole.records.size())
            .arg(count);

    Collector cut;
    // The largest chunk is drawn per run from 1 to 140, more than two live frames. Some runs
    // therefore feed a byte at a time and others several frames per chunk.
    const QByteArrayList chunks = randomCuts(rng, stream, between(rng, 1, 140));
    for (const QByteArray& chunk : chunks)
        feed(cut.dmm, chunk);
    if (cut.records != whole.records) {
        return QStringLiteral("%1 chunks gave %2 records, whole delivery %3")
            .arg(chunks.size())
            .arg(cut.records.size())
            .arg(whole.records.size());
    }
    // A stream made only of whole frames must leave nothing buffered.
    if (!cut.dmm.receiveBuffer().isEmpty())
        return QStringLiteral("%1 bytes left over").arg(cut.dmm.receiveBuffer().size());
    return QString();
}

// A link that opens on a scripted bridge, shared by the runs that need an open link.
struct Link
{
    std::shared_ptr<FakeHidBridge> bridge = std::make_shared<FakeHidBridge>();
    // device is declared after bridge, so it is built from the bridge and destroyed before it.
    DeviceSelector device{bridge};

    Link()
    {
        device.setCp2110VID(BridgeIds::kCp2110VendorId);
        device.setCp2110PID(BridgeIds::kCp2110ProductId);
        device.setReadTimeout(5);
    }
};

// Junk, torn frames and frames of both kinds in random cuts: bounded buffer, only whole
// frames, and every record the meter makes is deleted by its owner.
QString junkStreamProperty(quint32 seed, Link& link)
{
    QRandomGenerator rng(seed);
    QByteArray stream;
    const int pieces = between(rng, 1, 30);
    for (int i = 0; i < pieces; ++i) {
        // Six kinds of piece: random bytes, a live frame cut to 1..62 bytes (never whole), a
        // stored frame cut to 1..27 bytes, a bare header of either kind, a whole stored frame, or
        // a whole live frame.
        switch (rng.bounded(6)) {
        case 0:
            stream += randomBytes(rng, between(rng, 1, 200));
            break;
        case 1:
            stream += randomLiveFrame(rng).left(between(rng, 1, 62));
            break;
        case 2:
            stream += randomStoredFrame(rng).left(between(rng, 1, 27));
            break;
        case 3:
            stream += rng.bounded(2) ? QByteArray::fromHex("abcd") : QByteArray::fromHex("ccdd");
            break;
        case 4:
            stream += randomStoredFrame(rng);
            break;
        default:
            stream += randomLiveFrame(rng);
            break;
        }
    }

    // alive holds every record seen and not yet destroyed. Anything still in it after the meter is
    // gone was never deleted.
    std::set<const QObject*> alive;
    int emitted = 0;
    auto track = [&alive](const QObject* record) {
        // insert().second is false for a record that is already tracked, so a pending record seen
        // after several chunks gets only one destroyed connection.
        if (record && alive.insert(record).second)
            QObject::connect(record, &QObject::destroyed, [&alive, record]() { alive.erase(record); });
    };

    // One run in four opens the shared link; the rest use a meter with no link. The rates cover
    // immediate emission (0), a running timer (1000) and a negative rate.
    const bool open = rng.bounded(4) == 0;
    auto dmm = std::make_unique<MyDmm>(open ? &link.device : nullptr);
    const int rates[] = {0, 1000, -1};
    dmm->setSampleRate(rates[rng.bounded(3)]);
    if (open && !dmm->open())
        return QStringLiteral("link did not open");
    // Emitted records are tracked and then deleted straight away, as their owner would delete
    // them.
    QObject::connect(dmm.get(), &Dmm::display, dmm.get(), [&](DmmData* d) {
        track(d);
        ++emitted;
        delete d;
    });

    const QByteArrayList chunks = randomCuts(rng, stream, between(rng, 1, 300));
    for (const QByteArray& chunk : chunks) {
        feed(*dmm, chunk);
        // The pending record is tracked as well. It has not been emitted yet, so the meter itself
        // must delete it when it is replaced or when the meter is destroyed.
        track(dmm->pendingRecord());
        // 126 is the most the meter may keep buffered; 127 bytes without a frame are expected to
        // be dropped.
        if (dmm->receiveBuffer().size() > 126)
            return QStringLiteral("%1 bytes buffered after a chunk of %2")
                .arg(dmm->receiveBuffer().size())
                .arg(chunk.size());
        // lastFrame must be either empty or one whole frame: 28 bytes starting with the stored
        // header, or 63 starting with the live header.
        const QByteArray& frame = dmm->lastFrame();
        const bool wholeFrame = frame.isEmpty() || (frame.size() == 28 && frame.startsWith("\xCC\xDD")) ||
                                (frame.size() == 63 && frame.startsWith("\xAB\xCD"));
        if (!wholeFrame)
            return QStringLiteral("cut a frame of %1 bytes").arg(frame.size());
        if (rng.bounded(8) == 0) {
            // A timer event carrying the sampling timer's id, sent directly, makes the meter
            // handle its pending record at once instead of waiting for the timer.
            QTimerEvent tick(dmm->samplingTimerId());
            QCoreApplication::sendEvent(dmm.get(), &tick);
            if (dmm->pendingRecord())
                return QStringLiteral("record still pending after a tick");
        }
    }
    // Destroying the meter must delete its pending record and close the link; the two checks that
    // follow look for both.
    dmm.reset();
    if (!alive.empty())
        return QStringLiteral("%1 records never deleted (%2 emitted)").arg(alive.size()).arg(emitted);
    if (link.device.isActived())
        return QStringLiteral("link left open");
    return QString();
}

} // namespace

class TestFramingRandom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cutLiveFrames();
    void junkStreams();
};

void TestFramingRandom::initTestCase()
{
    // Debug output is switched off for the whole test, because every fed chunk would otherwise
    // print.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestFramingRandom::cutLiveFrames()
{
    const quint32 base = baseSeed();
    for (quint32 seed = base; seed < base + kRuns; ++seed) {
        const QString failure = cutLiveFramesProperty(seed);
        // Each message names its seed, and QVERIFY2 stops at the first seed that fails.
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
    }
}

void TestFramingRandom::junkStreams()
{
    // One link serves every run, so any run that opened it must have closed it again by the time
    // it ends.
    Link link;
    const quint32 base = baseSeed();
    for (quint32 seed = base; seed < base + kRuns; ++seed) {
        const QString failure = junkStreamProperty(seed, link);
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
    }
}

QTEST_GUILESS_MAIN(TestFramingRandom)
#include "tst_framing_random.moc"
