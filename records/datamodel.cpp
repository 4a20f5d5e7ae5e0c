#include "datamodel.h"

#include "dmmdata.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const int kCellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
const QString kOhm = QStringLiteral("\u03A9");
} // namespace

DataModel::DataModel(QObject* parent) : QAbstractTableModel(parent) {}

DataModel::~DataModel()
{
    qDeleteAll(records);
}

int DataModel::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the root; views and proxies rely on cells having none.
    return parent.isValid() ? 0 : records.size();
}

int DataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return 6;
}

QVariant DataModel::data(const QModelIndex& index, int role) const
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
        if (r->dataType() == 1)
            return r->receiveTime().toString(kTimeFormat);
        if (r->dataType() == 0)
            return r->measureTime().toString(kTimeFormat);
        return QVariant();
    case 2:
        return r->valueText();
    case 3:
        return QStringLiteral("%1%2").arg(r->unitPrefix(), kOhm);
    case 4:
        return QStringLiteral("%1V").arg(r->outputVoltage());
    case 5:
        if (r->dataType() == 1)
            return QStringLiteral("Live");
        if (r->dataType() == 0)
            return QStringLiteral("Store");
        return QVariant();
    }
    return QVariant();
}

QVariant DataModel::headerData(int section, Qt::Orientation orientation, int role) const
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
    case 4:
        return tr("Voltage");
    case 5:
        return tr("Type");
    }
    return QVariant();
}

bool DataModel::removeRows(int row, int count, const QModelIndex& parent)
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

Qt::ItemFlags DataModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void DataModel::addData(DmmData* data)
{
    if (!data)
        return;
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    records.append(data);
    endInsertRows();
}

void DataModel::clearData()
{
    if (rowCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    qDeleteAll(records);
    records.clear();
    endRemoveRows();
}

const DmmData* DataModel::record(int row) const
{
    return row >= 0 && row < records.size() ? records.at(row) : nullptr;
}
