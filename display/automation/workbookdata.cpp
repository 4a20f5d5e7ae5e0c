/*
 * Keeps a workbook's sheets and writes them as a legacy Excel file. BiffWriter builds the workbook
 * stream and CompoundFileWriter wraps it under the stream name Workbook. QSaveFile then puts the
 * file on disk.
 */
#include "workbookdata.h"

#include "biffwriter.h"
#include "compoundfilewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

WorkbookData::WorkbookData()
{
    m_sheets.push_back(Sheet{QStringLiteral("Sheet1"), SheetData()});
}

bool WorkbookData::setSheetName(int index, const QString& name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    // A name must be non-empty, at most maxSheetNameLength characters, and must not begin or end
    // with an apostrophe.
    if (name.isEmpty() || name.size() > maxSheetNameLength || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return false;
    }
    for (int i = 0; i < sheetCount(); ++i) {
        // Names compare without case, so Data and DATA clash. The sheet's own index is skipped, so
        // a sheet can be renamed to a different casing of its own name.
        if (i != index && m_sheets[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    // index must lie in 0..sheetCount()-1.
    m_sheets[size_t(index)].name = name;
    return true;
}

bool WorkbookData::saveAsXls(const QString& path, QString* error) const
{
    QString why;
    const QByteArray stream = BiffWriter::workbookStream(*this, &why);
    // An empty stream means BiffWriter refused the workbook, and its reason goes to error.
    if (stream.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const QByteArray file = CompoundFileWriter::build(QStringLiteral("Workbook"), stream);
    if (QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("%1 is a directory").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // QSaveFile writes beside the target and renames on commit: a failed write (full disk, no
    // permission) leaves no half-written workbook behind.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}
