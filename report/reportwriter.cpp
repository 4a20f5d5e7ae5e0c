/*
 * Renders ReportData as a paged PDF: a summary page with the session's fields and one table row
 * per point, then each point on a page of its own with a resistance-over-time plot, mark readings,
 * ratios, temperature correction, verdict and journal lines, then the notes and a signature block.
 * Layout works in points and scales them to device units. It runs twice per document, first
 * without a painter to count the pages and then with one to draw, so the footer can print the
 * total. Both runs have to break pages alike, so every step that moves the position moves it
 * whether or not it draws. ReportWriter::write wraps the drawing in a save file, which replaces
 * the target only when the whole document was drawn.
 */
#include "reportwriter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <climits>
#include <cmath>

namespace {

// QPdfWriter reports this as its logical resolution, so Layout's scale m_u comes to 600 / 72 ≈
// 8.33 device units per point.
constexpr int kResolution = 600; // dots per inch of the PDF's coordinates
constexpr double kFooterHeight = 22.0;
constexpr double kGap = 8.0;
constexpr double kLabelWidth = 150.0;
constexpr double kCellPad = 3.0;
const QColor kInk(Qt::black);
const QColor kGrid(0xbb, 0xbb, 0xbb);
const QColor kSoft(0x55, 0x55, 0x55);
// Printed wherever a value is missing or cannot be given.
const QString kNone = QStringLiteral("\u2014");

// A non-finite value, such as ReportData's NaN for an unknown temperature, prints as not given;
// 21.46 prints as 21.5 °C.
QString celsius(double c)
{
    return std::isfinite(c) ? QStringLiteral("%1 \u00B0C").arg(c, 0, 'f', 1) : QStringLiteral("not given");
}

QString ratioText(const TestMetrics::Ratio& r)
{
    return r.valid ? QString::number(r.value, 'f', 2) : kNone;
}

QString testerText(double value)
{
    // Values not above zero print as a dash.
    return value > 0.0 ? QString::number(value, 'f', 2) : kNone;
}

// Short axis labels with three significant digits. The unit steps up once the value reaches 999.5,
// so a value that would round to 1000 moves to the next unit instead: 999.7 Ω becomes 0.9997 kΩ
// and prints as 1 kΩ. Past the sixth unit the value keeps growing in that unit.
QString compactOhms(double ohms)
{
    static const char* const units[] = {"\u03A9", "k\u03A9", "M\u03A9", "G\u03A9", "T\u03A9", "P\u03A9"};
    int u = 0;
    double v = ohms;
    while (v >= 999.5 && u < 5) {
        v /= 1000.0;
        ++u;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'g', 3).arg(QString::fromUtf8(units[u]));
}

// Under a minute, whole seconds print bare and others with one decimal (30 → 30 s, 12.5 → 12.5 s).
// From a minute on, the value is rounded to whole seconds and split, so 90 → 1 min 30 s and 600 →
// 10 min.
QString secondsText(double s)
{
    if (s < 60.0)
        return QStringLiteral("%1 s").arg(s, 0, 'f', s == std::floor(s) ? 0 : 1);
    const int whole = qRound(s);
    return whole % 60 == 0 ? QStringLiteral("%1 min").arg(whole / 60)
                           : QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

// Incomplete, and any value the switch does not name, falls through to INCOMPLETE.
QString outcomeText(InsulationCriteria::Verdict::Outcome o)
{
    switch (o) {
    case InsulationCriteria::Verdict::Outcome::Pass:
        return QStringLiteral("PASS");
    case InsulationCriteria::Verdict::Outcome::Fail:
        return QStringLiteral("FAIL");
    case InsulationCriteria::Verdict::Outcome::Incomplete:
        break;
    }
    return QStringLiteral("INCOMPLETE");
}

// Linear search of the criteria by name. It returns null when none matches, and the callers then
// print the name without a rule.
const InsulationCriteria::Criterion* criterionNamed(const QString& name)
{
    for (const InsulationCriteria::Criterion& c : InsulationCriteria::criteria()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// A point without a name prints as its test number, e.g. test 3.
QString pointName(const ReportData::Point& p)
{
    return p.name.isEmpty() ? QStringLiteral("test %1").arg(p.testNumber) : p.name;
}

// Lays the report out page by page; without a painter it only counts the pages.
class Layout
{
public:
    // With a null painter this instance is the dry run: pages is not yet known and is passed as 0,
    // and nothing is drawn. m_bottom keeps the footer's height free below the content.
    Layout(const ReportData& data, QPagedPaintDevice* device, QPainter* painter, int pages)
        : m_data(data), m_device(device), m_p(painter), m_pages(pages)
    {
        // A point is 1/72 inch, so m_u converts points to device units; all layout values stay in
        // points, and at() and rect() scale them only on output.
        m_u = device->logicalDpiY() / 72.0;
        m_width = device->width() / m_u;
        m_height = device->height() / m_u;
        m_left = ReportWriter::kMargin;
        m_right = m_width - ReportWriter::kMargin;
        m_bottom = m_height - ReportWriter::kMargin - kFooterHeight;
        m_body = font(9.0);
        // The date used on the headers and in the summary is the report's date, else the first
        // point's start, else the moment of layout.
        m_date = data.date.isValid() ? data.date
                 : !data.points.isEmpty() && data.points.first().test.startTime.isValid()
                     ? data.points.first().test.startTime
                     : QDateTime::currentDateTime();
    }

    // Returns the number of pages started, which in the dry run is the total the real run prints
    // in its footers.
    int run()
    {
        startPage();
        summary();
        for (int i = 0; i < m_data.points.size(); ++i)
            section(m_data.points.at(i));
        closing();
        return m_page;
    }

private:
    QFont font(double pt, bool bold = false, bool mono = false) const
    {
        QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        f.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
        f.setPointSizeF(pt);
        f.setBold(bold);
        return f;
    }

    QPointF at(double x, double y) const { return QPointF(x * m_u, y * m_u); }
    QRectF rect(double x, double y, double w, double h) const
    {
        return QRectF(x * m_u, y * m_u, w * m_u, h * m_u);
    }

    // Lines of text wrapped to width (points), at word boundaries or anywhere in a long word.
    struct Wrapped
    {
        // Held through a unique_ptr because QTextLayout cannot be copied, which lets a Wrapped be
        // returned and stored by value.
        std::unique_ptr<QTextLayout> layout;
        double lineHeight = 0.0;
        int lines = 0;
        double height() const { return lineHeight * lines; }
    };

    Wrapped wrap(const QString& text, const QFont& f, double width, Qt::Alignment align = Qt::AlignLeft) const
    {
        Wrapped w;
        QString t = text;
        // A newline becomes a line separator, so it forces a break inside the one layout rather
        // than needing a layout per paragraph.
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        w.layout = std::make_unique<QTextLayout>(t, f, m_device);
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        w.layout->setTextOption(option);
        // Line height is kept in points; line widths and positions are set in device units,
        // because the layout measures with the device's metrics.
        w.lineHeight = QFontMetricsF(f, m_device).lineSpacing() / m_u;
        w.layout->beginLayout();
        double y = 0.0;
        for (;;) {
            QTextLine line = w.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width * m_u);
            line.setPosition(QPointF(0.0, y));
            y += w.lineHeight * m_u;
            ++w.lines;
        }
        w.layout->endLayout();
        // Empty text still counts as one line, so a blank value keeps its row height.
        if (w.lines == 0)
            w.lines = 1;
        return w;
    }

    // Draws lines from..to-1 with line `from` placed at y, shifting up by the lines skipped, so
    // paragraph() can continue a layout on the next page. It does nothing in the dry run.
    void drawWrapped(const Wrapped& w, double x, double y, int from = 0, int to = -1) const
    {
        if (!m_p)
            return;
        if (to < 0)
            to = w.layout->lineCount();
        m_p->setPen(kInk);
        for (int i = from; i < to; ++i) {
            const QTextLine line = w.layout->lineAt(i);
            line.draw(m_p, at(x, y - from * w.lineHeight));
        }
    }

    // A paragraph that may run over pages.
    void paragraph(const QString& text, const QFont& f, double indent = 0.0, double after = 4.0)
    {
        const Wrapped w = wrap(text, f, m_right - m_left - indent);
        const int n = w.layout->lineCount();
        int i = 0;
        // Each pass draws as many lines as fit above m_bottom and sends the rest to a new page.
        // For example, ten 11-point lines with 40 points left draw 3 here and 7 on the next page.
        // A pass draws at least one line, so a line taller than the space left cannot stall the
        // loop.
        while (i < n) {
            ensure(w.lineHeight);
            int fits = qMax(1, int((m_bottom - m_y) / w.lineHeight));
            fits = qMin(fits, n - i);
            drawWrapped(w, m_left + indent, m_y, i, i + fits);
            m_y += fits * w.lineHeight;
            i += fits;
        }
        m_y += after;
    }

    // Starts a new page when h points no longer fit above the footer; content taller than a whole
    // page still starts at the top and runs past m_bottom.
    void ensure(double h)
    {
        if (m_y + h > m_bottom)
            newPage();
    }

    // The device only gets a page when drawing; the first page already exists once the painter
    // begins, and the dry run only counts.
    void newPage()
    {
        if (m_p)
            m_device->newPage();
        startPage();
    }

    // Called by run() for the first page and by newPage() for each later one. It counts the page
    // and puts m_y below the header. When drawing, it also prints the header, the two rules and
    // the footer.
    void startPage()
    {
        ++m_page;
        m_y = ReportWriter::kMargin + ReportWriter::kHeaderHeight;
        if (!m_p)
            return;
        const QFont small = font(7.5);
        m_p->setFont(small);
        m_p->setPen(kSoft);
        const double top = ReportWriter::kMargin;
        const QString title = QStringLiteral("Insulation test report \u00B7 %1").arg(m_data.asset);
        const QFontMetricsF fm(small, m_device);
        const QString dateText = QLocale::c().toString(m_date, QStringLiteral("yyyy-MM-dd"));
        const double dateWidth = fm.horizontalAdvance(dateText) / m_u;
        // The title is elided so that the date keeps its own width plus 12 points at the right.
        m_p->drawText(rect(m_left, top, m_right - m_left - dateWidth - 12, 12),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(title, Qt::ElideRight, (m_right - m_left - dateWidth - 12) * m_u));
        m_p->drawText(rect(m_left, top, m_right - m_left, 12), Qt::AlignRight | Qt::AlignVCenter, dateText);
        m_p->setPen(QPen(kGrid, 0.5 * m_u));
        m_p->drawLine(at(m_left, top + 15), at(m_right, top + 15));
        const double foot = m_height - ReportWriter::kMargin - 12;
        m_p->drawLine(at(m_left, foot - 4), at(m_right, foot - 4));
        m_p->setPen(kSoft);
        QString instrument = m_data.instrumentModel;
        if (!m_data.instrumentSerial.isEmpty())
            instrument += QStringLiteral(" \u00B7 ") + m_data.instrumentSerial;
        m_p->drawText(rect(m_left, foot, m_right - m_left - 80, 12), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(instrument, Qt::ElideRight, (m_right - m_left - 80) * m_u));
        // m_pages comes from the dry run, and printing this total is what makes the document need
        // two layouts.
        m_p->drawText(rect(m_left, foot, m_right - m_left, 12), Qt::AlignRight | Qt::AlignVCenter,
                      QStringLiteral("page %1 of %2").arg(m_page).arg(m_pages));
    }

    void heading(const QString& text, double pt = 11.0, double before = 10.0)
    {
        const QFont f = font(pt, true);
        const Wrapped w = wrap(text, f, m_right - m_left);
        // A heading at the top of a page takes no space before it; the 1-point slack allows for
        // rounding in m_y.
        if (m_y > ReportWriter::kMargin + ReportWriter::kHeaderHeight + 1.0)
            m_y += before;
        ensure(w.height() + 30.0); // never a heading alone at the foot of a page
        drawWrapped(w, m_left, m_y);
        m_y += w.height() + 3.0;
    }

    // Label and value rows; values wrap.
    void fields(const QVector<QPair<QString, QString>>& rows)
    {
        const QFont bold = font(9.0, true);
        for (const auto& row : rows) {
            const Wrapped label = wrap(row.first, m_body, kLabelWidth - 6);
            const Wrapped value = wrap(row.second, bold, m_right - m_left - kLabelWidth);
            // A row is as tall as its taller column plus 2 points, and is never split across
            // pages.
            const double h = qMax(label.height(), value.height()) + 2.0;
            ensure(h);
            if (m_p) {
                m_p->save();
                drawWrapped(label, m_left, m_y);
                m_p->restore();
            }
            drawWrapped(value, m_left + kLabelWidth, m_y);
            m_y += h;
        }
    }

    // A table; columns as fractions of the width, right-aligned where numeric.
    void table(const QStringList& header, const QVector<QStringList>& rows, const QVector<double>& widths,
               const QVector<bool>& numeric)
    {
        const double total = m_right - m_left;
        // Each row wraps every cell to its column and takes the tallest cell plus padding. A row
        // that does not fit moves whole to the next page. widths and numeric need an entry for
        // each cell. The header's rule is darker and heavier than the grid lines under body rows.
        auto drawRow = [&](const QStringList& cells, bool isHeader) {
            const QFont f = isHeader ? font(8.0, true) : m_body;
            QVector<std::shared_ptr<Wrapped>> ws;
            double h = 0.0;
            for (int c = 0; c < cells.size(); ++c) {
                // Column fractions apply to the body width: a 0.29 column on a 500-point body is
                // 145 points, or 139 inside the padding.
                const double w = widths.at(c) * total - 2 * kCellPad;
                auto wr = std::make_shared<Wrapped>(
                    wrap(cells.at(c), f, w, numeric.at(c) ? Qt::AlignRight : Qt::AlignLeft));
                h = qMax(h, wr->height());
                ws << wr;
            }
            h += 2 * kCellPad;
            ensure(h);
            double x = m_left;
            for (int c = 0; c < cells.size(); ++c) {
                drawWrapped(*ws.at(c), x + kCellPad, m_y + kCellPad);
                x += widths.at(c) * total;
            }
            if (m_p) {
                m_p->setPen(QPen(isHeader ? kInk : kGrid, (isHeader ? 0.8 : 0.4) * m_u));
                m_p->drawLine(at(m_left, m_y + h), at(m_right, m_y + h));
            }
            m_y += h;
        };
        drawRow(header, true);
        for (const QStringList& r : rows)
            drawRow(r, false);
        m_y += 6.0;
    }

    QString correctedText(const ReportData::Point& p) const
    {
        const TemperatureCorrection& c = m_data.conditions.correction;
        // Over range comes first. With no 1-minute value, or no usable correction, there is
        // nothing to correct and a dash is shown.
        if (p.metrics.r60.isOverRange())
            return QStringLiteral("over range");
        if (!p.metrics.r60.hasValue() || !c.isValid())
            return kNone;
        return ReportWriter::ohmsText(c.correct(p.metrics.r60.ohms));
    }

    QString referenceText() const
    {
        return QStringLiteral("%1 \u00B0C").arg(m_data.conditions.correction.reference(), 0, 'f', 0);
    }

    QString readingText(const TestMetrics::Reading& r) const
    {
        if (r.isOverRange())
            return QStringLiteral("over range");
        if (!r.hasValue())
            return QStringLiteral("not reached");
        return ReportWriter::ohmsText(r.ohms);
    }

    QVector<QPair<QString, QString>> conditionRows() const
    {
        const InsulationCriteria::Conditions& c = m_data.conditions;
        QVector<QPair<QString, QString>> rows;
        // Shared by the summary and every test page, so both show the same conditions.
        rows << qMakePair(QStringLiteral("Insulation temperature"), c.correction.isGiven()
                                                                        ? celsius(c.correction.temperature())
                                                                        : QStringLiteral("not given"));
        rows << qMakePair(QStringLiteral("Ambient temperature"), celsius(m_data.ambientCelsius));
        rows << qMakePair(QStringLiteral("Relative humidity"),
                          std::isfinite(m_data.humidityPercent)
                              ? QStringLiteral("%1 %").arg(m_data.humidityPercent, 0, 'f', 0)
                              : QStringLiteral("not given"));
        rows << qMakePair(QStringLiteral("Rated voltage"),
                          c.ratedKv > 0.0 ? QStringLiteral("%1 kV").arg(c.ratedKv, 0, 'g', 4)
                                          : QStringLiteral("not given"));
        rows << qMakePair(QStringLiteral("Winding"), InsulationCriteria::windingName(c.winding));
        rows << qMakePair(QStringLiteral("Thermal class"),
                          c.thermalClass == InsulationCriteria::ThermalClass::None
                              ? QStringLiteral("not given")
                              : InsulationCriteria::className(c.thermalClass));
        return rows;
    }

    void summary()
    {
        const Wrapped title =
            wrap(QStringLiteral("Insulation test report"), font(18.0, true), m_right - m_left);
        drawWrapped(title, m_left, m_y);
        m_y += title.height() + 4.0;
        paragraph(m_data.asset.isEmpty() ? QStringLiteral("(no asset named)") : m_data.asset,
                  font(14.0, true), 0.0, 10.0);
        QVector<QPair<QString, QString>> rows;
        rows << qMakePair(QStringLiteral("Location"),
                          m_data.location.isEmpty() ? QStringLiteral("not given") : m_data.location);
        rows << qMakePair(QStringLiteral("Date"),
                          QLocale::c().toString(m_date, QStringLiteral("yyyy-MM-dd HH:mm")));
        rows << qMakePair(QStringLiteral("Operator"),
                          m_data.operatorName.isEmpty() ? QStringLiteral("not given") : m_data.operatorName);
        rows << qMakePair(QStringLiteral("Instrument"),
                          m_data.instrumentModel + (m_data.instrumentSerial.isEmpty()
                                                        ? QString()
                                                        : QStringLiteral(", ") + m_data.instrumentSerial));
        rows << qMakePair(QStringLiteral("Session journal"),
                          m_data.journalFileName.isEmpty() ? QStringLiteral("none") : m_data.journalFileName);
        rows << conditionRows();
        rows << qMakePair(QStringLiteral("Corrected to"), referenceText());
        fields(rows);

        heading(QStringLiteral("Summary"));
        QVector<QStringList> table;
        QStringList applied;
        // Each point gives one row, with its verdict lowercased and its reasons joined. The
        // criteria applied to any point are gathered once each, in first-seen order, so their
        // rules can be printed below the table.
        for (const ReportData::Point& p : m_data.points) {
            table << QStringList{
                pointName(p),
                QString::number(p.testNumber),
                p.test.presetVoltage > 0 ? QStringLiteral("%1 V").arg(p.test.presetVoltage) : kNone,
                readingText(p.metrics.r60),
                correctedText(p),
                ratioText(p.metrics.dar),
                ratioText(p.metrics.pi),
                outcomeText(p.verdict.outcome).toLower() +
                    (p.verdict.reasons.isEmpty()
                         ? QString()
                         : QStringLiteral(": ") + p.verdict.reasons.join(QStringLiteral("; ")))};
            for (const QString& name : p.verdict.applied) {
                if (!applied.contains(name))
                    applied << name;
            }
        }
        // With no points, one sentence replaces the table. Otherwise the eight column fractions
        // sum to 1 and fill the body width, and every column but the names and the verdict is
        // right-aligned.
        if (m_data.points.isEmpty())
            paragraph(QStringLiteral("No test in this report."), m_body);
        else
            this->table({QStringLiteral("Test point"), QStringLiteral("Test"), QStringLiteral("Voltage"),
                         QStringLiteral("R 1 min"), QStringLiteral("at ") + referenceText(),
                         QStringLiteral("DAR"), QStringLiteral("PI"), QStringLiteral("Verdict")},
                        table, {0.14, 0.06, 0.09, 0.13, 0.15, 0.07, 0.07, 0.29},
                        {false, true, true, true, true, true, true, false});
        paragraph(
            QStringLiteral("Resistances as measured and corrected to %1 by the rule below each test; "
                           "DAR = R(1 min)/R(30 s), PI = R(10 min)/R(1 min), computed from the readings.")
                .arg(referenceText()),
            font(7.5));
        for (const QString& name : applied) {
            const InsulationCriteria::Criterion* cr = criterionNamed(name);
            paragraph(QStringLiteral("Criterion: %1").arg(name), font(8.0, true), 0.0, 1.0);
            if (cr)
                paragraph(QStringLiteral("%1. Source: %2.").arg(cr->rule, cr->source), font(7.5), 12.0);
        }
    }

    // Reserves kPlotHeight points before the dry run returns, so both runs break pages alike. It
    // then draws resistance on a log scale against time in minutes on a linear scale, with the
    // marks, the criterion's minimum and the over-range ticks.
    void plot(const ReportData::Point& p)
    {
        const QRectF frame(m_left + ReportWriter::kPlotLeftInset, m_y + ReportWriter::kPlotTopInset,
                           m_right - m_left - ReportWriter::kPlotLeftInset,
                           ReportWriter::kPlotHeight - ReportWriter::kPlotTopInset -
                               ReportWriter::kPlotBottomInset);
        m_y += ReportWriter::kPlotHeight + 4.0;
        if (!m_p)
            return;
        const QVector<InsulationTest::Sample>& s = p.test.samples;
        double lo = qInf();
        double hi = 0.0;
        bool anyOver = false;
        for (const InsulationTest::Sample& x : s) {
            if (x.overRange) {
                anyOver = true;
            } else if (x.ohms > 0.0) {
                lo = qMin(lo, x.ohms);
                hi = qMax(hi, x.ohms);
            }
        }
        // The minimum of the criterion at the test's temperature, for comparing with the curve.
        double minimum = 0.0;
        const TemperatureCorrection to40 = m_data.conditions.correction.to(40.0);
        if (p.verdict.minimumOhms > 0.0) {
            // The label below reads the criterion's minimum as stated at 40 °C. Dividing by the
            // factor that corrects the test's temperature to 40 °C gives the resistance the curve
            // must reach at its own temperature. Without a valid correction the minimum is drawn
            // as given.
            minimum = to40.isValid() ? p.verdict.minimumOhms / to40.factor() : p.verdict.minimumOhms;
            lo = qMin(lo, minimum);
            hi = qMax(hi, minimum);
        }
        // With no positive reading and no minimum, the axis falls back to 1 MΩ .. 1 GΩ.
        if (!(hi > 0.0)) {
            lo = 1e6;
            hi = 1e9;
        }
        // Whole decades enclose the range: 3.2e7 .. 4.5e9 Ω gives 10^7 .. 10^10. When every value
        // is one exact power, e.g. 1e8, d0 equals d1 and one decade of height is added.
        double d0 = std::floor(std::log10(lo));
        double d1 = std::ceil(std::log10(hi));
        if (d1 <= d0)
            d1 = d0 + 1;
        // A test shorter than a minute is still drawn on at least a one-minute axis.
        const double duration = qMax(60.0, p.test.durationSeconds());
        // The first step (in minutes) that gives at most ten intervals is taken; a test longer
        // than 2400 minutes uses 240.
        static const double steps[] = {0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 240};
        double step = 240;
        for (double c : steps) {
            if (duration / 60.0 / c <= 10.0) {
                step = c;
                break;
            }
        }
        // The axis ends on a whole step: 660 s is 11 min, step 2, tMax 12. The 1e-9 keeps an exact
        // multiple, such as 10 min at step 1, from gaining a step through rounding.
        const double tMax = std::ceil(duration / 60.0 / step - 1e-9) * step; // minutes
        auto xAt = [&](double seconds) { return frame.left() + frame.width() * (seconds / 60.0) / tMax; };
        auto yAt = [&](double ohms) {
            // Non-positive ohms go to the bottom edge; values outside the decades are clamped to
            // the frame.
            const double l = ohms > 0.0 ? std::log10(ohms) : d0;
            return frame.bottom() - frame.height() * (qBound(d0, l, d1) - d0) / (d1 - d0);
        };

        QPainter& g = *m_p;
        g.save();
        const QFont small = font(7.0);
        g.setFont(small);
        // Decades and minutes.
        for (double d = d0; d <= d1 + 1e-9; d += 1.0) {
            const double y = yAt(std::pow(10.0, d));
            g.setPen(QPen(kGrid, 0.4 * m_u));
            g.drawLine(at(frame.left(), y), at(frame.right(), y));
            g.setPen(kInk);
            g.drawText(rect(m_left, y - 6, ReportWriter::kPlotLeftInset - 5, 12),
                       Qt::AlignRight | Qt::AlignVCenter, compactOhms(std::pow(10.0, d)));
        }
        for (double t = 0.0; t <= tMax + 1e-9; t += step) {
            const double x = xAt(t * 60.0);
            g.setPen(QPen(kGrid, 0.4 * m_u));
            g.drawLine(at(x, frame.top()), at(x, frame.bottom()));
            g.setPen(kInk);
            g.drawText(rect(x - 20, frame.bottom() + 2, 40, 10), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(t, 'g', 3));
        }
        g.drawText(rect(frame.left(), frame.bottom() + 13, frame.width(), 10),
                   Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("time (min)"));

        // The marks.
        const TestMetrics::Reading* readings[] = {&p.metrics.r15, &p.metrics.r30, &p.metrics.r60,
                                                  &p.metrics.r600};
        static const char* const names[] = {"15 s", "30 s", "1 min", "10 min"};
        for (int i = 0; i < 4; ++i) {
            const double seconds = TestMetrics::kMarks[i];
            // Marks beyond the axis end are skipped: a 5-minute test gets step 0.5 and tMax 5, so
            // it has no 10-min mark.
            if (seconds / 60.0 > tMax + 1e-9)
                continue;
            const double x = xAt(seconds);
            g.setPen(QPen(kSoft, 0.5 * m_u, Qt::DashLine));
            g.drawLine(at(x, frame.top()), at(x, frame.bottom()));
            g.setPen(kInk);
            const double row = (i == 1) ? 9.0 : 0.0; // 15 s and 30 s lie close on a long test
            g.drawText(rect(x - 25, frame.top() - ReportWriter::kPlotTopInset + row, 50, 9),
                       Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(names[i]));
            // Only readings that have a value get an open circle, placed at their resistance on
            // the curve's scale.
            if (readings[i]->hasValue()) {
                g.setBrush(Qt::white);
                g.setPen(QPen(kInk, 0.8 * m_u));
                g.drawEllipse(at(x, yAt(readings[i]->ohms)), 2.5 * m_u, 2.5 * m_u);
                g.setBrush(Qt::NoBrush);
            }
        }

        // The criterion's minimum.
        if (minimum > 0.0) {
            const double y = yAt(minimum);
            g.setPen(QPen(kInk, 0.9 * m_u, Qt::DashDotLine));
            g.drawLine(at(frame.left(), y), at(frame.right(), y));
            const QString label = to40.isValid() && to40.factor() != 1.0
                                      ? QStringLiteral("minimum %1 at 40 \u00B0C = %2 at %3")
                                            .arg(ReportWriter::ohmsText(p.verdict.minimumOhms),
                                                 ReportWriter::ohmsText(minimum), celsius(to40.temperature()))
                                      : QStringLiteral("minimum %1").arg(ReportWriter::ohmsText(minimum));
            g.setPen(kInk);
            g.drawText(rect(frame.left() + 4, y - 11, frame.width() - 8, 10),
                       Qt::AlignRight | Qt::AlignBottom, label);
        }

        // The curve; over-range readings are ticks above the frame, not values.
        g.setClipRect(rect(frame.left(), frame.top(), frame.width(), frame.height()).adjusted(-2, -2, 2, 2));
        // Readings that share a quarter point across keep only their first, lowest, highest and
        // last: the same ink, and a long test stays a small file.
        QPainterPath path;
        // open is true while the path has a current point to draw from. An over-range sample
        // clears it, so the next value starts a new subpath instead of bridging the gap.
        bool open = false;
        int column = INT_MIN;
        QPointF first, low, high, last;
        auto flush = [&]() {
            if (column == INT_MIN)
                return;
            // Emits the column's kept points in a fixed order (first, lowest, highest, last).
            // Within a quarter point this order draws the same ink as the full sequence.
            for (const QPointF& q : {first, low, high, last}) {
                if (open)
                    path.lineTo(q);
                else
                    path.moveTo(q);
                open = true;
            }
            column = INT_MIN;
        };
        for (const InsulationTest::Sample& x : s) {
            // An over-range sample ends the current column and the current subpath; it is drawn
            // later as a tick above the frame.
            if (x.overRange) {
                flush();
                open = false;
                continue;
            }
            const QPointF pt = at(xAt(x.seconds), yAt(x.ohms));
            // The column is the x position in points times 4: samples at 100.10 and 100.20 points
            // both fall in column 400 and merge, while one at 100.26 starts column 401.
            const int c = int(std::floor(xAt(x.seconds) * 4.0));
            if (c != column) {
                flush();
                column = c;
                first = low = high = last = pt;
                continue;
            }
            // A larger y is lower on the page, so low holds the column's least resistance and high
            // its greatest.
            if (pt.y() > low.y())
                low = pt;
            if (pt.y() < high.y())
                high = pt;
            last = pt;
        }
        flush();
        g.setPen(QPen(kInk, 1.2 * m_u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPath(path);
        // A single sample makes a path with only a move, which draws nothing, so it gets a dot
        // instead.
        if (s.size() == 1 && !s.first().overRange)
            g.drawEllipse(at(xAt(s.first().seconds), yAt(s.first().ohms)), 2 * m_u, 2 * m_u);
        g.setClipping(false);
        if (anyOver) {
            g.setPen(QPen(kInk, 1.2 * m_u));
            double lastX = -1e9;
            for (const InsulationTest::Sample& x : s) {
                if (!x.overRange)
                    continue;
                const double px = xAt(x.seconds);
                // A tick closer than a point to the last one drawn is skipped, so a long
                // over-range stretch stays a short row of ticks.
                if (px - lastX < 1.0)
                    continue;
                lastX = px;
                g.drawLine(at(px, frame.top() - 6), at(px, frame.top() - 1));
            }
            g.drawText(rect(frame.left(), frame.top() - ReportWriter::kPlotTopInset + 9, frame.width(), 9),
                       Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("| over range (above the tester's range)"));
        }
        g.setPen(QPen(kInk, 0.8 * m_u));
        g.drawRect(rect(frame.left(), frame.top(), frame.width(), frame.height()));
        g.restore();
    }

    void section(const ReportData::Point& p)
    {
        // Every point starts on a fresh page, after the summary or the previous point.
        newPage();
        heading(
            QStringLiteral("Test point %1 \u00B7 test %2 of the journal").arg(pointName(p)).arg(p.testNumber),
            13.0);
        // A one-line heading leaves the curve where plotFrame() says.
        m_y = qMax(m_y, ReportWriter::kMargin + ReportWriter::kHeaderHeight + ReportWriter::kHeadingHeight);
        plot(p);

        const TestMetrics& m = p.metrics;
        QVector<QPair<QString, QString>> rows;
        QString voltage = p.test.presetVoltage > 0 ? QStringLiteral("%1 V").arg(p.test.presetVoltage) : kNone;
        // The mean output voltage is appended only when the metrics have a positive one.
        if (m.meanOutputVoltage > 0.0)
            voltage += QStringLiteral(" (output %1 V on average)").arg(m.meanOutputVoltage, 0, 'f', 0);
        rows << qMakePair(QStringLiteral("Test voltage"), voltage);
        rows << qMakePair(QStringLiteral("Duration"), QStringLiteral("%1, %2 readings, ended: %3")
                                                          .arg(secondsText(p.test.durationSeconds()))
                                                          .arg(m.readings)
                                                          .arg(InsulationTest::endText(p.test.end)));
        rows << qMakePair(QStringLiteral("Started"),
                          QLocale::c().toString(p.test.startTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        rows << conditionRows();
        fields(rows);

        heading(QStringLiteral("Readings at the marks"));
        const TemperatureCorrection& c = m_data.conditions.correction;
        QVector<QStringList> marks;
        const TestMetrics::Reading* readings[] = {&m.r15, &m.r30, &m.r60, &m.r600};
        static const char* const names[] = {"15 s", "30 s", "1 min", "10 min"};
        for (int i = 0; i < 4; ++i) {
            const TestMetrics::Reading& r = *readings[i];
            // The corrected column shows the corrected value when there is a reading and a usable
            // correction, over range for an over-range mark, and otherwise a dash.
            marks << QStringList{QString::fromLatin1(names[i]), readingText(r),
                                 r.hasValue() && c.isValid() ? ReportWriter::ohmsText(c.correct(r.ohms))
                                 : r.isOverRange()           ? QStringLiteral("over range")
                                                             : kNone};
        }
        // The extremes are not corrected, so their last column is always a dash.
        marks << QStringList{QStringLiteral("lowest"), readingText(m.minimum), kNone};
        marks << QStringList{QStringLiteral("highest"), readingText(m.maximum), kNone};
        table({QStringLiteral("Mark"), QStringLiteral("Resistance"), QStringLiteral("At ") + referenceText()},
              marks, {0.3, 0.35, 0.35}, {false, true, true});

        heading(QStringLiteral("Ratios"));
        auto ratioRow = [&](const QString& name, const TestMetrics::Ratio& r, const QString& tester,
                            const QString& band) {
            // A valid ratio shows its band and an invalid one shows the reason it has none. DAR15
            // passes an empty band, so a valid DAR15 leaves that cell blank.
            return QStringList{name, ratioText(r), tester, r.valid ? band : r.reason};
        };
        table({QStringLiteral("Ratio"), QStringLiteral("Computed"), QStringLiteral("Tester"),
               QStringLiteral("Band (rule of thumb) or why none")},
              {ratioRow(QStringLiteral("DAR = R(1 min)/R(30 s)"), m.dar, testerText(m.testerDar),
                        p.verdict.darBand),
               ratioRow(QStringLiteral("DAR15 = R(1 min)/R(15 s)"), m.dar15, kNone, QString()),
               ratioRow(QStringLiteral("PI = R(10 min)/R(1 min)"), m.pi, testerText(m.testerPi),
                        p.verdict.piBand)},
              {0.32, 0.13, 0.13, 0.42}, {false, true, true, false});
        for (const QString& d : m.disagreements)
            paragraph(QStringLiteral("Differs from the tester: ") + d, m_body);

        heading(QStringLiteral("Temperature correction"));
        const InsulationCriteria::Criterion& rule =
            InsulationCriteria::criterion(QStringLiteral("temperature"));
        // Three cases: a corrected 1-minute reading, a usable correction with no value to apply it
        // to, or the correction's own error text.
        if (c.isValid() && m.r60.hasValue())
            paragraph(QStringLiteral("Insulation at %1 corrected to %2: factor %3; R(1 min) %4 \u2192 %5.")
                          .arg(celsius(c.temperature()), referenceText())
                          .arg(c.factor(), 0, 'f', 3)
                          .arg(readingText(m.r60), correctedText(p)),
                      m_body);
        else if (c.isValid())
            paragraph(QStringLiteral("Insulation at %1 corrected to %2: factor %3; R(1 min) %4.")
                          .arg(celsius(c.temperature()), referenceText())
                          .arg(c.factor(), 0, 'f', 3)
                          .arg(readingText(m.r60)),
                      m_body);
        else
            paragraph(QStringLiteral("No correction: %1.").arg(c.error()), m_body);
        paragraph(QStringLiteral("Rule (%1): %2. Source: %3.").arg(rule.name, rule.rule, rule.source),
                  font(8.0), 0.0);

        heading(QStringLiteral("Verdict"));
        paragraph(outcomeText(p.verdict.outcome) +
                      (p.verdict.reasons.isEmpty()
                           ? QString()
                           : QStringLiteral(": ") + p.verdict.reasons.join(QStringLiteral("; "))),
                  font(11.0, true));
        if (p.verdict.applied.isEmpty())
            paragraph(QStringLiteral("No criterion could be applied."), m_body);
        for (const QString& name : p.verdict.applied) {
            const InsulationCriteria::Criterion* cr = criterionNamed(name);
            paragraph(QStringLiteral("Criterion applied: %1").arg(name), font(9.0, true), 0.0, 1.0);
            if (cr)
                paragraph(QStringLiteral("%1. Source: %2.").arg(cr->rule, cr->source), font(8.0), 12.0);
        }
        for (const QString& n : p.verdict.notes)
            paragraph(n, m_body);
        // The band rules are printed on every test page as information, whichever criteria the
        // verdict applied.
        for (const char* key : {"pi-bands", "dar-bands"}) {
            const InsulationCriteria::Criterion& cr = InsulationCriteria::criterion(QString::fromLatin1(key));
            paragraph(QStringLiteral("Shown, not judged by: %1").arg(cr.name), font(9.0, true), 0.0, 1.0);
            paragraph(QStringLiteral("%1. Source: %2.").arg(cr.rule, cr.source), font(8.0), 12.0);
        }

        heading(QStringLiteral("Session journal"));
        // An empty hash marks a test that did not come from a journal, which is how
        // ReportData::Point defines it.
        if (p.journalSha256.isEmpty()) {
            paragraph(QStringLiteral("Not from a journal."), m_body);
        } else {
            paragraph(QStringLiteral("%1, lines %2\u2013%3; SHA-256 of those lines with their line ends "
                                     "(sed -n %2,%3p FILE | sha256sum):")
                          .arg(m_data.journalFileName)
                          .arg(p.firstLine)
                          .arg(p.lastLine),
                      m_body, 0.0, 1.0);
            // Printed in monospace so the hash can be compared character by character.
            paragraph(p.journalSha256, font(8.5, false, true));
        }
    }

    void closing()
    {
        heading(QStringLiteral("Notes"));
        paragraph(m_data.notes.isEmpty() ? QStringLiteral("None.") : m_data.notes, m_body);
        // The four signature lines, 28 points apart, are kept together: after the 10-point gap the
        // whole block moves to a new page when it does not fit.
        const double block = 4 * 28.0;
        m_y += 10.0;
        ensure(block);
        const QString who = m_data.operatorName;
        const QStringList lines = {
            QStringLiteral("Tested by") +
                (who.isEmpty() ? QString() : QStringLiteral(" (") + who + QLatin1Char(')')),
            QStringLiteral("Signature"), QStringLiteral("Reviewed by"), QStringLiteral("Date")};
        for (const QString& l : lines) {
            // The position advances before the dry-run check, so both runs end at the same place.
            m_y += 28.0;
            if (!m_p)
                continue;
            m_p->setFont(m_body);
            m_p->setPen(kInk);
            m_p->drawText(rect(m_left, m_y - 12, kLabelWidth, 12), Qt::AlignLeft | Qt::AlignBottom, l);
            m_p->setPen(QPen(kInk, 0.6 * m_u));
            m_p->drawLine(at(m_left + kLabelWidth, m_y), at(m_right - 60, m_y));
        }
    }

    const ReportData& m_data;
    QPagedPaintDevice* m_device;
    QPainter* m_p;
    // The total pages from the dry run; 0 while the dry run itself runs.
    int m_pages;
    // Pages started so far, counted by startPage(), so the first page is 1.
    int m_page = 0;
    double m_u = 1.0;
    // Page geometry in points. m_bottom is the lowest point a line may end at before the footer.
    double m_width = 0.0, m_height = 0.0, m_left = 0.0, m_right = 0.0, m_bottom = 0.0;
    // The current vertical position in points, measured from the page's top edge.
    double m_y = 0.0;
    QFont m_body;
    QDateTime m_date;
};

} // namespace

// The page size follows the default locale at the time the writer is made.
ReportWriter::ReportWriter(const ReportData& data) : m_data(data), m_pageSize(defaultPageSize(QLocale())) {}

// Letter for locales that measure in the US system and for Canada; A4 for every other locale.
QPageSize ReportWriter::defaultPageSize(const QLocale& locale)
{
    // Canada measures in metres but prints on Letter, as the United States do.
    const bool letter =
        locale.measurementSystem() == QLocale::ImperialUSSystem || locale.country() == QLocale::Canada;
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}

// Gives the plot frame of a test page in points, without any layout. It matches what section() and
// plot() produce when the heading fits in kHeadingHeight, because section() raises m_y to at least
// that height before plotting. The width, the page less both margins and the inset, equals m_right
// - m_left - kPlotLeftInset.
QRectF ReportWriter::plotFrame(const QPageSize& size)
{
    const QSizeF page = size.size(QPageSize::Point);
    const double top = kMargin + kHeaderHeight + kHeadingHeight;
    return QRectF(kMargin + kPlotLeftInset, top + kPlotTopInset, page.width() - 2 * kMargin - kPlotLeftInset,
                  kPlotHeight - kPlotTopInset - kPlotBottomInset);
}

QString ReportWriter::ohmsText(double ohms)
{
    // NaN prints as over range, not as a number.
    if (std::isnan(ohms))
        return QStringLiteral("over range");
    static const char* const units[] = {"\u03A9", "k\u03A9", "M\u03A9", "G\u03A9", "T\u03A9"};
    int u = 0;
    double v = ohms;
    // At 999.95 a value steps up rather than printing as 1000.0 in its unit: 999 960 Ω becomes
    // 999.96 kΩ, then 0.99996 MΩ, and prints as 1.000 MΩ. Units stop at TΩ.
    while (std::fabs(v) >= 999.95 && u < 4) {
        v /= 1000.0;
        ++u;
    }
    // Decimals fall as the integer part grows, keeping four significant digits: 4 560 000 Ω →
    // 4.560 MΩ, 45 600 Ω → 45.60 kΩ, 123 456 Ω → 123.5 kΩ. The half-step thresholds make 99.996
    // print as 100.0 rather than 100.00. Zero prints as 0 Ω.
    const int decimals = v >= 99.995 ? 1 : v >= 9.9995 ? 2 : 3;
    return QStringLiteral("%1 %2").arg(v, 0, 'f', v == 0.0 ? 0 : decimals).arg(QString::fromUtf8(units[u]));
}

// Lays the document out twice on the same device so the drawing pass can print "page X of Y". The
// dry run's page breaks match the real ones because both measure text with this device's metrics.
bool ReportWriter::paint(QPagedPaintDevice* device) const
{
    Layout dry(m_data, device, nullptr, 0);
    const int pages = dry.run();
    QPainter painter;
    // When the painter cannot begin, nothing has been drawn and false is returned.
    if (!painter.begin(device))
        return false;
    Layout real(m_data, device, &painter, pages);
    real.run();
    return painter.end();
}

// An existing file is kept unless overwrite is set. The target changes only when drawing and the
// commit both succeed; otherwise the reason is put in error.
bool ReportWriter::write(const QString& path, bool overwrite, QString* error) const
{
    if (QFileInfo::exists(path) && !overwrite) {
        *error = QStringLiteral("%1 exists").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed report
    // leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    bool ok = false;
    {
        // The PDF writer lives only in this block, so it is destroyed before the file is cancelled
        // or committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(kResolution);
        pdf.setPageSize(m_pageSize);
        // With no device margins the paint device covers the whole page, and Layout applies
        // kMargin itself.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("Insulation test report \u2013 %1").arg(m_data.asset));
        pdf.setCreator(QStringLiteral("KX740R"));
        ok = paint(&pdf);
    }
    // A drawing failure discards the partial output instead of committing it.
    if (!ok) {
        file.cancelWriting();
        *error = QStringLiteral("cannot write %1: the document could not be drawn").arg(path);
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
