#pragma once

#include "axdispatch.h"
#include "cellrange.h"

class WorkbookData;

// A rectangle of cells on one worksheet. Value (or Value2) writes one value into every cell, or
// a matrix (a list of rows, each a list of values) cell by cell from the top left; a flat list is
// one row, repeated for every row of the range. Values are converted as CellInput describes.
// NumberFormat sets the format of every cell; formats set before values decide how texts are
// read. Reading Value gives a cell's value, or for several cells a list of rows.
class ExcelRange : public AxDispatch
{
public:
    // Writes of one value or one format to more cells, and reads of more, are refused rather
    // than exhausting memory.
    static constexpr qint64 kMaxCellsPerWrite = qint64(8) * 1048576;

    ExcelRange(std::shared_ptr<WorkbookData> book, int sheet, const CellRange& range);

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

private:
    bool putValue(const QVariant& value);
    bool putNumberFormat(const QVariant& value);
    QVariant cellValue(int row, int column) const;

    std::shared_ptr<WorkbookData> m_book;
    int m_sheet;
    CellRange m_range;
};
