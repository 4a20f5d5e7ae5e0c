/*
 * Runs a modal save dialog and makes sure the returned name carries the default suffix, even when
 * a platform dialog did not add it.
 */
#include "savefiledialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString SaveFileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& defaultSuffix, const QString& defaultName)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog adds the suffix before it asks about overwriting; a platform dialog
    // that ignores it is caught up with below.
    dialog.setDefaultSuffix(defaultSuffix);
    if (!defaultName.isEmpty())
        dialog.selectFile(defaultName);
    // Cancelling or closing the dialog gives an empty path.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog with no file also yields an empty path.
    if (files.isEmpty() || files.first().isEmpty())
        return QString();
    return withSuffix(files.first(), defaultSuffix);
}

QString SaveFileDialog::withSuffix(const QString& fileName, const QString& defaultSuffix)
{
    // A name that already has any suffix keeps it, so "report.txt" stays as it is when the default
    // suffix is pdf.
    if (defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    QString name = fileName;
    // A trailing dot is reused: "report." becomes "report.pdf", not "report..pdf".
    if (!name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.');
    return name + defaultSuffix;
}
