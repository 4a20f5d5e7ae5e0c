#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class DmmData;
class JournalWriter;

// The journal of one run of the program: a CSV file in the sessions folder, named by the
// start of the run, created with the first record. When the folder or the file cannot be
// written the run goes on without it; failed() says so once, and retry() tries again.
class SessionJournal : public QObject
{
    Q_OBJECT
public:
    explicit SessionJournal(QObject* parent = nullptr);
    ~SessionJournal() override;

    // <user data folder>/sessions.
    static QString defaultDirectory();
    void setDirectory(const QString& dir) { m_dir = dir; }
    QString directory() const { return m_dir; }
    // Names the file; the construction time unless set before the first record.
    void setStartTime(const QDateTime& start) { m_start = start; }

    // The file being written; empty before the first record and after a failure to create it.
    QString filePath() const { return m_path; }
    bool isFailed() const { return m_failed; }
    QString errorString() const { return m_error; }

    void appendRecord(const DmmData& record);
    // mode: the kind whose table was cleared.
    void appendDelete(int mode);
    // Hands everything to the operating system and waits for the disk.
    void sync();
    // After a failure: the next record tries the folder and the file again.
    void retry();

signals:
    void failed(const QString& reason);

private:
    static constexpr int kMaxSuffix = 1000;

    bool ensureOpen();
    bool createFile();
    void append(const QByteArray& line);
    void setFailed(const QString& reason);

    JournalWriter* m_writer;
    QString m_dir;
    QDateTime m_start;
    QString m_path;
    QString m_error;
    bool m_failed = false;
};
