#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Plays the tester: turns a named scenario into the timed byte stream the tester sends over its
// serial line. Frames go out at the real pace of the line; a time scale only speeds up the
// physics of an insulation test (and the tester's clock while it runs), so a ten-minute test
// can be watched in seconds. Everything random comes from one seed number: the same settings always
// give the same bytes.
class TesterSimulator
{
public:
    struct Chunk
    {
        enum Kind
        {
            Live,   // a complete 63-byte live frame
            Stored, // a complete 28-byte stored-record frame
            Junk,   // line noise; never holds a frame's first header byte
            Cut     // the first bytes of a frame whose rest was lost
        };
        qint64 atMs = 0; // when the tester starts sending it, from the start of the script
        Kind kind = Live;
        QByteArray bytes;
    };

    struct Script
    {
        QVector<Chunk> chunks;
        qint64 durationMs = 0; // the next cycle of a looping run starts this long after this one

        QByteArray bytes() const;
        // The complete frames, in the order they are sent.
        QVector<QByteArray> frames() const;
    };

    static constexpr int kBaudrate = 9600;
    // Start bit, eight data bits, stop bit.
    static constexpr int kBitsPerByte = 10;

    // "mixed" (an insulation test, a memory playback and voltage readings), "insulation",
    // "playback", "voltage", "noisy"; ten-minute tests on curves other than the power law of
    // "insulation": "insulation-absorption" (two exponentials plus leakage), "insulation-flat"
    // (leakage-dominated, PI about 1), "insulation-moisture" (falling), "insulation-breakdown"
    // (a sudden drop at about seven minutes); "step-voltage" (500, 1000, 2500, 5000 V, one minute
    // each, the last step lower).
    static QStringList scenarioNames();
    // How long the line needs to carry this many bytes, rounded up to whole milliseconds.
    static qint64 lineTimeMs(int bytes);

    TesterSimulator();

    // false (and no change) for an unknown name.
    bool setScenario(const QString& name);
    QString scenario() const { return m_scenario; }
    // Tester seconds per wall-clock second during an insulation test; values below 1 are raised to 1.
    void setTimeScale(double factor);
    double timeScale() const { return m_timeScale; }
    void setSeed(quint32 seed) { m_seed = seed; }
    quint32 seed() const { return m_seed; }
    // The tester's clock at the start of cycle 0.
    void setStartTime(const QDateTime& time) { m_startTime = time; }
    QDateTime startTime() const { return m_startTime; }
    // Wall-clock time between two live frames.
    void setFrameIntervalMs(int ms);
    int frameIntervalMs() const { return m_frameIntervalMs; }

    // The scenario's bytes for one cycle of a run; later cycles continue the tester's clock,
    // memory locations and randomness of the earlier ones.
    Script script(int cycle = 0) const;

private:
    QString m_scenario = QStringLiteral("mixed");
    double m_timeScale = 1.0;
    quint32 m_seed = 1;
    QDateTime m_startTime;
    int m_frameIntervalMs = 500;
};
