#pragma once

#include "reportdata.h"

#include <QPageSize>
#include <QRectF>
#include <QString>

class QLocale;
class QPagedPaintDevice;

// Writes a ReportData as a document for signing: page 1 the asset and a summary with one row
// per test point, then one section per test (conditions, the resistance–time curve, marks,
// ratios beside the tester's, correction, verdict with every criterion and its source, the
// journal lines and their SHA-256), notes, signature and date lines, "page n of m" on every
// page. Vector text and curves on any paged device: a PDF file (write) or a printer (paint).
class ReportWriter
{
public:
    // Layout in points (1/72 in).
    static constexpr double kMargin = 50.0;
    static constexpr double kHeaderHeight = 28.0;  // running header band at the top of every page
    static constexpr double kHeadingHeight = 26.0; // one line of a section's heading
    static constexpr double kPlotHeight = 230.0;
    static constexpr double kPlotLeftInset = 58.0;   // room for the resistance labels
    static constexpr double kPlotBottomInset = 30.0; // room for the time labels
    static constexpr double kPlotTopInset = 26.0;    // room for the mark labels and over range

    explicit ReportWriter(const ReportData& data);

    // Letter where the locale measures in inches (US, Canada-style), A4 elsewhere.
    static QPageSize defaultPageSize(const QLocale& locale);
    void setPageSize(const QPageSize& size) { m_pageSize = size; }
    QPageSize pageSize() const { return m_pageSize; }

    // Writes the PDF to a temporary file beside path and renames it: no partial file on failure.
    // An existing file is refused unless overwrite. False with one line in error.
    bool write(const QString& path, bool overwrite, QString* error) const;
    // Paints every page on device (a QPdfWriter or a QPrinter set up by the caller).
    bool paint(QPagedPaintDevice* device) const;

    // Where the curve's frame of the first section (page 2) is, in points from the page's
    // top left corner, for a section whose heading fits on one line.
    static QRectF plotFrame(const QPageSize& size);

    // A resistance with the unit that suits it: "512.3 kΩ", "1.234 GΩ"; "over range".
    static QString ohmsText(double ohms);

private:
    ReportData m_data;
    QPageSize m_pageSize;
};
