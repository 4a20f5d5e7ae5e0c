#pragma once

#include "axdispatch.h"

struct ExcelSession;

// The Workbooks collection: Add opens a new workbook with one empty sheet and makes it the
// active one; Count and Item(n) (1-based) look at the open workbooks.
class ExcelWorkbooks : public AxDispatch
{
public:
    explicit ExcelWorkbooks(std::shared_ptr<ExcelSession> session);

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    std::shared_ptr<ExcelSession> m_session;
};
