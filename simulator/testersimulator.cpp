#include "testersimulator.h"

#include "framebuilder.h"

#include <QtMath>
#include <cmath>
#include <functional>
#include <random>

namespace {

using Chunk = TesterSimulator::Chunk;
using Live = FrameBuilder::LiveFrame;
using Stored = FrameBuilder::StoredFrame;

constexpr qint8 kCode1000V = 2;
constexpr int kTestSeconds = 600;
constexpr int kAbsorptionSeconds = 60;
constexpr int kRecordsInMemory = 12;
// Comparator limit on the tester: 500 megaohms.
const QVector<quint8> kLimitDigits = {5, 0, 0, 0};

// Four digits with the point where the tester's display puts it: 1.234, 12.34, 123.4, 1234.
QString fourDigits(double v)
{
    if (v < 9.9995)
        return QString::number(v, 'f', 3);
    if (v < 99.995)
        return QString::number(v, 'f', 2);
    if (v < 999.95)
        return QString::number(v, 'f', 1);
    return QString::number(qMin(qRound(v), 9999));
}

struct Scaled
{
    QString text;
    quint8 range = 0;
};

// A resistance in megaohms on the range the tester would pick: M, G or T.
Scaled resistanceReading(double megaohms)
{
    Scaled s;
    double v = megaohms;
    while (v >= 999.95 && s.range < 2) {
        v /= 1000.0;
        ++s.range;
    }
    s.text = fourDigits(v);
    return s;
}

// A current in microamperes on the unit the tester would pick: 0 = m, 1 = u, 2 = n.
Scaled currentReading(double microamperes)
{
    Scaled s;
    if (microamperes >= 999.95) {
        s.range = 0;
        s.text = fourDigits(microamperes / 1000.0);
    } else if (microamperes >= 0.99995) {
        s.range = 1;
        s.text = fourDigits(microamperes);
    } else {
        s.range = 2;
        s.text = fourDigits(qMax(microamperes * 1000.0, 1.0));
    }
    return s;
}

QString outputVoltageDigits(int volts)
{
    return QString::number(qBound(0, volts, 99999)).rightJustified(5, QLatin1Char('0'));
}

// Ratio bytes that would read as a frame header next to each other are nudged by one count;
// the tester's byte stream keeps its headers unambiguous.
void keepHeadersUnique(quint8 first, quint8& second)
{
    if ((first == 0xAB && second == 0xCD) || (first == 0xCC && second == 0xDD))
        ++second;
}

// Dielectric absorption: R(t) = R(60 s) * (t / 60 s)^k, so the polarization index R(600)/R(60)
// is 10^k and the absorption ratio R(60)/R(30) is 2^k.
struct Insulation
{
    double oneMinuteMegaohms = 1000.0;
    double polarizationIndex = 2.4;

    double exponent() const { return std::log10(polarizationIndex); }
    double at(double seconds) const
    {
        return oneMinuteMegaohms * std::pow(qMax(seconds, 1.0) / 60.0, exponent());
    }
    quint8 absorptionByte() const { return quint8(qRound(100.0 * std::pow(2.0, exponent()))); }
    quint8 polarizationByte() const { return quint8(qRound(100.0 * polarizationIndex)); }
};

// A curve that is not a power law, from the conductance it lets through: megaohms(t) gives
// the resistance at t seconds. The tester's own ratios come from the curve itself; a byte
// holds at most 2.55.
struct Curve
{
    std::function<double(double)> megaohms;

    double at(double seconds) const { return megaohms(qMax(seconds, 1.0)); }
    quint8 absorptionByte() const { return ratioByte(at(60.0) / at(30.0)); }
    quint8 polarizationByte() const { return ratioByte(at(600.0) / at(60.0)); }
    static quint8 ratioByte(double ratio) { return quint8(qBound(0, qRound(100.0 * ratio), 255)); }
};

class Writer
{
public:
    Writer(const TesterSimulator& sim)
        : m_interval(
              qMax<qint64>(sim.frameIntervalMs(), TesterSimulator::lineTimeMs(FrameBuilder::kLiveSize))),
          m_scale(sim.timeScale()), m_rng(sim.seed()), m_clock(sim.startTime())
    {
        if (!m_clock.isValid())
            m_clock = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 0));
    }

    void startCycle()
    {
        m_script = TesterSimulator::Script();
        m_lineFree = 0;
        m_nextFrameAt = 0;
    }
    TesterSimulator::Script finishCycle()
    {
        m_script.durationMs = qMax(m_lineFree, m_nextFrameAt);
        return m_script;
    }

    void scenario(const QString& name)
    {
        if (name == QLatin1String("insulation")) {
            insulation();
        } else if (name == QLatin1String("playback")) {
            playback();
        } else if (name == QLatin1String("voltage")) {
            voltage();
        } else if (name == QLatin1String("noisy")) {
            noisy();
        } else if (name == QLatin1String("step-voltage")) {
            stepVoltage();
        } else if (name.startsWith(QLatin1String("insulation-"))) {
            shapedTest(name.mid(11));
        } else {
            insulation();
            pause(2);
            playback();
            pause(2);
            voltage();
            pause(2);
        }
    }

private:
    // Uniform in [0, 1); built on the engine's output alone so every platform gives the same bytes.
    double unit() { return double(m_rng()) / 4294967296.0; }
    double jitter(double relative) { return 1.0 + relative * (2.0 * unit() - 1.0); }
    int below(int n) { return int(unit() * n); }

    // A frame at the line's pace: one per interval, later when the line is still busy.
    void frame(Chunk::Kind kind, const QByteArray& bytes)
    {
        const qint64 at = qMax(m_nextFrameAt, m_lineFree);
        push(kind, bytes, at);
        m_nextFrameAt = at + m_interval;
    }
    // Right behind whatever the line carries now.
    void now(Chunk::Kind kind, const QByteArray& bytes) { push(kind, bytes, m_lineFree); }
    void push(Chunk::Kind kind, const QByteArray& bytes, qint64 at)
    {
        Chunk c;
        c.atMs = at;
        c.kind = kind;
        c.bytes = bytes;
        m_script.chunks.append(c);
        m_lineFree = at + TesterSimulator::lineTimeMs(bytes.size());
    }
    void pause(int frames) { m_nextFrameAt += frames * m_interval; }

    // One live frame stamped with the tester's clock, which then runs on by testerMs.
    void live(Live f, qint64 testerMs)
    {
        f.measureTime = m_clock;
        keepHeadersUnique(f.absorptionRatio, f.polarizationIndex);
        frame(Chunk::Live, FrameBuilder::live(f));
        m_clock = m_clock.addMSecs(testerMs);
    }

    Live blankDisplay(int preset = 1000, qint8 code = kCode1000V) const
    {
        Live f;
        f.voltageCode = code;
        f.presetVoltage = preset;
        f.reading.clear();
        f.range = 0;
        f.currentUnit = 1;
        return f;
    }

    // The display during a test at elapsed seconds t with the output at volts.
    template <typename C>
    Live testDisplay(const C& ins, double t, double volts, bool settled, int preset = 1000,
                     qint8 code = kCode1000V)
    {
        Live f = blankDisplay(preset, code);
        f.outputVoltage = outputVoltageDigits(qRound(volts));
        const double megaohms = ins.at(t) * jitter(0.004);
        const Scaled r = resistanceReading(megaohms);
        f.reading = r.text;
        f.range = r.range;
        const Scaled i = currentReading(volts / megaohms);
        f.current = i.text;
        f.currentUnit = i.range;
        const int seconds = int(t);
        f.timing = {1, {quint8(seconds / 60), quint8(seconds % 60)}};
        // The comparator judges what the display shows.
        const double shown = r.text.toDouble() * std::pow(1000.0, r.range);
        const quint8 verdict = !settled ? 0 : (shown >= 500.0 ? 1 : 2);
        f.compare = {1, kLimitDigits + QVector<quint8>{verdict}};
        if (t >= kAbsorptionSeconds)
            f.absorptionRatio = ins.absorptionByte();
        if (t >= kTestSeconds)
            f.polarizationIndex = ins.polarizationByte();
        return f;
    }

    void blank(int frames, int preset = 1000, qint8 code = kCode1000V)
    {
        for (int n = 0; n < frames; ++n)
            live(blankDisplay(preset, code), m_interval);
    }

    // The output climbs to a little above the nominal voltage over a few frames.
    template <typename C> double ramp(const C& ins, int frames, int preset = 1000, qint8 code = kCode1000V)
    {
        const double target = 1.03 * preset * jitter(0.005);
        for (int n = 1; n <= frames; ++n)
            live(testDisplay(ins, 0, target * n / (frames + 1), false, preset, code), m_interval);
        return target;
    }

    void insulation()
    {
        blank(3);

        // A good winding: climbs from about 0.2 to 2.4 gigaohms over the ten minutes, passes the
        // comparator after a few seconds, and is stored at the end.
        Insulation good;
        good.oneMinuteMegaohms = 1000.0 * jitter(0.1);
        double volts = ramp(good, 4);
        const double step = m_interval * m_scale / 1000.0;
        for (double t = 0; t < kTestSeconds; t += step)
            live(testDisplay(good, t, volts * jitter(0.002), true), qRound64(step * 1000.0));
        Live result = testDisplay(good, kTestSeconds, volts, true);
        ++m_storeLocation;
        result.store = {1,
                        {quint8(m_storeLocation / 100 % 10), quint8(m_storeLocation / 10 % 10),
                         quint8(m_storeLocation % 10)}};
        for (int n = 0; n < 4; ++n)
            live(result, m_interval);
        blank(3);

        // A damp cable: tens of megaohms, fails the comparator; the operator stops after a few seconds.
        Insulation poor;
        poor.oneMinuteMegaohms = 45.0 * jitter(0.1);
        poor.polarizationIndex = 1.1;
        volts = ramp(poor, 2);
        for (int n = 0; n < 6; ++n)
            live(testDisplay(poor, n * m_interval / 1000.0, volts * jitter(0.002), true), m_interval);
        blank(2);

        // Open test leads: nothing to measure, the display reads over range.
        Insulation open;
        open.oneMinuteMegaohms = 1e7;
        volts = ramp(open, 2);
        for (int n = 0; n < 6; ++n) {
            Live f = testDisplay(open, n * m_interval / 1000.0, volts * jitter(0.002), true);
            f.overRange = 1;
            f.range = 2;
            f.compare.values.last() = 1;
            live(f, m_interval);
        }
        blank(3);
    }

    // One timed test on a curve: the blank display, the output ramp, readings until the
    // timer reaches seconds, the result stored, the blank display again.
    template <typename C> void timedTest(const C& curve, int seconds, int preset, qint8 code, int blankFrames)
    {
        blank(blankFrames, preset, code);
        const double volts = ramp(curve, 4, preset, code);
        const double step = m_interval * m_scale / 1000.0;
        for (double t = 0; t < seconds; t += step)
            live(testDisplay(curve, t, volts * jitter(0.002), true, preset, code), qRound64(step * 1000.0));
        Live result = testDisplay(curve, seconds, volts, true, preset, code);
        ++m_storeLocation;
        result.store = {1,
                        {quint8(m_storeLocation / 100 % 10), quint8(m_storeLocation / 10 % 10),
                         quint8(m_storeLocation % 10)}};
        for (int n = 0; n < 4; ++n)
            live(result, m_interval);
    }

    // Curves the power law cannot describe, in megaohms against seconds; conductances in
    // microsiemens at 1 V, so 1 / conductance is megaohms. Each parameter varies a little from
    // seed to seed so that no estimate can be fitted to one curve.
    Curve shape(const QString& name)
    {
        Curve c;
        if (name == QLatin1String("absorption")) {
            // Leakage plus two absorption currents with their own time constants.
            const double leak = 6e-4 * jitter(0.15);
            const double fast = 3e-3 * jitter(0.15);
            const double tauFast = 15.0 * jitter(0.15);
            const double slow = 1.2e-3 * jitter(0.15);
            const double tauSlow = 150.0 * jitter(0.15);
            c.megaohms = [=](double t) {
                return 1.0 / (leak + fast * std::exp(-t / tauFast) + slow * std::exp(-t / tauSlow));
            };
        } else if (name == QLatin1String("flat")) {
            // Leakage dominates: the absorption current is gone within seconds, PI about 1.
            const double leak = 0.02 * jitter(0.2);
            const double absorption = 0.1 * leak * jitter(0.2);
            const double tau = 20.0 * jitter(0.15);
            c.megaohms = [=](double t) { return 1.0 / (leak + absorption * std::exp(-t / tau)); };
        } else if (name == QLatin1String("moisture")) {
            // Moisture conducts more and more as the field draws it in: the resistance falls.
            const double leak = 2.5e-3 * jitter(0.15);
            const double rise = 0.6 * jitter(0.15);
            const double tau = 240.0 * jitter(0.15);
            const double absorption = 0.5 * leak * jitter(0.15);
            c.megaohms = [=](double t) {
                return 1.0 /
                       (leak * (1.0 + rise * (1.0 - std::exp(-t / tau))) + absorption * std::exp(-t / 20.0));
            };
        } else {
            // A sound-looking absorption until a path breaks down and the resistance drops.
            const double oneMinute = 1500.0 * jitter(0.1);
            const double k = std::log10(2.0 * jitter(0.1));
            const double at = 420.0 * jitter(0.05);
            const double drop = 0.15 * jitter(0.2);
            c.megaohms = [=](double t) { return oneMinute * std::pow(t / 60.0, k) * (t >= at ? drop : 1.0); };
        }
        return c;
    }

    void shapedTest(const QString& name)
    {
        timedTest(shape(name), kTestSeconds, 1000, kCode1000V, 3);
        blank(3);
    }

    // The same winding at rising voltages, one minute each. Sound insulation reads about the
    // same at every step; this one has a void that conducts at the highest step.
    void stepVoltage()
    {
        struct Step
        {
            int preset;
            qint8 code;
            double factor;
        };
        const Step steps[] = {{500, 1, 1.0}, {1000, 2, 0.98}, {2500, 3, 0.93}, {5000, 4, 0.62}};
        const double oneMinute = 2000.0 * jitter(0.1);
        for (const Step& s : steps) {
            Curve c;
            const double scale = oneMinute * s.factor;
            c.megaohms = [=](double t) { return scale * std::pow(t / 60.0, std::log10(2.0)); };
            timedTest(c, kAbsorptionSeconds, s.preset, s.code, 3);
        }
        blank(3, 5000, 4);
    }

    void playback()
    {
        // The tester walks through its memory: the recall display, then the record itself.
        const int overRangeRecord = 1 + below(kRecordsInMemory);
        for (int n = 1; n <= kRecordsInMemory; ++n) {
            Stored s;
            s.voltageCode = qint8(1 + below(4));
            const double megaohms = std::exp(std::log(5.0) + unit() * std::log(200000.0 / 5.0));
            const Scaled r = resistanceReading(megaohms);
            s.reading = r.text;
            s.range = r.range;
            s.overRange = n == overRangeRecord ? 1 : 0;
            if (unit() < 0.5) {
                s.absorptionRatio = quint8(110 + below(70));
                s.polarizationIndex = quint8(100 + below(150));
            }
            keepHeadersUnique(s.absorptionRatio, s.polarizationIndex);
            s.measureTime =
                m_clock.addDays(n - kRecordsInMemory - 1).addSecs(-3600 * (1 + below(8)) - below(3600));

            Live recall;
            recall.voltageCode = s.voltageCode;
            recall.presetVoltage = 0;
            recall.overRange = s.overRange;
            recall.reading = s.reading;
            recall.range = s.range;
            recall.load = {1, {quint8(n / 100), quint8(n / 10 % 10), quint8(n % 10)}};
            recall.absorptionRatio = s.absorptionRatio;
            recall.polarizationIndex = s.polarizationIndex;
            recall.currentUnit = 2;
            live(recall, m_interval);
            now(Chunk::Stored, FrameBuilder::stored(s));
        }
        blank(2);
    }

    Live voltageDisplay(bool ac, bool negative, const QString& reading, bool shortLayout)
    {
        Live f;
        f.voltage = true;
        f.acDc = ac ? 1 : 0;
        f.polarity = negative ? 1 : 0;
        f.voltageReading = reading;
        f.shortLayout = shortLayout;
        return f;
    }

    void voltage()
    {
        for (int n = 0; n < 10; ++n) // mains
            live(voltageDisplay(true, false, QString::number(230.0 * jitter(0.006), 'f', 1), false),
                 m_interval);
        for (int n = 0; n < 6; ++n) // a car battery, on the three-digit layout
            live(voltageDisplay(false, false, QString::number(12.6 * jitter(0.004), 'f', 1), true),
                 m_interval);
        for (int n = 0; n < 6; ++n) // a telecom supply, negative
            live(voltageDisplay(false, true, QString::number(48.1 * jitter(0.003), 'f', 2), false),
                 m_interval);
        for (int n = 0; n < 3; ++n) { // probing something above the AC range
            Live f = voltageDisplay(true, false, QStringLiteral("0000"), false);
            f.overRange = 1;
            live(f, m_interval);
        }
        for (int n = 0; n < 2; ++n) { // and below the negative DC range
            Live f = voltageDisplay(false, true, QStringLiteral("0000"), false);
            f.overRange = 1;
            live(f, m_interval);
        }
        for (int n = 0; n < 4; ++n)
            live(voltageDisplay(true, false, QString::number(229.5 * jitter(0.006), 'f', 1), false),
                 m_interval);
    }

    QByteArray junk()
    {
        QByteArray bytes;
        const int n = 1 + below(24);
        while (bytes.size() < n) {
            const char c = char(m_rng() & 0xFF);
            // A frame's first header byte in the noise could start a frame of its own.
            if (quint8(c) != 0xAB && quint8(c) != 0xCC)
                bytes.append(c);
        }
        return bytes;
    }

    void noisy()
    {
        Insulation ins;
        const double volts = 1030.0;
        constexpr int GoodFrames = 40;
        for (int n = 0; n < GoodFrames; ++n) {
            const int kind = n % 5;
            QByteArray bytes;
            if (kind == 4) {
                Stored s;
                s.voltageCode = kCode1000V;
                const Scaled r = resistanceReading(ins.at(60.0 * (1 + n)) * jitter(0.01));
                s.reading = r.text;
                s.range = r.range;
                s.measureTime = m_clock.addDays(-1 - n);
                bytes = FrameBuilder::stored(s);
                frame(Chunk::Stored, bytes);
            } else if (kind == 3) {
                live(voltageDisplay(true, false, QString::number(230.0 * jitter(0.006), 'f', 1), false),
                     m_interval);
                bytes = m_script.chunks.last().bytes;
            } else {
                live(testDisplay(ins, 5.0 * n, volts, true), m_interval);
                bytes = m_script.chunks.last().bytes;
            }
            // The last frames come through clean.
            if (n >= GoodFrames - 3 || unit() >= 0.4)
                continue;
            if (unit() < 0.5)
                now(Chunk::Junk, junk());
            // A frame broken off after its header, as when the cable is jiggled.
            if (unit() < 0.5)
                now(Chunk::Cut, bytes.left(2 + below(bytes.size() - 2)));
            if (unit() < 0.5)
                now(Chunk::Junk, junk());
        }
    }

    qint64 m_interval;
    double m_scale;
    std::mt19937 m_rng;
    QDateTime m_clock;
    int m_storeLocation = 0;
    qint64 m_lineFree = 0;
    qint64 m_nextFrameAt = 0;
    TesterSimulator::Script m_script;
};

} // namespace

QByteArray TesterSimulator::Script::bytes() const
{
    QByteArray all;
    for (const Chunk& c : chunks)
        all += c.bytes;
    return all;
}

QVector<QByteArray> TesterSimulator::Script::frames() const
{
    QVector<QByteArray> all;
    for (const Chunk& c : chunks) {
        if (c.kind == Chunk::Live || c.kind == Chunk::Stored)
            all.append(c.bytes);
    }
    return all;
}

QStringList TesterSimulator::scenarioNames()
{
    return {QStringLiteral("mixed"),
            QStringLiteral("insulation"),
            QStringLiteral("playback"),
            QStringLiteral("voltage"),
            QStringLiteral("noisy"),
            QStringLiteral("insulation-absorption"),
            QStringLiteral("insulation-flat"),
            QStringLiteral("insulation-moisture"),
            QStringLiteral("insulation-breakdown"),
            QStringLiteral("step-voltage")};
}

qint64 TesterSimulator::lineTimeMs(int bytes)
{
    return (qint64(bytes) * kBitsPerByte * 1000 + kBaudrate - 1) / kBaudrate;
}

TesterSimulator::TesterSimulator() : m_startTime(QDate(2024, 4, 1), QTime(13, 5, 0)) {}

bool TesterSimulator::setScenario(const QString& name)
{
    if (!scenarioNames().contains(name))
        return false;
    m_scenario = name;
    return true;
}

void TesterSimulator::setTimeScale(double factor)
{
    m_timeScale = std::isfinite(factor) ? qMax(factor, 1.0) : 1.0;
}

void TesterSimulator::setFrameIntervalMs(int ms)
{
    m_frameIntervalMs = qMax(ms, 1);
}

TesterSimulator::Script TesterSimulator::script(int cycle) const
{
    // Earlier cycles are played through so that the clock, the memory and the noise go on
    // from where they ended.
    Writer writer(*this);
    TesterSimulator::Script result;
    for (int n = 0; n <= qMax(cycle, 0); ++n) {
        writer.startCycle();
        writer.scenario(m_scenario);
        result = writer.finishCycle();
    }
    return result;
}
