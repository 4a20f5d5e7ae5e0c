// The database setting: sqlite:PATH or libpq's URI form, read into the driver's settings.
#include "historyconnection.h"

#include <QDir>
#include <QtTest>

// A data-driven pair: parse_data builds one ConnectionRow per case and parse checks it.
// displayNeverShowsPassword checks the display form and that it parses back.
class TstHistoryConnection : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void displayNeverShowsPassword();
};

// One URL and the fields parse is expected to fill from it. Port -1 and empty strings mean the URL
// gives none. When ok is false, only the return value and the error are compared, so the remaining
// fields are not checked.
struct ConnectionRow
{
    QString url;
    bool ok;
    HistoryConnection::Engine engine;
    QString sqlitePath;
    QString host;
    int port;
    QString database;
    QString user;
    QString password;
    QStringList options;
};
// QTest::addColumn and QFETCH carry the struct through QVariant, which needs this registration.
Q_DECLARE_METATYPE(ConnectionRow)

void TstHistoryConnection::parse_data()
{
    using E = HistoryConnection::Engine;
    QTest::addColumn<ConnectionRow>("row");
    // A relative sqlite path is expected to be made absolute against the working directory at
    // parse time, so "sqlite:data/h.sqlite" must become cwd + "/data/h.sqlite".
    const QString cwd = QDir::currentPath();
    QTest::addRow("sqlite relative") << ConnectionRow{
        "sqlite:data/h.sqlite", true, E::SQLite, cwd + "/data/h.sqlite", "", -1, "", "", "", {}};
    QTest::addRow("sqlite absolute") << ConnectionRow{
        "sqlite:/var/h.sqlite", true, E::SQLite, "/var/h.sqlite", "", -1, "", "", "", {}};
    QTest::addRow("sqlite three slashes")
        << ConnectionRow{"sqlite:///var/h.sqlite", true, E::SQLite, "/var/h.sqlite", "", -1, "", "", "", {}};
    // A bare "sqlite:" is refused rather than accepted with an empty path.
    QTest::addRow("sqlite no path") << ConnectionRow{"sqlite:", false, E::SQLite, "", "", -1, "", "", "", {}};
    QTest::addRow("host and port") << ConnectionRow{"postgresql://maint@db.plant.local:5433/history",
                                                    true,
                                                    E::PostgreSQL,
                                                    "",
                                                    "db.plant.local",
                                                    5433,
                                                    "history",
                                                    "maint",
                                                    "",
                                                    {}};
    // No host in the authority: host and port come from the host= and port= query keys, and those
    // keys are not left in options.
    QTest::addRow("local socket") << ConnectionRow{
        "postgresql://maint@/history?host=/run/postgresql&port=5999",
        true,
        E::PostgreSQL,
        "",
        "/run/postgresql",
        5999,
        "history",
        "maint",
        "",
        {}};
    // Shows several rules at once. The "postgres" scheme is accepted too. User, password and
    // database are percent-decoded. The remaining query keys pass to options as key=value in URL
    // order. A missing port stays -1.
    QTest::addRow("tls mode and escapes") << ConnectionRow{
        "postgres://m%C3%BCller:p%40ss%3Bw@h/hist%20ory?sslmode=verify-full&connect_timeout=3",
        true,
        E::PostgreSQL,
        "",
        "h",
        -1,
        "hist ory",
        "müller",
        "p@ss;w",
        {"sslmode=verify-full", "connect_timeout=3"}};
    // The brackets around an IPv6 literal are stripped from host.
    QTest::addRow("IPv6") << ConnectionRow{
        "postgresql://[::1]:5432/db", true, E::PostgreSQL, "", "::1", 5432, "db", "", "", {}};
    // Only a service option is given; host and database stay empty.
    QTest::addRow("service file") << ConnectionRow{
        "postgresql:///?service=plant", true, E::PostgreSQL, "", "", -1, "", "", "", {"service=plant"}};
    QTest::addRow("other scheme") << ConnectionRow{
        "mysql://u@h/db", false, E::SQLite, "", "", -1, "", "", "", {}};
    // 99999 does not fit a TCP port, so the whole URL is refused.
    QTest::addRow("bad port") << ConnectionRow{
        "postgresql://u@h:99999/db", false, E::SQLite, "", "", -1, "", "", "", {}};
    // After decoding, this option value holds ';' and '=', and such a value is expected to make
    // parse fail.
    QTest::addRow("option that would split") << ConnectionRow{
        "postgresql://u@h/db?sslmode=require%3Bhost%3Devil", false, E::SQLite, "", "", -1, "", "", "", {}};
    // A comma-separated host list is refused, not split.
    QTest::addRow("several hosts") << ConnectionRow{
        "postgresql://u@h1,h2/db", false, E::SQLite, "", "", -1, "", "", "", {}};
}

void TstHistoryConnection::parse()
{
    QFETCH(ConnectionRow, row);
    HistoryConnection c;
    QString error;
    // The return value and a non-empty error must agree for every row.
    QCOMPARE(HistoryConnection::parse(row.url, &c, &error), row.ok);
    QCOMPARE(error.isEmpty(), row.ok);
    if (!row.ok)
        return;
    QCOMPARE(c.engine, row.engine);
    QCOMPARE(c.sqlitePath, row.sqlitePath);
    QCOMPARE(c.host, row.host);
    QCOMPARE(c.port, row.port);
    QCOMPARE(c.database, row.database);
    QCOMPARE(c.user, row.user);
    QCOMPARE(c.password, row.password);
    QCOMPARE(c.options, row.options);
}

// The password is dropped from the display form, while user, host, port and query are kept. That
// form must parse back to the same host with an empty password.
void TstHistoryConnection::displayNeverShowsPassword()
{
    HistoryConnection c;
    QVERIFY(
        HistoryConnection::parse("postgresql://maint:s3cret@db:5433/history?sslmode=require", &c, nullptr));
    QCOMPARE(c.toDisplayString(), QString("postgresql://maint@db:5433/history?sslmode=require"));
    HistoryConnection back;
    QVERIFY(HistoryConnection::parse(c.toDisplayString(), &back, nullptr));
    QCOMPARE(back.host, c.host);
    QVERIFY(back.password.isEmpty());
    // The same object is parsed into again. For a socket host, the display form keeps host and
    // port in the query, as given.
    QVERIFY(
        HistoryConnection::parse("postgresql://maint:s3cret@/history?host=/run/pg&port=5999", &c, nullptr));
    QCOMPARE(c.toDisplayString(), QString("postgresql://maint@/history?host=/run/pg&port=5999"));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstHistoryConnection)
#include "tst_historyconnection.moc"
