#pragma once

#include "axdispatch.h"

struct ExcelSession;
class WorkbookData;

// One open workbook: Sheets (or Worksheets), ActiveSheet, SaveAs and Close. SaveAs writes the
// .xls formats only (file format -4143 or 56) and returns whether the file was written; it
// refuses passwords, read-only recommendation and backups, which it cannot honour, and it
// replaces an existing file only with DisplayAlerts off. A closed workbook refuses everything.
class ExcelWorkbook : public AxDispatch
{
public:
    static constexpr int kXlWorkbookNormal = -4143;
    static constexpr int kXlExcel8 = 56;

    ExcelWorkbook(std::shared_ptr<ExcelSession> session, std::shared_ptr<WorkbookData> book);

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    QVariant saveAs(const QVariantList& args, bool* ok);

    std::shared_ptr<ExcelSession> m_session;
    std::shared_ptr<WorkbookData> m_book;
};
