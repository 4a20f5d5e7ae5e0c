#pragma once

#include <QString>

// Where options.xml is read and written. Beside the program when its folder is writable, so
// that a portable copy keeps its settings with it; otherwise in the user's configuration
// folder, which is then also read first when it holds a copy.
class OptionsLocation
{
public:
    OptionsLocation(const QString& programDir, const QString& userDir,
                    const QString& fileName = QStringLiteral("options.xml"));

    // The file to read: none of the two needs to exist.
    QString readPath() const;
    // The file to write; its folder may still have to be made (userDir).
    QString writePath() const;
    // Settings kept beside the program.
    bool besideProgram() const { return m_besideProgram; }

    // A folder that exists and that this process can create a file in.
    static bool isWritableFolder(const QString& dir);

private:
    QString m_programFile;
    QString m_userFile;
    bool m_besideProgram;
};
