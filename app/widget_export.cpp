// Export of the record table on show to an .xls workbook through spreadsheet automation.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "savefiledialog.h"
#include "sheetexporter.h"
#include "ui_widget.h"
#include "widget.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QMessageBox>

namespace {

// What the user sees for each outcome; the texts belong to the window's translation context.
QString resultText(SheetExporter::Result result)
{
    // Saved, like any value the switch does not name, leaves the switch and ends at the success
    // text below.
    switch (result) {
    case SheetExporter::NoServer:
        return Widget::tr("The datas is exported failed, your computer may not have installed excel.");
    case SheetExporter::Failed:
        return Widget::tr("The datas is exported failed.");
    case SheetExporter::Saved:
        break;
    }
    return Widget::tr("The datas is exported successfully.");
}

// Asks for an .xls path, hands the whole model with these headers to the exporter, then reports
// the outcome in a box; a cancelled dialog gives an empty path and nothing happens.
void exportTable(QWidget* window, const QAbstractItemModel& model, const QStringList& headers)
{
    const QString path =
        SaveFileDialog::getSaveFileName(window, Widget::tr("Export the datas to a excel file."),
                                        QStringLiteral("Excel File(*.xls)"), QStringLiteral("xls"));
    if (path.isEmpty())
        return;

    // The exporter is given the path with the platform's own separators.
    const SheetExporter::Result result =
        SheetExporter::exportTable(model, headers, QDir::toNativeSeparators(path));
    QMessageBox::information(window, QString(), resultText(result));
}

} // namespace

void Widget::on_actionExport_triggered()
{
    // The table page on show decides: any kind other than Resistance exports the voltage table.
    if (kindOnShow() == RecordKind::Resistance)
        exportResistance();
    else
        exportVoltage();
}

void Widget::exportResistance()
{
    // Six headers for the resistance table's six columns: number, time, value, unit, voltage and
    // type.
    exportTable(this, *m_dataModel,
                {QStringLiteral("No."), QStringLiteral("Time"), QStringLiteral("Value"),
                 QStringLiteral("Unit"), QStringLiteral("Voltage"), QStringLiteral("Type")});
}

void Widget::exportVoltage()
{
    // Four headers for the voltage table's four columns.
    exportTable(
        this, *m_dataModelVolt,
        {QStringLiteral("No."), QStringLiteral("Time"), QStringLiteral("Value"), QStringLiteral("Unit")});
}
