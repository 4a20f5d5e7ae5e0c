/*
 * Runs statements for the history store and turns driver errors into HistoryError. Each run either
 * succeeds or fills *error from the query's last error through classify. begin, commit and
 * rollback bracket a write transaction. nullable and toOptional carry an absent double to a typed
 * SQL NULL and back.
 */
#include "historysql.h"

#include <QSqlError>

namespace HistorySql {

// Values are bound by position in the order given, so they must match the ? placeholders of sql
// one for one. error is written on failure without a null check, so callers must pass one.
bool run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values, HistoryError* error)
{
    if (!query.prepare(sql)) {
        *error = classify(query.lastError());
        return false;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        *error = classify(query.lastError());
        return false;
    }
    return true;
}

bool run(QSqlDatabase& db, const QString& sql, HistoryError* error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = classify(q.lastError());
        return false;
    }
    return true;
}

bool begin(QSqlDatabase& db, Engine engine, HistoryError* error)
{
    return run(db, engine == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
               error);
}

bool commit(QSqlDatabase& db, HistoryError* error)
{
    return run(db, QStringLiteral("COMMIT"), error);
}

// Any error from ROLLBACK is ignored, so this can be called after any failure, even when no
// transaction is open.
void rollback(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
}

HistoryError classify(const QSqlError& e)
{
    HistoryError out;
    const QString code = e.nativeErrorCode();
    // The message prefers the database's own text and falls back to the driver's, while the text
    // search below looks at both, lowercased.
    const QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
    const QString lower = (e.databaseText() + ' ' + e.driverText()).toLower();
    out.message = text.trimmed();
    // SQLite: 5 busy, 6 locked, 11 corrupt, 26 not a database. PostgreSQL: SQLSTATE.
    if (code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03")) {
        // Busy replaces the engine's text with advice to retry and keeps the original text in
        // parentheses.
        out.kind = HistoryError::Kind::Busy;
        out.message = QStringLiteral("The history database is locked by another program and stayed locked "
                                     "longer than the wait allows; nothing was changed. Try again. (%1)")
                          .arg(text.trimmed());
    } else if (code == QLatin1String("11") || code == QLatin1String("26")) {
        out.kind = HistoryError::Kind::Damaged;
    } else if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
               code == QLatin1String("57P02") || code == QLatin1String("57P03") ||
               lower.contains(QLatin1String("server closed the connection")) ||
               lower.contains(QLatin1String("no connection to the server")) ||
               lower.contains(QLatin1String("terminating connection"))) {
        // The text checks catch a dropped connection that the driver reports without one of these
        // codes.
        out.kind = HistoryError::Kind::ConnectionLost;
        out.message =
            QStringLiteral("The connection to the history database was lost (%1).").arg(text.trimmed());
    } else {
        out.kind = HistoryError::Kind::Other;
    }
    return out;
}

QVariant nullable(const std::optional<double>& value)
{
    // A null QVariant of type Double, so the bound NULL still carries a numeric type.
    return value ? QVariant(*value) : QVariant(QVariant::Double);
}

std::optional<double> toOptional(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

} // namespace HistorySql
