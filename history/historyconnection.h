#pragma once

#include <QString>
#include <QStringList>

// Where the history lives: an SQLite file or a PostgreSQL server, read from "sqlite:PATH" or
// libpq's URI form "postgresql://user@host:port/db?sslmode=..." (a host that starts with '/'
// is a socket folder). A password found in the URI or typed at connect is kept in memory only;
// without one, libpq looks in PGPASSWORD, ~/.pgpass or a service file as it always does.
struct HistoryConnection
{
    enum class Engine
    {
        SQLite,
        PostgreSQL
    };
    Engine engine = Engine::SQLite;
    QString sqlitePath;

    QString host;
    int port = -1;
    QString database;
    QString user;
    QString password;
    QStringList options; // libpq connect options, "key=value" (sslmode, service, connect_timeout...)

    static bool parse(const QString& url, HistoryConnection* connection, QString* error);
    // AppDataLocation/history.sqlite, beside the session journals.
    static HistoryConnection embeddedDefault();
    static QString embeddedDefaultPath();
    // The setting as a user reads it back, never with the password.
    QString toDisplayString() const;
};
