#pragma once

#include <QAbstractTableModel>
#include <QList>

class DmmData;

// Insulation-resistance records, live and read back from the tester's memory, one row each
// in arrival order. The model owns every record it lists.
class DataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataModel(QObject* parent = nullptr);
    ~DataModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Removes and destroys the records of the rows that exist in row .. row + count - 1.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Takes ownership of data and appends it as the last row.
    void addData(DmmData* data);
    // Destroys every record; emits nothing when already empty.
    void clearData();
    // The record of a row, or null outside the table. The model keeps it.
    const DmmData* record(int row) const;

private:
    QList<DmmData*> records;
};
