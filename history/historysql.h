#pragma once

#include "historyconnection.h"
#include "historyerror.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>
#include <optional>

// Small helpers shared by the schema and the store: statements with bound values, the write
// transaction of each engine, and what an engine's error means to the user.
namespace HistorySql {

using Engine = HistoryConnection::Engine;

// Prepares and runs sql with the values bound in order; false and *error set on failure.
bool run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values, HistoryError* error);
bool run(QSqlDatabase& db, const QString& sql, HistoryError* error);

// SQLite takes the write lock at the start so two writers wait for each other instead of
// failing on the upgrade from a read lock.
bool begin(QSqlDatabase& db, Engine engine, HistoryError* error);
bool commit(QSqlDatabase& db, HistoryError* error);
void rollback(QSqlDatabase& db);

HistoryError classify(const QSqlError& error);
QVariant nullable(const std::optional<double>& value);
std::optional<double> toOptional(const QVariant& value);

} // namespace HistorySql
