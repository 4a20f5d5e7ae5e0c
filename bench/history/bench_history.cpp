// The history on SQLite (and on PostgreSQL when KX_TEST_PG names a server): saving a 10-minute
// test at the full line rate, the trend of a test point with 1,000 tests, the tree of 10^4
// assets, and the size of a saved test. Prints figures only; never fails.
#include "historydatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// The tester sends a live frame every 500 ms (the simulator's line rate): 1,200 readings in 10
// minutes. A denser stream of 15 a second is measured beside it.
constexpr int kLineRateReadings = 1200;
// 15 readings a second over the 600-second test.
constexpr int kDenseReadings = 9000;
constexpr int kTrendTests = 1000;
constexpr int kTreeSites = 100;
constexpr int kAssetsPerSite = 100; // 10^4 assets
// Matches the three point names that fillTree inserts for each asset, giving 30,000 test points in
// all.
constexpr int kPointsPerAsset = 3;

// Test n starts n days after 2000-01-01 08:00 UTC, so no two tests overlap. Its readings are
// spread evenly over 600 s: with 1,200 of them they fall 0.5 s apart, the last at 599.5 s, and
// resistance rises by 0.01 % per reading. The journal hash is n padded with zeros to 64
// characters, so it differs between tests.
HistoryTest makeTest(int n, int readings)
{
    HistoryTest t;
    t.start = QDateTime(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 86400);
    t.end = t.start.addSecs(600);
    t.durationSeconds = 600;
    t.presetVoltage = 1000;
    t.conditions.insulationTemperatureC = 25;
    t.conditions.thermalClass = "F";
    t.r15 = HistoryMark::value(1.1e9);
    t.r30 = HistoryMark::value(1.5e9);
    t.r60 = HistoryMark::value(2e9);
    t.r600 = HistoryMark::value(4.8e9);
    t.dar = 1.33;
    t.pi = 2.4;
    t.r60CorrectedOhm = 0.7e9;
    t.correctionFactor = 0.35;
    t.verdict = "pass";
    t.criterion = "IEEE 43 form-wound";
    t.criterionMinimumOhm = 100e6;
    t.criterionMinimumPi = 2;
    t.journalFile = "session.csv";
    t.journalSha256 = QString::number(n).rightJustified(64, '0');
    for (int i = 0; i < readings; ++i)
        t.readings.append({600.0 * i / readings, 1e9 * (1 + i * 1e-4), false});
    return t;
}

// Wall-clock median and worst, in milliseconds, beside the CPU median.
struct Figures
{
    double median;
    double worst;
    double cpuMedian; // process CPU time: the machine's load does not inflate it
};

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Run i receives its index so each run can work on its own data. Wall and CPU times are sorted
// separately, so the CPU median need not come from the same run as the wall median. An even run
// count takes the upper middle, and runs must be at least 1 for the indexing.
Figures measure(int runs, const std::function<void(int)>& work)
{
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = cpuMs();
        timer.start();
        work(i);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuStart);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return {ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2]};
}

void print(const char* engine, const char* what, const Figures& f)
{
    std::printf("%-10s %-52s median %7.1f ms  worst %7.1f ms  cpu %7.1f ms  (goal < 50 ms)\n", engine, what,
                f.median, f.worst, f.cpuMedian);
}

// The inner block ends q and db before removeDatabase, which needs its connection out of use.
// Dropping public with CASCADE removes every table in it; the warning level hides the notices of
// that cascade. The && chain stops at the first step that fails.
bool resetPostgres(const HistoryConnection& c)
{
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-reset");
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
        db.setPassword(c.password);
        QSqlQuery q(db);
        ok = db.open() && q.exec("SET client_min_messages TO warning") &&
             q.exec("DROP SCHEMA public CASCADE") && q.exec("CREATE SCHEMA public");
        if (!ok)
            std::printf("cannot reset %s: %s\n", qPrintable(c.toDisplayString()),
                        qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase("bench-reset");
    return ok;
}

// Fills the tree in one transaction through a plain connection: the figure is the reading.
bool fillTree(const HistoryConnection& c)
{
    bool ok = true;
    {
        // The tables written here are those HistoryDatabase created when run opened this same
        // connection earlier.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            c.engine == HistoryConnection::Engine::SQLite ? "QSQLITE" : "QPSQL", "bench-fill");
        if (c.engine == HistoryConnection::Engine::SQLite) {
            db.setDatabaseName(c.sqlitePath);
        } else {
            db.setHostName(c.host);
            db.setPort(c.port);
            db.setDatabaseName(c.database);
            db.setUserName(c.user);
            db.setPassword(c.password);
        }
        ok = db.open() && db.transaction();
        QSqlQuery site(db), asset(db), point(db);
        // Each prepare runs only if the database opened and the transaction began. RETURNING id
        // hands back the new row's id, read below through next().
        ok = ok && site.prepare("INSERT INTO sites (name) VALUES (?) RETURNING id") &&
             asset.prepare("INSERT INTO assets (site_id, name) VALUES (?, ?) RETURNING id") &&
             point.prepare("INSERT INTO test_points (asset_id, name) VALUES (?, ?)");
        // ok in both loop conditions stops the fill at the first failed insert, and the commit is
        // then skipped.
        for (int s = 0; ok && s < kTreeSites; ++s) {
            site.addBindValue(QString("Site %1").arg(s));
            ok = site.exec() && site.next();
            const qint64 siteId = ok ? site.value(0).toLongLong() : 0;
            // finish releases the returned row so the prepared statement can be executed again
            // with the next bound values.
            site.finish();
            for (int a = 0; ok && a < kAssetsPerSite; ++a) {
                asset.addBindValue(siteId);
                asset.addBindValue(QString("Motor %1").arg(a));
                ok = asset.exec() && asset.next();
                const qint64 assetId = ok ? asset.value(0).toLongLong() : 0;
                asset.finish();
                for (const char* name : {"U–E", "V–E", "W–E"}) {
                    point.addBindValue(assetId);
                    point.addBindValue(QString::fromUtf8(name));
                    ok = ok && point.exec();
                }
            }
        }
        ok = ok && db.commit();
        if (!ok)
            std::printf("filling the tree failed: %s\n", qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase("bench-fill");
    return ok;
}

void run(const char* engine, const HistoryConnection& c)
{
    // Saving a 10-minute test at the full line rate, into a history that already holds some.
    HistoryDatabase db;
    if (!db.open(c)) {
        std::printf("%s: %s\n", engine, qPrintable(db.lastError().message));
        return;
    }
    // Every timed save goes to this one point, so from the second save on its site, asset and
    // point already exist.
    const HistoryPath where{"Plant", "Motor 3", "U–E"};
    const int sizeTests = 20;
    std::vector<HistoryTest> full;
    for (int i = 0; i < sizeTests; ++i)
        full.push_back(makeTest(i, kLineRateReadings));
    // Run i saves full[i], so no run saves the same test twice.
    print(engine, "save one 10-minute test (1,200 readings)", measure(sizeTests, [&](int i) {
              if (db.save(where, full[size_t(i)]) != HistoryDatabase::SaveOutcome::Saved)
                  std::printf("save failed: %s\n", qPrintable(db.lastError().message));
          }));
    // Id 1 is the first test saved into the emptied database.
    print(engine, "read back the readings of one test", measure(10, [&](int) { db.readings(1); }));
    if (c.engine == HistoryConnection::Engine::SQLite) {
        db.close(); // checkpoints the WAL into the file
        // Only the 20 full tests are in the file at this point, so the size divides evenly among
        // them. For example, 2 MB gives about 98 kB per test.
        const double bytes = QFileInfo(c.sqlitePath).size();
        std::printf("%-10s database size per saved 10-minute test: %.0f kB (%d tests of 1,200 readings, "
                    "%.2f MB)\n",
                    engine, bytes / sizeTests / 1024, sizeTests, bytes / 1e6);
        // Reopened so that the dense saves and the trend go through the same HistoryDatabase.
        db.open(c);
    }
    std::vector<HistoryTest> dense;
    for (int i = 0; i < sizeTests; ++i)
        dense.push_back(makeTest(1000 + i, kDenseReadings));
    print(engine, "save one 10-minute test (9,000 readings)", measure(sizeTests, [&](int i) {
              if (db.save(where, dense[size_t(i)]) != HistoryDatabase::SaveOutcome::Saved)
                  std::printf("save failed: %s\n", qPrintable(db.lastError().message));
          }));

    // The trend of a test point with 1,000 tests.
    const HistoryPath trendPoint{"Plant", "Motor 4", "V–E"};
    // These 1,000 untimed saves, each with only 10 readings, give the trend point its history;
    // their outcomes are not checked.
    for (int i = 0; i < kTrendTests; ++i)
        db.save(trendPoint, makeTest(100000 + i, 10));
    const qint64 pointId = db.findPoint(trendPoint);
    print(engine, "trend query of a point with 1,000 tests", measure(20, [&](int) {
              // The point holds exactly the kTrendTests saved above, so any other count means the
              // query lost rows.
              if (db.trend(pointId).size() != kTrendTests)
                  std::printf("trend short\n");
          }));
    print(engine, "table of a point with 1,000 tests", measure(20, [&](int) { db.tests(pointId); }));
    // Closed before fillTree writes through its own plain connection.
    db.close();

    // Opening the tree with 10^4 assets.
    if (!fillTree(c))
        return;
    // Each run opens a fresh database, so this figure includes opening. The two figures that
    // follow separate the open from the tree read.
    print(engine, "open the database and read the tree (10^4 assets)", measure(10, [&](int) {
              HistoryDatabase fresh;
              fresh.open(c);
              // At least, not exactly: the points saved earlier in this run appear in the tree
              // beside the 30,000 filled ones.
              if (fresh.tree().size() < kTreeSites * kAssetsPerSite * kPointsPerAsset)
                  std::printf("tree short\n");
          }));
    print(engine, "open the database alone", measure(10, [&](int) {
              HistoryDatabase fresh;
              fresh.open(c);
          }));
    HistoryDatabase reader;
    reader.open(c);
    print(engine, "read the tree of an open database (10^4 assets)",
          measure(10, [&](int) { reader.tree(); }));
    print(engine, "tree with a search filter (10^4 assets)",
          measure(10, [&](int) { reader.tree("motor 42"); }));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_history [FOLDER]: the SQLite file is kept in FOLDER to look into afterwards.
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    // Starting from no file means ids begin at 1 and the size figure covers only this run's tests.
    QFile::remove(folder + "/history.sqlite");
    HistoryConnection sqlite;
    // parse's result is not checked; an unusable path shows up as the open error printed by run.
    HistoryConnection::parse("sqlite:" + folder + "/history.sqlite", &sqlite, nullptr);
    run("SQLite", sqlite);

    const QString pg = QString::fromLocal8Bit(qgetenv("KX_TEST_PG"));
    HistoryConnection postgres;
    if (pg.isEmpty()) {
        std::printf("PostgreSQL: not measured (KX_TEST_PG names no server)\n");
    } else if (HistoryConnection::parse(pg, &postgres, nullptr) && resetPostgres(postgres)) {
        run("PostgreSQL", postgres);
        resetPostgres(postgres);
    }
    return 0;
}
