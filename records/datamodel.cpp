/*
 * Fills the six-column insulation table from each record through cellText and headerText; a record
 * whose origin cannot be found shows blank time and type cells.
 */
#include "datamodel.h"

#include "dmmdata.h"
#include "readingtexts.h"
#include "recordkind.h"

DataModel::DataModel(QObject* parent) : RecordTableModel(parent) {}

int DataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant DataModel::cellText(const DmmData& r, int row, int column) const
{
    // Looked up once per cell, since columns 1 and 5 both depend on it.
    const std::optional<RecordOrigin> origin = recordOrigin(r);
    switch (column) {
    case 0:
        // Numbering starts at one, so row 0 shows 1.
        return row + 1;
    case 1:
        if (!origin)
            return QVariant();
        // Live records show when they were received; records of any other origin show when they
        // were measured.
        return ReadingTexts::tableTime(*origin == RecordOrigin::Live ? r.receiveTime() : r.measureTime());
    case 2:
        return r.valueText();
    case 3:
        return ReadingTexts::resistanceUnit(r.unitPrefix());
    case 4:
        return ReadingTexts::voltsText(r.outputVoltage());
    case 5:
        if (!origin)
            return QVariant();
        return ReadingTexts::originText(*origin);
    }
    return QVariant();
}

QVariant DataModel::headerText(int section) const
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
    case 4:
        return tr("Voltage");
    case 5:
        return tr("Type");
    }
    return QVariant();
}
