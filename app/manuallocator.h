#pragma once

#include <QString>
#include <QStringList>

// Where the user manual is looked for: beside the program (a build or a portable copy), then
// in the documentation folder of an installation under a prefix (bin/../share/doc/kx740r).
// Never the working folder, which depends on how the program was started.
class ManualLocator
{
public:
    static const QString& fileName();
    // The places looked at, in order.
    static QStringList candidates(const QString& programDir);
    // The first candidate that is a file; empty when there is none.
    static QString find(const QString& programDir);
};
