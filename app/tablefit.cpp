#include "tablefit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

int TableFit::columnWidth(int minimum, const QStringList& texts, const QFontMetrics& metrics, int padding)
{
    int width = minimum;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text) + padding);
    return width;
}

int TableFit::rowHeight(int minimum, const QFontMetrics& metrics, int padding)
{
    return std::max(minimum, metrics.height() + padding);
}

void TableFit::apply(QTableView* view, const QVector<int>& minimumWidths, const QVector<QStringList>& samples)
{
    QStyle* style = view->style();
    // The item delegate keeps this margin on either side of a text; the grid takes one pixel.
    const int grid = view->showGrid() ? 1 : 0;
    const int hPadding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + grid;
    const int vPadding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, view) + 1) + grid;
    const QFontMetrics metrics(view->font());
    // The header's own size hint starts at its font's widest glyph, far wider than "NO.": its
    // text is measured here as the style lays it out, between two header margins.
    QHeaderView* header = view->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    const int headerPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + grid;
    QAbstractItemModel* model = view->model();
    for (int c = 0; c < minimumWidths.size(); ++c) {
        const QString title = model ? model->headerData(c, Qt::Horizontal).toString() : QString();
        const int least = columnWidth(minimumWidths.at(c), {title}, headerMetrics, headerPadding);
        view->setColumnWidth(c, columnWidth(least, samples.value(c), metrics, hPadding));
    }
    QHeaderView* rows = view->verticalHeader();
    rows->setDefaultSectionSize(rowHeight(rows->defaultSectionSize(), metrics, vPadding));
}
