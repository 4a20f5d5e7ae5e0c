// kx740r-demo: the application with a simulated tester behind a simulated CP2110 bridge.
// Everything from the bridge's input reports on is the real program; press Connect and the
// readings arrive as from a tester on the desk.
#include "fakehidbridge.h"
#include "simulatorfeeder.h"
#include "testersimulator.h"
#include "widget.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KX740R with a simulated tester attached."));
    parser.addHelpOption();
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("What the tester does: %1 (default mixed; it loops).")
                                          .arg(TesterSimulator::scenarioNames().join(QStringLiteral(", "))),
                                      QStringLiteral("name"), QStringLiteral("mixed"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("Speed-up of the insulation test's ten minutes (default 20)."),
        QStringLiteral("factor"), QStringLiteral("20"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the noise (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption autoConnect(QStringLiteral("autoconnect"),
                                         QStringLiteral("Press Connect once the window is up."));
    parser.addOptions({scenario, scale, seed, autoConnect});
    parser.process(app);

    TesterSimulator sim;
    bool scaleOk = false;
    bool seedOk = false;
    const double factor = parser.value(scale).toDouble(&scaleOk);
    const uint seedValue = parser.value(seed).toUInt(&seedOk);
    if (!sim.setScenario(parser.value(scenario)) || !scaleOk || factor < 1.0 || !seedOk) {
        QTextStream(stderr) << "usage: see --help; scenarios: "
                            << TesterSimulator::scenarioNames().join(QStringLiteral(", ")) << '\n';
        return 2;
    }
    sim.setTimeScale(factor);
    sim.setSeed(seedValue);
    sim.setStartTime(QDateTime::currentDateTime());

    auto bridge = std::make_shared<FakeHidBridge>(FakeHidBridge::Chip::Cp2110);
    // The tester starts its programme when the program first listens, then keeps talking.
    SimulatorFeeder feeder(bridge);
    feeder.setListenersOnly(true);
    feeder.start(sim, true);

    int result = 0;
    {
        Widget w(nullptr, bridge);
        // Its own options.xml, in its own configuration folder: the demo's layout and sampling
        // never overwrite the program's beside it.
        w.setSettingsDirectory(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        w.show();
        if (parser.isSet(autoConnect)) {
            QTimer::singleShot(300, &w, [&w]() {
                if (auto* connect = w.findChild<QAction*>(QStringLiteral("actionConnect")))
                    connect->trigger();
            });
        }
        result = app.exec();
    }
    feeder.stop();
    return result;
}
