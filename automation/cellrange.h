#pragma once

#include <QString>

// A rectangle of cells in A1 notation, with 1-based rows and columns. Corners given in either
// order describe the same rectangle ("B2:B1" is B1:B2), as in the spreadsheet application.
class CellRange
{
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    CellRange() = default;
    CellRange(int row1, int column1, int row2, int column2);

    // "A1", "$A$1", "A2:F26"; letters in either case. An invalid range for anything else or for
    // a cell outside the grid.
    static CellRange parse(const QString& text);
    // 1 -> "A", 27 -> "AA"; empty outside the grid.
    static QString columnName(int column);

    bool isValid() const { return m_firstRow > 0; }
    int firstRow() const { return m_firstRow; }
    int firstColumn() const { return m_firstColumn; }
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    int rowCount() const { return isValid() ? m_lastRow - m_firstRow + 1 : 0; }
    int columnCount() const { return isValid() ? m_lastColumn - m_firstColumn + 1 : 0; }
    QString toString() const;

private:
    int m_firstRow = 0;
    int m_firstColumn = 0;
    int m_lastRow = 0;
    int m_lastColumn = 0;
};
