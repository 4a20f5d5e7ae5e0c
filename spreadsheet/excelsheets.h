#pragma once

#include "axdispatch.h"

class WorkbookData;

// The sheets of a workbook: Count, and Item by 1-based number or by name.
class ExcelSheets : public AxDispatch
{
public:
    explicit ExcelSheets(std::shared_ptr<WorkbookData> book);

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    std::shared_ptr<WorkbookData> m_book;
};
