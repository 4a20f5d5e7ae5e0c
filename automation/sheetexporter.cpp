#include "sheetexporter.h"

#include "axobject.h"
#include "cellrange.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVariant>

namespace {
const char* const kServer = "Excel.Application";
const int kXlWorkbookNormal = -4143; // the server's number for the .xls workbook format

// "@" plus the column count: F for 6 columns, D for 4; past Z the spreadsheet's AA, AB, ...
QString lastColumnLetter(int columns)
{
    return columns <= 26 ? QString(QChar(64 + columns)) : CellRange::columnName(columns);
}
} // namespace

SheetExporter::Result SheetExporter::exportTable(const QAbstractItemModel& model, const QStringList& headers,
                                                 const QString& nativePath)
{
    auto* excel = new AxObject;
    if (!excel->setControl(QString::fromLatin1(kServer))) {
        delete excel;
        return NoServer;
    }

    // Every object obtained, in order; each belongs to the object it was queried from.
    QList<AxObject*> obtained;
    auto take = [&obtained](AxObject* o) {
        if (o)
            obtained << o;
        return o;
    };

    AxObject* workbook = nullptr;
    bool saved = false;
    // Runs the export up to the first object the server does not hand out; that object is
    // never used and the export counts as failed.
    [&] {
        excel->dynamicCall("SetVisible(bool)", false);
        excel->setProperty("DisplayAlerts", false);

        AxObject* workbooks = take(excel->querySubObject("Workbooks"));
        if (!workbooks)
            return;
        workbooks->dynamicCall("Add");
        workbook = take(excel->querySubObject("ActiveWorkBook"));
        if (!workbook)
            return;
        AxObject* sheets = take(workbook->querySubObject("Sheets"));
        if (!sheets)
            return;
        AxObject* sheet = take(sheets->querySubObject("Item(int)", 1));
        if (!sheet)
            return;

        for (int col = 1; col <= headers.size(); ++col) {
            AxObject* cell = take(sheet->querySubObject("Cells(int,int)", 1, col));
            if (!cell)
                return;
            cell->dynamicCall("Value", headers.at(col - 1));
        }

        const int n = model.rowCount(QModelIndex());
        const int m = model.columnCount(QModelIndex());
        const QString lastRow = QString::number(n + 1);
        const QString lastColumn = lastColumnLetter(m);

        AxObject* timeColumn = take(sheet->querySubObject(
            "Range(const QString&)", QStringLiteral("B2:%1%2").arg(QStringLiteral("B"), lastRow)));
        if (!timeColumn)
            return;
        timeColumn->dynamicCall("SetNumberFormat(const QString&)", QStringLiteral("yyyy-MM-dd hh:mm:ss"));

        AxObject* textColumns = take(sheet->querySubObject(
            "Range(const QString&)", QStringLiteral("C2:%1%2").arg(lastColumn, lastRow)));
        if (!textColumns)
            return;
        textColumns->dynamicCall("SetNumberFormat(const QString&)", QStringLiteral("@"));

        AxObject* data = take(sheet->querySubObject("Range(const QString&)",
                                                    QStringLiteral("A2:%1%2").arg(lastColumn, lastRow)));
        if (!data)
            return;
        // All data cells go over in one write, whatever the table size.
        QList<QVariant> rows;
        rows.reserve(n);
        for (int r = 0; r < n; ++r) {
            QList<QVariant> row;
            row.reserve(m);
            for (int c = 0; c < m; ++c)
                row << model.data(model.index(r, c), Qt::DisplayRole);
            rows << QVariant(row);
        }
        data->setProperty("Value", QVariant(rows));

        // The spreadsheet application's SaveAs returns nothing and reports a failure as an
        // exception, so no value with no exception is a save; a value is taken at its word.
        bool raised = false;
        const QMetaObject::Connection watch = QObject::connect(
            workbook, &AxObject::exception, workbook,
            [&raised](int, const QString&, const QString&, const QString&) { raised = true; });
        const QVariant result =
            workbook->dynamicCall("SaveAs(const QString &,int,QString,QString,bool,bool)", nativePath,
                                  kXlWorkbookNormal, QString(""), QString(""), false, false);
        QObject::disconnect(watch);
        saved = result.isValid() ? result.toBool() : !raised;
    }();

    if (workbook)
        workbook->dynamicCall("Close(Boolean)", false);
    excel->dynamicCall("Quit(void)");

    // Children before parents, the application last.
    for (int i = obtained.size() - 1; i >= 0; --i)
        delete obtained.at(i);
    delete excel;
    return saved ? Saved : Failed;
}
