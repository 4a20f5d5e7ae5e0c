#pragma once

#include "historyconnection.h"
#include "historyerror.h"
#include "historypath.h"
#include "historyreading.h"
#include "historytest.h"
#include "historytreerow.h"
#include "historytrendpoint.h"

#include <QString>
#include <QVector>

// The history of every asset in one database: an SQLite file (created on the first save) or a
// PostgreSQL server. Each test is saved in a transaction of its own under site → asset → test
// point, created when new; a test already saved (same journal hash and start) is refused. An
// SQLite file that is damaged, of another program or of a newer schema is refused and never
// written. Every value reaches the engine as a bound parameter.
class HistoryDatabase
{
public:
    enum class SaveOutcome
    {
        Saved,
        AlreadySaved,
        Failed
    };
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // How long a save waits for another program's lock before it gives up; set before open().
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    bool open(const HistoryConnection& connection);
    void close();
    bool isOpen() const { return m_open; }
    const HistoryConnection& connection() const { return m_connection; }
    // 0 while an SQLite file waits for its first save.
    int schemaVersion() const { return m_schemaVersion; }
    const HistoryError& lastError() const { return m_error; }

    SaveOutcome save(const HistoryPath& where, const HistoryTest& test);

    // Sorted by site, asset, point; the filter keeps rows where any of the three names
    // contains it (case-insensitive).
    QVector<HistoryTreeRow> tree(const QString& filter = QString());
    // 0 when there is no such point.
    qint64 findPoint(const HistoryPath& path);
    // Oldest first, without their readings.
    QVector<HistoryTest> tests(qint64 pointId);
    QVector<HistoryReading> readings(qint64 testId);
    // Oldest first.
    QVector<HistoryTrendPoint> trend(qint64 pointId);

private:
    bool connectDriver();
    bool ready();
    bool createPendingFile();
    qint64 ensureId(const QString& table, const QString& parentColumn, qint64 parentId, const QString& name);
    bool insertReadings(qint64 testId, const QVector<HistoryReading>& readings);
    QString existingLocation(const HistoryTest& test);
    void setError(HistoryError::Kind kind, const QString& message);

    QString m_name;
    HistoryConnection m_connection;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    bool m_open = false;
    bool m_pendingFile = false;
    bool m_needsReconnect = false;
    int m_schemaVersion = 0;
    HistoryError m_error;
};
