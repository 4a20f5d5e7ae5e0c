// The early PI estimate against the PI the full ten minutes give, on the simulator's curves of
// different shapes, several seeds each (their parameters vary from seed to seed). Prints the error
// table of the README; never fails.
#include "dmmdata.h"
#include "mydmm.h"
#include "piestimate.h"
#include "testersimulator.h"
#include "testfinder.h"
#include "testmetrics.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Feeds the scenario's script through the live and stored decoders and the TestFinder, stamping
// each record at base + atMs. Chunks of other kinds and records that fail to decode are skipped.
// value(0) yields a default-constructed test when the finder found none.
InsulationTest firstTest(const QString& scenario, quint32 seed)
{
    TesterSimulator sim;
    sim.setScenario(scenario);
    sim.setSeed(seed);
    const TesterSimulator::Script script = sim.script();
    const QDateTime base(QDate(2024, 4, 1), QTime(13, 5, 0));
    TestFinder finder;
    for (const TesterSimulator::Chunk& c : script.chunks) {
        std::unique_ptr<DmmData> d;
        if (c.kind == TesterSimulator::Chunk::Live)
            d.reset(MyDmm::decodeLive(c.bytes));
        else if (c.kind == TesterSimulator::Chunk::Stored)
            d.reset(MyDmm::decodeStored(c.bytes));
        if (d)
            finder.addRecord(*d, base.addMSecs(c.atMs));
    }
    // finish closes the test still open at the end of the script, so the last test is among those
    // returned.
    finder.finish();
    return finder.tests().value(0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kSeeds = 10;
    // Estimate times in seconds: after 2, 3 and 5 minutes of the ten.
    const double at[] = {120.0, 180.0, 300.0};
    const char* shapes[][2] = {{"insulation", "power law (PI 2.4)"},
                               {"insulation-absorption", "two exponentials + leakage"},
                               {"insulation-flat", "flat, leakage-dominated"},
                               {"insulation-moisture", "moisture, falling"},
                               {"insulation-breakdown", "breakdown step at ~7 min"}};
    std::printf("PI estimate error against the 10-minute PI, %d seeds per shape\n", kSeeds);
    std::printf("| curve | true PI | at 2 min: mean / max error, band holds | at 3 min | at 5 min |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& shape : shapes) {
        double sumErr[3] = {0, 0, 0};
        double maxErr[3] = {0, 0, 0};
        int covered[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        double piMin = 1e9, piMax = 0;
        for (quint32 seed = 1; seed <= kSeeds; ++seed) {
            const InsulationTest test = firstTest(QString::fromLatin1(shape[0]), seed);
            const TestMetrics full = TestMetrics::compute(test);
            // A seed whose full ten minutes give no valid PI counts neither in the PI range nor in
            // any error column.
            if (!full.pi.valid)
                continue;
            piMin = std::min(piMin, full.pi.value);
            piMax = std::max(piMax, full.pi.value);
            for (int i = 0; i < 3; ++i) {
                const PiEstimate e = PiEstimate::estimate(test, at[i]);
                // Invalid estimates are skipped, so each time column keeps its own count and may
                // cover fewer seeds than the others.
                if (!e.valid)
                    continue;
                // The detail line adds the R600 of the power law and of the current fit, each as a
                // ratio to the full test's R60.
                if (qEnvironmentVariableIsSet("KX_ESTIMATE_DETAIL"))
                    std::printf("%s seed %u at %.0f: true %.3f est %.3f [%.3f, %.3f] law %.3f current %.3f\n",
                                shape[0], seed, at[i], full.pi.value, e.pi, e.piLow, e.piHigh,
                                e.powerLawR600 / full.r60.ohms, e.currentFitR600 / full.r60.ohms);
                // Relative error in percent. For example, a true PI of 2.40 against an estimate of
                // 2.28 gives 5.0 %.
                const double err = 100.0 * std::abs(e.pi - full.pi.value) / full.pi.value;
                sumErr[i] += err;
                maxErr[i] = std::max(maxErr[i], err);
                // The band holds when the true PI lies within [piLow, piHigh], ends included.
                covered[i] += (full.pi.value >= e.piLow && full.pi.value <= e.piHigh) ? 1 : 0;
                ++count[i];
            }
        }
        std::printf("| %s | %.2f–%.2f |", shape[1], piMin, piMax);
        for (int i = 0; i < 3; ++i) {
            // A time with no valid estimate in any seed prints a dash instead of dividing by zero.
            if (count[i] == 0)
                std::printf(" — |");
            else
                std::printf(" %.1f %% / %.1f %%, %d/%d |", sumErr[i] / count[i], maxErr[i], covered[i],
                            count[i]);
        }
        std::printf("\n");
    }
    return 0;
}
