/*
 * Fills the four-column voltage table from each record; it has no origin column and shows the
 * receive time for every record.
 */
#include "datamodelvolt.h"

#include "dmmdata.h"
#include "readingtexts.h"

DataModelVolt::DataModelVolt(QObject* parent) : RecordTableModel(parent) {}

int DataModelVolt::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant DataModelVolt::cellText(const DmmData& r, int row, int column) const
{
    switch (column) {
    case 0:
        // Row 0 shows 1.
        return row + 1;
    case 1:
        return ReadingTexts::tableTime(r.receiveTime());
    case 2:
        return r.valueText();
    case 3:
        // The unit text depends only on whether the reading is DC.
        return ReadingTexts::voltageUnit(r.isDC());
    }
    return QVariant();
}

QVariant DataModelVolt::headerText(int section) const
{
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
