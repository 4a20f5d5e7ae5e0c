/*
 * Stores cells as ragged rows that grow only when touched, so each row is as long as its last
 * touched column. Reads never grow storage, and formats get indices in order of first use.
 */
#include "sheetdata.h"

SheetData::SheetData() : m_formats{QStringLiteral("General")} {}

const SheetCell* SheetData::cell(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    const std::vector<SheetCell>& cells = m_rows[size_t(row)];
    return size_t(column) < cells.size() ? &cells[size_t(column)] : nullptr;
}

SheetCell& SheetData::touch(int row, int column)
{
    // Touching row 5 on an empty sheet also creates empty rows 0 to 4, for which cell() returns
    // null.
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    std::vector<SheetCell>& cells = m_rows[size_t(row)];
    if (size_t(column) >= cells.size())
        cells.resize(size_t(column) + 1);
    return cells[size_t(column)];
}

int SheetData::formatIndex(const QString& format)
{
    // Format names are compared the way the spreadsheet does: "general" is "General".
    if (format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    const int i = m_formats.indexOf(format);
    if (i >= 0)
        return i;
    // Formats already listed still resolve after the limit; only new ones get -1.
    if (m_formats.size() >= kMaxFormats)
        return -1;
    m_formats << format;
    return m_formats.size() - 1;
}
