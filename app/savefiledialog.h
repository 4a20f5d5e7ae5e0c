#pragma once

#include <QString>

class QWidget;

// The save dialogs of the window: QFileDialog::getSaveFileName with one filter, no start
// directory and default options, except that a name typed without a suffix gets the filter's.
class SaveFileDialog
{
public:
    // The chosen path, or an empty text when the user cancels.
    // defaultName, when given, is offered as the file name.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& defaultSuffix, const QString& defaultName = QString());

    // fileName with "." + defaultSuffix appended when its name has no suffix.
    static QString withSuffix(const QString& fileName, const QString& defaultSuffix);
};
