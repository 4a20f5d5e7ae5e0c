/*
 * Builds the manual's candidate paths from the program folder and returns the first that exists as
 * a file.
 */
#include "manuallocator.h"

#include <QDir>
#include <QFileInfo>

const QString& ManualLocator::fileName()
{
    static const QString name = QStringLiteral("Software User Manual.pdf");
    return name;
}

QStringList ManualLocator::candidates(const QString& programDir)
{
    const QDir dir(programDir);
    // cleanPath folds the "..", so for a program in /usr/bin the second candidate is
    // /usr/share/doc/kx740r/ plus the name.
    return {QDir::cleanPath(dir.filePath(fileName())),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/doc/kx740r/") + fileName()))};
}

QString ManualLocator::find(const QString& programDir)
{
    for (const QString& path : candidates(programDir)) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
