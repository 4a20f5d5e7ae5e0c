#pragma once

#include "sheetdata.h"

#include <QString>

#include <vector>

// The content of one open workbook: its worksheets in tab order. A new workbook has a single
// empty sheet, "Sheet1".
class WorkbookData
{
public:
    // Sheet names in the file format are at most this long.
    static constexpr int kMaxSheetNameLength = 31;

    WorkbookData();

    int sheetCount() const { return int(m_sheets.size()); }
    SheetData& sheet(int index) { return m_sheets[size_t(index)].data; }
    const SheetData& sheet(int index) const { return m_sheets[size_t(index)].data; }
    QString sheetName(int index) const { return m_sheets[size_t(index)].name; }
    // False for a name the file format cannot hold or that another sheet has.
    bool setSheetName(int index, const QString& name);

    // Where the workbook was last saved; empty before the first save.
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    bool isClosed() const { return m_closed; }
    void close() { m_closed = true; }

private:
    struct Sheet
    {
        QString name;
        SheetData data;
    };
    std::vector<Sheet> m_sheets;
    QString m_path;
    bool m_closed = false;
};
