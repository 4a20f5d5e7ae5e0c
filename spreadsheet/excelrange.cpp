/*
 * Gives automation access to one rectangular block of a sheet of a WorkbookData, read and written
 * through Value, Value2 and NumberFormat. The range counts rows and columns from 1, while the
 * sheet's cell and touch take 0-based indices, hence the -1 at each access. Writes go through
 * CellInput::assign, so each cell converts its value as the spreadsheet would. Every call fails
 * once the workbook is closed.
 */
#include "excelrange.h"

#include "cellinput.h"
#include "workbookdata.h"

#include <algorithm>

ExcelRange::ExcelRange(std::shared_ptr<WorkbookData> book, int sheet, const CellRange& range)
    : m_book(std::move(book)), m_sheet(sheet), m_range(range)
{
}

QVariant ExcelRange::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = false;
    if (m_book->isClosed() || !args.isEmpty())
        return QVariant();
    if (isMember(function, "Value") || isMember(function, "Value2")) {
        // The cell count is multiplied in qint64 so that a huge range cannot overflow int before
        // it is compared with kMaxCellsPerWrite.
        if (qint64(m_range.rowCount()) * m_range.columnCount() > kMaxCellsPerWrite)
            return QVariant();
        *ok = true;
        // A single cell reads as a scalar, anything larger as a list of rows, each a list of
        // values: A1:B2 gives ((A1, B1), (A2, B2)).
        if (m_range.rowCount() == 1 && m_range.columnCount() == 1)
            return cellValue(m_range.firstRow(), m_range.firstColumn());
        QVariantList rows;
        for (int r = m_range.firstRow(); r <= m_range.lastRow(); ++r) {
            QVariantList row;
            for (int c = m_range.firstColumn(); c <= m_range.lastColumn(); ++c)
                row << cellValue(r, c);
            rows << QVariant(row);
        }
        return rows;
    }
    if (isMember(function, "NumberFormat")) {
        *ok = true;
        const SheetData& sheet = m_book->sheet(m_sheet);
        // Only the first cell's format is reported; a cell the sheet does not hold reads as format
        // 0.
        const SheetCell* cell = sheet.cell(m_range.firstRow() - 1, m_range.firstColumn() - 1);
        return sheet.format(cell ? cell->format : 0);
    }
    if (isMember(function, "Address")) {
        *ok = true;
        return m_range.toString();
    }
    return QVariant();
}

bool ExcelRange::put(const QByteArray& property, const QVariant& value)
{
    if (m_book->isClosed())
        return false;
    if (isMember(property, "Value") || isMember(property, "Value2"))
        return putValue(value);
    if (isMember(property, "NumberFormat"))
        return putNumberFormat(value);
    return false;
}

std::shared_ptr<AxDispatch> ExcelRange::query(const QByteArray&, const QVariantList&)
{
    return nullptr;
}

bool ExcelRange::putValue(const QVariant& value)
{
    SheetData& sheet = m_book->sheet(m_sheet);
    const int rows = m_range.rowCount();
    const int columns = m_range.columnCount();
    bool allTaken = true;

    // A scalar is written into every cell of the range.
    if (value.userType() != QMetaType::QVariantList) {
        if (qint64(rows) * columns > kMaxCellsPerWrite)
            return false;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                SheetCell& cell = sheet.touch(m_range.firstRow() - 1 + r, m_range.firstColumn() - 1 + c);
                // assign comes first so that a refused value does not skip the remaining cells;
                // the result is false if any cell refused.
                allTaken = CellInput::assign(sheet, cell, value) && allTaken;
            }
        }
        return allTaken;
    }

    // A matrix fills the cells it covers; cells of the range beyond it keep what they hold.
    const QVariantList matrix = value.toList();
    if (matrix.isEmpty())
        return true;
    // Only the first element decides. If it is a list, element r fills row r; otherwise the flat
    // list is written as the same row into every row of the range, so (1, 2) into A1:B3 fills each
    // row with 1 and 2.
    const bool nested = matrix.first().userType() == QMetaType::QVariantList;
    for (int r = 0; r < rows; ++r) {
        if (nested && r >= matrix.size())
            break;
        const QVariantList row = nested ? matrix.at(r).toList() : matrix;
        // Values beyond the range's width are dropped, and a shorter row leaves the rest of that
        // row alone.
        const int n = std::min(columns, int(row.size()));
        for (int c = 0; c < n; ++c) {
            SheetCell& cell = sheet.touch(m_range.firstRow() - 1 + r, m_range.firstColumn() - 1 + c);
            allTaken = CellInput::assign(sheet, cell, row.at(c)) && allTaken;
        }
    }
    return allTaken;
}

bool ExcelRange::putNumberFormat(const QVariant& value)
{
    QString format;
    if (!stringArgument(value, &format) || format.isEmpty())
        return false;
    if (qint64(m_range.rowCount()) * m_range.columnCount() > kMaxCellsPerWrite)
        return false;
    SheetData& sheet = m_book->sheet(m_sheet);
    const int index = sheet.formatIndex(format);
    // A negative index from formatIndex fails the call before any cell changes.
    if (index < 0)
        return false;
    for (int r = m_range.firstRow(); r <= m_range.lastRow(); ++r) {
        for (int c = m_range.firstColumn(); c <= m_range.lastColumn(); ++c)
            sheet.touch(r - 1, c - 1).format = quint16(index);
    }
    return true;
}

QVariant ExcelRange::cellValue(int row, int column) const
{
    const SheetCell* cell = m_book->sheet(m_sheet).cell(row - 1, column - 1);
    if (!cell)
        return QVariant();
    switch (cell->type) {
    case SheetCell::Number:
        return cell->number;
    case SheetCell::Text:
        return cell->text;
    case SheetCell::Boolean:
        // Booleans are stored as 1 or 0 in number, so any nonzero value reads as true.
        return cell->number != 0;
    case SheetCell::Empty:
        break;
    }
    return QVariant();
}
