/*
 * Serves the workbooks collection of a session. Add appends a new WorkbookData to the session's
 * list; the session treats the last entry as active, so the new workbook becomes the active one.
 * Count gives the size of that list, and Item(n) wraps entry n-1. After the session has quit,
 * every call is refused.
 */
#include "excelworkbooks.h"

#include "excelsession.h"
#include "excelworkbook.h"

ExcelWorkbooks::ExcelWorkbooks(std::shared_ptr<ExcelSession> session) : m_session(std::move(session)) {}

QVariant ExcelWorkbooks::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = false;
    if (m_session->quit || !args.isEmpty())
        return QVariant();
    // Add through invoke opens the workbook but returns nothing. Add through query opens one too
    // and returns an object for it.
    if (isMember(function, "Add")) {
        m_session->workbooks.push_back(std::make_shared<WorkbookData>());
        *ok = true;
        return QVariant();
    }
    if (isMember(function, "Count")) {
        *ok = true;
        return int(m_session->workbooks.size());
    }
    return QVariant();
}

bool ExcelWorkbooks::put(const QByteArray&, const QVariant&)
{
    return false;
}

std::shared_ptr<AxDispatch> ExcelWorkbooks::query(const QByteArray& function, const QVariantList& args)
{
    if (m_session->quit)
        return nullptr;
    if (isMember(function, "Add") && args.isEmpty()) {
        m_session->workbooks.push_back(std::make_shared<WorkbookData>());
        return std::make_shared<ExcelWorkbook>(m_session, m_session->workbooks.back());
    }
    int n = 0;
    // Item is 1-based. With two open workbooks, Item(2) is the newer one, while Item(0) and
    // Item(3) give null.
    if (isMember(function, "Item") && args.size() == 1 && intArgument(args.first(), &n) && n >= 1 &&
        n <= int(m_session->workbooks.size()))
        return std::make_shared<ExcelWorkbook>(m_session, m_session->workbooks[size_t(n - 1)]);
    return nullptr;
}
