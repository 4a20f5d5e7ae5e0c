/*
 * Judges a path before replay: folders, non-regular files and files that fail to open are refused
 * with a reason, then at most kHeadBytes are read and their first line is tested.
 */
#include "sessionfilecheck.h"

#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString SessionFileCheck::problem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QCoreApplication::translate("SessionFileCheck", "a folder, not a file");
    // A FIFO or a device would block the reader or feed it for ever.
    if (info.exists() && !info.isFile())
        return QCoreApplication::translate("SessionFileCheck", "not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (!looksLikeJournal(file.read(kHeadBytes)))
        return QCoreApplication::translate("SessionFileCheck", "not a session journal");
    return QString();
}

bool SessionFileCheck::looksLikeJournal(const QByteArray& head)
{
    // Keeps the first line with its newline; with no newline indexOf gives -1, left(0) is empty,
    // and the whole head is tried instead.
    QByteArray line = head.left(head.indexOf('\n') + 1);
    if (line.isEmpty())
        line = head;
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    if (line.trimmed() == JournalFormat::headerLine().trimmed())
        return true;
    // A file without the header still passes if the reader yields one entry from that first line
    // alone.
    QBuffer buffer(&line);
    buffer.open(QIODevice::ReadOnly);
    JournalReader reader(&buffer);
    JournalEntry entry;
    return reader.next(&entry);
}
