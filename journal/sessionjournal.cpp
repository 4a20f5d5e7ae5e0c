#include "sessionjournal.h"

#include "journalformat.h"
#include "journalwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

SessionJournal::SessionJournal(QObject* parent)
    : QObject(parent), m_writer(new JournalWriter(this)), m_dir(defaultDirectory()),
      m_start(QDateTime::currentDateTime())
{
    connect(m_writer, &JournalWriter::failed, this, &SessionJournal::setFailed);
}

SessionJournal::~SessionJournal()
{
    // Whoever listens may be half gone by now.
    m_writer->blockSignals(true);
    m_writer->close();
}

QString SessionJournal::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sessions");
}

void SessionJournal::appendRecord(const DmmData& record)
{
    append(JournalFormat::recordLine(record));
}

void SessionJournal::appendDelete(int mode)
{
    // Before the first record of the run the tables hold nothing this journal knows of.
    if (m_path.isEmpty())
        return;
    append(JournalFormat::deleteLine(mode, QDateTime::currentDateTime()));
    sync();
}

void SessionJournal::sync()
{
    if (m_writer->isOpen())
        m_writer->sync();
}

void SessionJournal::retry()
{
    m_failed = false;
}

void SessionJournal::append(const QByteArray& line)
{
    if (!ensureOpen())
        return;
    m_writer->append(line);
}

bool SessionJournal::ensureOpen()
{
    if (m_writer->isOpen())
        return true;
    if (m_failed)
        return false;
    if (m_path.isEmpty()) {
        if (!QDir().mkpath(m_dir)) {
            setFailed(tr("cannot create the folder %1").arg(QDir::toNativeSeparators(m_dir)));
            return false;
        }
        return createFile();
    }
    // After a failure the same file is taken up again, from its last complete line.
    if (!m_writer->open(m_path, JournalFormat::headerLine())) {
        setFailed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), m_writer->errorString()));
        return false;
    }
    return true;
}

bool SessionJournal::createFile()
{
    // One file per run: a program started in the same second takes the next free name, and the
    // exclusive create settles a race between two that chose the same one.
    const QString stem =
        QStringLiteral("%1/session-%2").arg(m_dir, m_start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString path =
            n == 1 ? stem + QStringLiteral(".csv") : QStringLiteral("%1-%2.csv").arg(stem).arg(n);
        bool exists = false;
        if (m_writer->create(path, JournalFormat::headerLine(), &exists)) {
            m_path = path;
            return true;
        }
        if (!exists || n == kMaxSuffix) {
            // A file made before the header failed to go in is the one a retry takes up.
            if (!exists && QFileInfo::exists(path))
                m_path = path;
            setFailed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), m_writer->errorString()));
            return false;
        }
    }
    return false;
}

void SessionJournal::setFailed(const QString& reason)
{
    m_error = reason;
    if (m_failed)
        return;
    m_failed = true;
    emit failed(reason);
}
