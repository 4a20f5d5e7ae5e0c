// kx740r-tests and the history: saving journals, importing folders of them and listing what a
// test point holds, as a process on real journals and a real database, with an import killed
// half way. Runs on SQLite files, and on the PostgreSQL server named by KX_TEST_PG when
// KX_HISTORY_ENGINE=postgresql.
#include "csvline.h"
#include "historydatabase.h"
#include "historyimport.h"
#include "historytestengine.h"
#include "journalformat.h"
#include "journaltests.h"
#include "sessionconditions.h"
#include "teststream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using Engine = HistoryConnection::Engine;

namespace {

const QString kListHeader =
    QStringLiteral("test,start,end,duration_s,preset_voltage_V,r15_ohm,r30_ohm,r60_ohm,r600_ohm,dar,dar15,pi,"
                   "tester_dar,tester_pi,r60_corrected_ohm,correction_factor,verdict,saved_at");

struct Run
{
    int exitCode = -1;
    bool crashed = false;
    QStringList out;
    QStringList err;
};

QStringList linesOf(const QByteArray& bytes)
{
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        // Dropping a trailing carriage return makes CRLF output compare the same as LF output, so
        // "a\r\n\r\nb\n" gives {"a", "b"}.
        if (line.endsWith('\r'))
            line.chop(1);
        // Empty lines are dropped, including the one after a final newline, so a line count is the
        // number of printed lines.
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// If any line does not parse with CsvLine::split, the whole result is empty rather than partial,
// so a caller's row-count check fails instead of comparing truncated rows.
QVector<QStringList> csvRows(const QStringList& lines)
{
    QVector<QStringList> rows;
    for (const QString& line : lines) {
        QStringList fields;
        if (!CsvLine::split(line.toUtf8(), &fields))
            return {};
        rows << fields;
    }
    return rows;
}

// Back-to-back timed tests of `seconds` each, one frame every 500 ms (the line rate of the
// tester), the first starting at startMs after TestStream::base().
bool writeTimedJournal(const QString& path, qint64 startMs, int tests, int seconds, double megaohms = 2000.0)
{
    TestStream s;
    qint64 at = startMs;
    for (int i = 0; i < tests; ++i) {
        // Each test's resistance is 10% above the one before, so tests can be told apart: with
        // 2000 MΩ the tests get 2000, 2200 and 2400.
        s.timedTest(at, 0, seconds, megaohms * (1.0 + i * 0.1));
        // A blank record one second past the test's length, then a minute's pause, lies between
        // consecutive tests. With seconds = 70, each test starts 131 s after the one before.
        at += qint64(seconds) * 1000 + 1000;
        s.blank(at);
        at += 60000;
    }
    // The result is false when the journal cannot be written, and the callers wrap it in QVERIFY.
    return TestStream::writeJournal(s.records(), path);
}

} // namespace

// Most cases drive the kx740r-tests executable, whose path comes from the KX740R_TESTS macro, as a
// child process. cancelAndResume calls HistoryImport in-process, and journalsInOrder calls only
// HistoryImport::journalsIn. Each case works in its own folder under m_dir, numbered by m_case.
class TstHistoryCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commandLines_data();
    void commandLines();
    void roundTrip_data();
    void roundTrip();
    void embeddedDefault();
    void importFolder();
    void journalsInOrder_data();
    void journalsInOrder();
    void cancelAndResume();
    void killedImport();

private:
    // The default timeout is 300000 ms, five minutes per child run.
    Run run(const QStringList& args, int timeoutMs = 300000) const;
    // m_case is raised by init() before each test function and each data row, so every row gets a
    // fresh folder and, on SQLite, a fresh database file.
    QString caseDir() const { return m_dir.filePath(QStringLiteral("case%1").arg(m_case)); }
    QString url() const;
    HistoryConnection target() const;

    // Set once in initTestCase from the environment and read by url(), init() and
    // embeddedDefault().
    Engine m_engine = Engine::SQLite;
    QString m_pgUrl;
    // The temporary directory and everything under it is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_insulation; // three tests from the simulator's insulation scenario
    // Starts at 0, so the first case's folder is case1.
    int m_case = 0;
};

// A configuration failure fails the whole run, while a skip reason skips every case. The failure
// is checked first, so a broken setup is never reported as a skip.
void TstHistoryCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const HistoryTestEngine engine = HistoryTestEngine::fromEnvironment();
    if (!engine.failure.isEmpty())
        QFAIL(qPrintable(engine.failure));
    if (!engine.skip.isEmpty())
        QSKIP(qPrintable(engine.skip));
    // Nothing in this test reads the SQL driver before it is checked on the next line.
    m_engine = engine.postgres ? Engine::PostgreSQL : Engine::SQLite;
    m_pgUrl = engine.url;
    QVERIFY2(engine.driverAvailable(), "Qt SQL driver missing (libqt5sql5-sqlite / libqt5sql5-psql)");
    m_insulation = m_dir.filePath(QStringLiteral("insulation.csv"));
    // The journal is written once and only read afterwards. roundTrip copies it rather than
    // writing beside it.
    QVERIFY(TestStream::writeJournal(TestStream::scenario(QStringLiteral("insulation")), m_insulation));
}

void TstHistoryCommand::init()
{
    // The number is raised before the folder is made, so caseDir() already names this case's
    // folder.
    ++m_case;
    QVERIFY(QDir().mkpath(caseDir()));
    // SQLite cases need no reset because each one gets a new file in its own folder. All
    // PostgreSQL cases share one server database.
    if (m_engine == Engine::PostgreSQL) {
        // Every case starts from an empty database.
        const HistoryConnection c = target();
        {
            // The inner scope destroys db and q before removeDatabase is called. Qt warns about a
            // connection that is still in use if a QSqlDatabase copy outlives that call.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("reset"));
            db.setHostName(c.host);
            db.setPort(c.port);
            db.setDatabaseName(c.database);
            db.setUserName(c.user);
            QSqlQuery q(db);
            // Lowering client_min_messages silences the notices that DROP SCHEMA ... CASCADE emits
            // for each dropped object. The steps run in order and stop at the first one that
            // fails, and both error texts go into the message.
            QVERIFY2(db.open() && q.exec("SET client_min_messages TO warning") &&
                         q.exec("DROP SCHEMA public CASCADE") && q.exec("CREATE SCHEMA public"),
                     qPrintable(db.lastError().text() + q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reset"));
    }
}

QString TstHistoryCommand::url() const
{
    // The SQLite URL is "sqlite:" followed by this case's folder and "/history.sqlite".
    return m_engine == Engine::SQLite
               ? QStringLiteral("sqlite:") + caseDir() + QStringLiteral("/history.sqlite")
               : m_pgUrl;
}

HistoryConnection TstHistoryCommand::target() const
{
    HistoryConnection c;
    // A URL that does not parse aborts the whole test program through qFatal, not just the case.
    if (!HistoryConnection::parse(url(), &c, nullptr))
        qFatal("bad test URL %s", qPrintable(url()));
    return c;
}

// Output is read only after the child has finished, from Qt's buffers of both streams.
Run TstHistoryCommand::run(const QStringList& args, int timeoutMs) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The embedded default lives under the data home: never the user's own.
    env.insert(QStringLiteral("XDG_DATA_HOME"), caseDir() + QStringLiteral("/data"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KX740R_TESTS), args);
    Run r;
    // On a timeout the child is killed and a default Run is returned: exit code -1, not crashed,
    // no output. Callers that check the exit code then fail.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = linesOf(p.readAllStandardOutput());
    r.err = linesOf(p.readAllStandardError());
    return r;
}

void TstHistoryCommand::commandLines_data()
{
    // The "before" run must exit 0. commandLines checks this before it runs "args".
    QTest::addColumn<QStringList>("before"); // run first on the same database; empty for none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // each line's start
    QTest::addColumn<QString>("err");     // in the one line on standard error; none when empty

    // @journal: three tests; @db: the database of the case.
    const QStringList save = {QStringLiteral("@journal"),   QStringLiteral("--save"),
                              QStringLiteral("--asset"),    QStringLiteral("Plant/Motor 3"),
                              QStringLiteral("--point"),    QStringLiteral("U-E"),
                              QStringLiteral("--database"), QStringLiteral("@db")};
    // args is taken by value, so "save" itself is never extended.
    const auto with = [](QStringList args, const QStringList& more) { return args << more; };
    const QStringList none;
    const QStringList allSaved = {"test 1: saved", "test 2: saved", "test 3: saved"};

    // A full save prints one line per test, in journal order, and exits 0 with nothing on standard
    // error.
    QTest::newRow("save every test") << none << save << 0 << allSaved << QString();
    QTest::newRow("save chosen tests in the order given")
        << none << with(save, {"--tests", "3,1"}) << 0 << QStringList{"test 3: saved", "test 1: saved"}
        << QString();
    // When every chosen test is already saved, the run exits 2 and prints one error line, while
    // standard output still names each test.
    QTest::newRow("saved twice is refused")
        << save << save << 2
        << QStringList{"test 1: already saved", "test 2: already saved", "test 3: already saved"}
        << "already saved";
    // Only test 2 is saved first. The full save then adds tests 1 and 3 and exits 0, so a single
    // already-saved test is not an error when others are new.
    QTest::newRow("the rest of a journal partly saved")
        << with(save, {"--tests", "2"}) << save << 0
        << QStringList{"test 1: saved", "test 2: already saved", "test 3: saved"} << QString();
    // The same journal's test 1, saved once under U-E, is refused under V-E.
    QTest::newRow("the same test under another point is still the same test")
        << save << QStringList{"@journal", "--save",  "--asset", "Plant/Motor 3", "--point",
                               "V-E",      "--tests", "1",       "--database",    "@db"}
        << 2 << QStringList{"test 1: already saved"} << "already saved";
    // Asking for test 4 refuses the whole run before anything is printed, although test 1 exists.
    QTest::newRow("a test the journal does not have")
        << none << with(save, {"--tests", "1,4"}) << 2 << none << "has no test 4 (it has 3)";
    QTest::newRow("a test number that is none")
        << none << with(save, {"--tests", "1,x"}) << 2 << none << "--tests: \"x\" is no test number";
    // The asset must take the form SITE/ASSET, and the message is only required to mention
    // --asset.
    QTest::newRow("an asset without its site")
        << none
        << QStringList{"@journal", "--save", "--asset", "Motor 3", "--point", "U-E", "--database", "@db"} << 2
        << none << "--asset";
    // A leading slash leaves the site part empty.
    QTest::newRow("an empty site") << none << QStringList{"@journal", "--save", "--asset",    "/Motor 3",
                                                          "--point",  "U-E",    "--database", "@db"}
                                   << 2 << none << "names no site";
    QTest::newRow("no point") << none << QStringList{"@journal",      "--save",     "--asset",
                                                     "Plant/Motor 3", "--database", "@db"}
                              << 2 << none << "--point NAME";
    // --point given twice is refused.
    QTest::newRow("two points") << none << with(save, {"--point", "V-E"}) << 2 << none << "one --point";
    QTest::newRow("a database URL of another engine")
        << none << QStringList{"@journal", "--save", "--asset",    "Plant/Motor 3",
                               "--point",  "U-E",    "--database", "mysql://kx@host/db"}
        << 2 << none << "--database:";
    // Port 1 on the loopback address has no server listening, so the connection is refused
    // quickly.
    QTest::newRow("a server that is not there")
        << none << QStringList{"@journal", "--save", "--asset",    "Plant/Motor 3",
                               "--point",  "U-E",    "--database", "postgresql://kx@127.0.0.1:1/kx740r"}
        << 2 << none << "Could not reach the history server at postgresql://kx@127.0.0.1:1/kx740r";
    // The file behind @notdb holds plain text. The end of commandLines checks that it is still
    // byte for byte the same.
    QTest::newRow("a file that is no database")
        << none << QStringList{"@journal", "--save", "--asset",    "Plant/Motor 3",
                               "--point",  "U-E",    "--database", "sqlite:@notdb"}
        << 2 << none << "is not an SQLite database";
    QTest::newRow("a journal that is not there")
        << none << QStringList{"@missing", "--save", "--asset",    "Plant/Motor 3",
                               "--point",  "U-E",    "--database", "@db"}
        << 2 << none << "cannot read";
    QTest::newRow("a journal without tests")
        << none
        << QStringList{"@empty", "--save", "--asset", "Plant/Motor 3", "--point", "U-E", "--database", "@db"}
        << 2 << none << "holds no insulation test";
    // --until is refused together with --save.
    QTest::newRow("saving a test as it stood part way") << none << with(save, {"--until", "120"}) << 2 << none
                                                        << "--until goes with the CSV of a journal only";
    QTest::newRow("saving and a report at once")
        << none << with(save, {"--report", "@dir/out.pdf"}) << 2 << none << "one at a time";
    // The listing is the header followed by one row per saved test, each row starting with the
    // test number and a comma.
    QTest::newRow("history after a save")
        << save << QStringList{"--history", "Plant/Motor 3/U-E", "--database", "@db"} << 0
        << QStringList{kListHeader, "1,", "2,", "3,"} << QString();
    QTest::newRow("history of a point never saved")
        << save << QStringList{"--history", "Plant/Motor 3/W-E", "--database", "@db"} << 2 << none
        << "there is no test point Plant/Motor 3/W-E";
    QTest::newRow("history of an empty database")
        << none << QStringList{"--history", "Plant/Motor 3/U-E", "--database", "@db"} << 2 << none
        << "there is no test point";
    // A history path needs all three parts. Two parts are refused before any database is opened.
    QTest::newRow("history of a path without its point")
        << none << QStringList{"--history", "Plant/Motor 3", "--database", "@db"} << 2 << none
        << "--history: \"Plant/Motor 3\" is not SITE/ASSET/POINT";
    QTest::newRow("history and a journal")
        << none << QStringList{"@journal", "--history", "Plant/Motor 3/U-E"} << 2 << none
        << "take no journal file";
    QTest::newRow("import from a folder that is not there")
        << none << QStringList{"--import", "@missing", "--asset",    "Plant/Motor 3",
                               "--point",  "U-E",      "--database", "@db"}
        << 2 << none << "is no folder";
    // @dir is the case folder, which holds only empty.csv and notes.sqlite, so no file has a
    // journal's name.
    QTest::newRow("import from a folder without journals")
        << none
        << QStringList{"--import", "@dir", "--asset", "Plant/Motor 3", "--point", "U-E", "--database", "@db"}
        << 2 << none << "no session journal";
    // --tests is refused with --import even without --database.
    QTest::newRow("import with chosen tests")
        << none
        << QStringList{"--import", "@dir", "--asset", "Plant/Motor 3", "--point", "U-E", "--tests", "1"} << 2
        << none << "--tests goes with --save or --report";
}

void TstHistoryCommand::commandLines()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    // The journal has a header and no records, for the "a journal without tests" row.
    const QString empty = caseDir() + QStringLiteral("/empty.csv");
    {
        QFile f(empty);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(JournalFormat::headerLine());
    }
    // This file is written for every row, so the check at the end of the method runs for every row
    // too.
    const QString notDb = caseDir() + QStringLiteral("/notes.sqlite");
    const QByteArray notDbBytes = QByteArrayLiteral("not a database, a note\n");
    {
        QFile f(notDb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(notDbBytes);
    }
    // Placeholders are replaced in each argument. "@dir/out.pdf" becomes the case folder plus
    // "/out.pdf", and "sqlite:@notdb" becomes "sqlite:" plus the path of the notes file.
    const auto fill = [&](QStringList a) {
        for (QString& s : a) {
            s.replace(QLatin1String("@journal"), m_insulation)
                .replace(QLatin1String("@db"), url())
                .replace(QLatin1String("@notdb"), notDb)
                .replace(QLatin1String("@missing"), caseDir() + QStringLiteral("/missing.csv"))
                .replace(QLatin1String("@empty"), empty)
                .replace(QLatin1String("@dir"), caseDir());
        }
        return a;
    };
    if (!before.isEmpty()) {
        const Run first = run(fill(before));
        QVERIFY2(first.exitCode == 0, qPrintable(first.err.join('\n')));
    }
    // A crash is checked separately because a crashed child can still report an exit code that
    // matches.
    const Run r = run(fill(args));
    QVERIFY(!r.crashed);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err.join('\n')));
    // An empty "err" means standard error must stay empty. Otherwise there must be exactly one
    // line, starting with "kx740r-tests: " and containing the expected text.
    if (err.isEmpty()) {
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err.join('\n')));
    } else {
        QCOMPARE(r.err.size(), 1);
        QVERIFY2(r.err.first().startsWith(QLatin1String("kx740r-tests: ")) && r.err.first().contains(err),
                 qPrintable(r.err.first()));
    }
    // Output lines are matched by prefix, so numbers and times after the prefix are not checked,
    // but the line count must be exact.
    QCOMPARE(r.out.size(), out.size());
    for (int i = 0; i < out.size(); ++i)
        QVERIFY2(r.out.at(i).startsWith(out.at(i)), qPrintable(r.out.at(i)));
    // A refused file is left as it was.
    QFile f(notDb);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), notDbBytes);
}

void TstHistoryCommand::roundTrip_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("point");

    // Each row's names must come back unchanged from the database and from the CSV listing. They
    // cover quotes, semicolons with SQL text, non-ASCII text, and slashes and commas.
    QTest::newRow("plain") << "Plant"
                           << "Motor 3" << QString::fromUtf8("U–E");
    QTest::newRow("quotes") << QString("Werk \"Nord\"") << QString("Pump 'A'") << QString("\"U-E\"");
    QTest::newRow("semicolons and SQL") << "a;b"
                                        << "x'; DROP TABLE tests; --"
                                        << "V;E";
    QTest::newRow("unicode") << QString::fromUtf8("Zürich Süd ✓") << QString::fromUtf8("电机 3")
                             << QString::fromUtf8("Ω–E");
    // The asset argument becomes "Plant/Hall 2/Line A/Motor, 3". The tree check in roundTrip
    // requires the whole of "Plant/Hall 2/Line A" to be stored as the site.
    QTest::newRow("slashes in the site and commas") << "Plant/Hall 2/Line A"
                                                    << "Motor, 3" << QString::fromUtf8("W–E, \"outer\"");
}

void TstHistoryCommand::roundTrip()
{
    QFETCH(QString, site);
    QFETCH(QString, asset);
    QFETCH(QString, point);

    // The conditions kept beside the journal judge the saved tests; a temperature given on the
    // command line wins over the one kept.
    const QString journal = caseDir() + QStringLiteral("/session.csv");
    QVERIFY(QFile::copy(m_insulation, journal));
    SessionConditions kept;
    kept.ratedKv = 6.6;
    kept.winding = InsulationCriteria::Winding::Form;
    kept.thermalClass = InsulationCriteria::ThermalClass::F;
    kept.insulationCelsius = 25;
    // Conditions are saved in the file that SessionConditions::pathFor gives for the journal,
    // where the save run is expected to find them.
    QVERIFY(kept.save(SessionConditions::pathFor(journal)));

    // Both bounds are widened by a second, so a saved_at stamp rounded to a whole second still
    // falls between them.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Run saved =
        run({journal, "--save", "--asset", site + '/' + asset, "--point", point, "--temperature", "30",
             "--operator", QString::fromUtf8("J. Müller"), "--serial", "KX-0042", "--database", url()});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err.join('\n')));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const Run listed = run({"--history", site + '/' + asset + '/' + point, "--database", url()});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.err.join('\n')));
    QVERIFY(listed.err.isEmpty());
    // The same journal is judged without --save and with the same conditions given explicitly. Its
    // CSV output is the expected value for every listed column except saved_at.
    const Run judged =
        run({journal, "--temperature", "30", "--rated-kv", "6.6", "--winding", "form", "--class", "F"});
    QCOMPARE(judged.exitCode, 0);

    const QVector<QStringList> rows = csvRows(listed.out);
    const QVector<QStringList> expected = csvRows(judged.out);
    // Four rows: the header and the insulation scenario's three tests.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(expected.size(), 4);
    // Column 15 of the header is correction_factor, which is checked just after this loop.
    QCOMPARE(rows.at(0).join(','), kListHeader);
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList& got = rows.at(i);
        const QStringList& want = expected.at(i);
        // The listing has exactly one extra column, saved_at, at the end.
        QCOMPARE(got.size(), want.size() + 1);
        for (int c = 0; c < want.size(); ++c) {
            // Columns 1 and 2 hold start and end. They are compared as instants, so the same
            // moment printed with different offsets still matches.
            if (c == 1 || c == 2) // the same instant, printed in UTC
                QCOMPARE(QDateTime::fromString(got.at(c), Qt::ISODateWithMs),
                         QDateTime::fromString(want.at(c), Qt::ISODateWithMs));
            else
                QVERIFY2(got.at(c) == want.at(c),
                         qPrintable(QStringLiteral("test %1 %2: %3 != %4")
                                        .arg(i)
                                        .arg(rows.at(0).at(c), got.at(c), want.at(c))));
        }
        // The last column is saved_at.
        const QDateTime savedAt = QDateTime::fromString(got.last(), Qt::ISODateWithMs);
        QVERIFY2(savedAt >= before && savedAt <= after, qPrintable(got.last()));
    }
    // A correction at 30 °C, not at the 25 °C kept beside the journal.
    QCOMPARE(rows.at(1).at(15), QStringLiteral("0.5"));

    // Stored exactly as given, under one site, asset and point.
    HistoryDatabase db;
    // The database written by the child is opened in this process to check what was stored, beyond
    // what the listing prints.
    QVERIFY(db.open(target()));
    const QVector<HistoryTreeRow> tree = db.tree();
    QCOMPARE(tree.size(), 1);
    QCOMPARE(tree.first().site, site);
    QCOMPARE(tree.first().asset, asset);
    QCOMPARE(tree.first().point, point);
    // All three tests land under a single point.
    QCOMPARE(tree.first().testCount, 3);
    for (const HistoryTest& t : db.tests(tree.first().pointId)) {
        QCOMPARE(t.conditions.operatorName, QString::fromUtf8("J. Müller"));
        QCOMPARE(t.conditions.instrumentSerial, QStringLiteral("KX-0042"));
        QCOMPARE(t.conditions.thermalClass, QStringLiteral("F"));
        // Only the file name of the journal is stored, not its folder.
        QCOMPARE(t.journalFile, QStringLiteral("session.csv"));
    }
}

void TstHistoryCommand::embeddedDefault()
{
    if (m_engine != Engine::SQLite)
        QSKIP("the embedded default is an SQLite file");
    // Without --database the file is the desktop program's, in its data folder.
    const Run saved =
        run({m_insulation, "--save", "--asset", "Plant/Motor 3", "--point", "U-E", "--tests", "1"});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err.join('\n')));
    // This path lies under the XDG_DATA_HOME that run() sets for the case.
    const QString file = caseDir() + QStringLiteral("/data/kx740r/history.sqlite");
    // On failure the message lists what was created in the data folder.
    QVERIFY2(QFileInfo::exists(file), qPrintable(QDir(caseDir() + "/data").entryList().join(' ')));
    const Run listed = run({"--history", "Plant/Motor 3/U-E"});
    QCOMPARE(listed.exitCode, 0);
    // The header and the one test saved with --tests 1.
    QCOMPARE(listed.out.size(), 2);
    const Run explicitly = run({"--history", "Plant/Motor 3/U-E", "--database", "sqlite:" + file});
    // The default database and the same file named explicitly must list identical lines.
    QCOMPARE(explicitly.out, listed.out);
}

void TstHistoryCommand::importFolder()
{
    const QString folder = caseDir() + QStringLiteral("/sessions");
    QVERIFY(QDir().mkpath(folder));
    // Written out of order; the import takes them by the time in their names.
    const QStringList names = {"session-2024-04-02_08-00-00.csv", "session-2024-04-01_09-00-00-2.csv",
                               "session-2024-04-01_09-00-00.csv"};
    // Start offsets follow the time in each name: the name's time is earliest at offset 0, the
    // "-2" file is one hour later at 3600000 ms, and the next day's name is two days later at 2 ×
    // 86400000 ms.
    QVERIFY(writeTimedJournal(folder + '/' + names.at(0), 2 * 86400000LL, 2, 70));
    QVERIFY(writeTimedJournal(folder + '/' + names.at(1), 3600000, 1, 70));
    QVERIFY(writeTimedJournal(folder + '/' + names.at(2), 0, 2, 70));
    // Not the program's journals: left alone.
    QVERIFY(QFile::copy(m_insulation, folder + QStringLiteral("/copy of session.csv")));
    QVERIFY(QFile::copy(m_insulation, folder + QStringLiteral("/session-export.csv")));
    // Judged with its conditions: a thermal class and a temperature give a correction.
    SessionConditions kept;
    kept.insulationCelsius = 30;
    kept.thermalClass = InsulationCriteria::ThermalClass::F;
    // Only the "-2" journal gets kept conditions, so only its one test should get a correction
    // factor.
    QVERIFY(kept.save(SessionConditions::pathFor(folder + '/' + names.at(1))));
    // A damaged journal does not stop the others.
    {
        QFile f(folder + QStringLiteral("/session-2024-04-01_10-00-00.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has a journal's name, so the import tries it, but its 19 bytes, repeated three
        // times, are no journal. Its name places it between the day-one journals and the later
        // one.
        f.write(QByteArray("\x01\x02 not a journal \"\n", 19).repeated(3));
    }

    const QStringList import = {"--import", folder, "--asset",    "Plant/Motor 3",
                                "--point",  "U-E",  "--database", url()};
    // --progress adds a "test i/n" line before each journal's summary.
    const Run first = run(QStringList(import) << "--progress");
    // Every readable test is saved, yet the run exits 2 because one journal failed, and standard
    // error reports 0 tests and 1 journal.
    QCOMPARE(first.exitCode, 2);
    QCOMPARE(first.err.size(), 1);
    QVERIFY2(first.err.first().contains("0 tests and 1 journals could not be imported"),
             qPrintable(first.err.first()));
    // Journals appear in name-time order, with the unsuffixed name before its "-2" run. The
    // damaged one's line is matched only up to "not imported: ", because its reason follows.
    const QStringList expected = {
        "session-2024-04-01_09-00-00.csv: test 1/2",
        "session-2024-04-01_09-00-00.csv: test 2/2",
        "session-2024-04-01_09-00-00.csv: 2 saved, 0 already saved, 0 failed",
        "session-2024-04-01_09-00-00-2.csv: test 1/1",
        "session-2024-04-01_09-00-00-2.csv: 1 saved, 0 already saved, 0 failed",
        "session-2024-04-01_10-00-00.csv: not imported: ",
        "session-2024-04-02_08-00-00.csv: test 1/2",
        "session-2024-04-02_08-00-00.csv: test 2/2",
        "session-2024-04-02_08-00-00.csv: 2 saved, 0 already saved, 0 failed",
    };
    QCOMPARE(first.out.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(first.out.at(i).startsWith(expected.at(i)), qPrintable(first.out.at(i)));

    // Without --progress only the summary lines appear. The damaged journal fails in the same way,
    // so its line equals the first run's and the exit stays 2.
    const Run again = run(import);
    QCOMPARE(again.exitCode, 2);
    QCOMPARE(again.out, (QStringList{
                            "session-2024-04-01_09-00-00.csv: 0 saved, 2 already saved, 0 failed",
                            "session-2024-04-01_09-00-00-2.csv: 0 saved, 1 already saved, 0 failed",
                            first.out.at(5),
                            "session-2024-04-02_08-00-00.csv: 0 saved, 2 already saved, 0 failed",
                        }));

    const Run listed = run({"--history", "Plant/Motor 3/U-E", "--database", url()});
    QCOMPARE(listed.exitCode, 0);
    const QVector<QStringList> rows = csvRows(listed.out);
    // The header and 2 + 1 + 2 tests, with the damaged journal adding none.
    QCOMPARE(rows.size(), 1 + 5);
    // Oldest first: day one at 13:05 (two tests), 14:05 (the journal with conditions), day three.
    QStringList starts;
    for (int i = 1; i < rows.size(); ++i)
        starts << rows.at(i).at(1);
    QStringList sorted = starts;
    // A plain string sort matches time order as long as every start is printed in the same ISO
    // form.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(starts, sorted);
    // Rows 1 and 2 are the earliest journal's two tests and row 3 is the "-2" journal's single
    // test, the only one with a correction factor.
    for (int i = 1; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).at(15).isEmpty(), i != 3); // correction_factor only where conditions were kept
}

void TstHistoryCommand::journalsInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    // Runs in the same second sort by their numeric suffix, after the unsuffixed name, so "-10"
    // comes after "-3" rather than before "-2" as in string order.
    QTest::newRow("runs started in the same second")
        << QStringList{"session-2024-01-01_10-00-00-2.csv", "session-2024-01-01_10-00-00-10.csv",
                       "session-2024-01-01_10-00-00.csv", "session-2024-01-01_10-00-00-3.csv"}
        << QStringList{"session-2024-01-01_10-00-00.csv", "session-2024-01-01_10-00-00-2.csv",
                       "session-2024-01-01_10-00-00-3.csv", "session-2024-01-01_10-00-00-10.csv"};
    // Only names of the form session-DATE_TIME.csv with a lower-case extension are taken. A
    // conditions file, a date without a time, an upper-case .CSV, a prefixed name and a text file
    // are all left out.
    QTest::newRow("across a year, other files left out")
        << QStringList{"session-2024-02-01_00-00-00.csv",
                       "session-2023-12-31_23-59-59.csv",
                       "session-2023-12-31_23-59-59.csv.conditions.json",
                       "session-2024-01-01.csv",
                       "session-2024-01-01_10-00-00.CSV",
                       "my session-2024-01-01_10-00-00.csv",
                       "notes.txt"}
        << QStringList{"session-2023-12-31_23-59-59.csv", "session-2024-02-01_00-00-00.csv"};
    // A folder without journals yields an empty list, not an error.
    QTest::newRow("none") << QStringList{"readme.txt"} << QStringList{};
}

void TstHistoryCommand::journalsInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    const QString folder = caseDir() + QStringLiteral("/sessions");
    QVERIFY(QDir().mkpath(folder));
    // A folder with a journal's name is no journal.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/session-2024-01-01_00-00-00.csv")));
    for (const QString& name : files) {
        // Opening for writing creates an empty file. journalsIn is expected to go by names, not
        // contents.
        QFile f(folder + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList got;
    for (const QString& path : HistoryImport::journalsIn(folder)) {
        // Every result is a path inside the folder itself, not just a bare file name.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        got << QFileInfo(path).fileName();
    }
    QCOMPARE(got, expected);
}

void TstHistoryCommand::cancelAndResume()
{
    const QString journal = caseDir() + QStringLiteral("/session-2024-04-01_13-05-00.csv");
    QVERIFY(writeTimedJournal(journal, 0, 3, 70));
    HistoryDatabase db;
    QVERIFY(db.open(target()));
    const HistoryPath where{"Plant", "Motor 3", "U-E"};

    QVector<QPair<int, int>> calls;
    // The callback gets (tests done, total) and the import goes on while it returns true.
    const HistoryImport::Result stopped =
        HistoryImport::importJournal(db, where, journal, [&](int done, int total) {
            calls.append({done, total});
            return done < 1;
        });
    // Here it is called with (0, 3) before the first test, which continues, and with (1, 3) once
    // that test is saved, which returns false and cancels.
    QCOMPARE(calls, (QVector<QPair<int, int>>{{0, 3}, {1, 3}}));
    QVERIFY(stopped.cancelled);
    QCOMPARE(stopped.total, 3);
    QCOMPARE(stopped.saved(), 1);
    // The one test saved before the cancel stays in the database.
    QCOMPARE(db.tests(db.findPoint(where)).size(), 1);

    // With no callback the import runs to the end. The test already saved is counted as already
    // saved and the other two are added.
    const HistoryImport::Result resumed = HistoryImport::importJournal(db, where, journal);
    QVERIFY(!resumed.cancelled);
    QCOMPARE(resumed.saved(), 2);
    QCOMPARE(resumed.alreadySaved(), 1);
    QCOMPARE(resumed.failed(), 0);
    QCOMPARE(db.tests(db.findPoint(where)).size(), 3);

    // Stopped before the first test: nothing saved.
    const HistoryImport::Result none = HistoryImport::importJournal(
        db, HistoryPath{"Plant", "Motor 4", "U-E"}, journal, [](int, int) { return false; });
    // Returning false at (0, total) saves nothing, and findPoint returning 0 shows that the Motor
    // 4 point was not created either.
    QVERIFY(none.cancelled);
    QVERIFY(none.tests.isEmpty());
    QCOMPARE(db.findPoint(HistoryPath{"Plant", "Motor 4", "U-E"}), 0);
}

void TstHistoryCommand::killedImport()
{
    // Enough full-length tests that the import is far from done when the first one is in.
    constexpr int kJournals = 4;
    // 4 journals of 6 tests at 600 s each give 24 long tests, so the kill should land well before
    // the import ends.
    constexpr int kTestsPerJournal = 6;
    constexpr int kSeconds = 600;
    const QString folder = caseDir() + QStringLiteral("/sessions");
    QVERIFY(QDir().mkpath(folder));
    // Each journal is parsed here, keyed by file name, so every test the killed import committed
    // can be compared with its source.
    QHash<QString, JournalTests> journals;
    for (int j = 0; j < kJournals; ++j) {
        // The day in the name is j + 1 as a single digit, which holds while kJournals stays at 9
        // or below.
        const QString path = folder + QStringLiteral("/session-2024-04-0%1_08-00-00.csv").arg(j + 1);
        // Journals start a day apart and get distinct resistances of 1000 + j MΩ.
        QVERIFY(writeTimedJournal(path, qint64(j) * 86400000, kTestsPerJournal, kSeconds, 1000.0 + j));
        QString error;
        QVERIFY2(journals[QFileInfo(path).fileName()].read(path, &error), qPrintable(error));
        QCOMPARE(journals[QFileInfo(path).fileName()].tests().size(), kTestsPerJournal);
    }
    const int total = kJournals * kTestsPerJournal;

    // The child is started directly instead of through run() because its output must be read while
    // it is still running.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), caseDir() + QStringLiteral("/data"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KX740R_TESTS), {"--import", folder, "--asset", "Plant/Motor 3", "--point", "U-E",
                                           "--progress", "--database", url()});
    // The first line comes once the first test is committed.
    QByteArray out;
    // Reading stops at the first newline, or when no data arrives for 120 s.
    while (!out.contains('\n') && p.waitForReadyRead(120000))
        out += p.readAllStandardOutput();
    // The first progress line must come from the earliest journal's first test. According to the
    // comment above, that line follows the first commit.
    QVERIFY2(out.startsWith("session-2024-04-01_08-00-00.csv: test 1/"), out.constData());
    p.kill(); // SIGKILL
    QVERIFY(p.waitForFinished(60000));
    // On a machine so busy that the child ran to its end before this process was scheduled
    // again there is nothing to check; say so rather than fail.
    if (p.exitStatus() == QProcess::NormalExit)
        QSKIP("the import ended before it could be killed");
    // A kill in the middle of the import must leave a crash exit, not an ordinary failure code.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    const HistoryPath where{"Plant", "Motor 3", "U-E"};
    // Each stored test must match a journal test by its UTC start and carry that entry's SHA-256
    // hash. It must also have as many readings as samples, every resistance, both PI and DAR, and
    // a verdict, so no half-written test may survive the kill.
    const auto check = [&](int* count) {
        HistoryDatabase db;
        QVERIFY2(db.open(target()), qPrintable(db.lastError().message));
        const QVector<HistoryTest> tests = db.tests(db.findPoint(where));
        QVERIFY2(!db.lastError().isError(), qPrintable(db.lastError().message));
        for (const HistoryTest& t : tests) {
            QVERIFY(journals.contains(t.journalFile));
            const JournalTests& j = journals[t.journalFile];
            int n = 0;
            // The search goes through the journal's tests for the one with the same start. n equal
            // to the test count means no test matched.
            while (n < j.tests().size() && j.tests().at(n).startTime.toUTC() != t.start)
                ++n;
            QVERIFY2(n < j.tests().size(), qPrintable(t.start.toString(Qt::ISODateWithMs)));
            QCOMPARE(t.journalSha256, j.lines().at(n).sha256);
            QCOMPARE(db.readings(t.id).size(), j.tests().at(n).samples.size());
            QVERIFY(t.r15.hasValue() && t.r30.hasValue() && t.r60.hasValue() && t.r600.hasValue());
            QVERIFY(t.pi.has_value() && t.dar.has_value());
            QVERIFY(!t.verdict.isEmpty());
        }
        *count = tests.size();
    };
    // A failed QVERIFY inside the lambda returns only from the lambda, so the test's failure state
    // is checked right after.
    int present = 0;
    check(&present);
    if (QTest::currentTestFailed())
        return;
    // At least one test must be present, because the progress line came after a commit.
    QVERIFY(present >= 1);
    // If all 24 tests were already in, there is nothing left to resume.
    if (present == total)
        QSKIP("every test was committed before the kill arrived");

    // The import after the kill must finish with exit 0 and no failures.
    const Run again =
        run({"--import", folder, "--asset", "Plant/Motor 3", "--point", "U-E", "--database", url()});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err.join('\n')));
    int saved = 0;
    int skipped = 0;
    for (const QString& line : again.out) {
        // Every output line must be a summary with 0 failed. The regex takes the saved and
        // already-saved counts from each line.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(": (\\d+) saved, (\\d+) already saved, 0 failed$")).match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        saved += m.captured(1).toInt();
        skipped += m.captured(2).toInt();
    }
    // Everything the killed run committed is counted as already saved, and only the rest is saved
    // now.
    QCOMPARE(skipped, present);
    QCOMPARE(saved, total - present);
    int after = 0;
    check(&after);
    // Afterwards all 24 tests are present and pass the same checks.
    QCOMPARE(after, total);
}

// Qt's test main without a GUI application, since every case runs without windows.
QTEST_GUILESS_MAIN(TstHistoryCommand)
#include "tst_historycommand.moc"
