#pragma once

#include <QSqlDatabase>
#include <QString>

// The engine a history suite runs on. KX_HISTORY_ENGINE=postgresql asks for the server named by
// KX_TEST_PG; without one the run is skipped, or fails when KX_TEST_PG_REQUIRED is set. Otherwise
// SQLite files.
class HistoryTestEngine
{
public:
    static HistoryTestEngine fromEnvironment()
    {
        HistoryTestEngine e;
        if (qgetenv("KX_HISTORY_ENGINE") != "postgresql")
            return e;
        e.postgres = true;
        e.url = QString::fromLocal8Bit(qgetenv("KX_TEST_PG"));
        if (e.url.isEmpty() && qEnvironmentVariableIsSet("KX_TEST_PG_REQUIRED"))
            e.failure = QStringLiteral("KX_TEST_PG_REQUIRED is set but KX_TEST_PG names no server");
        else if (e.url.isEmpty())
            e.skip = QStringLiteral("No PostgreSQL server: set "
                                    "KX_TEST_PG=postgresql://user@/db?host=/socket/dir&port=N "
                                    "(scripts/test.sh starts one)");
        return e;
    }

    bool driverAvailable() const { return QSqlDatabase::isDriverAvailable(postgres ? "QPSQL" : "QSQLITE"); }

    bool postgres = false;
    QString url;     // the PostgreSQL server's
    QString skip;    // why the suite cannot run here
    QString failure; // why it must not be skipped
};
