#include "chartticks.h"

#include "chartviewport.h"

#include <QDateTime>
#include <QFontMetrics>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

const int kTimeGridPixels = 80;
const int kTimeLabelGap = 8;
// From here on a value label switches to exponent notation.
const double kExponentLabelFrom = 1e9;

// Floor division, also for negative exponents.
int floorDiv(int a, int b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

int ChartTicks::xGridStep(double pixelsPerPoint, int minPixels)
{
    if (!(pixelsPerPoint > 0))
        return 0;
    for (int s : {1, 2, 3, 5, 10, 20, 30, 40}) {
        if (s * pixelsPerPoint >= minPixels)
            return s;
    }
    return int(multipleOf50(pixelsPerPoint, minPixels, INT_MAX));
}

double ChartTicks::yGridStep(double pixelsPerUnit, int minPixels)
{
    if (!(pixelsPerUnit > 0))
        return 0.0;
    for (double s : {0.00001, 0.0001, 0.001, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0,
                     30.0, 40.0}) {
        if (s * pixelsPerUnit >= minPixels)
            return s;
    }
    return multipleOf50(pixelsPerUnit, minPixels, DBL_MAX);
}

double ChartTicks::multipleOf50(double pixelsPerStep, int minPixels, double limit)
{
    const double guess = std::ceil(minPixels / (50.0 * pixelsPerStep));
    if (!std::isfinite(guess) || guess > limit / 50.0)
        return 0.0;
    double k = std::max(guess, 1.0);
    // The division above may land one off the exact product test. Beyond 2^52 a double has no
    // room for a step of one: the guess is as exact as it gets.
    if (k < 4.5e15) {
        while (k > 1.0 && (k - 1.0) * 50.0 * pixelsPerStep >= minPixels)
            k -= 1.0;
        while (k * 50.0 * pixelsPerStep < minPixels)
            k += 1.0;
    }
    return k * 50.0;
}

int ChartTicks::decadeStep(double pixelsPerDecade, int minPixels)
{
    if (!(pixelsPerDecade > 0))
        return 0;
    for (int s = 1; s < 1000; s *= 10) {
        for (int m : {1, 2, 5}) {
            if (m * s * pixelsPerDecade >= minPixels)
                return m * s;
        }
    }
    return 1000;
}

QString ChartTicks::valueLabel(double v, int decimals, bool negated)
{
    if (v >= kExponentLabelFrom)
        return QString::number(negated ? -v : v, 'e', decimals);
    QString suffix;
    if (v >= 1000000) {
        v /= 1000000;
        suffix = QStringLiteral("M");
    } else if (v >= 1000) {
        v /= 1000;
        suffix = QStringLiteral("k");
    }
    return QString::number(negated ? -v : v, 'f', decimals) + suffix;
}

QString ChartTicks::decadeLabel(int exponent, const QString& unit, int unitExponent)
{
    // Prefixes from yocto to yotta, three decades apart.
    static const char* const kPrefixes[] = {"y", "z", "a", "f", "p", "n", "\u00B5", "m", "",
                                            "k", "M", "G", "T", "P", "E", "Z",      "Y"};
    const int e = exponent + unitExponent;
    const int group = floorDiv(e, 3);
    if (group < -8 || group > 8)
        return QStringLiteral("1e%1%2").arg(e).arg(unit);
    const int mantissa = e - 3 * group == 0 ? 1 : e - 3 * group == 1 ? 10 : 100;
    return QString::number(mantissa) + QString::fromUtf8(kPrefixes[group + 8]) + unit;
}

QString ChartTicks::timeLabel(const QDateTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

int ChartTicks::timeLabelSpan(const QFontMetrics& fm)
{
    return std::max(kTimeGridPixels, fm.horizontalAdvance(QStringLiteral("00:00:00")) + kTimeLabelGap);
}

ChartTicks::Grid ChartTicks::grid(const ChartViewport& viewport, int timeLabelSpan, bool hasData)
{
    Grid g;
    if (!hasData)
        return g;
    const QRect plot = viewport.plot();
    g.xGridPoints = xGridStep(viewport.xScale(), timeLabelSpan);
    g.xGridPixels = g.xGridPoints * viewport.xScale();
    const double yScale = viewport.yScale();
    g.yGridValue =
        viewport.isLogarithmic() ? decadeStep(yScale, kValueGridPixels) : yGridStep(yScale, kValueGridPixels);
    g.yGridPixels = yScale * g.yGridValue;
    // A plot squeezed below its margins has no room for a grid.
    if (!(g.xGridPixels > 0) || !(g.yGridPixels > 0))
        return g;
    g.xGridCount = int(plot.width() / g.xGridPixels);
    if (viewport.isLogarithmic()) {
        // Lines on the multiples of the step within the decades shown.
        const int step = int(g.yGridValue);
        g.yGridCountPos =
            floorDiv(viewport.highDecade(), step) - floorDiv(viewport.lowDecade() + step - 1, step);
        return g;
    }
    const double minValue = viewport.minValue();
    const double maxValue = viewport.maxValue();
    const int up = int(maxValue * yScale / g.yGridPixels);
    const int down = int(std::fabs(minValue) * yScale / g.yGridPixels);
    // As in zeroY, the range always includes -1.1 .. 1.1: only the second case is ever taken.
    if (minValue >= 0 && maxValue >= 0) {
        g.yGridCountPos = up;
    } else if (minValue <= 0) {
        g.yGridCountPos = maxValue >= 0 ? up : 0;
        g.yGridCountNeg = down;
    }
    return g;
}

QVector<ChartTicks::Tick> ChartTicks::valueTicks(const ChartViewport& viewport, const Grid& grid,
                                                 int decimals, const QString& unit, int unitExponent)
{
    if (!(grid.yGridPixels > 0))
        return {};
    if (viewport.isLogarithmic())
        return decadeTicks(viewport, grid, unit, unitExponent);
    QVector<Tick> ticks;
    const int zero = viewport.zeroY();
    for (int j = 0; j <= grid.yGridCountPos; ++j)
        ticks.append({int(zero - j * grid.yGridPixels), valueLabel(j * grid.yGridValue, decimals, false)});
    for (int j = 1; j <= grid.yGridCountNeg; ++j)
        ticks.append({int(j * grid.yGridPixels + zero), valueLabel(j * grid.yGridValue, decimals, true)});
    return ticks;
}

QVector<ChartTicks::Tick> ChartTicks::decadeTicks(const ChartViewport& viewport, const Grid& grid,
                                                  const QString& unit, int unitExponent)
{
    QVector<Tick> ticks;
    const int step = int(grid.yGridValue);
    const int low = viewport.lowDecade();
    // Lines on the multiples of the step, so that they stay put while the range grows.
    for (int e = floorDiv(low + step - 1, step) * step; e <= viewport.highDecade(); e += step) {
        const double row = viewport.plot().top() + (viewport.highDecade() - e) * viewport.yScale();
        ticks.append({int(row), decadeLabel(e, unit, unitExponent)});
    }
    return ticks;
}

QVector<ChartTicks::Tick> ChartTicks::timeTicks(const ChartViewport& viewport, const Grid& grid,
                                                int pointCount, const std::function<QDateTime(int)>& timeAt)
{
    QVector<Tick> ticks;
    const int left = viewport.plot().left();
    for (int i = 0; i < grid.xGridCount; ++i) {
        // The grid count keeps every labelled point inside the window; the check guards a
        // window left over by clearPoints: such a line stays unlabelled.
        const int index = grid.xGridPoints * i + viewport.firstIndex();
        const bool held = index >= 0 && index < pointCount;
        ticks.append({int(i * grid.xGridPixels + left + 0.5), held ? timeLabel(timeAt(index)) : QString()});
    }
    return ticks;
}
