/*
 * Estimates the 10-minute resistance and PI from a test's early readings. Samples are averaged
 * into log-time bins; two models are fitted to the bins, a line in ln R against ln t and a
 * leakage-plus-power-law conductance whose exponent is found by grid search. The conductance fit
 * gives the estimate when valid, else the line does. The band spans both predictions, widened by
 * the chosen fit's scatter and by how far a fit on the early bins misses the last one.
 */
#include "piestimate.h"

#include "testmetrics.h"

#include <QtMath>
#include <cmath>

namespace {

struct Point
{
    double t = 0.0; // seconds
    double logT = 0.0;
    double logR = 0.0; // ln ohms
};

// Mean of log t and log R per bin of equal width in log t between from and to.
QVector<Point> bins(const QVector<InsulationTest::Sample>& samples, int count, double from, double to)
{
    // Bins span ln(from)..ln(to); the clamp puts later samples in the last bin, and samples over
    // range, not positive or before from are dropped. Example: from 10 to 100 s gives a width of
    // ln(10)/24 ≈ 0.096.
    QVector<Point> sum(PiEstimate::kBins);
    QVector<int> n(PiEstimate::kBins, 0);
    const double lo = std::log(from);
    const double width = (std::log(to) - lo) / PiEstimate::kBins;
    for (int i = 0; i < count; ++i) {
        const InsulationTest::Sample& s = samples.at(i);
        if (s.overRange || !(s.ohms > 0.0) || s.seconds < from)
            continue;
        const double lt = std::log(s.seconds);
        const int b = qBound(0, int((lt - lo) / width), PiEstimate::kBins - 1);
        sum[b].logT += lt;
        sum[b].logR += std::log(s.ohms);
        ++n[b];
    }
    QVector<Point> points;
    for (int b = 0; b < PiEstimate::kBins; ++b) {
        if (n[b] == 0)
            continue;
        Point p;
        p.logT = sum[b].logT / n[b];
        p.logR = sum[b].logR / n[b];
        // A bin's time is the geometric mean of its samples' times, matching the log-space
        // averages.
        p.t = std::exp(p.logT);
        points.append(p);
    }
    return points;
}

struct PowerLaw
{
    double a = 0.0;
    double k = 0.0;
    double at(double t) const { return a + k * std::log(t); }
};

// Ordinary least squares of ln R on ln t; when all points share one time the slope is 0 and a is
// the mean ln R. p must hold at least one point.
PowerLaw fitPowerLaw(const QVector<Point>& p)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point& q : p) {
        sx += q.logT;
        sy += q.logR;
        sxx += q.logT * q.logT;
        sxy += q.logT * q.logR;
    }
    const double n = p.size();
    const double d = n * sxx - sx * sx;
    PowerLaw f;
    f.k = d != 0.0 ? (n * sxy - sx * sy) / d : 0.0;
    f.a = (sy - f.k * sx) / n;
    return f;
}

struct CurrentFit
{
    bool valid = false;
    double g = 0.0; // leakage conductance, 1/ohm
    double c = 0.0;
    double n = 0.0;
    double sse = 0.0; // in ln R
    // ln R, or NaN where the conductance is not positive.
    double at(double t) const
    {
        const double conductance = g + c * std::pow(t, -n);
        return conductance > 0.0 ? -std::log(conductance) : qQNaN();
    }
};

// For a fixed n, weighted least squares of the scaled conductance y = G + K·x with x = t^−n; p
// must hold at least one point.
CurrentFit fitCurrentAt(const QVector<Point>& p, double n)
{
    // Conductances are scaled by the first point's so that the sums stay well conditioned.
    const double scale = std::exp(-p.first().logR);
    double sw = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (const Point& q : p) {
        const double y = std::exp(-q.logR) / scale;
        const double x = std::pow(q.t, -n);
        const double w = 1.0 / (y * y); // relative error
        sw += w;
        sx += w * x;
        sxx += w * x * x;
        sy += w * y;
        sxy += w * x * y;
    }
    CurrentFit f;
    const double d = sw * sxx - sx * sx;
    if (d == 0.0 || sxx == 0.0)
        return f;
    double c = (sw * sxy - sx * sy) / d;
    double g = (sy - c * sx) / sw;
    if (g < 0.0) { // no negative leakage: the pure power law in the conductance
        g = 0.0;
        c = sxy / sxx;
    }
    // Undo the scaling so that g and c are in 1/ohm.
    f.g = g * scale;
    f.c = c * scale;
    f.n = n;
    f.valid = true;
    // A fit whose conductance is not positive at some bin time is rejected; sse is summed in ln R
    // so it is on the same scale as the line's residuals.
    for (const Point& q : p) {
        const double y = f.at(q.t);
        if (!std::isfinite(y)) {
            f.valid = false;
            return f;
        }
        f.sse += (y - q.logR) * (y - q.logR);
    }
    // A fit that cannot predict at 600 s is rejected as well.
    f.valid = std::isfinite(f.at(PiEstimate::kTargetSeconds));
    return f;
}

// n on a coarse grid over 0.05..2, then finer around the best.
CurrentFit fitCurrent(const QVector<Point>& p)
{
    // 40 steps of 0.05 cover 0.05..2.00, then 51 steps of 0.002 cover ±0.05 around the best; the
    // valid fit with the lowest sse wins.
    CurrentFit best;
    const auto consider = [&](double n) {
        const CurrentFit f = fitCurrentAt(p, n);
        if (f.valid && (!best.valid || f.sse < best.sse))
            best = f;
    };
    for (int step = 1; step <= 40; ++step)
        consider(0.05 * step);
    if (!best.valid)
        return best;
    const double centre = best.n;
    for (int step = -25; step <= 25; ++step)
        consider(centre + 0.002 * step);
    return best;
}

} // namespace

PiEstimate PiEstimate::estimate(const InsulationTest& test, double untilSeconds)
{
    // Only samples up to untilSeconds count; a 1-minute reading without a value passes 0, which
    // yields the "no in-range reading" reason.
    const int count = TestMetrics::countUntil(test, untilSeconds);
    const TestMetrics::Reading r60 = TestMetrics::readingAt(test.samples, count, 60.0);
    return estimate(test.samples, count, r60.hasValue() ? r60.ohms : 0.0);
}

PiEstimate PiEstimate::estimate(const QVector<InsulationTest::Sample>& samples, int count, double r60Ohms)
{
    PiEstimate e;
    // The elapsed time of the last counted sample, whether or not it is in range.
    e.atSeconds = count > 0 ? samples.at(count - 1).seconds : 0.0;
    if (e.atSeconds >= kTargetSeconds) {
        e.reason = QStringLiteral("the test reached 10 min");
        return e;
    }
    if (e.atSeconds < kMinSeconds) {
        e.reason = QStringLiteral("too early (before %1 s)").arg(kMinSeconds);
        return e;
    }
    if (!(r60Ohms > 0.0)) {
        e.reason = QStringLiteral("no in-range reading at 1 min");
        return e;
    }
    const QVector<Point> points = bins(samples, count, kFitFromSeconds, e.atSeconds);
    if (points.size() < kMinBins) {
        e.reason = QStringLiteral("too few in-range readings");
        return e;
    }

    const PowerLaw law = fitPowerLaw(points);
    const CurrentFit current = fitCurrent(points);
    const double yLaw = law.at(kTargetSeconds);
    const double y = current.valid ? current.at(kTargetSeconds) : yLaw;

    // Scatter of the chosen fit.
    double sse = 0.0;
    for (const Point& q : points) {
        const double d = (current.valid ? current.at(q.t) : law.at(q.t)) - q.logR;
        sse += d * d;
    }
    // Divided by bins minus the two fitted parameters; qMax keeps the divisor at least 1.
    const double scatter = std::sqrt(sse / qMax(1, points.size() - 2));

    // How well the early part foretells the latest readings.
    double backtest = 0.0;
    QVector<Point> early;
    for (const Point& q : points) {
        // Example: at 300 s the early bins are those up to 180 s.
        if (q.t <= kBacktestShare * e.atSeconds)
            early.append(q);
    }
    if (early.size() >= 4) {
        const CurrentFit earlyFit = fitCurrent(early);
        const PowerLaw earlyLaw = fitPowerLaw(early);
        const Point& last = points.last();
        const double predicted = earlyFit.valid ? earlyFit.at(last.t) : earlyLaw.at(last.t);
        // Ratio in log time of the distance still to extrapolate to the distance the backtest
        // covered. Example: at 300 s, last bin at 280 s, last early bin at 170 s: ln 2 / ln 1.647
        // ≈ 1.39, so the miss counts 1.39 times; below 1 it counts once.
        const double reach = std::log(kTargetSeconds / e.atSeconds) / std::log(last.t / early.last().t);
        if (std::isfinite(predicted) && std::isfinite(reach))
            backtest = std::abs(predicted - last.logR) * qMax(1.0, reach);
    }

    // In ln R; ln(1.005) keeps a floor of about ±0.5 % so the band never shrinks to a point.
    const double width = backtest + 2.0 * scatter + std::log(1.005);
    const double low = qMin(y, yLaw) - width;
    const double high = qMax(y, yLaw) + width;
    e.valid = true;
    e.r600 = std::exp(y);
    e.r600Low = std::exp(low);
    e.r600High = std::exp(high);
    // Both ends of the PI band divide by the same 1-minute reading.
    e.pi = e.r600 / r60Ohms;
    e.piLow = e.r600Low / r60Ohms;
    e.piHigh = e.r600High / r60Ohms;
    e.powerLawR600 = std::exp(yLaw);
    e.currentFitR600 = current.valid ? std::exp(current.at(kTargetSeconds)) : 0.0;
    return e;
}
