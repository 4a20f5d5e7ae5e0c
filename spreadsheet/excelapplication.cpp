/*
 * Implements the automation application object over a shared ExcelSession. Every Workbooks or
 * ActiveWorkbook object it hands out holds the same session, so all of them see the quit flag and
 * the workbook list it changes. Quit, or destroying the object without Quit, closes every workbook
 * unsaved, last first, and sets quit; after that, invoke, put and query refuse.
 */
#include "excelapplication.h"

#include "axserverregistry.h"
#include "excelsession.h"
#include "excelworkbook.h"
#include "excelworkbooks.h"

std::shared_ptr<AxDispatch> ExcelApplication::create()
{
    // Each created application gets a session of its own, so two applications share no workbooks.
    return std::make_shared<ExcelApplication>(std::make_shared<ExcelSession>());
}

void ExcelApplication::registerServer()
{
    AxServerRegistry::registerServer(QStringLiteral("Excel.Application"), &ExcelApplication::create);
}

ExcelApplication::ExcelApplication(std::shared_ptr<ExcelSession> session) : m_session(std::move(session)) {}

ExcelApplication::~ExcelApplication()
{
    // Releasing the application without Quit still ends it: its workbooks close unsaved.
    if (!m_session->quit) {
        while (!m_session->workbooks.empty())
            m_session->close(m_session->workbooks.back());
        m_session->quit = true;
    }
}

QVariant ExcelApplication::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = false;
    if (m_session->quit)
        return QVariant();
    // Quit takes no arguments; given any, the call fails.
    if (isMember(function, "Quit") && args.isEmpty()) {
        while (!m_session->workbooks.empty())
            m_session->close(m_session->workbooks.back());
        m_session->quit = true;
        *ok = true;
        return QVariant();
    }
    if (isMember(function, "Visible") && args.isEmpty()) {
        *ok = true;
        return m_session->visible;
    }
    if (isMember(function, "DisplayAlerts") && args.isEmpty()) {
        *ok = true;
        return m_session->displayAlerts;
    }
    return QVariant();
}

bool ExcelApplication::put(const QByteArray& property, const QVariant& value)
{
    if (m_session->quit)
        return false;
    bool flag = false;
    // The value must read as a boolean before the property name is checked, so a non-boolean value
    // fails for every property.
    if (!boolArgument(value, &flag))
        return false;
    if (isMember(property, "Visible")) {
        m_session->visible = flag;
        return true;
    }
    if (isMember(property, "DisplayAlerts")) {
        m_session->displayAlerts = flag;
        return true;
    }
    return false;
}

std::shared_ptr<AxDispatch> ExcelApplication::query(const QByteArray& function, const QVariantList& args)
{
    if (m_session->quit || !args.isEmpty())
        return nullptr;
    if (isMember(function, "Workbooks"))
        return std::make_shared<ExcelWorkbooks>(m_session);
    if (isMember(function, "ActiveWorkbook")) {
        std::shared_ptr<WorkbookData> book = m_session->active();
        // Null when the session has no active workbook.
        return book ? std::make_shared<ExcelWorkbook>(m_session, book) : nullptr;
    }
    return nullptr;
}
