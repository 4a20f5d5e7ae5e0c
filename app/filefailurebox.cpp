/*
 * Shows a modal warning whose informative text names the file and the reason. detail() joins them,
 * with the path's separators converted to the platform's.
 */
#include "filefailurebox.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

void FileFailureBox::warn(QWidget* parent, const QString& path, const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    QCoreApplication::translate("Widget", "Can not open file."), QMessageBox::Ok, parent);
    box.setInformativeText(detail(path, reason));
    box.exec();
}

QString FileFailureBox::detail(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("Widget", "%1: %2").arg(QDir::toNativeSeparators(path), reason);
}
