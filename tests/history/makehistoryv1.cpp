// Made tests/history/data/history-v1.sqlite, the file the first history schema wrote, which the
// migration test opens. Kept to show how it was made; not run by the tests.
//   makehistoryv1 OUT.sqlite
#include "historyschema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

namespace {

// Binds the values in order to the positional placeholders. On failure it prints the driver's
// error to stderr and returns false.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

} // namespace

// Exits with 2 on a wrong argument count, 1 if any step failed, and 0 otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // A fresh file, so the schema is created on an empty database.
    QFile::remove(path);
    bool ok = true;
    {
        // The named connection and the inner block let db and q be destroyed before removeDatabase
        // drops "v1".
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // Set before any table exists, since the page size applies to a new database.
        ok = ok && q.exec("PRAGMA page_size = 1024");
        // Creates schema version 1 before any rows are inserted.
        ok = ok && !HistorySchema::prepare(db, HistoryConnection::Engine::SQLite, path, 1).isError();
        ok = ok && exec(q, "INSERT INTO sites (name) VALUES (?)", {QString("Plant \"Nord\"; Halle 2/B")});
        ok = ok && exec(q, "INSERT INTO assets (site_id, name) VALUES (1, ?)", {QString("Motor 3 – Pumpe")});
        ok = ok && exec(q, "INSERT INTO test_points (asset_id, name) VALUES (1, ?)", {QString("U–E")});
        // Twenty-one placeholders, matched in order by each value list. Point 1, 1000 V preset, 40
        // °C reference, winding, class and criterion are fixed.
        const char* insertTest =
            "INSERT INTO tests (point_id, saved_at, start_utc, end_utc, duration_s, preset_voltage_v,"
            " insulation_temperature_c, reference_temperature_c, winding_type, thermal_class, r15_ohm, "
            "r30_ohm,"
            " r60_ohm, r600_ohm, r600_over_range, dar, dar15, pi, tester_dar, tester_pi, r60_corrected_ohm,"
            " correction_factor, verdict, verdict_reason, criterion, criterion_min_ohm, criterion_min_pi,"
            " journal_file, journal_sha256) VALUES (1, ?, ?, ?, ?, 1000, ?, 40, 'form', 'F', ?, ?, ?, ?, ?, "
            "?, ?,"
            " ?, ?, ?, ?, ?, ?, ?, 'IEEE 43 form-wound', 100000000, 2.0, ?, ?)";
        // Duration 600 s matches start to end. The ratios agree with the resistances: 2.36e9/1.8e9
        // ≈ 1.31, 2.36e9/1.2e9 ≈ 1.97, 5.664e9/2.36e9 = 2.40. Also 2.36e9 × 0.25 = 0.59e9.
        ok = ok && exec(q, insertTest,
                        {"2024-05-02T08:00:00.000Z",
                         "2024-04-02T09:00:00.000Z",
                         "2024-04-02T09:10:00.000Z",
                         600.0,
                         20.0,
                         1.2e9,
                         1.8e9,
                         2.36e9,
                         5.664e9,
                         0,
                         1.31,
                         1.97,
                         2.40,
                         1.30,
                         2.40,
                         0.59e9,
                         0.25,
                         "pass",
                         "",
                         "session-2024-04-02.csv",
                         QString(64, 'a')});
        // A 60 s test with no r600: null doubles store NULL for r600, pi and tester_pi.
        // 1.2e9/1.1e9 ≈ 1.09, 1.2e9/0.9e9 ≈ 1.33, and 1.2e9 × 0.3536 ≈ 0.424e9.
        ok = ok && exec(q, insertTest,
                        {"2025-05-02T08:00:00.000Z",
                         "2025-04-02T09:00:00.000Z",
                         "2025-04-02T09:01:00.000Z",
                         60.0,
                         25.0,
                         0.9e9,
                         1.1e9,
                         1.2e9,
                         QVariant(QVariant::Double),
                         0,
                         1.09,
                         1.33,
                         QVariant(QVariant::Double),
                         1.10,
                         QVariant(QVariant::Double),
                         0.424e9,
                         0.3536,
                         "incomplete",
                         "no 10-minute reading",
                         "session-2025-04-02.csv",
                         QString(64, 'b')});
        // Test 1 gets seq 0 to 4 at 15, 30, 45, 60 and 75 s, with 1.0e9 rising by 0.4e9 up to
        // 2.6e9. The loop stops at the first failure.
        for (int i = 0; ok && i < 5; ++i)
            ok = exec(q,
                      "INSERT INTO readings (test_id, seq, elapsed_s, resistance_ohm, over_range) VALUES "
                      "(1,?,?,?,0)",
                      {i, 15.0 * (i + 1), 1.0e9 + i * 0.4e9});
        // Test 2 gets one over-range reading with a NULL resistance.
        ok = ok && exec(q,
                        "INSERT INTO readings (test_id, seq, elapsed_s, resistance_ohm, over_range) VALUES "
                        "(2,0,1.0,NULL,1)",
                        {});
        ok = ok && q.exec("VACUUM");
        // The message is the connection's last error, which may be empty when the failing step was
        // a query.
        if (!ok)
            std::fprintf(stderr, "failed: %s\n", qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase("v1");
    return ok ? 0 : 1;
}
