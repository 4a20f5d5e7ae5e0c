#include "journalwriter.h"

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

JournalWriter::JournalWriter(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("flushTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(kFlushIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &JournalWriter::flush);
}

JournalWriter::~JournalWriter()
{
    close();
}

bool JournalWriter::create(const QString& path, const QByteArray& header, bool* exists)
{
    // NewOnly (O_EXCL): of two programs that chose the same name, only one gets the file.
    errno = 0;
    const bool created = openFile(path, header, QIODevice::NewOnly);
    if (exists)
        *exists = !created && !m_file.isOpen() && m_file.error() == QFileDevice::OpenError && errno == EEXIST;
    return created;
}

bool JournalWriter::open(const QString& path, const QByteArray& header)
{
    return openFile(path, header, QIODevice::NotOpen);
}

bool JournalWriter::openFile(const QString& path, const QByteArray& header, QIODevice::OpenMode extra)
{
    close();
    m_error.clear();
    m_file.setFileName(path);
    // Unbuffered: the writer's own buffer decides when bytes go out, whole lines only.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered | extra)) {
        m_error = m_file.errorString();
        return false;
    }
    return cutToLastLine(header);
}

bool JournalWriter::cutToLastLine(const QByteArray& header)
{
    // A crash or a full disk may have left half a line at the end.
    qint64 size = m_file.size();
    if (size > 0) {
        qint64 keep = 0;
        constexpr qint64 kTail = 64 * 1024;
        for (qint64 end = size; end > 0 && keep == 0;) {
            const qint64 start = qMax<qint64>(0, end - kTail);
            m_file.seek(start);
            const QByteArray tail = m_file.read(end - start);
            const int nl = tail.lastIndexOf('\n');
            if (nl >= 0)
                keep = start + nl + 1;
            end = start;
        }
        if (keep != size && !m_file.resize(keep)) {
            m_error = m_file.errorString();
            m_file.close();
            return false;
        }
        size = keep;
    }
    m_file.seek(size);
    m_committed = size;
    if (size == 0)
        m_buffer = header;
    return size == 0 ? flush() : true;
}

void JournalWriter::append(const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    m_buffer += line;
    if (m_buffer.size() >= kMaxBufferBytes)
        flush();
    else if (!m_timer->isActive())
        m_timer->start();
}

bool JournalWriter::flush()
{
    m_timer->stop();
    if (!m_file.isOpen())
        return false;
    if (m_buffer.isEmpty())
        return true;
    // A short write sets no error; the write of the rest then fails with the system's reason
    // (a full disk, a file-size limit).
    for (qint64 done = 0; done < m_buffer.size();) {
        errno = 0;
        const qint64 written = m_file.write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0) {
            fail(errno != 0 ? QString::fromLocal8Bit(strerror(errno)) : m_file.errorString());
            return false;
        }
        done += written;
    }
    m_committed += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool JournalWriter::sync()
{
    if (!flush())
        return false;
#ifdef Q_OS_UNIX
    if (::fdatasync(m_file.handle()) != 0) {
        fail(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
#endif
    return true;
}

void JournalWriter::close()
{
    if (!m_file.isOpen())
        return;
    sync();
    m_file.close();
}

void JournalWriter::fail(const QString& reason)
{
    m_error = reason.isEmpty() ? tr("write error") : reason;
    m_timer->stop();
    m_buffer.clear();
    // Leave no half line behind: whatever follows later must start on a line of its own.
    m_file.resize(m_committed);
    m_file.close();
    emit failed(m_error);
}
