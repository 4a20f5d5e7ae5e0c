/*
 * Maps a test point's trend onto a plot rectangle. fit scans the points once for the range of
 * positive finite resistances in log10, the largest PI, and the first and last start. It then
 * rounds the resistance range out to whole decades, rounds PI up to a whole number of at least 4,
 * and pads the time span. xOf, yOfOhm and yOfPi map values linearly into the rectangle, and
 * timeTicks and piTicks choose axis marks within the fitted range.
 */
#include "historytrendscale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Room either side of the first and last test, as a share of the span, so that a marker is not
// cut by the frame.
constexpr double kPad = 0.04;
// One day in milliseconds; fit never allows a span shorter than two of these.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

enum class Unit
{
    Day,
    Month,
    Year
};

struct Step
{
    Unit unit;
    int count;
};

// Candidate steps from finest to coarsest; timeTicks takes the first one whose ticks fit.
const Step kSteps[] = {{Unit::Day, 1},   {Unit::Day, 2},    {Unit::Day, 7},    {Unit::Month, 1},
                       {Unit::Month, 2}, {Unit::Month, 3},  {Unit::Month, 6},  {Unit::Year, 1},
                       {Unit::Year, 2},  {Unit::Year, 5},   {Unit::Year, 10},  {Unit::Year, 20},
                       {Unit::Year, 50}, {Unit::Year, 100}, {Unit::Year, 1000}};

// Returns the first tick at or after from. It starts at the beginning of from's day, month block
// or year block, then steps forward until it is not before from. Example with 3 months and from
// 2021-05-10: month ((5-1)/3)*3+1 = 4 gives 2021-04-01, which is stepped to 2021-07-01.
QDateTime firstTick(const QDateTime& from, const Step& step)
{
    const QDate d = from.date();
    QDate first;
    switch (step.unit) {
    case Unit::Day:
        first = d;
        break;
    case Unit::Month: {
        // Months counted from January so that quarters start in January, April...
        const int month = ((d.month() - 1) / step.count) * step.count + 1;
        first = QDate(d.year(), month, 1);
        break;
    }
    case Unit::Year:
        // Years are aligned to multiples of the count, so a 5-year step from 2023 starts at 2020.
        first = QDate((d.year() / step.count) * step.count, 1, 1);
        break;
    }
    // Built in UTC to match m_from, which fit derives from UTC times.
    QDateTime t(first, QTime(0, 0), Qt::UTC);
    while (t < from)
        t = step.unit == Unit::Day     ? t.addDays(step.count)
            : step.unit == Unit::Month ? t.addMonths(step.count)
                                       : t.addYears(step.count);
    return t;
}

QDateTime next(const QDateTime& t, const Step& step)
{
    switch (step.unit) {
    case Unit::Day:
        return t.addDays(step.count);
    case Unit::Month:
        return t.addMonths(step.count);
    case Unit::Year:
        break;
    }
    return t.addYears(step.count);
}

// Average month and year lengths, used only to skip steps that would plainly give too many ticks
// before counting them.
double approxDays(const Step& step)
{
    switch (step.unit) {
    case Unit::Day:
        return step.count;
    case Unit::Month:
        return step.count * 30.44;
    case Unit::Year:
        break;
    }
    return step.count * 365.25;
}

} // namespace

HistoryTrendScale HistoryTrendScale::fit(const QVector<HistoryTrendPoint>& points, const QRectF& plot)
{
    HistoryTrendScale s;
    s.m_plot = plot;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    // Only positive finite resistances can go on the log axis; all others are ignored.
    const auto take = [&](const std::optional<double>& ohm) {
        if (ohm && *ohm > 0 && std::isfinite(*ohm)) {
            low = std::min(low, std::log10(*ohm));
            high = std::max(high, std::log10(*ohm));
        }
    };
    double piMax = 0.0;
    QDateTime first;
    QDateTime last;
    for (const HistoryTrendPoint& p : points) {
        take(p.r60CorrectedOhm);
        take(p.criterionMinimumOhm);
        for (const auto& v : {p.pi, p.criterionMinimumPi}) {
            if (v && std::isfinite(*v))
                piMax = std::max(piMax, *v);
        }
        if (p.start.isValid()) {
            const QDateTime t = p.start.toUTC();
            if (!first.isValid() || t < first)
                first = t;
            if (!last.isValid() || t > last)
                last = t;
        }
    }
    // Without such a resistance, the default decades 6 to 10 are kept. Otherwise the range is
    // widened to whole decades and made at least one decade tall. For example, 3.2 MΩ alone gives
    // log 6.5, so the axis runs from 6 to 7.
    if (std::isfinite(low)) {
        s.m_logLow = std::floor(low);
        s.m_logHigh = std::max(std::ceil(high), s.m_logLow + 1.0);
    }
    // Up to 4 the usual bands (1, 2, 4) are all on the axis.
    s.m_piHigh = std::max(4.0, std::ceil(piMax));
    // With no dated test, a fixed date is used so that the axis still has a range.
    if (!first.isValid()) {
        last = first = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    }
    qint64 span = first.msecsTo(last);
    // A span under a day is widened to two days around its middle. For example, one test at noon
    // gives an axis from noon the day before to noon the day after.
    if (span < kDayMs) {
        const qint64 middle = first.toMSecsSinceEpoch() + span / 2;
        first = QDateTime::fromMSecsSinceEpoch(middle - kDayMs, Qt::UTC);
        last = QDateTime::fromMSecsSinceEpoch(middle + kDayMs, Qt::UTC);
        span = 2 * kDayMs;
    }
    // Each side gets 4 % of the span, so a 100-day span is padded by 4 days either way.
    const qint64 pad = qint64(span * kPad);
    s.m_from = first.addMSecs(-pad);
    s.m_to = last.addMSecs(pad);
    return s;
}

// Linear in time across the padded range. After fit, the span is at least two days, so the
// division never meets zero.
double HistoryTrendScale::xOf(const QDateTime& t) const
{
    const double span = double(m_from.msecsTo(m_to));
    return m_plot.left() + double(m_from.msecsTo(t)) / span * m_plot.width();
}

// Linear in decades: 10^m_logLow lands on the bottom edge and 10^m_logHigh on the top. The value
// must be positive for log10.
double HistoryTrendScale::yOfOhm(double ohm) const
{
    const double f = (std::log10(ohm) - m_logLow) / (m_logHigh - m_logLow);
    return m_plot.bottom() - f * m_plot.height();
}

double HistoryTrendScale::yOfPi(double pi) const
{
    // PI 0 lands on the bottom edge and m_piHigh on the top.
    return m_plot.bottom() - pi / m_piHigh * m_plot.height();
}

QVector<HistoryTrendScale::Tick> HistoryTrendScale::timeTicks(int maxTicks) const
{
    QVector<Tick> ticks;
    if (maxTicks < 1)
        return ticks;
    // The finest step whose ticks fit; counted, not estimated, since months and years differ
    // in length. Past maxTicks a step is dropped without making the rest of its ticks.
    const auto make = [this, maxTicks](const Step& step) {
        QVector<QDateTime> at;
        for (QDateTime t = firstTick(m_from, step); t <= m_to; t = next(t, step)) {
            if (at.size() == maxTicks)
                return QVector<QDateTime>();
            at.append(t);
        }
        return at;
    };
    const double days = double(m_from.msecsTo(m_to)) / kDayMs;
    for (const Step& step : kSteps) {
        // Skips, without counting, any step whose estimated tick count is far too large. For
        // example, with 400 days and maxTicks 6, every step up to one month is skipped, and two
        // months is the first step counted.
        if (days / approxDays(step) > maxTicks + 1)
            continue;
        const QVector<QDateTime> at = make(step);
        // Empty means the step made more than maxTicks ticks, or none in range; the next coarser
        // step is then tried.
        if (at.isEmpty())
            continue;
        const QString format = step.unit == Unit::Day     ? QStringLiteral("yyyy-MM-dd")
                               : step.unit == Unit::Month ? QStringLiteral("yyyy-MM")
                                                          : QStringLiteral("yyyy");
        for (const QDateTime& t : at)
            ticks.append({t, t.toString(format)});
        return ticks;
    }
    // Room for so few ticks that no round step has one inside: the first new year, month or
    // day alone.
    for (const Step& step : {Step{Unit::Year, 1}, Step{Unit::Month, 1}, Step{Unit::Day, 1}}) {
        // Year is tried before month and day, so the single tick is the coarsest boundary that
        // falls inside the range.
        const QDateTime t = firstTick(m_from, step);
        if (t <= m_to) {
            ticks.append({t, t.toString(step.unit == Unit::Day     ? QStringLiteral("yyyy-MM-dd")
                                        : step.unit == Unit::Month ? QStringLiteral("yyyy-MM")
                                                                   : QStringLiteral("yyyy"))});
            break;
        }
    }
    return ticks;
}

QVector<double> HistoryTrendScale::piTicks(int maxTicks) const
{
    QVector<double> ticks;
    if (maxTicks < 2)
        return ticks;
    // The step doubles until the ticks fit. For example, m_piHigh 10 with maxTicks 4 tries 1 (11
    // ticks) and 2 (6), then takes 4, giving 0, 4 and 8, with no tick at 10.
    int step = 1;
    while (m_piHigh / step + 1 > maxTicks)
        step *= 2;
    for (int v = 0; v <= m_piHigh; v += step)
        ticks.append(v);
    return ticks;
}
