#include "recordtablemodel.h"

#include "dmmdata.h"

#include <algorithm>
#include <iterator>

namespace {
const int kCellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
}

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordTableModel::~RecordTableModel() = default;

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the root; views and proxies rely on cells having none.
    return parent.isValid() ? 0 : int(records.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return kCellAlignment;
    if (role != Qt::DisplayRole)
        return QVariant();
    return cellText(*records.at(size_t(index.row())), index.row(), index.column());
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return headerText(section);
}

bool RecordTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Announcing rows that do not exist would corrupt every attached view.
    const int rows = rowCount();
    if (parent.isValid() || row < 0 || count < 1 || row >= rows)
        return false;
    const int last = qMin(row + count - 1, rows - 1);
    beginRemoveRows(parent, row, last);
    records.erase(records.begin() + row, records.begin() + last + 1);
    endRemoveRows();
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void RecordTableModel::addData(DmmData* data)
{
    addData(std::unique_ptr<DmmData>(data));
}

void RecordTableModel::addData(std::unique_ptr<DmmData> data)
{
    if (!data)
        return;
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    records.push_back(std::move(data));
    endInsertRows();
}

void RecordTableModel::appendRecord(std::unique_ptr<DmmData> record)
{
    addData(std::move(record));
}

void RecordTableModel::appendRecords(std::vector<std::unique_ptr<DmmData>> added)
{
    added.erase(std::remove(added.begin(), added.end(), nullptr), added.end());
    if (added.empty())
        return;
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n + int(added.size()) - 1);
    records.insert(records.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    endInsertRows();
}

void RecordTableModel::expectRecords(qint64 more)
{
    // An eighth over, so that a count a little short does not copy them all again at the end.
    const qint64 needed = qint64(records.size()) + more;
    if (more > 0 && qint64(records.capacity()) < needed)
        records.reserve(size_t(needed + needed / 8));
}

std::vector<std::unique_ptr<DmmData>> RecordTableModel::takeRecords()
{
    std::vector<std::unique_ptr<DmmData>> taken;
    if (rowCount() == 0)
        return taken;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    taken.swap(records);
    endRemoveRows();
    return taken;
}

void RecordTableModel::clearData()
{
    if (rowCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    records.clear();
    endRemoveRows();
}

const DmmData* RecordTableModel::record(int row) const
{
    return row >= 0 && row < rowCount() ? records.at(size_t(row)).get() : nullptr;
}
