#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;

// Writes one record table into a new workbook through the "Excel.Application" automation
// server and saves it as an .xls file. The call sequence is the one the spreadsheet
// application expects; which server answers (Excel via ActiveQt on Windows, our own
// in-process writer elsewhere) is decided by the automation object.
class SheetExporter
{
public:
    enum Result
    {
        Saved,    // the workbook was written
        Failed,   // the server ran but the workbook was not saved, or an object was missing
        NoServer, // "Excel.Application" could not be started
    };

    // headers: the header row, from column A on. nativePath: the target file, with the
    // platform's separators.
    static Result exportTable(const QAbstractItemModel& model, const QStringList& headers,
                              const QString& nativePath);
};
