/*
 * Draws the trend of one test point's tests against their start dates: corrected one-minute
 * resistance on a log axis at the left and PI on the right, with flagged tests marked. paint()
 * draws into any painter and area, and paintEvent passes the widget's rect and stored data.
 * Margins, legend lines and the plot rect all follow the font, and HistoryTrendScale::fit maps the
 * points into that rect. legendLines both reserves the legend's height in plotRect and places its
 * items in paint, so the space and the drawing agree.
 */
#include "trendchart.h"

#include "ohmstext.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kResistanceColor(0, 70, 180);
const QColor kPiColor(0, 140, 60);

int leftMargin(const QFontMetrics& fm)
{
    // Room for a decade label as wide as "100 MΩ" plus two average characters of gap.
    return fm.horizontalAdvance(QStringLiteral("100 M\u03A9")) + fm.averageCharWidth() * 2;
}

int rightMargin(const QFontMetrics& fm)
{
    // Room for PI labels up to the width of "100", plus the same two-character gap.
    return fm.horizontalAdvance(QStringLiteral("100")) + fm.averageCharWidth() * 2;
}

struct LegendItem
{
    QColor color;
    QString text;
};

QVector<LegendItem> legend()
{
    return {{kResistanceColor, QObject::tr("\u25CF corrected 1-min R")},
            {kPiColor, QObject::tr("\u25A0 PI (right)")},
            {TrendChart::flagColor(), QObject::tr("\u25B2 flagged")}};
}

// The line (0, 1, ...) each legend item goes on in that area.
QVector<int> legendLines(const QRect& area, const QFontMetrics& fm)
{
    // The legend starts at the plot's left edge, so only the width right of the left margin is
    // available.
    const double width = area.width() - leftMargin(fm);
    const double gap = fm.averageCharWidth() * 3;
    QVector<int> lines;
    int line = 0;
    double used = 0;
    for (const LegendItem& item : legend()) {
        const double w = fm.horizontalAdvance(item.text);
        if (used > 0 && used + w > width) {
            ++line;
            used = 0;
        }
        lines << line;
        used += w + gap;
    }
    return lines;
}

QPolygonF triangle(double x, double bottom, double size)
{
    return QPolygonF(
        {QPointF(x, bottom - size), QPointF(x - size * 0.6, bottom), QPointF(x + size * 0.6, bottom)});
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trendChart"));
}

void TrendChart::setData(const Data& data)
{
    m_data = data;
    update();
}

QSize TrendChart::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.averageCharWidth() * 60, fm.height() * 16);
}

QSize TrendChart::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return QSize(leftMargin(fm) + rightMargin(fm) + fm.averageCharWidth() * 16, fm.height() * 8);
}

QRectF TrendChart::plotRect(const QRect& area, const QFontMetrics& fm)
{
    // legend() always returns three items, so last() exists; one font height per legend line is
    // reserved above the plot.
    const int legendHeight = (legendLines(area, fm).last() + 1) * fm.height();
    return QRectF(area).adjusted(leftMargin(fm), legendHeight + fm.height() * 0.6, -rightMargin(fm),
                                 -(fm.height() + 8));
}

HistoryTrendScale TrendChart::scaleFor(const QRect& area, const QFontMetrics& fm, const Data& data)
{
    return HistoryTrendScale::fit(data.points, plotRect(area, fm));
}

void TrendChart::paint(QPainter& painter, const QRect& area, const Data& data)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const QFontMetrics fm = painter.fontMetrics();
    // With no points nothing can be scaled, so a hint is shown instead of axes.
    if (data.points.isEmpty()) {
        painter.setPen(Qt::gray);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                         QObject::tr("The trend of a test point's tests shows here."));
        painter.restore();
        return;
    }
    const HistoryTrendScale scale = scaleFor(area, fm, data);
    const QRectF plot = scale.plot();
    // A plot squeezed below 10 pixels either way is left blank rather than drawn with crowded
    // labels.
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }

    // Grid: decades, PI steps and dates.
    const int piTickCount = std::max(2, int(plot.height() / (fm.height() * 1.5)));
    const QVector<double> piTicks = scale.piTicks(piTickCount);
    // As many dates as their labels leave room for: years need less room than days.
    QVector<HistoryTrendScale::Tick> dates;
    // Each pass asks for as many ticks as labels of that template's width fit. It stops once the
    // first label returned is no longer than the template. Otherwise the next, wider template is
    // tried, which allows fewer ticks.
    for (const QString& widest :
         {QStringLiteral("0000"), QStringLiteral("0000-00"), QStringLiteral("0000-00-00")}) {
        const int room = fm.horizontalAdvance(widest) + fm.averageCharWidth() * 3;
        dates = scale.timeTicks(std::max(1, int(plot.width() / room)));
        if (!dates.isEmpty() && dates.first().label.size() <= widest.size())
            break;
    }
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    for (int d = int(scale.logLow()); d <= int(scale.logHigh()); ++d) {
        const double y = scale.yOfOhm(std::pow(10.0, d));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const HistoryTrendScale::Tick& t : dates) {
        const double x = scale.xOf(t.at);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);

    // Axes' labels, each in its series' colour.
    const double gap = fm.averageCharWidth() * 0.5;
    // Decade labels thin out when the plot is too low for all of them.
    const int decades = int(scale.logHigh() - scale.logLow());
    // Example: 8 decades, a font 15 pixels high and a plot 60 high give 8 × 15 × 1.2 / 60 = 2.4,
    // rounded up to 3, so every third decade is labelled.
    const int decadeStep = std::max(1, int(std::ceil(decades * fm.height() * 1.2 / plot.height())));
    painter.setPen(kResistanceColor);
    for (int d = int(scale.logLow()); d <= int(scale.logHigh()); d += decadeStep) {
        const double y = scale.yOfOhm(std::pow(10.0, d));
        painter.drawText(
            QRectF(area.left(), y - fm.height() / 2.0, plot.left() - area.left() - gap, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, OhmsText::format(std::pow(10.0, d)));
    }
    painter.setPen(kPiColor);
    for (double v : piTicks) {
        const double y = scale.yOfPi(v);
        painter.drawText(
            QRectF(plot.right() + gap, y - fm.height() / 2.0, area.right() - plot.right() - gap, fm.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QString::number(v));
    }
    painter.setPen(Qt::black);
    for (const HistoryTrendScale::Tick& t : dates) {
        const double x = scale.xOf(t.at);
        const double w = fm.horizontalAdvance(t.label);
        // The first and last labels stay inside the picture.
        const double left = std::clamp(x - w / 2, double(area.left()), double(area.right()) - w);
        painter.drawText(QPointF(left, plot.bottom() + 4 + fm.ascent()), t.label);
    }

    // Legend above the plot, on as many lines as the width needs.
    {
        const QVector<LegendItem> items = legend();
        const QVector<int> lines = legendLines(area, fm);
        double x = plot.left();
        for (int i = 0; i < items.size(); ++i) {
            // A change of line number from legendLines sends x back to the plot's left edge.
            if (i > 0 && lines.at(i) != lines.at(i - 1))
                x = plot.left();
            const double y = area.top() + 2 + fm.ascent() + lines.at(i) * fm.height();
            painter.setPen(items.at(i).color);
            painter.drawText(QPointF(x, y), items.at(i).text);
            // The same three-character gap that legendLines adds, so the wrap it computed matches
            // what is drawn here.
            x += fm.horizontalAdvance(items.at(i).text) + fm.averageCharWidth() * 3;
        }
    }

    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // An index outside the points, such as -1, draws no selection line.
    if (data.selected >= 0 && data.selected < data.points.size()) {
        const double x = scale.xOf(data.points.at(data.selected).start);
        painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    // The marker half-size grows with the font but never drops below 3 pixels.
    const double dot = std::max(3.0, fm.height() / 5.0);
    QPainterPath resistance;
    QPainterPath pi;
    for (const HistoryTrendPoint& p : data.points) {
        const double x = scale.xOf(p.start);
        if (p.r60CorrectedOhm && *p.r60CorrectedOhm > 0) {
            const QPointF at(x, scale.yOfOhm(*p.r60CorrectedOhm));
            // The first point with a value starts the path and later ones extend it. Points
            // without a value are skipped, so the line joins across them.
            resistance.elementCount() ? resistance.lineTo(at) : resistance.moveTo(at);
        }
        if (p.pi) {
            const QPointF at(x, scale.yOfPi(*p.pi));
            pi.elementCount() ? pi.lineTo(at) : pi.moveTo(at);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kPiColor, 1.5));
    // PI is drawn first so the resistance line lies over it where they cross.
    painter.drawPath(pi);
    painter.setPen(QPen(kResistanceColor, 2));
    painter.drawPath(resistance);
    for (int i = 0; i < data.points.size(); ++i) {
        const HistoryTrendPoint& p = data.points.at(i);
        const double x = scale.xOf(p.start);
        if (p.pi) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kPiColor);
            painter.drawRect(QRectF(x - dot, scale.yOfPi(*p.pi) - dot, 2 * dot, 2 * dot));
        }
        // flags may be shorter than points; a point with no flag entry counts as unflagged.
        const bool flagged = i < data.flags.size() && data.flags.at(i).any();
        if (p.r60CorrectedOhm && *p.r60CorrectedOhm > 0) {
            const QPointF at(x, scale.yOfOhm(*p.r60CorrectedOhm));
            painter.setPen(Qt::NoPen);
            painter.setBrush(kResistanceColor);
            painter.drawEllipse(at, dot, dot);
            if (flagged) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(flagColor(), 2));
                painter.drawEllipse(at, dot * 2.2, dot * 2.2);
            }
        }
        // The triangle at the plot's bottom edge is drawn even when the point has no resistance to
        // ring.
        if (flagged) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(flagColor());
            painter.drawPolygon(triangle(x, plot.bottom() - 1, fm.height() * 0.8));
        }
    }
    painter.restore();
}

void TrendChart::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paint(painter, rect(), m_data);
}
