/*
 * Declares the voltage table model, which supplies cell and heading texts to its RecordTableModel
 * base.
 */
#pragma once

#include "recordtablemodel.h"

// Voltage readings: number, time, value and unit.
class DataModelVolt : public RecordTableModel
{
    Q_OBJECT
public:
    explicit DataModelVolt(QObject* parent = nullptr);

    // A valid parent gets no columns.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QVariant cellText(const DmmData& record, int row, int column) const override;
    QVariant headerText(int section) const override;
};
