#pragma once

#include "sheetcell.h"

#include <QString>
#include <QStringList>

#include <vector>

// The cells of one worksheet, row by row (0-based here), and the number formats they use. Only
// cells that were ever written or formatted are stored.
class SheetData
{
public:
    SheetData();

    // Null when the cell was never touched.
    const SheetCell* cell(int row, int column) const;
    // Creates the cell (empty, "General") on first use.
    SheetCell& touch(int row, int column);

    // One past the last touched row; rows in between may be empty.
    int rowCount() const { return int(m_rows.size()); }
    const std::vector<SheetCell>& row(int row) const { return m_rows[size_t(row)]; }

    // Index of a number format string, added on first use; 0 is "General". -1 once the sheet
    // holds as many formats as the file format can take.
    int formatIndex(const QString& format);
    static constexpr int kMaxFormats = 4000;
    QString format(quint16 index) const { return m_formats.value(index); }
    const QStringList& formats() const { return m_formats; }

private:
    std::vector<std::vector<SheetCell>> m_rows;
    QStringList m_formats;
};
