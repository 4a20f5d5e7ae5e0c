#pragma once

#include "axdispatch.h"

struct ExcelSession;

// The application object of the in-process spreadsheet server ("Excel.Application"): the
// properties Visible and DisplayAlerts, the Workbooks collection, ActiveWorkbook and Quit.
// After Quit it refuses everything.
class ExcelApplication : public AxDispatch
{
public:
    static std::shared_ptr<AxDispatch> create();
    // Makes this server answer to "Excel.Application" in the automation registry.
    static void registerServer();

    explicit ExcelApplication(std::shared_ptr<ExcelSession> session);
    ~ExcelApplication() override;

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    std::shared_ptr<ExcelSession> m_session;
};
