#pragma once

#include <QByteArray>
#include <QString>

class WorkbookData;

// Lays out a workbook as the BIFF8 records of an Excel 97-2003 "Workbook" stream: globals
// (fonts, number formats, cell formats, sheet list, shared strings) followed by one substream
// per worksheet. The file format holds 65536 rows and 256 columns per sheet; rows past that
// continue on further sheets named "<name> (2)", "<name> (3)", ... so that nothing is lost.
class BiffWriter
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    // No record carries more data than this; longer data goes on in CONTINUE records.
    static constexpr int kMaxRecordData = 8224;
    // The stream is padded to this size so that it lives in regular sectors of the container.
    static constexpr int kMinStreamSize = 4096;

    // The stream, or an empty array with *error set when the workbook holds something the
    // format cannot express (a cell right of column IV).
    static QByteArray workbookStream(const WorkbookData& book, QString* error = nullptr);

    // Writes the workbook as an Excel 97-2003 file (the stream in a compound file), replacing
    // the file atomically. False, with the old file untouched and no new file, when it cannot.
    static bool saveWorkbook(const WorkbookData& book, const QString& path, QString* error = nullptr);
};
