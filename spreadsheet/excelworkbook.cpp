/*
 * Serves one open workbook. invoke runs SaveAs and Close, query hands out the sheets collection or
 * the first sheet, and put refuses every property. The workbook data is shared with the session
 * and with every sheet and range object made from it. Close goes through the session, which closes
 * that data and drops it from the session's list.
 */
#include "excelworkbook.h"

#include "biffwriter.h"
#include "excelsession.h"
#include "excelsheets.h"
#include "excelworksheet.h"
#include "workbookdata.h"

#include <QDir>
#include <QFileInfo>

ExcelWorkbook::ExcelWorkbook(std::shared_ptr<ExcelSession> session, std::shared_ptr<WorkbookData> book)
    : m_session(std::move(session)), m_book(std::move(book))
{
}

QVariant ExcelWorkbook::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    *ok = false;
    if (m_book->isClosed())
        return QVariant();
    if (isMember(function, "SaveAs"))
        return saveAs(args, ok);
    // Close takes at most one argument, SaveChanges, which defaults to false. A workbook that was
    // never saved can therefore still be closed.
    if (isMember(function, "Close") && args.size() <= 1) {
        bool saveChanges = false;
        if (!args.isEmpty() && !boolArgument(args.first(), &saveChanges))
            return QVariant();
        // Saving on close writes back to the path the workbook already has. A workbook that was
        // never saved has an empty path, so Close(true) fails on it and leaves ok false.
        if (saveChanges && (m_book->path().isEmpty() || !BiffWriter::saveWorkbook(*m_book, m_book->path())))
            return QVariant(); // nowhere to save, or the save failed: the workbook stays open
        m_session->close(m_book);
        *ok = true;
        return QVariant();
    }
    return QVariant();
}

// If the first two arguments are wrong, ok stays false and the caller sees a call it cannot serve.
// Once they are accepted, ok is true and any refusal comes back as the result false.
QVariant ExcelWorkbook::saveAs(const QVariantList& args, bool* ok)
{
    // SaveAs(Filename, FileFormat, Password, WriteResPassword, ReadOnlyRecommended, CreateBackup)
    QString path;
    int format = 0;
    if (args.size() < 2 || args.size() > 6 || !stringArgument(args.at(0), &path) || path.isEmpty() ||
        !intArgument(args.at(1), &format))
        return QVariant();
    *ok = true; // the call is understood; from here on its answer is the result
    if (format != kXlWorkbookNormal && format != kXlExcel8)
        return false;
    // Arguments 2 and 3 are the two passwords. Each one that is present must be an empty string,
    // or the save is refused.
    for (int i = 2; i < 4 && i < args.size(); ++i) {
        QString password;
        if (!stringArgument(args.at(i), &password) || !password.isEmpty())
            return false;
    }
    // Arguments 4 and 5 must be boolean false, because true asks for read-only recommendation or a
    // backup. With six arguments, both must be false.
    for (int i = 4; i < args.size(); ++i) {
        bool flag = true;
        if (!boolArgument(args.at(i), &flag) || flag)
            return false;
    }
    // The path is made absolute once, against the process's current directory when it is relative.
    // The existence check, the write and setPath then all refer to the same file.
    const QString target = QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
    // With alerts on, replacing a file needs the user's yes, and nobody is there to give it.
    if (m_session->displayAlerts && QFileInfo::exists(target))
        return false;
    if (!BiffWriter::saveWorkbook(*m_book, target))
        return false;
    // The path changes only after a successful write. A later Close(true) then writes to this
    // file.
    m_book->setPath(target);
    return true;
}

bool ExcelWorkbook::put(const QByteArray&, const QVariant&)
{
    return false;
}

std::shared_ptr<AxDispatch> ExcelWorkbook::query(const QByteArray& function, const QVariantList& args)
{
    if (m_book->isClosed() || !args.isEmpty())
        return nullptr;
    if (isMember(function, "Sheets") || isMember(function, "Worksheets"))
        return std::make_shared<ExcelSheets>(m_book);
    // ActiveSheet is always index 0, the first sheet, whatever sheet was used before.
    if (isMember(function, "ActiveSheet"))
        return std::make_shared<ExcelWorksheet>(m_book, 0);
    return nullptr;
}
