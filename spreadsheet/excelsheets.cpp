/*
 * Serves the sheets collection of one workbook. invoke answers Count, and query turns Item into a
 * worksheet object that shares the workbook data and uses a 0-based index. Every call fails once
 * the workbook is closed.
 */
#include "excelsheets.h"

#include "excelworksheet.h"
#include "workbookdata.h"

ExcelSheets::ExcelSheets(std::shared_ptr<WorkbookData> book) : m_book(std::move(book)) {}

QVariant ExcelSheets::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = !m_book->isClosed() && isMember(function, "Count") && args.isEmpty();
    return *ok ? QVariant(m_book->sheetCount()) : QVariant();
}

bool ExcelSheets::put(const QByteArray&, const QVariant&)
{
    return false;
}

std::shared_ptr<AxDispatch> ExcelSheets::query(const QByteArray& function, const QVariantList& args)
{
    // Only Item with exactly one argument is served. Any other member, argument count or a closed
    // workbook gives null.
    if (m_book->isClosed() || !isMember(function, "Item") || args.size() != 1)
        return nullptr;
    int n = 0;
    // A number is tried first, and this branch returns whether or not the number is in range. An
    // argument that intArgument accepts is therefore never matched as a name. Item(1) becomes
    // index 0, and Item(0) gives null.
    if (intArgument(args.first(), &n))
        return n >= 1 && n <= m_book->sheetCount() ? std::make_shared<ExcelWorksheet>(m_book, n - 1)
                                                   : nullptr;
    QString name;
    if (stringArgument(args.first(), &name)) {
        // Names are compared without regard to case, and the lowest index that matches wins.
        for (int i = 0; i < m_book->sheetCount(); ++i) {
            if (m_book->sheetName(i).compare(name, Qt::CaseInsensitive) == 0)
                return std::make_shared<ExcelWorksheet>(m_book, i);
        }
    }
    return nullptr;
}
