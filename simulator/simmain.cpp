// kx740r-sim: writes the bytes of a tester scenario, for a look with xxd or a logic analyser's
// eyes. The timeline view lists every chunk with its time, kind and bytes in hex.
#include "testersimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// Name shown in the timeline's kind column.
const char* kindName(TesterSimulator::Chunk::Kind kind)
{
    switch (kind) {
    case TesterSimulator::Chunk::Live:
        return "live";
    case TesterSimulator::Chunk::Stored:
        return "stored";
    case TesterSimulator::Chunk::Junk:
        return "junk";
    case TesterSimulator::Chunk::Cut:
        return "cut";
    }
    // Reached only for a value outside the four listed kinds.
    return "?";
}

// One line per chunk: the time right-justified to 9, the kind padded to 7, then the bytes in
// upper-case hex separated by spaces. For example, a cut chunk at 120 ms holding 01 02 gives "
// 120 ms  cut    01 02".
QByteArray timeline(const TesterSimulator::Script& script)
{
    QByteArray text;
    for (const TesterSimulator::Chunk& c : script.chunks) {
        text += QByteArray::number(c.atMs).rightJustified(9) + " ms  " +
                QByteArray(kindName(c.kind)).leftJustified(7) + c.bytes.toHex(' ').toUpper() + '\n';
    }
    // The closing line gives the cycle's duration, which can be later than the start of its last
    // chunk.
    text += QByteArray::number(script.durationMs).rightJustified(9) + " ms  end\n";
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kx740r-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the byte stream of a simulated KX740R tester."));
    parser.addHelpOption();
    const QCommandLineOption scenario(
        {QStringLiteral("s"), QStringLiteral("scenario")},
        QStringLiteral("Scenario: %1.").arg(TesterSimulator::scenarioNames().join(QStringLiteral(", "))),
        QStringLiteral("name"), QStringLiteral("mixed"));
    const QCommandLineOption scale(
        QStringLiteral("scale"), QStringLiteral("Speed-up of the insulation test's ten minutes (default 1)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the noise (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption cycles(
        QStringLiteral("cycles"), QStringLiteral("Cycles of the scenario, one after the other (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write to this file instead of standard output."),
                                    QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("timeline"),
                                  QStringLiteral("Write a readable timeline instead of the raw bytes."));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the scenarios and exit."));
    parser.addOptions({scenario, scale, seed, cycles, output, text, list});
    // process() exits the program itself on --help or an unknown option.
    parser.process(app);

    QTextStream err(stderr);
    // --list is handled before any other option is checked, so it works whatever else is given.
    if (parser.isSet(list)) {
        QTextStream(stdout) << TesterSimulator::scenarioNames().join(QLatin1Char('\n')) << '\n';
        return 0;
    }

    TesterSimulator sim;
    // setScenario accepts only names in scenarioNames(). Usage errors exit with 2, and output
    // errors exit with 1.
    if (!sim.setScenario(parser.value(scenario))) {
        err << "unknown scenario: " << parser.value(scenario) << '\n';
        return 2;
    }
    bool ok = false;
    const double factor = parser.value(scale).toDouble(&ok);
    // setTimeScale would quietly raise a value below 1 to 1; rejecting it here reports the mistake
    // instead.
    if (!ok || factor < 1.0) {
        err << "the scale is a number of at least 1\n";
        return 2;
    }
    sim.setTimeScale(factor);
    const uint seedValue = parser.value(seed).toUInt(&ok);
    if (!ok) {
        err << "--seed takes a whole number\n";
        return 2;
    }
    sim.setSeed(seedValue);
    const int cycleCount = parser.value(cycles).toInt(&ok);
    if (!ok || cycleCount < 1) {
        err << "the number of cycles is at least 1\n";
        return 2;
    }

    QByteArray bytes;
    // script(n) replays cycles 0..n, so cycle n carries on the clock, memory and noise from where
    // cycle n-1 ended. Each timeline still counts its times from 0 ms.
    for (int n = 0; n < cycleCount; ++n) {
        const TesterSimulator::Script script = sim.script(n);
        bytes += parser.isSet(text) ? timeline(script) : script.bytes();
    }

    // The QFile wraps either the named file or the process's standard output, so a single write
    // path serves both.
    QFile out;
    const bool toFile = parser.isSet(output);
    if (toFile) {
        out.setFileName(parser.value(output));
        if (!out.open(QIODevice::WriteOnly)) {
            err << "cannot write " << parser.value(output) << '\n';
            return 1;
        }
    } else if (!out.open(stdout, QIODevice::WriteOnly)) {
        return 1;
    }
    // A short write or a failed flush counts as failure, so a truncated output never exits with 0.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        err << "write failed\n";
        return 1;
    }
    return 0;
}
