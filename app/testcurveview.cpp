#include "testcurveview.h"

#include "ohmstext.h"
#include "testmetrics.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr int kRight = 12;
constexpr double kColumnsPerPixel = 4.0; // finer than a pixel: antialiased edges stay the same

const QString kMarkNames[4] = {QStringLiteral("15 s"), QStringLiteral("30 s"), QStringLiteral("1 min"),
                               QStringLiteral("10 min")};

} // namespace

TestCurveView::TestCurveView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("testCurve"));
    setMinimumSize(260, 200);
}

void TestCurveView::setData(const Data& data)
{
    m_data = data;
    update();
}

TestCurveView::Axis TestCurveView::axisFor(const Data& data)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    auto take = [&](double ohms) {
        if (ohms > 0 && std::isfinite(ohms)) {
            low = std::min(low, std::log10(ohms));
            high = std::max(high, std::log10(ohms));
        }
    };
    double lastSeconds = 0.0;
    for (const InsulationTest::Sample& s : data.samples) {
        if (!s.overRange)
            take(s.ohms);
        lastSeconds = std::max(lastSeconds, s.seconds);
    }
    take(data.minimumOhms);
    const bool band = data.running && data.estimate.valid;
    if (band) {
        take(data.estimate.r600Low);
        take(data.estimate.r600High);
    }
    Axis axis;
    if (std::isfinite(low)) {
        axis.logLow = std::floor(low);
        axis.logHigh = std::max(std::ceil(high), axis.logLow + 1.0);
    }
    // A running test is drawn out to 10 minutes so the band has room; a finished one to its end.
    const double seconds = band ? std::max(lastSeconds, PiEstimate::kTargetSeconds) : lastSeconds;
    axis.minutes = std::max(1.0, std::ceil(seconds / 60.0));
    return axis;
}

// Margins follow the font: the decade labels on the left, the two staggered rows of mark
// names above and the minutes with their caption below.
int TestCurveView::leftMargin(const QFontMetrics& fm)
{
    int widest = 0;
    for (int d = 0; d <= 15; ++d)
        widest = std::max(widest, fm.horizontalAdvance(OhmsText::format(std::pow(10.0, d))));
    return widest + 8;
}

QRectF TestCurveView::plotRect(const QRect& area, const QFontMetrics& fm)
{
    return QRectF(area).adjusted(leftMargin(fm), 2 * fm.height() + 6, -kRight, -(2 * fm.height() + 4));
}

double TestCurveView::yOf(const Axis& axis, const QRectF& plot, double ohms)
{
    const double f = (std::log10(ohms) - axis.logLow) / (axis.logHigh - axis.logLow);
    return plot.bottom() - f * plot.height();
}

double TestCurveView::xOf(const Axis& axis, const QRectF& plot, double seconds)
{
    return plot.left() + seconds / 60.0 / axis.minutes * plot.width();
}

// A test of a day holds far more readings than the plot has columns. Within each quarter-pixel
// column the line only needs the first, lowest, highest and last reading of a run to leave
// the same ink, so a drying-out run of a million readings draws as fast as a ten-minute test.
QPainterPath TestCurveView::curvePath(const Axis& axis, const QRectF& plot,
                                      const QVector<InsulationTest::Sample>& samples,
                                      const std::function<void(double)>& overRangeTick)
{
    QPainterPath path;
    bool open = false;      // the line goes on from the last point
    qint64 column = -1;     // the column being gathered, -1 none
    qint64 tickColumn = -1; // the pixel column of the last over-range tick
    QPointF first, low, high, last;
    auto flush = [&] {
        if (column < 0)
            return;
        if (open)
            path.lineTo(first);
        else
            path.moveTo(first);
        const bool lowFirst = low.x() <= high.x();
        for (const QPointF& p : {lowFirst ? low : high, lowFirst ? high : low, last}) {
            if (p != path.currentPosition())
                path.lineTo(p);
        }
        open = true;
        column = -1;
    };
    for (const InsulationTest::Sample& s : samples) {
        const double x = xOf(axis, plot, s.seconds);
        const qint64 c = qint64(std::floor((x - plot.left()) * kColumnsPerPixel));
        if (s.overRange || !(s.ohms > 0)) {
            flush();
            open = false;
            const qint64 pixel = qint64(std::floor(x - plot.left()));
            if (s.overRange && pixel != tickColumn) {
                tickColumn = pixel;
                overRangeTick(x);
            }
            continue;
        }
        const QPointF p(x, yOf(axis, plot, s.ohms));
        if (c != column) {
            flush();
            column = c;
            first = low = high = last = p;
            continue;
        }
        if (p.y() > low.y())
            low = p; // lower on the screen
        if (p.y() < high.y())
            high = p;
        last = p;
    }
    flush();
    return path;
}

void TestCurveView::paint(QPainter& painter, const QRect& area, const Data& data)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const Axis axis = axisFor(data);
    const QFontMetrics fm = painter.fontMetrics();
    const QRectF plot = plotRect(area, fm);

    // Decades and minutes.
    painter.setPen(QPen(QColor(220, 220, 220), 1));
    for (int d = int(axis.logLow); d <= int(axis.logHigh); ++d) {
        const double y = yOf(axis, plot, std::pow(10.0, d));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    const int minuteStep = axis.minutes > 12 ? 5 : axis.minutes > 5 ? 2 : 1;
    for (int m = 0; m <= axis.minutes; m += minuteStep) {
        const double x = xOf(axis, plot, m * 60.0);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    for (int d = int(axis.logLow); d <= int(axis.logHigh); ++d) {
        const double y = yOf(axis, plot, std::pow(10.0, d));
        const QString text = OhmsText::format(std::pow(10.0, d));
        painter.drawText(
            QRectF(area.left(), y - fm.height() / 2.0, plot.left() - area.left() - 4, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, text);
    }
    for (int m = 0; m <= axis.minutes; m += minuteStep) {
        const double x = xOf(axis, plot, m * 60.0);
        painter.drawText(QRectF(x - 20, plot.bottom() + 2, 40, fm.height()), Qt::AlignCenter,
                         QString::number(m));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2 + fm.height(), plot.width(), fm.height()),
                     Qt::AlignCenter, QObject::tr("elapsed time (min)"));

    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // The estimate's band: from the last reading, straight in log R against log t, to the
    // 10-minute estimate's low and high ends.
    if (data.running && data.estimate.valid && !data.samples.isEmpty()) {
        const InsulationTest::Sample& last = data.samples.last();
        const double from = std::max(last.seconds, 1.0);
        const double r0 = last.overRange || last.ohms <= 0 ? data.estimate.r600 : last.ohms;
        QPolygonF band;
        const int steps = 24;
        auto at = [&](double r600, double t) {
            const double f = std::log(t / from) / std::log(PiEstimate::kTargetSeconds / from);
            return std::exp(std::log(r0) + f * (std::log(r600) - std::log(r0)));
        };
        for (int i = 0; i <= steps; ++i) {
            const double t = from + (PiEstimate::kTargetSeconds - from) * i / steps;
            band << QPointF(xOf(axis, plot, t), yOf(axis, plot, at(data.estimate.r600High, t)));
        }
        for (int i = steps; i >= 0; --i) {
            const double t = from + (PiEstimate::kTargetSeconds - from) * i / steps;
            band << QPointF(xOf(axis, plot, t), yOf(axis, plot, at(data.estimate.r600Low, t)));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 160, 0, 90));
        painter.drawPolygon(band);
        painter.setPen(QColor(200, 110, 0));
        const QPointF end(xOf(axis, plot, PiEstimate::kTargetSeconds), yOf(axis, plot, data.estimate.r600));
        painter.drawText(QRectF(end.x() - 130, end.y() - fm.height() - 4, 126, fm.height()), Qt::AlignRight,
                         PiEstimate::label() + QStringLiteral(" ") + OhmsText::format(data.estimate.r600));
    }

    // The criterion's minimum.
    if (data.minimumOhms > 0) {
        const double y = yOf(axis, plot, data.minimumOhms);
        painter.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawText(QPointF(plot.left() + 4, y - 3),
                         QObject::tr("minimum %1").arg(OhmsText::format(data.minimumOhms)));
    }

    // The readings; a line breaks at an over-range reading, which is a tick at the top edge.
    painter.setPen(QPen(QColor(0, 70, 180), 2));
    bool anyOverRange = false;
    const QPainterPath path = curvePath(axis, plot, data.samples, [&](double x) {
        anyOverRange = true;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.top() + 6));
    });
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (anyOverRange)
        painter.drawText(QPointF(plot.right() - fm.horizontalAdvance(OhmsText::overRange()) - 4,
                                 plot.top() + fm.ascent() + 8),
                         OhmsText::overRange());

    // The marks, with the reading there; their names sit above the plot.
    painter.setClipping(false);
    const int count = data.samples.size();
    for (int i = 0; i < 4; ++i) {
        const double seconds = TestMetrics::kMarks[i];
        if (seconds / 60.0 > axis.minutes)
            continue;
        const double x = xOf(axis, plot, seconds);
        painter.setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(QColor(60, 60, 60));
        // The last name stays inside the picture: to the left of a mark at the right edge.
        const double nameX = x + 2 + fm.horizontalAdvance(kMarkNames[i]) > area.right()
                                 ? x - 2 - fm.horizontalAdvance(kMarkNames[i])
                                 : x + 2;
        painter.drawText(QPointF(nameX, plot.top() - 4 - (i % 2) * fm.height()), kMarkNames[i]);
        const TestMetrics::Reading r = TestMetrics::readingAt(data.samples, count, seconds);
        if (r.hasValue()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 70, 180));
            painter.drawEllipse(QPointF(x, yOf(axis, plot, r.ohms)), 3.5, 3.5);
        } else if (r.isOverRange()) {
            painter.setPen(QColor(0, 70, 180));
            painter.drawText(QPointF(x + 2, plot.top() + fm.ascent() + 8), OhmsText::overRange());
        }
    }
    painter.restore();
}

void TestCurveView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paint(painter, rect(), m_data);
}
