#pragma once

#include "recordtablemodel.h"

// Insulation-resistance records, live and read back from the tester's memory: number, time,
// value, unit, output voltage and origin.
class DataModel : public RecordTableModel
{
    Q_OBJECT
public:
    explicit DataModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QVariant cellText(const DmmData& record, int row, int column) const override;
    QVariant headerText(int section) const override;
};
