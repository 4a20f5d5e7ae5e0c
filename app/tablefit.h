#pragma once

#include <QStringList>
#include <QVector>

class QFontMetrics;
class QTableView;

// Column widths and row heights of a record table that show its header and its texts whole
// at the font in use: the widths drawn for a small font are the least a column gets.
class TableFit
{
public:
    // The wider of minimum and the widest text plus padding.
    static int columnWidth(int minimum, const QStringList& texts, const QFontMetrics& metrics, int padding);
    // The taller of minimum and one line of the font plus padding.
    static int rowHeight(int minimum, const QFontMetrics& metrics, int padding);

    // Sizes the columns of view, which already has its model: column c gets at least
    // minimumWidths[c], the width its header text needs and the width of samples[c], the
    // widest texts its cells show. Rows get at least one line of the view's font.
    static void apply(QTableView* view, const QVector<int>& minimumWidths,
                      const QVector<QStringList>& samples);
};
