#pragma once

#include "axdispatch.h"

class WorkbookData;

// One worksheet: Cells(row, column) and Range("A1:B2") give ranges; Name reads and renames.
class ExcelWorksheet : public AxDispatch
{
public:
    ExcelWorksheet(std::shared_ptr<WorkbookData> book, int index);

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    std::shared_ptr<WorkbookData> m_book;
    int m_index;
};
