#include "datamodelvolt.h"

#include "dmmdata.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const int kCellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

DataModelVolt::DataModelVolt(QObject* parent) : QAbstractTableModel(parent) {}

DataModelVolt::~DataModelVolt()
{
    qDeleteAll(records);
}

int DataModelVolt::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the root; views and proxies rely on cells having none.
    return parent.isValid() ? 0 : records.size();
}

int DataModelVolt::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return 4;
}

QVariant DataModelVolt::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return kCellAlignment;
    if (role != Qt::DisplayRole)
        return QVariant();

    const DmmData* r = records.at(index.row());
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1:
        return r->receiveTime().toString(kTimeFormat);
    case 2:
        return r->valueText();
    case 3:
        return QStringLiteral("V%1").arg(r->isDC() ? QStringLiteral("DC") : QStringLiteral("AC"));
    }
    return QVariant();
}

QVariant DataModelVolt::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("NO.");
    case 1:
        return tr("Time");
    case 2:
        return tr("Value");
    case 3:
        return tr("Unit");
    }
    return QVariant();
}

bool DataModelVolt::removeRows(int row, int count, const QModelIndex& parent)
{
    // Announcing rows that do not exist would corrupt every attached view.
    if (parent.isValid() || row < 0 || count < 1 || row >= records.size())
        return false;
    const int last = qMin(row + count - 1, records.size() - 1);
    beginRemoveRows(parent, row, last);
    for (int i = last; i >= row; --i)
        delete records.takeAt(i);
    endRemoveRows();
    return true;
}

Qt::ItemFlags DataModelVolt::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void DataModelVolt::addData(DmmData* data)
{
    if (!data)
        return;
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    records.append(data);
    endInsertRows();
}

void DataModelVolt::clearData()
{
    if (rowCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    qDeleteAll(records);
    records.clear();
    endRemoveRows();
}

const DmmData* DataModelVolt::record(int row) const
{
    return row >= 0 && row < records.size() ? records.at(row) : nullptr;
}
