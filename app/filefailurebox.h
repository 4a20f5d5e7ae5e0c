#pragma once

#include <QString>

class QWidget;

// The window's "Can not open file." warning, with the file and the system's reason below it
// so that the user knows what to look at.
class FileFailureBox
{
public:
    static void warn(QWidget* parent, const QString& path, const QString& reason);
    // "path: reason", the path in the system's own spelling.
    static QString detail(const QString& path, const QString& reason);
};
