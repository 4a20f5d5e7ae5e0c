#include "optionslocation.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // Tried rather than judged from permission bits, which Windows does not show and which
    // a read-only mount or an access control list overrides.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".options-XXXXXX")));
    return probe.open();
}
