/*
 * Parses and prints A1-style references. parseCell reads one corner, parse joins one or two
 * corners into a normalized CellRange, and columnName and toString turn the numbers back into
 * text.
 */
#include "cellrange.h"

#include <QStringList>

#include <algorithm>

namespace {
bool inGrid(int row, int column)
{
    return row >= 1 && row <= CellRange::kMaxRows && column >= 1 && column <= CellRange::kMaxColumns;
}

// One corner: optional '$', letters, optional '$', digits.
bool parseCell(const QString& s, int* row, int* column)
{
    int i = 0;
    const int n = s.size();
    if (i < n && s.at(i) == QLatin1Char('$'))
        ++i;
    qint64 col = 0;
    int letters = 0;
    for (; i < n && s.at(i).isLetter() && s.at(i).unicode() < 128; ++i, ++letters) {
        // Letters count in bijective base 26, so "AA" is 1 * 26 + 1 = 27. The letter and digit
        // limits keep both numbers within int, and inGrid rejects anything past the grid.
        col = col * 26 + (s.at(i).toUpper().unicode() - 'A' + 1);
        if (letters > 3)
            return false;
    }
    if (letters == 0)
        return false;
    if (i < n && s.at(i) == QLatin1Char('$'))
        ++i;
    qint64 r = 0;
    int digits = 0;
    for (; i < n && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9'; ++i, ++digits) {
        r = r * 10 + (s.at(i).unicode() - '0');
        if (digits > 8)
            return false;
    }
    // Trailing text or a missing row fails the corner; "A0" passes here, but inGrid refuses row 0.
    if (digits == 0 || i != n)
        return false;
    if (!inGrid(int(r), int(col)))
        return false;
    *row = int(r);
    *column = int(col);
    return true;
}
} // namespace

CellRange::CellRange(int row1, int column1, int row2, int column2)
{
    // An off-grid corner leaves every field zero, which isValid reads as invalid.
    if (!inGrid(row1, column1) || !inGrid(row2, column2))
        return;
    m_firstRow = std::min(row1, row2);
    m_lastRow = std::max(row1, row2);
    m_firstColumn = std::min(column1, column2);
    m_lastColumn = std::max(column1, column2);
}

CellRange CellRange::parse(const QString& text)
{
    const QStringList corners = text.split(QLatin1Char(':'));
    if (corners.size() > 2)
        return CellRange();
    int r1 = 0, c1 = 0;
    if (!parseCell(corners.first(), &r1, &c1))
        return CellRange();
    int r2 = r1, c2 = c1;
    // An empty second corner, as in "A1:", fails.
    if (corners.size() == 2 && !parseCell(corners.last(), &r2, &c2))
        return CellRange();
    return CellRange(r1, c1, r2, c2);
}

QString CellRange::columnName(int column)
{
    if (column < 1 || column > kMaxColumns)
        return QString();
    QString name;
    while (column > 0) {
        // Subtracting 1 at each step makes the base bijective: 28 gives rem 1 ("B"), then 1 gives
        // rem 0 ("A"), so the name is "AB".
        const int rem = (column - 1) % 26;
        name.prepend(QChar('A' + rem));
        column = (column - 1) / 26;
    }
    return name;
}

QString CellRange::toString() const
{
    if (!isValid())
        return QString();
    const QString first = columnName(m_firstColumn) + QString::number(m_firstRow);
    // The corners are stored normalized, so "B2:A1" prints as "A1:B2".
    if (rowCount() == 1 && columnCount() == 1)
        return first;
    return first + QLatin1Char(':') + columnName(m_lastColumn) + QString::number(m_lastRow);
}
