/*
 * Computes per-test warning flags from a test point's trend and turns them into readable lines.
 * evaluate walks the trend oldest first, comparing each corrected 1-minute resistance with the
 * previous value and with the first one seen, and checks resistance and PI against the criterion
 * minimums. describe reads flags that evaluate produced and formats one sentence per raised flag.
 */
#include "historyflags.h"

#include <QStringList>

const char* const HistoryFlags::kFallRuleLabel = "rule of thumb";

namespace {

// Callers must guard against a zero `from`; evaluate only calls this when the earlier value is
// positive.
double changePercent(double from, double to)
{
    return (to - from) / from * 100.0;
}

} // namespace

QVector<HistoryTestFlags> HistoryFlags::evaluate(const QVector<HistoryTrendPoint>& oldestFirst,
                                                 double fallThreshold)
{
    QVector<HistoryTestFlags> out;
    out.reserve(oldestFirst.size());
    // The baseline is the first test that has a corrected resistance; tests without one never
    // become baseline or previous.
    std::optional<double> baseline;
    std::optional<double> previous;
    for (const HistoryTrendPoint& p : oldestFirst) {
        HistoryTestFlags f;
        if (p.r60CorrectedOhm && p.criterionMinimumOhm)
            f.belowMinimum = *p.r60CorrectedOhm < *p.criterionMinimumOhm;
        if (p.pi && p.criterionMinimumPi)
            f.piBelowMinimum = *p.pi < *p.criterionMinimumPi;
        if (p.r60CorrectedOhm) {
            const double r = *p.r60CorrectedOhm;
            // A zero or negative earlier value gives no meaningful ratio.
            if (previous && *previous > 0) {
                f.changeFromPreviousPercent = changePercent(*previous, r);
                // With threshold 0.5 and previous 200 Ω, a reading of 80 Ω is below 100 Ω, so it
                // is a fall; its change is (80 − 200) / 200 × 100 = −60 %.
                f.fallFromPrevious = r < *previous * (1.0 - fallThreshold);
            }
            if (baseline && *baseline > 0) {
                f.changeFromBaselinePercent = changePercent(*baseline, r);
                f.fallFromBaseline = r < *baseline * (1.0 - fallThreshold);
            }
            // Set once, even when that first value is zero or negative, which then disables every
            // baseline comparison.
            if (!baseline)
                baseline = r;
            previous = r;
        }
        out.append(f);
    }
    return out;
}

// Expects flags built by evaluate, which sets each percentage together with its fall flag, so
// dereferencing them is valid.
QStringList HistoryFlags::describe(const HistoryTestFlags& flags, double fallThreshold)
{
    QStringList lines;
    // A threshold of 0.5 shows as "50".
    const QString threshold = QString::number(fallThreshold * 100.0, 'f', 0);
    if (flags.belowMinimum)
        lines << QStringLiteral("corrected 1-minute resistance below the criterion's minimum");
    if (flags.fallFromPrevious)
        lines << QStringLiteral(
                     "corrected 1-minute resistance fell %1 % since the previous test (%2: more than %3 %)")
                     .arg(QString::number(-*flags.changeFromPreviousPercent, 'f', 0), kFallRuleLabel,
                          threshold);
    if (flags.fallFromBaseline)
        lines << QStringLiteral(
                     "corrected 1-minute resistance fell %1 % since the baseline (%2: more than %3 %)")
                     .arg(QString::number(-*flags.changeFromBaselinePercent, 'f', 0), kFallRuleLabel,
                          threshold);
    if (flags.piBelowMinimum)
        lines << QStringLiteral("PI below its thermal class minimum");
    return lines;
}
