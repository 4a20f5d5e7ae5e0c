/*
 * Holds the sheets in tab order and renames one only if the name passes the file format's rules.
 */
#include "workbookdata.h"

WorkbookData::WorkbookData()
{
    m_sheets.push_back(Sheet{QStringLiteral("Sheet1"), SheetData()});
}

bool WorkbookData::setSheetName(int index, const QString& name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    if (name.isEmpty() || name.size() > kMaxSheetNameLength || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return false;
    }
    // Skipping the sheet itself lets a rename change only the case of its name, e.g. "sheet1" to
    // "SHEET1".
    for (int i = 0; i < sheetCount(); ++i) {
        if (i != index && m_sheets[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    m_sheets[size_t(index)].name = name;
    return true;
}
