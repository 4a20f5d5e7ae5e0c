#include "optionslocation.h"

#include <QDir>
#include <QFileInfo>

OptionsLocation::OptionsLocation(const QString& programDir, const QString& userDir, const QString& fileName)
    : m_programFile(QDir(programDir).filePath(fileName)), m_userFile(QDir(userDir).filePath(fileName)),
      m_besideProgram(isWritableFolder(programDir) || userDir.isEmpty())
{
}

QString OptionsLocation::readPath() const
{
    if (m_besideProgram)
        return m_programFile;
    // exists() is false for a dangling link, which the reader would refuse anyway.
    const QFileInfo user(m_userFile);
    return user.exists() || user.isSymLink() ? m_userFile : m_programFile;
}

QString OptionsLocation::writePath() const
{
    return m_besideProgram ? m_programFile : m_userFile;
}

bool OptionsLocation::isWritableFolder(const QString& dir)
{
    const QFileInfo info(dir);
    return !dir.isEmpty() && info.isDir() && info.isWritable();
}
