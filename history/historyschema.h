#pragma once

#include "historyconnection.h"
#include "historyerror.h"

#include <QSqlDatabase>

// The tables of the history and the steps from each earlier version to the current one.
//   version 1: sites, assets, test_points, tests, readings, schema_version
//   version 2: tests.instrument_serial; index tests_by_point for the trend of a test point
// A database is created or brought up to date in one transaction; one that is newer than this
// program, or holds tables that are not ours, is refused and left exactly as it was.
class HistorySchema
{
public:
    static constexpr int kCurrentVersion = 2;
    static const char* const kTableNames[];

    // where names the database in messages. targetVersion below kCurrentVersion makes a
    // database as an older program did (for the migration tests' fixture).
    static HistoryError prepare(QSqlDatabase& db, HistoryConnection::Engine engine, const QString& where,
                                int targetVersion = kCurrentVersion);
    // The version stored in db, 0 for an empty database; -1 and *error set when it cannot be read
    // or the database holds other tables.
    static int storedVersion(QSqlDatabase& db, HistoryConnection::Engine engine, const QString& where,
                             HistoryError* error);

private:
    static bool applyStep(QSqlDatabase& db, HistoryConnection::Engine engine, int fromVersion,
                          HistoryError* error);
};
