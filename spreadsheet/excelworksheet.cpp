/*
 * Serves one worksheet, named by its index in the shared workbook data. invoke reads Name, put
 * renames through setSheetName, and query builds range objects from Cells or Range. Every call
 * fails once the workbook is closed.
 */
#include "excelworksheet.h"

#include "cellrange.h"
#include "excelrange.h"
#include "workbookdata.h"

ExcelWorksheet::ExcelWorksheet(std::shared_ptr<WorkbookData> book, int index)
    : m_book(std::move(book)), m_index(index)
{
}

QVariant ExcelWorksheet::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = !m_book->isClosed() && isMember(function, "Name") && args.isEmpty();
    return *ok ? QVariant(m_book->sheetName(m_index)) : QVariant();
}

bool ExcelWorksheet::put(const QByteArray& property, const QVariant& value)
{
    QString name;
    // The rename succeeds only when the value is a string and setSheetName accepts that name.
    return !m_book->isClosed() && isMember(property, "Name") && stringArgument(value, &name) &&
           m_book->setSheetName(m_index, name);
}

std::shared_ptr<AxDispatch> ExcelWorksheet::query(const QByteArray& function, const QVariantList& args)
{
    if (m_book->isClosed())
        return nullptr;
    // Cells(row, column) makes a one-cell range and Range(text) parses an address. Any other
    // member or argument form leaves range as it is constructed here, and the single isValid check
    // below decides every case.
    CellRange range;
    if (isMember(function, "Cells") && args.size() == 2) {
        int row = 0, column = 0;
        if (intArgument(args.at(0), &row) && intArgument(args.at(1), &column))
            range = CellRange(row, column, row, column);
    } else if (isMember(function, "Range") && args.size() == 1) {
        QString text;
        if (stringArgument(args.first(), &text))
            range = CellRange::parse(text);
    }
    if (!range.isValid())
        return nullptr;
    return std::make_shared<ExcelRange>(m_book, m_index, range);
}
