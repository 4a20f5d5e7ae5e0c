#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

// Appends whole lines to one file through a buffer that reaches the file within half a second.
// Only complete lines reach the file: when a write fails part-way, the file is cut back to
// its last complete line and the writer stops until it is opened again.
class JournalWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 500;
    static constexpr int kMaxBufferBytes = 256 * 1024;

    explicit JournalWriter(QObject* parent = nullptr);
    ~JournalWriter() override;

    // Opens path for appending; a file that exists is first cut back to its last line break,
    // and header goes in only when the file is empty. False (with errorString) on failure.
    bool open(const QString& path, const QByteArray& header);
    // Creates path, which must not exist yet, and writes header. False (with errorString) when
    // the file cannot be made; exists then says whether another file had the name.
    bool create(const QString& path, const QByteArray& header, bool* exists = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

    // Takes one line, line break included; written at the latest kFlushIntervalMs later.
    void append(const QByteArray& line);
    // Hands the buffer to the operating system.
    bool flush();
    // flush() and then waits until the data is on the disk.
    bool sync();
    void close();

signals:
    // A write failed; the file holds every line up to the last successful flush.
    void failed(const QString& reason);

private:
    bool openFile(const QString& path, const QByteArray& header, QIODevice::OpenMode extra);
    bool cutToLastLine(const QByteArray& header);
    void fail(const QString& reason);

    QFile m_file;
    QByteArray m_buffer;
    QTimer* m_timer;
    qint64 m_committed = 0;
    QString m_error;
};
