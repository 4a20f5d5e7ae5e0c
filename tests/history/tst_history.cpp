// The history database on a real engine: SQLite files in a temporary folder, or the PostgreSQL
// server named by KX_TEST_PG when KX_HISTORY_ENGINE=postgresql. The same cases run on both.
// The test starts copies of itself (--save-child) as the other programs of the concurrency and
// kill tests.
#include "historydatabase.h"
#include "historyschema.h"
#include "historytestengine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <future>
#include <thread>

using Engine = HistoryConnection::Engine;

namespace {

// Hex SHA-256 of the key's UTF-8 bytes, used as the journal hash. The same key always gives the
// same hash, so a test built twice from one key is the same test to the history, and the kill test
// can rebuild sha("batch" + i) to find each reported save.
QString sha(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A 10-minute test as the insulation results hand it over; n readings over range at the start.
HistoryTest makeTest(const QString& key, const QDateTime& start, int readings = 600, int overRangeFirst = 0)
{
    HistoryTest t;
    t.start = start;
    t.end = start.addSecs(600);
    t.durationSeconds = 600;
    t.presetVoltage = 1000;
    t.conditions.insulationTemperatureC = 22.5;
    t.conditions.ambientTemperatureC = 19;
    t.conditions.humidityPercent = 55;
    t.conditions.ratedKv = 6.6;
    t.conditions.windingType = "form";
    t.conditions.thermalClass = "F";
    t.conditions.referenceTemperatureC = 40;
    t.conditions.notes = QString::fromUtf8("after drying; \"Lager\" getauscht ✓");
    t.conditions.operatorName = QString::fromUtf8("J. Müller");
    t.conditions.instrumentSerial = "KX-0042";
    // r15 is an over-range mark rather than a number, so each save also stores a non-numeric mark.
    t.r15 = HistoryMark::overRangeMark();
    t.r30 = HistoryMark::value(1.8e9);
    t.r60 = HistoryMark::value(2.36e9);
    t.r600 = HistoryMark::value(5.664e9);
    t.dar = 1.31;
    t.pi = 2.4;
    t.testerDar = 1.3;
    t.testerPi = 2.4;
    // A deliberately non-round double: 2.36e9 × 0.5 × 0.5^0.75 ≈ 1.18e9 × 0.5946 ≈ 7.016e8. The
    // round trip compares it exactly, so any text or float rounding in storage shows up.
    t.r60CorrectedOhm = 2.36e9 * 0.5 * std::pow(0.5, 0.75);
    t.correctionFactor = 0.2973;
    t.verdict = "pass";
    t.criterion = "IEEE 43: 100 MΩ, form-wound after 1970";
    t.criterionMinimumOhm = 100e6;
    t.criterionMinimumPi = 2.0;
    // File name and hash both come from the key, so tests built from different keys never share a
    // journal.
    t.journalFile = "session-" + key + ".csv";
    t.journalSha256 = sha(key);
    for (int i = 0; i < readings; ++i) {
        HistoryReading r;
        // Evenly spaced over 600 s. With 600 readings that is 1 s apart; with 9000 it is 0.0666… s
        // apart, which has no exact binary form and tests exact storage of doubles.
        r.elapsedSeconds = 600.0 * i / readings;
        // Only the first overRangeFirst readings are marked over range. The default 0 marks none.
        r.overRange = i < overRangeFirst;
        // Over-range readings carry 0 Ω. The others get many significant digits, for example i = 2
        // gives 1e9 × 1.0246913578.
        r.resistanceOhm = r.overRange ? 0 : 1e9 * (1 + i * 0.0123456789);
        t.readings.append(r);
    }
    return t;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields the fixed marker bytes instead of an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Runs as a second program: saves count tests named prefix-N under path, one line per save.
int saveChild(const QStringList& args)
{
    // Argument order: connection URL, point path, name prefix, test count, readings per test. Exit
    // code 2 means bad arguments, 3 means open failed and 4 means a save failed; the reason goes
    // to stderr for the parent to show.
    if (args.size() < 5)
        return 2;
    HistoryConnection c;
    QString error;
    if (!HistoryConnection::parse(args[0], &c, &error))
        return 2;
    HistoryPath where;
    HistoryPath::parsePoint(args[1], &where);
    const QString prefix = args[2];
    const int count = args[3].toInt();
    const int readings = args[4].toInt();
    HistoryDatabase db;
    // A 30 s wait lets two children queue behind each other's write lock instead of failing on the
    // first conflict.
    db.setBusyTimeout(30000);
    if (!db.open(c)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(db.lastError().message));
        return 3;
    }
    // Each test starts one hour after the previous one. Together with the prefix + index key, this
    // makes every save in a batch a distinct test.
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const HistoryTest t = makeTest(prefix + QString::number(i), base.addSecs(i * 3600), readings);
        if (db.save(where, t) != HistoryDatabase::SaveOutcome::Saved) {
            std::fprintf(stderr, "save %d: %s\n", i, qPrintable(db.lastError().message));
            return 4;
        }
        // One flushed line per committed save lets the parent count completed saves while the
        // child is still running. Without the flush, lines could sit in the buffer when the child
        // is killed.
        std::printf("saved %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// Qt Test cases run once per engine chosen at start. init() gives every case (and every data row)
// an empty database. raw() and count() inspect that database through a separate connection, and
// startChild() runs this same executable as a second saving program.
class TstHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savesEveryFieldAndReadsItBack();
    void namesStoredExactly_data();
    void namesStoredExactly();
    void sameTestTwiceIsRefused();
    void treeWithSearch();
    void testsOldestFirstAndTrend();
    void migratesFromVersion1();
    void failedMigrationChangesNothing();
    void newerSchemaIsRefusedUntouched();
    void damagedFileIsRefusedUntouched_data();
    void damagedFileIsRefusedUntouched();
    void lockedDatabaseWaitsThenTells();
    void twoProgramsSaveAtOnce();
    void killedBatchLeavesOnlyWholeTests();
    void serverGoneMidSave();
    void passwordsAndUnreachableServers();

private:
    // The connection every case opens, parsed from url(); an unparsable URL aborts the run.
    HistoryConnection target() const;
    QString url() const;
    // Named side connections, cached by name until cleanup() removes them.
    QSqlDatabase raw(const QString& name);
    // Runs a single-value query through the side connection and returns -1 on failure.
    qint64 count(const QString& sql);
    QProcess* startChild(const QString& prefix, int count, int readings);

    // Stays SQLite until initTestCase() reads the environment.
    Engine m_engine = Engine::SQLite;
    QString m_pgUrl;
    // Holds one subfolder per case for SQLite files, plus the blocker file and absent paths used
    // by the connection-failure case.
    QTemporaryDir m_dir;
    QString m_sqlitePath;
    // Incremented in init(), so each case gets a fresh folder name.
    int m_case = 0;
};

void TstHistory::initTestCase()
{
    // Every SQLite path and the password case's files live in this folder, so nothing can run
    // without it.
    QVERIFY(m_dir.isValid());
    // The environment decides the engine. A reported failure fails the whole run, while a skip
    // reason (for example, no server configured) skips it.
    const HistoryTestEngine engine = HistoryTestEngine::fromEnvironment();
    if (!engine.failure.isEmpty())
        QFAIL(qPrintable(engine.failure));
    if (!engine.skip.isEmpty())
        QSKIP(qPrintable(engine.skip));
    m_engine = engine.postgres ? Engine::PostgreSQL : Engine::SQLite;
    m_pgUrl = engine.url;
    // Missing Qt drivers would make every open fail with a misleading message, so this is checked
    // once up front.
    QVERIFY2(engine.driverAvailable(), "Qt SQL driver missing (libqt5sql5-sqlite / libqt5sql5-psql)");
}

void TstHistory::init()
{
    ++m_case;
    // case1, case2, … — the folder is not created here. The history must create it on the first
    // save, which savesEveryFieldAndReadsItBack checks.
    m_sqlitePath = m_dir.filePath(QString("case%1/history.sqlite").arg(m_case));
    if (m_engine == Engine::PostgreSQL) {
        // Every case starts from an empty database.
        QSqlDatabase db = raw("reset");
        // Dropping the public schema with CASCADE removes every table from the previous case.
        // Raising client_min_messages hides the notice that lists each dropped object.
        QSqlQuery q(db);
        QVERIFY2(q.exec("SET client_min_messages TO warning") && q.exec("DROP SCHEMA public CASCADE") &&
                     q.exec("CREATE SCHEMA public"),
                 qPrintable(q.lastError().text()));
    }
}

void TstHistory::cleanup()
{
    // raw() caches connections by name. Without this removal, the next case's raw("count") would
    // still point at the previous case's file or state.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith("raw-")) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

QString TstHistory::url() const
{
    // SQLite URLs are the "sqlite:" prefix plus the per-case path; the PostgreSQL URL is passed
    // through as given.
    return m_engine == Engine::SQLite ? "sqlite:" + m_sqlitePath : m_pgUrl;
}

HistoryConnection TstHistory::target() const
{
    HistoryConnection c;
    if (!HistoryConnection::parse(url(), &c, nullptr))
        qFatal("bad test URL %s", qPrintable(url()));
    return c;
}

// A plain connection beside the history's own, as another program would hold.
QSqlDatabase TstHistory::raw(const QString& name)
{
    // The "raw-" prefix is what cleanup() looks for when it removes these connections.
    const QString connectionName = "raw-" + name;
    if (QSqlDatabase::contains(connectionName))
        return QSqlDatabase::database(connectionName);
    const HistoryConnection c = target();
    QSqlDatabase db;
    // Built from the parsed target rather than the URL text, so the side connection reaches the
    // same file or server as the history. No password is set on it.
    if (c.engine == Engine::SQLite) {
        db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
        db.setDatabaseName(c.sqlitePath);
    } else {
        db = QSqlDatabase::addDatabase("QPSQL", connectionName);
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
    }
    // A failed open only warns. Later queries on it fail, count() returns -1, and the comparisons
    // report it.
    if (!db.open())
        qWarning("raw connection: %s", qPrintable(db.lastError().text()));
    return db;
}

qint64 TstHistory::count(const QString& sql)
{
    // Reads the first column of the first row. Any query error or empty result gives -1, which no
    // expected count equals.
    QSqlQuery q(raw("count"));
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return -1;
    }
    return q.value(0).toLongLong();
}

QProcess* TstHistory::startChild(const QString& prefix, int count, int readings)
{
    // Parented to the test object, so the process object is freed with it. Separate channels keep
    // the "saved N" lines on stdout apart from error text on stderr.
    auto* p = new QProcess(this);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // Every child targets the same point, Plant/Motor 3/U–E, so concurrent children must share one
    // site, asset and point.
    p->start(QCoreApplication::applicationFilePath(), {"--save-child", url(), "Plant/Motor 3/U–E", prefix,
                                                       QString::number(count), QString::number(readings)});
    return p;
}

void TstHistory::savesEveryFieldAndReadsItBack()
{
    HistoryDatabase db;
    QVERIFY2(db.open(target()), qPrintable(db.lastError().message));
    if (m_engine == Engine::SQLite) {
        // Opening alone must not create the file, and neither may reading the empty tree.
        QVERIFY2(!QFile::exists(m_sqlitePath), "the file is made on the first save, not on open");
        QVERIFY(db.tree().isEmpty());
        QVERIFY(!QFile::exists(m_sqlitePath));
    }
    // 9000 readings with the first 3 over range. The 125 ms in the start time checks that
    // milliseconds survive the round trip.
    HistoryTest t = makeTest("full", QDateTime(QDate(2024, 4, 2), QTime(9, 0, 0, 125), Qt::UTC), 9000, 3);
    t.dar15 = std::nullopt; // absent stays absent
    // A default mark is read back with state Absent, which is different from the over-range mark
    // used for r15.
    t.r600 = HistoryMark();
    const HistoryPath where{"Plant", "Motor 3", "U–E"};
    QCOMPARE(db.save(where, t), HistoryDatabase::SaveOutcome::Saved);
    QCOMPARE(db.schemaVersion(), HistorySchema::kCurrentVersion);
    if (m_engine == Engine::SQLite) {
        QVERIFY(QFile::exists(m_sqlitePath));
        // SQLite files are expected in write-ahead-log journal mode once the history has created
        // them.
        QSqlQuery q(raw("mode"));
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QString("wal"));
    }

    // A second HistoryDatabase reads through its own connection, so the check sees only what was
    // committed, not what is cached in the writer.
    HistoryDatabase reader;
    QVERIFY(reader.open(target()));
    const qint64 point = reader.findPoint(where);
    QVERIFY(point > 0);
    const QVector<HistoryTest> tests = reader.tests(point);
    QCOMPARE(tests.size(), 1);
    const HistoryTest& b = tests[0];
    QVERIFY(b.id > 0);
    // savedAt is set by the save itself, so only closeness to the current time can be checked.
    QVERIFY(qAbs(b.savedAt.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    QCOMPARE(b.start, t.start);
    QCOMPARE(b.end, t.end);
    QCOMPARE(b.durationSeconds, t.durationSeconds);
    QCOMPARE(b.presetVoltage, t.presetVoltage);
    QCOMPARE(b.conditions.insulationTemperatureC, t.conditions.insulationTemperatureC);
    QCOMPARE(b.conditions.ambientTemperatureC, t.conditions.ambientTemperatureC);
    QCOMPARE(b.conditions.humidityPercent, t.conditions.humidityPercent);
    QCOMPARE(b.conditions.ratedKv, t.conditions.ratedKv);
    QCOMPARE(b.conditions.windingType, t.conditions.windingType);
    QCOMPARE(b.conditions.thermalClass, t.conditions.thermalClass);
    QCOMPARE(b.conditions.referenceTemperatureC, t.conditions.referenceTemperatureC);
    QCOMPARE(b.conditions.notes, t.conditions.notes);
    QCOMPARE(b.conditions.operatorName, t.conditions.operatorName);
    QCOMPARE(b.conditions.instrumentSerial, t.conditions.instrumentSerial);
    QVERIFY(b.r15 == HistoryMark::overRangeMark());
    QVERIFY(b.r30 == t.r30);
    QVERIFY(b.r60 == t.r60);
    QCOMPARE(b.r600.state, HistoryMark::State::Absent);
    QCOMPARE(b.dar, t.dar);
    QVERIFY(!b.dar15);
    QCOMPARE(b.pi, t.pi);
    QCOMPARE(b.testerDar, t.testerDar);
    QCOMPARE(b.testerPi, t.testerPi);
    QCOMPARE(b.r60CorrectedOhm, t.r60CorrectedOhm); // exact: no rounding on the way
    QCOMPARE(b.correctionFactor, t.correctionFactor);
    QCOMPARE(b.verdict, t.verdict);
    // makeTest never sets verdictReason, so an empty string must come back.
    QCOMPARE(b.verdictReason, QString());
    QCOMPARE(b.criterion, t.criterion);
    QCOMPARE(b.criterionMinimumOhm, t.criterionMinimumOhm);
    QCOMPARE(b.criterionMinimumPi, t.criterionMinimumPi);
    QCOMPARE(b.journalFile, t.journalFile);
    QCOMPARE(b.journalSha256, t.journalSha256);
    // tests() returns headers only; readings are fetched per test id through readings().
    QVERIFY(b.readings.isEmpty());

    const QVector<HistoryReading> readings = reader.readings(b.id);
    QCOMPARE(readings.size(), 9000);
    // Readings must come back in saved order with bit-identical doubles.
    for (int i = 0; i < readings.size(); ++i) {
        QCOMPARE(readings[i].overRange, t.readings[i].overRange);
        QCOMPARE(readings[i].elapsedSeconds, t.readings[i].elapsedSeconds);
        QCOMPARE(readings[i].resistanceOhm, t.readings[i].resistanceOhm);
    }
}

void TstHistory::namesStoredExactly_data()
{
    // Each row is a site/asset/point path. The rows cover quotes, SQL-looking text, non-Latin
    // characters, slashes, backslashes and the LIKE wildcards % and _, all of which must reach
    // storage as plain text.
    QTest::addColumn<QString>("path");
    QTest::addRow("quotes") << "Plant \"Nord\"/Motor 'M3'/U\"–\"E";
    QTest::addRow("semicolons and SQL") << "a'; DROP TABLE tests; --/b\"); DELETE FROM sites; --/c;";
    QTest::addRow("Unicode") << QString::fromUtf8("Kraftwerk Süd/Generator Ω 2/V–E ⚡ 電動機");
    QTest::addRow("site with slashes") << "Plant/Hall B/Bay 4/Motor/W–E";
    QTest::addRow("backslash and percent") << "C:\\plant\\%_/50%_load/U_E\\";
}

void TstHistory::namesStoredExactly()
{
    QFETCH(QString, path);
    HistoryPath where;
    // Every row must parse as a point path before anything is saved.
    QVERIFY(HistoryPath::parsePoint(path, &where));
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    QCOMPARE(db.save(where, makeTest(path, QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC), 10)),
             HistoryDatabase::SaveOutcome::Saved);
    // A near name (LIKE wildcards, other case) is a different point.
    QCOMPARE(db.findPoint({where.site, where.asset, where.point.toUpper() + "x"}), 0);
    // For example, "U–E" becomes "U–Ex" in the near-name lookup above. An exact-match lookup
    // returns 0 for that name and a positive id only for the stored name.
    const qint64 point = db.findPoint(where);
    QVERIFY(point > 0);
    const QVector<HistoryTreeRow> rows = db.tree();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].site, where.site);
    QCOMPARE(rows[0].asset, where.asset);
    QCOMPARE(rows[0].point, where.point);
    QCOMPARE(rows[0].pointId, point);
    QCOMPARE(rows[0].testCount, 1);
    // Exactly one test row, so the SQL-looking names neither deleted nor added anything.
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 1);
}

void TstHistory::sameTestTwiceIsRefused()
{
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    const HistoryTest t = makeTest("once", QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC), 50);
    // The first save creates Plant, Motor 3 and U–E.
    QCOMPARE(db.save({"Plant", "Motor 3", "U–E"}, t), HistoryDatabase::SaveOutcome::Saved);
    // Under another point too: the key is the journal hash and the start.
    QCOMPARE(db.save({"Plant", "Motor 4", "V–E"}, t), HistoryDatabase::SaveOutcome::AlreadySaved);
    // The refusal is reported as a distinct outcome and error kind, not as a failure.
    QCOMPARE(db.lastError().kind, HistoryError::Kind::AlreadySaved);
    QVERIFY2(db.lastError().message.contains("already in the history under Plant/Motor 3/U–E"),
             qPrintable(db.lastError().message));
    // The message must name the point where the test already is and its start time.
    QVERIFY(db.lastError().message.contains("2024-03-01 10:00:00"));
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM readings"), 50);
    QCOMPARE(count("SELECT COUNT(*) FROM assets"), 1); // the refused save left no new asset

    // Same journal hash, start 15 minutes later: the key differs, so this saves.
    HistoryTest sameJournalLater = t;
    sameJournalLater.start = t.start.addSecs(900);
    QCOMPARE(db.save({"Plant", "Motor 3", "U–E"}, sameJournalLater), HistoryDatabase::SaveOutcome::Saved);
    // Same start, different journal hash: also a new key, so this saves too, for three tests in
    // total.
    HistoryTest otherJournalSameStart = t;
    otherJournalSameStart.journalSha256 = sha("other");
    QCOMPARE(db.save({"Plant", "Motor 3", "U–E"}, otherJournalSameStart),
             HistoryDatabase::SaveOutcome::Saved);
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 3);
}

void TstHistory::treeWithSearch()
{
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    const QDateTime t0(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    // Five points in two sites plus one site name containing a slash. The order deliberately
    // differs from the expected tree order.
    const QList<HistoryPath> paths = {{"Werk B", "pump 2", "U–E"},
                                      {"Werk A", "Motor 3", "V–E"},
                                      {"Werk A", "Motor 3", "U–E"},
                                      {"Werk A", "motor 1", "U–E"},
                                      {"Werk A/Hall 2", "Fan", "W–E"}};
    int n = 0;
    for (const HistoryPath& p : paths) {
        // Each test starts a day later and has its own key n.
        QCOMPARE(db.save(p, makeTest(QString::number(n), t0.addDays(n), 5)),
                 HistoryDatabase::SaveOutcome::Saved);
        ++n;
    }
    // Same start as test "0" but a different journal hash, so Motor 3/V–E ends with 2 tests.
    QCOMPARE(db.save(paths[1], makeTest("again", t0, 5)), HistoryDatabase::SaveOutcome::Saved);

    QStringList all;
    for (const HistoryTreeRow& r : db.tree())
        all << QString("%1|%2|%3|%4").arg(r.site, r.asset, r.point).arg(r.testCount);
    // The expected order is by site, then asset, then point, ignoring case. "motor 1" comes before
    // "Motor 3" here, whereas a plain byte order would put 'M' before 'm'.
    QCOMPARE(all, QStringList({"Werk A|motor 1|U–E|1", "Werk A|Motor 3|U–E|1", "Werk A|Motor 3|V–E|2",
                               "Werk A/Hall 2|Fan|W–E|1", "Werk B|pump 2|U–E|1"}));

    const auto names = [&](const QString& filter) {
        QStringList out;
        for (const HistoryTreeRow& r : db.tree(filter))
            out << r.site + '/' + r.asset + '/' + r.point;
        return out;
    };
    // The filter matches case-insensitively in the asset name, so all three motor points match and
    // "pump 2" does not.
    QCOMPARE(names("MOTOR"), QStringList({"Werk A/motor 1/U–E", "Werk A/Motor 3/U–E", "Werk A/Motor 3/V–E"}));
    // A filter can match the site name; "Werk A/Hall 2" matches "hall".
    QCOMPARE(names("hall"), QStringList({"Werk A/Hall 2/Fan/W–E"}));
    // Lower-case "v–e" with its en dash matches point V–E, so case folding is not limited to
    // ASCII.
    QCOMPARE(names("v–e"), QStringList({"Werk A/Motor 3/V–E"}));
    // No match gives an empty list, not an error.
    QCOMPARE(names("nothing like it"), QStringList());
}

void TstHistory::testsOldestFirstAndTrend()
{
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    const HistoryPath where{"Plant", "Motor 3", "U–E"};
    // The years are saved out of order, so the check after the loop shows that ordering comes from
    // the start time, not the insertion order.
    const QList<int> years = {2023, 2019, 2021};
    for (int year : years) {
        HistoryTest t =
            makeTest(QString::number(year), QDateTime(QDate(year, 6, 1), QTime(7, 30), Qt::UTC), 3);
        // Corrected R60 in ohms is year × 1e6, for example 2019 gives 2.019e9.
        t.r60CorrectedOhm = year * 1e6;
        // 2021 has no PI, while 2019 gets 2.019 and 2023 gets 2.023. This gives the trend a gap in
        // its middle point.
        t.pi = year == 2021 ? std::nullopt : std::optional<double>(year / 1000.0);
        QCOMPARE(db.save(where, t), HistoryDatabase::SaveOutcome::Saved);
    }
    // A test under the neighbouring point must not appear in this point's list or trend.
    QCOMPARE(db.save({"Plant", "Motor 3", "V–E"},
                     makeTest("other point", QDateTime(QDate(2020, 1, 1), QTime(), Qt::UTC), 3)),
             HistoryDatabase::SaveOutcome::Saved);
    const qint64 point = db.findPoint(where);
    QList<int> order;
    for (const HistoryTest& t : db.tests(point))
        order << t.start.date().year();
    QCOMPARE(order, QList<int>({2019, 2021, 2023}));

    const QVector<HistoryTrendPoint> trend = db.trend(point);
    QCOMPARE(trend.size(), 3);
    QCOMPARE(trend[0].start, QDateTime(QDate(2019, 6, 1), QTime(7, 30), Qt::UTC));
    // trend[0] is the oldest test (2019), holding the values set in the loop.
    QCOMPARE(trend[0].r60CorrectedOhm, std::optional<double>(2019e6));
    QCOMPARE(trend[0].pi, std::optional<double>(2.019));
    QVERIFY(!trend[1].pi);
    QCOMPARE(trend[2].r60CorrectedOhm, std::optional<double>(2023e6));
    // The criterion minimums come from makeTest and are carried into every trend point.
    QCOMPARE(trend[2].criterionMinimumOhm, std::optional<double>(100e6));
    QCOMPARE(trend[2].criterionMinimumPi, std::optional<double>(2.0));
    // A trend point's testId can be used with readings(); each of these tests has 3 readings.
    QCOMPARE(db.readings(trend[1].testId).size(), 3);
    // An id with no point behind it gives an empty list.
    QVERIFY(db.tests(point + 1000).isEmpty());
}

void TstHistory::migratesFromVersion1()
{
    if (m_engine == Engine::SQLite) {
        // The case folder must exist before the stored version-1 file can be copied into it.
        QVERIFY(QDir().mkpath(QFileInfo(m_sqlitePath).absolutePath()));
        QVERIFY(QFile::copy(KX_HISTORY_DATA "/history-v1.sqlite", m_sqlitePath));
        // The copy may carry the source file's permissions, so owner read/write is granted to let
        // the migration write to it.
        QFile::setPermissions(m_sqlitePath, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        QSqlDatabase r = raw("v1");
        // Builds the version-1 schema directly on the server. The inserts below add one site,
        // asset, point and test, with names containing quotes, a semicolon and a slash.
        QVERIFY(!HistorySchema::prepare(r, Engine::PostgreSQL, "test", 1).isError());
        QSqlQuery q(r);
        QVERIFY(q.exec("INSERT INTO sites (name) VALUES ('Plant \"Nord\"; Halle 2/B')"));
        QVERIFY(q.exec("INSERT INTO assets (site_id, name) SELECT id, 'Motor 3 – Pumpe' FROM sites"));
        QVERIFY(q.exec("INSERT INTO test_points (asset_id, name) SELECT id, 'U–E' FROM assets"));
        QVERIFY(
            q.exec("INSERT INTO tests (point_id, saved_at, start_utc, end_utc, duration_s, preset_voltage_v,"
                   " reference_temperature_c, r60_ohm, pi, verdict, journal_sha256) SELECT id,"
                   " '2024-05-02T08:00:00.000Z', '2024-04-02T09:00:00.000Z', '2024-04-02T09:10:00.000Z', 600,"
                   " 1000, 40, 2360000000, 2.4, 'pass', 'aaaa' FROM test_points"));
    }
    QSqlQuery column(raw("check"));
    // The version-1 schema has no instrument_serial column, so this query must fail before
    // migration.
    QVERIFY(!column.exec("SELECT instrument_serial FROM tests")); // version 1 had no such column
    // Finishing the query and closing the side connection releases its hold on the file or server
    // before the history migrates.
    column.finish();
    QSqlDatabase::database("raw-check").close();

    HistoryDatabase db;
    QVERIFY2(db.open(target()), qPrintable(db.lastError().message));
    // Opening performs the migration to version 2 and records it in schema_version.
    QCOMPARE(db.schemaVersion(), 2);
    QCOMPARE(count("SELECT version FROM schema_version"), 2);
    const HistoryPath where{"Plant \"Nord\"; Halle 2/B", "Motor 3 – Pumpe", "U–E"};
    const qint64 point = db.findPoint(where);
    QVERIFY(point > 0);
    const QVector<HistoryTest> old = db.tests(point);
    QVERIFY(!old.isEmpty());
    QCOMPARE(old[0].start, QDateTime(QDate(2024, 4, 2), QTime(9, 0), Qt::UTC));
    QVERIFY(old[0].r60 == HistoryMark::value(2.36e9));
    QCOMPARE(old[0].pi, std::optional<double>(2.4));
    QCOMPARE(old[0].verdict, QString("pass"));
    // Tests stored before migration read back an empty instrument serial.
    QCOMPARE(old[0].conditions.instrumentSerial, QString());
    if (m_engine == Engine::SQLite) {
        // Only the stored SQLite file has the second test and the readings checked here; the
        // server setup above inserted a single test without readings.
        QCOMPARE(old.size(), 2);
        QCOMPARE(old[1].r600.state, HistoryMark::State::Absent);
        QCOMPARE(old[1].verdictReason, QString("no 10-minute reading"));
        const QVector<HistoryReading> readings = db.readings(old[0].id);
        QCOMPARE(readings.size(), 5);
        QCOMPARE(readings[3].resistanceOhm, 2.2e9);
        QCOMPARE(db.readings(old[1].id)[0].overRange, true);
    }
    // A save after migration must fill the new column, which the last comparison reads back.
    HistoryTest t = makeTest("after migration", QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC), 5);
    QCOMPARE(db.save(where, t), HistoryDatabase::SaveOutcome::Saved);
    QCOMPARE(db.tests(point).last().conditions.instrumentSerial, QString("KX-0042"));
}

void TstHistory::failedMigrationChangesNothing()
{
    // raw() opens the file directly, so its folder must exist before SQLite can create it.
    if (m_engine == Engine::SQLite)
        QVERIFY(QDir().mkpath(QFileInfo(m_sqlitePath).absolutePath()));
    {
        QSqlDatabase r = raw("v1");
        // Version-1 schema on whichever engine is in use.
        QVERIFY(!HistorySchema::prepare(r, m_engine, "test", 1).isError());
        // The second step's index name is taken: the step fails after its first statement.
        QSqlQuery q(r);
        // With this view present, the index name that migration step 2 wants is taken. The step
        // fails after its first statement has already added a column.
        QVERIFY(q.exec("CREATE VIEW tests_by_point AS SELECT id FROM tests"));
        // Closed, so the side connection holds no lock while the history tries to migrate.
        r.close();
    }
    HistoryDatabase db;
    // Open must fail and report which migration step failed.
    QVERIFY(!db.open(target()));
    QVERIFY2(db.lastError().message.contains("from schema version 1 to 2 failed"),
             qPrintable(db.lastError().message));
    // The version is still 1, and the column added before the failure is gone, so the whole step
    // was rolled back.
    QCOMPARE(count("SELECT version FROM schema_version"), 1);
    QSqlQuery column(raw("check"));
    QVERIFY2(!column.exec("SELECT instrument_serial FROM tests"),
             "the column added before the failure is gone");
}

void TstHistory::newerSchemaIsRefusedUntouched()
{
    {
        // Creates a current-schema database with one test. The scope ends the connection before
        // the schema is altered.
        HistoryDatabase db;
        QVERIFY(db.open(target()));
        QCOMPARE(db.save({"S", "A", "P"}, makeTest("x", QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC), 5)),
                 HistoryDatabase::SaveOutcome::Saved);
    }
    {
        QSqlQuery q(raw("future"));
        // Marks the database as schema 3 and adds a column this program does not know.
        QVERIFY(q.exec("UPDATE schema_version SET version = 3"));
        QVERIFY(q.exec("ALTER TABLE tests ADD COLUMN from_the_future TEXT"));
        q.finish();
        QSqlDatabase::database("raw-future").close();
    }
    // Snapshot of the SQLite file, to prove later that neither the refused open nor the refused
    // save wrote to it.
    const QByteArray before = m_engine == Engine::SQLite ? fileBytes(m_sqlitePath) : QByteArray();
    HistoryDatabase db;
    QVERIFY(!db.open(target()));
    QCOMPARE(db.lastError().kind, HistoryError::Kind::NewerSchema);
    QVERIFY2(db.lastError().message.contains("schema version 3, newer than this program knows (2)"),
             qPrintable(db.lastError().message));
    // After a refused open, save fails instead of opening the database again on its own.
    QCOMPARE(db.save({"S", "A", "P"}, makeTest("y", QDateTime(QDate(2024, 1, 2), QTime(), Qt::UTC), 5)),
             HistoryDatabase::SaveOutcome::Failed);
    QCOMPARE(count("SELECT version FROM schema_version"), 3);
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 1);
    if (m_engine == Engine::SQLite)
        QVERIFY(fileBytes(m_sqlitePath) == before);
}

void TstHistory::damagedFileIsRefusedUntouched_data()
{
    // Each row names a damage keyword, the expected error kind (an int, since the data column is
    // declared as int) and a fragment of the message.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");
    const int damaged = int(HistoryError::Kind::Damaged);
    QTest::addRow("cut at a page boundary") << "cut-page" << damaged << "cut short";
    QTest::addRow("cut mid-page") << "cut-mid" << damaged << "cut short";
    QTest::addRow("empty") << "empty" << damaged << "is empty";
    QTest::addRow("a CSV file") << "csv" << damaged << "is not an SQLite database";
    QTest::addRow("first page overwritten") << "scribbled" << damaged << "damaged or not a database";
    QTest::addRow("another program's database")
        << "foreign" << int(HistoryError::Kind::NotHistory) << "another program";
}

void TstHistory::damagedFileIsRefusedUntouched()
{
    // Only a file can be truncated or overwritten like this.
    if (m_engine != Engine::SQLite)
        QSKIP("damaged files are an SQLite matter");
    QFETCH(QString, damage);
    QFETCH(int, kind);
    QFETCH(QString, says);
    {
        HistoryDatabase db;
        QVERIFY(db.open(target()));
        // Four tests of 2000 readings each make the file larger than 8 pages, so both truncations
        // leave a non-empty, partial file.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                db.save({"S", "A", "P"}, makeTest(QString::number(i),
                                                  QDateTime(QDate(2024, 1, 1 + i), QTime(), Qt::UTC), 2000)),
                HistoryDatabase::SaveOutcome::Saved);
    }
    // Every committed page is in the main file, so damaging that file really damages the data.
    QVERIFY(!QFile::exists(m_sqlitePath + "-wal")); // checkpointed on close: the file holds everything
    QByteArray bytes = fileBytes(m_sqlitePath);
    const int pageSize = 4096;
    QVERIFY(bytes.size() > 8 * pageSize);
    // cut-page drops to half the whole pages: 40 pages (163840 bytes) → 20 pages (81920). cut-mid
    // stops 100 bytes past the midpoint, inside a page.
    if (damage == "cut-page")
        bytes.truncate(bytes.size() / pageSize / 2 * pageSize);
    else if (damage == "cut-mid")
        bytes.truncate(bytes.size() / 2 + 100);
    else if (damage == "empty")
        bytes.clear();
    else if (damage == "csv")
        bytes = "time,resistance\n2024-01-01 08:00:00,1.2e9\n";
    else if (damage == "scribbled")
        bytes.replace(100, pageSize - 100, QByteArray(pageSize - 100, char(0x5a)));
    if (damage == "foreign") {
        // foreign replaces the history with a fresh SQLite database that holds only an unrelated
        // table. The side connection creates it at the same path.
        QFile::remove(m_sqlitePath);
        QSqlQuery q(raw("foreign"));
        QVERIFY(q.exec("CREATE TABLE customers (name TEXT)"));
        q.finish();
        QSqlDatabase::database("raw-foreign").close();
        // The bytes are read after the side connection closes, so they match what is on disk.
        bytes = fileBytes(m_sqlitePath);
    } else {
        QFile f(m_sqlitePath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The damaged bytes replace the file's whole content; the file closes at the end of the
        // scope.
        f.write(bytes);
    }

    HistoryDatabase db;
    QVERIFY(!db.open(target()));
    QCOMPARE(int(db.lastError().kind), kind);
    QVERIFY2(db.lastError().message.contains(says), qPrintable(db.lastError().message));
    // The message must name the file and state that it was left as it was.
    QVERIFY(db.lastError().message.contains(m_sqlitePath));
    QVERIFY(db.lastError().message.contains("nothing in it was changed"));
    QCOMPARE(db.save({"S", "A", "P"}, makeTest("new", QDateTime(QDate(2025, 1, 1), QTime(), Qt::UTC), 5)),
             HistoryDatabase::SaveOutcome::Failed);
    // Neither the refused open nor the refused save may change a single byte.
    QVERIFY(fileBytes(m_sqlitePath) == bytes);
}

void TstHistory::lockedDatabaseWaitsThenTells()
{
    const HistoryPath where{"S", "A", "P"};
    HistoryDatabase db;
    // A 300 ms wait keeps the refused save below quick.
    db.setBusyTimeout(300);
    QVERIFY(db.open(target()));
    QCOMPARE(db.save(where, makeTest("first", QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC), 5)),
             HistoryDatabase::SaveOutcome::Saved);
    if (m_engine == Engine::SQLite)
        db.open(target()); // reopened: the file exists now, so the busy timeout applies to a real connection
    // This side connection plays the other program that holds the write lock.
    QSqlDatabase other = raw("locker");
    QSqlQuery lock(other);
    if (m_engine == Engine::SQLite) {
        // BEGIN IMMEDIATE takes SQLite's write lock at once, while reads stay possible.
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
    } else {
        QVERIFY(lock.exec("BEGIN"));
        // On PostgreSQL, an exclusive table lock blocks the history's insert into tests.
        QVERIFY(lock.exec("LOCK TABLE tests IN EXCLUSIVE MODE"));
    }
    const HistoryTest second = makeTest("second", QDateTime(QDate(2024, 1, 2), QTime(), Qt::UTC), 5);
    // The save waits out the busy timeout, then fails with kind Busy.
    QCOMPARE(db.save(where, second), HistoryDatabase::SaveOutcome::Failed);
    QCOMPARE(db.lastError().kind, HistoryError::Kind::Busy);
    QVERIFY2(db.lastError().message.contains("locked by another program"),
             qPrintable(db.lastError().message));
    // Once the lock is released, the same test saves. If the failed attempt had stored anything,
    // this would return AlreadySaved.
    QVERIFY(lock.exec("ROLLBACK"));
    QCOMPARE(db.save(where, second), HistoryDatabase::SaveOutcome::Saved);
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 2);
}

void TstHistory::twoProgramsSaveAtOnce()
{
    // Both create the same new site, asset and point, then keep saving side by side.
    QProcess* a = startChild("a", 15, 2000);
    // Each child saves 15 tests of 2000 readings, with prefixes a and b. Their start times
    // coincide but their hashes differ, so all 30 are new tests.
    QProcess* b = startChild("b", 15, 2000);
    // Each child gets up to two minutes.
    QVERIFY(a->waitForFinished(120000));
    QVERIFY(b->waitForFinished(120000));
    // The child's stderr text becomes the failure message.
    QVERIFY2(a->exitStatus() == QProcess::NormalExit && a->exitCode() == 0,
             a->readAllStandardError().constData());
    QVERIFY2(b->exitStatus() == QProcess::NormalExit && b->exitCode() == 0,
             b->readAllStandardError().constData());
    // 30 tests and 60000 readings, and a single point row even though both children created it at
    // the same time.
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 30);
    QCOMPARE(count("SELECT COUNT(*) FROM readings"), 30 * 2000);
    QCOMPARE(count("SELECT COUNT(*) FROM test_points"), 1);
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    QCOMPARE(db.tests(db.findPoint({"Plant", "Motor 3", "U–E"})).size(), 30);
}

void TstHistory::killedBatchLeavesOnlyWholeTests()
{
    const int readingsPerTest = 3000;
    // 500 tests is far more than can finish before the kill, so the kill lands in the middle of
    // the batch.
    QProcess* child = startChild("batch", 500, readingsPerTest);
    QVERIFY(child->waitForStarted());
    int reported = 0;
    QByteArray out;
    // Waits until at least 8 saves have reported. waitForReadyRead fails after 60 s without
    // output, and the child's stderr is then shown.
    while (reported < 8) {
        QVERIFY2(child->waitForReadyRead(60000), child->readAllStandardError().constData());
        out += child->readAllStandardOutput();
        reported = out.count('\n');
    }
    ::kill(pid_t(child->processId()), SIGKILL);
    // SIGKILL, sent above, gives the child no chance to clean up. waitForFinished then collects
    // it, and the exit must be reported as a crash.
    QVERIFY(child->waitForFinished(60000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    // Lines flushed before the kill but not yet read are counted too.
    out += child->readAllStandardOutput();
    reported = out.count('\n');
    // Fewer than all 500 reported, so the kill came during the batch.
    QVERIFY(reported < 500);

    HistoryDatabase db;
    QVERIFY2(db.open(target()), qPrintable(db.lastError().message));
    const QVector<HistoryTest> tests = db.tests(db.findPoint({"Plant", "Motor 3", "U–E"}));
    // Every save that reported back is there; at most the one under way when the kill came
    // may have committed without reporting.
    QVERIFY2(tests.size() >= reported && tests.size() <= reported + 1,
             qPrintable(QString("%1 tests saved, %2 reported").arg(tests.size()).arg(reported)));
    // Every stored test must have all 3000 readings, and every reported save's hash must be
    // present.
    QSet<QString> hashes;
    for (const HistoryTest& t : tests) {
        hashes.insert(t.journalSha256);
        QCOMPARE(db.readings(t.id).size(), readingsPerTest);
    }
    for (int i = 0; i < reported; ++i)
        QVERIFY(hashes.contains(sha("batch" + QString::number(i))));
    // Total readings equal tests × 3000, so no readings from a half-done save were left behind.
    QCOMPARE(count("SELECT COUNT(*) FROM readings"), qint64(tests.size()) * readingsPerTest);
}

void TstHistory::serverGoneMidSave()
{
    if (m_engine != Engine::PostgreSQL)
        QSKIP(
            "a server that goes away needs a server; on SQLite the killed batch covers an interrupted save");
    const HistoryPath where{"Plant", "Motor 3", "U–E"};
    HistoryDatabase db;
    // The save must wait on the table lock until its backend is terminated, not give up first, so
    // the timeout is long.
    db.setBusyTimeout(60000);
    QVERIFY(db.open(target()));
    QCOMPARE(db.save(where, makeTest("before", QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC), 100)),
             HistoryDatabase::SaveOutcome::Saved);

    // Another connection holds the readings table, so the save stops inside its transaction
    // (its test row written, its readings waiting); then that backend is terminated.
    std::promise<void> locked;
    // locked is set once the killer holds the lock, or has failed to take it. result carries the
    // outcome: empty on success, otherwise the reason.
    std::promise<QString> result;
    const HistoryConnection c = target();
    // The thread uses its own named connection, because a Qt SQL connection belongs to the thread
    // that made it.
    std::thread killer([&] {
        QString outcome = "no backend found waiting";
        {
            QSqlDatabase k = QSqlDatabase::addDatabase("QPSQL", "killer");
            k.setHostName(c.host);
            k.setPort(c.port);
            k.setDatabaseName(c.database);
            k.setUserName(c.user);
            QSqlQuery q(k);
            if (!k.open() || !q.exec("BEGIN") || !q.exec("LOCK TABLE readings IN EXCLUSIVE MODE")) {
                locked.set_value();
                result.set_value("lock failed: " + k.lastError().text());
                return;
            }
            locked.set_value();
            // Polls every 10 ms, up to 3000 times, for a backend with the queried application name
            // that is waiting on a lock. That is the history's save, held up by the readings lock.
            for (int i = 0; i < 3000; ++i) {
                if (q.exec("SELECT pid FROM pg_stat_activity WHERE application_name = 'kx740r'"
                           " AND wait_event_type = 'Lock'") &&
                    q.next()) {
                    const qint64 pid = q.value(0).toLongLong();
                    // Terminates that backend on the server, so the history's connection drops in
                    // the middle of its transaction.
                    q.prepare("SELECT pg_terminate_backend(?)");
                    q.addBindValue(pid);
                    outcome = q.exec() ? QString() : q.lastError().text();
                    break;
                }
                QThread::msleep(10);
            }
            // Releases the lock whether or not a backend was found.
            q.exec("ROLLBACK");
            k.close();
        }
        // Called after the block, so the connection and query objects are gone before the named
        // connection is removed.
        QSqlDatabase::removeDatabase("killer");
        result.set_value(outcome);
    });
    // The save starts only after the readings table is locked. Otherwise it could finish before
    // the lock exists.
    locked.get_future().wait();
    const HistoryTest during = makeTest("during", QDateTime(QDate(2024, 1, 2), QTime(), Qt::UTC), 1000);
    // Blocks until the killer terminates this save's backend.
    const HistoryDatabase::SaveOutcome outcome = db.save(where, during);
    killer.join();
    const QString killerOutcome = result.get_future().get();
    QVERIFY2(killerOutcome.isEmpty(), qPrintable(killerOutcome));
    QCOMPARE(outcome, HistoryDatabase::SaveOutcome::Failed);
    QCOMPARE(db.lastError().kind, HistoryError::Kind::ConnectionLost);
    QVERIFY2(db.lastError().message.contains("it can be saved again"), qPrintable(db.lastError().message));
    // Only the "before" test and its 100 readings remain, so the test row written inside the
    // killed transaction was not kept.
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM readings"), 100);

    // The same object connects again and the test lands whole.
    QCOMPARE(db.save(where, during), HistoryDatabase::SaveOutcome::Saved);
    // The retry on the same object reconnects and stores the whole test: 100 + 1000 readings.
    QCOMPARE(count("SELECT COUNT(*) FROM tests"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM readings"), 1100);
}

void TstHistory::passwordsAndUnreachableServers()
{
    if (m_engine == Engine::SQLite) {
        // A file whose folder cannot be made: told at the first save.
        QFile blocker(m_dir.filePath("a-file"));
        // A regular file stands where the database folder should be, so the folder can never be
        // created.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        HistoryConnection c;
        QVERIFY(HistoryConnection::parse("sqlite:" + blocker.fileName() + "/history.sqlite", &c, nullptr));
        HistoryDatabase db;
        // Open succeeds because nothing is created yet; the failure comes at the first save, as
        // kind Unreachable.
        QVERIFY(db.open(c));
        QCOMPARE(db.save({"S", "A", "P"}, makeTest("x", QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC), 5)),
                 HistoryDatabase::SaveOutcome::Failed);
        QCOMPARE(db.lastError().kind, HistoryError::Kind::Unreachable);
        QVERIFY2(db.lastError().message.contains("cannot be made"), qPrintable(db.lastError().message));
        return;
    }
    const QString passwordUrl = QString::fromLocal8Bit(qgetenv("KX_TEST_PG_PASSWORD_URL"));
    const QByteArray rightPassword = qgetenv("KX_TEST_PG_PASSWORD");
    if (passwordUrl.isEmpty())
        QSKIP("KX_TEST_PG_PASSWORD_URL names no role that needs a password (scripts/test.sh makes one)");
    // Only the sources we set here may supply a password.
    qputenv("PGPASSFILE", m_dir.filePath("no-pgpass").toLocal8Bit());
    // PGPASSFILE, set above, points at a file that does not exist, and PGPASSWORD is cleared, so
    // libpq finds no stored password. Only the typed password or this case's PGPASSWORD can supply
    // one.
    qunsetenv("PGPASSWORD");
    HistoryConnection c;
    QVERIFY(HistoryConnection::parse(passwordUrl, &c, nullptr));

    struct Case
    {
        const char* name;
        QString password;
        QByteArray environment;
        HistoryError::Kind kind;
        const char* says;
    };
    // Five cases: no password, a wrong typed one, a wrong one from the environment, the right
    // typed one and the right one from the environment.
    const QList<Case> cases = {
        {"none anywhere", QString(), QByteArray(), HistoryError::Kind::PasswordNeeded, "asks for a password"},
        {"wrong one typed", "wrong", QByteArray(), HistoryError::Kind::WrongPassword, "refused the password"},
        {"wrong one in PGPASSWORD", QString(), "wrong", HistoryError::Kind::WrongPassword,
         "refused the password"},
        {"typed", QString::fromLocal8Bit(rightPassword), QByteArray(), HistoryError::Kind::None, ""},
        {"from PGPASSWORD", QString(), rightPassword, HistoryError::Kind::None, ""},
    };
    for (const Case& k : cases) {
        // Each case sets or clears PGPASSWORD for itself, so one case's value never reaches the
        // next.
        if (k.environment.isEmpty())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", k.environment);
        HistoryConnection withPassword = c;
        withPassword.password = k.password;
        HistoryDatabase db;
        const bool opened = db.open(withPassword);
        // Open succeeds only in the cases that expect no error.
        QVERIFY2(opened == (k.kind == HistoryError::Kind::None), k.name);
        QVERIFY2(db.lastError().kind == k.kind,
                 qPrintable(QString("%1: %2").arg(k.name, db.lastError().message)));
        QVERIFY2(db.lastError().message.contains(k.says), qPrintable(db.lastError().message));
        // No message, in any case, may contain the right password.
        if (!rightPassword.isEmpty())
            QVERIFY(!db.lastError().message.contains(QString::fromLocal8Bit(rightPassword)));
        // That database is not reset between runs: a new test each time.
        if (opened)
            QCOMPARE(db.save({"S", "A", k.name}, makeTest(k.name, QDateTime::currentDateTimeUtc(), 5)),
                     HistoryDatabase::SaveOutcome::Saved);
    }
    // Nothing after this may pick up a password from the environment.
    qunsetenv("PGPASSWORD");

    // The first URL gives libpq a socket folder that does not exist. The second uses port 1 on the
    // loopback address with a 5 s connect timeout.
    const QStringList unreachable = {"postgresql://kxtest@/kxtest?host=" + m_dir.filePath("no-server") +
                                         "&port=5432",
                                     "postgresql://kxtest@127.0.0.1:1/kxtest?connect_timeout=5"};
    for (const QString& u : unreachable) {
        HistoryConnection bad;
        QVERIFY(HistoryConnection::parse(u, &bad, nullptr));
        HistoryDatabase db;
        QVERIFY(!db.open(bad));
        QVERIFY2(db.lastError().kind == HistoryError::Kind::Unreachable, qPrintable(db.lastError().message));
        // The message names the server by URL, beginning with the user kxtest.
        QVERIFY2(
            db.lastError().message.startsWith("Could not reach the history server at postgresql://kxtest@"),
            qPrintable(db.lastError().message));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A --save-child start runs one batch of saves and exits. mid(2) drops the program name and
    // the flag, leaving the five child arguments.
    if (argc > 1 && qstrcmp(argv[1], "--save-child") == 0)
        return saveChild(app.arguments().mid(2));
    // Any other start runs the Qt Test cases with the usual command line.
    TstHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
