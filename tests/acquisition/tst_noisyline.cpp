#include "dmmdata.h"
#include "mydmm.h"
#include "testersimulator.h"

#include <QLoggingCategory>
#include <QMap>
#include <QtTest>

namespace {

// What the framing made of a scenario, against the frames the simulator meant to send.
struct Tally
{
    int sent = 0;
    int genuine = 0;   // cut frames that read as a frame that was sent
    int recovered = 0; // torn frames that lost only bytes no decoder reads: the tester's reading
    int spliced = 0;   // cut frames that were never sent: pieces of two frames, or of a frame and noise
    int lost = 0;      // frames sent but never cut
};

// CP2110 input reports carry at most 63 bytes; the line is cut wherever a report ends.
constexpr int kReportBytes = 63;

// The frame with the bytes no decoder reads set to 0: two frames that differ only there give the
// same reading.
QByteArray reading(QByteArray frame)
{
    const QVector<int> unused = frame.size() == 28 ? QVector<int>{2, 4, 5, 6, 27} : QVector<int>{3};
    for (int i : unused)
        frame[i] = '\0';
    return frame;
}

Tally run(const QString& scenario, int cycles)
{
    TesterSimulator sim;
    sim.setScenario(scenario);
    QByteArray bytes;
    QMap<QByteArray, int> sent;
    QMap<QByteArray, int> torn;
    Tally t;
    for (int n = 0; n < cycles; ++n) {
        const TesterSimulator::Script script = sim.script(n);
        bytes += script.bytes();
        for (const TesterSimulator::Chunk& c : script.chunks) {
            if (c.kind == TesterSimulator::Chunk::Cut && c.bytes.startsWith("\xCC\xDD") &&
                c.bytes.size() == 27)
                ++torn[reading(c.bytes + '\0')];
        }
        for (const QByteArray& frame : script.frames()) {
            ++sent[reading(frame)];
            ++t.sent;
        }
    }

    MyDmm meter(nullptr);
    meter.setSampleRate(0);
    QMap<QByteArray, int> cut;
    QObject::connect(&meter, &Dmm::display, &meter, [&](DmmData* d) {
        ++cut[reading(meter.lastFrame())];
        delete d;
    });
    for (int at = 0; at < bytes.size(); at += kReportBytes) {
        const QByteArray report = bytes.mid(at, kReportBytes);
        meter.slotSerialDevRead(reinterpret_cast<const uint8_t*>(report.constData()), report.size());
    }

    for (auto it = cut.cbegin(); it != cut.cend(); ++it) {
        const int matched = qMin(it.value(), sent.value(it.key()));
        const int recovered = qMin(it.value() - matched, torn.value(it.key()));
        t.genuine += matched;
        t.recovered += recovered;
        t.spliced += it.value() - matched - recovered;
    }
    t.lost = t.sent - t.genuine;
    return t;
}

} // namespace

class TestNoisyLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noisyLineSplicesNothing();
    void cleanStreamKeepsEveryFrame_data();
    void cleanStreamKeepsEveryFrame();
};

void TestNoisyLine::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// Junk between frames and frames torn after their header, 50 cycles: a torn frame's header and
// the bytes after it must never come out as a reading.
void TestNoisyLine::noisyLineSplicesNothing()
{
    const Tally t = run(QStringLiteral("noisy"), 50);
    qInfo(
        "noisy, 50 cycles: %d frames sent, %d genuine records, %d torn frames recovered, %d spliced, %d lost",
        t.sent, t.genuine, t.recovered, t.spliced, t.lost);
    QCOMPARE(t.sent, 2000);
    QCOMPARE(t.spliced, 0);
    QCOMPARE(t.genuine + t.lost, t.sent);
}

void TestNoisyLine::cleanStreamKeepsEveryFrame_data()
{
    QTest::addColumn<QString>("scenario");
    for (const QString& name : TesterSimulator::scenarioNames()) {
        if (name != QLatin1String("noisy"))
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestNoisyLine::cleanStreamKeepsEveryFrame()
{
    QFETCH(QString, scenario);
    const Tally t = run(scenario, 3);
    QVERIFY(t.sent > 0);
    QCOMPARE(t.genuine, t.sent);
    QCOMPARE(t.spliced, 0);
}

QTEST_GUILESS_MAIN(TestNoisyLine)
#include "tst_noisyline.moc"
