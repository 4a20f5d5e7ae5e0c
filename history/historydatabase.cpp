/*
 * Keeps the test history in SQLite or PostgreSQL through a Qt SQL connection named uniquely for
 * each HistoryDatabase object. For an SQLite file that does not exist yet, open only records the
 * setting; the first save makes the file through createPendingFile, and connectDriver checks the
 * file's header, connects, prepares the schema and switches to WAL. ready guards every read and
 * write and reconnects after a save lost its server. save adds site, asset and point when missing,
 * then the test row and its readings in one transaction. tree, findPoint, tests, readings and
 * trend read back, each clearing m_error first.
 */
#include "historydatabase.h"

#include "historyschema.h"
#include "historysql.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>

using Engine = HistoryConnection::Engine;

namespace {

// Atomic, so objects made on different threads still get distinct connection names "kx-history-0",
// "kx-history-1" and so on.
QAtomicInt gConnectionCounter;

// Rows per INSERT of readings: one round trip for many rows, well under SQLite's 32766 bound
// variables.
constexpr int kReadingsPerInsert = 100;

// Times are stored as UTC text with milliseconds and a trailing Z, which fromText reads back as an
// ISO date.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString toText(const QDateTime& t)
{
    return t.toUTC().toString(kTimeFormat);
}

// Text that does not parse gives an invalid QDateTime.
QDateTime fromText(const QString& s)
{
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    return t.toUTC();
}

QString describe(const QString& path)
{
    return QStringLiteral("The history file %1").arg(QDir::toNativeSeparators(path));
}

// Reads the SQLite header ourselves so a file that is not one, or has lost its end, is never
// handed to the engine in write mode.
HistoryError checkSqliteFile(const QString& path)
{
    QFile f(path);
    // The size is taken before opening; a file that cannot be read is reported as Unreachable
    // rather than Damaged.
    const qint64 size = f.size();
    const QString where = describe(path);
    const auto refuse = [&](HistoryError::Kind kind, const QString& why) {
        return HistoryError{
            kind, QStringLiteral("%1 %2. It was not opened and nothing in it was changed.").arg(where, why)};
    };
    if (!f.open(QIODevice::ReadOnly))
        return refuse(HistoryError::Kind::Unreachable,
                      QStringLiteral("cannot be read (%1)").arg(f.errorString()));
    if (size == 0)
        return refuse(HistoryError::Kind::Damaged, QStringLiteral("is empty"));
    const QByteArray header = f.read(100);
    // The first 100 bytes are the SQLite header; a shorter file, or one without the magic string
    // and its trailing NUL, is refused.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return refuse(HistoryError::Kind::Damaged, QStringLiteral("is not an SQLite database"));
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    // Header fields are big-endian: page size at offset 16 (the value 1 stands for 65536), change
    // counter at 24, page count at 28, and at 92 the change counter for which that page count is
    // valid.
    qint64 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = qFromBigEndian<quint32>(h + 24);
    const quint32 pageCount = qFromBigEndian<quint32>(h + 28);
    const quint32 validFor = qFromBigEndian<quint32>(h + 92);
    // The page size must be a power of two of at least 512: 4096 passes because 4096 & 4095 is 0,
    // while 1000 fails.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return refuse(HistoryError::Kind::Damaged, QStringLiteral("is damaged (page size %1)").arg(pageSize));
    // The file must hold whole pages, and when its page count is current (the counters match) it
    // may not claim more pages than the file holds; 10 pages of 4096 bytes in a 32768-byte file is
    // refused as cut short.
    if (size % pageSize != 0 || (changeCounter == validFor && qint64(pageCount) * pageSize > size)) {
        return refuse(HistoryError::Kind::Damaged,
                      QStringLiteral("is damaged: cut short (%1 bytes where %2 pages of %3 bytes belong)")
                          .arg(size)
                          .arg(pageCount)
                          .arg(pageSize));
    }
    return {};
}

// Sorts a failed PostgreSQL connect by the server's text, or by the driver's when the server gave
// none, matched in lower case, so callers can tell a refused password, a missing password and an
// unreachable server apart; anything else becomes Other.
HistoryError classifyConnect(const QSqlError& e, const HistoryConnection& c)
{
    const QString text = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
    const QString lower = text.toLower();
    const QString where = c.toDisplayString();
    if (lower.contains(QLatin1String("password authentication failed")))
        return {HistoryError::Kind::WrongPassword,
                QStringLiteral("The server refused the password of user \"%1\" at %2.").arg(c.user, where)};
    if (lower.contains(QLatin1String("no password supplied")))
        return {HistoryError::Kind::PasswordNeeded,
                QStringLiteral("The server at %1 asks for a password and none was found (PGPASSWORD, "
                               "~/.pgpass or a service file).")
                    .arg(where)};
    if (lower.contains(QLatin1String("could not connect")) ||
        lower.contains(QLatin1String("connection to server")) ||
        lower.contains(QLatin1String("could not translate host")) || lower.contains(QLatin1String("timeout")))
        return {HistoryError::Kind::Unreachable,
                QStringLiteral("Could not reach the history server at %1: %2").arg(where, text)};
    return {HistoryError::Kind::Other,
            QStringLiteral("Could not open the history database at %1: %2").arg(where, text)};
}

// A mark takes two columns, the value and then its over-range flag; the flag wins over any stored
// value, and a NULL value without the flag is an absent mark.
HistoryMark readMark(const QSqlQuery& q, int column)
{
    if (q.value(column + 1).toInt() != 0)
        return HistoryMark::overRangeMark();
    if (q.value(column).isNull())
        return {};
    return HistoryMark::value(q.value(column).toDouble());
}

// Over-range and absent marks both store NULL; save writes the over-range state to its own flag
// column.
QVariant markValue(const HistoryMark& m)
{
    return m.hasValue() ? QVariant(m.ohm) : QVariant(QVariant::Double);
}

// A null string becomes an empty one, so text columns receive '' rather than NULL.
QVariant optionalText(const QString& s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

} // namespace

// A name of its own for each object lets several databases stay open at once in QSqlDatabase's
// registry.
HistoryDatabase::HistoryDatabase()
    : m_name(QStringLiteral("kx-history-%1").arg(gConnectionCounter.fetchAndAddOrdered(1)))
{
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

void HistoryDatabase::setError(HistoryError::Kind kind, const QString& message)
{
    m_error = {kind, message};
}

// Closes any earlier connection and clears the error first. An SQLite path that does not exist yet
// opens without touching the disk and with m_pendingFile set; an existing file or a server is
// connected now.
bool HistoryDatabase::open(const HistoryConnection& connection)
{
    close();
    m_connection = connection;
    m_error = {};
    if (connection.engine == Engine::SQLite) {
        if (connection.sqlitePath.isEmpty()) {
            setError(HistoryError::Kind::BadSetting, QStringLiteral("No history file was named."));
            return false;
        }
        if (!QFileInfo::exists(connection.sqlitePath)) {
            // Nothing is written until the first save.
            m_pendingFile = true;
            m_open = true;
            return true;
        }
    }
    if (!connectDriver())
        return false;
    m_open = true;
    return true;
}

// Runs its steps in order and stops at the first failure: file check, driver, open, foreign keys
// or lock timeout, schema, then WAL. On failure the connection is closed and removed from the
// registry, so the same name can be added again later.
bool HistoryDatabase::connectDriver()
{
    const HistoryConnection& c = m_connection;
    QString where = c.toDisplayString();
    if (c.engine == Engine::SQLite) {
        const HistoryError fileError = checkSqliteFile(c.sqlitePath);
        if (fileError.isError()) {
            m_error = fileError;
            return false;
        }
        where = describe(c.sqlitePath);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            c.engine == Engine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            setError(HistoryError::Kind::Other,
                     QStringLiteral("The Qt SQL driver for %1 is not installed.")
                         .arg(c.engine == Engine::SQLite ? "SQLite" : "PostgreSQL"));
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
        if (c.engine == Engine::SQLite) {
            db.setDatabaseName(c.sqlitePath);
            // The busy timeout makes SQLite wait for another program's lock instead of failing at
            // once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        } else {
            db.setHostName(c.host);
            if (c.port > 0)
                db.setPort(c.port);
            db.setDatabaseName(c.database);
            db.setUserName(c.user);
            db.setPassword(c.password);
            QStringList options = c.options;
            // Defaults are added only when the setting lacks them: a 10-second connect timeout and
            // the application name that libpq reports to the server.
            if (std::none_of(options.begin(), options.end(), [](const QString& o) {
                    return o.startsWith(QLatin1String("connect_timeout="));
                }))
                options << QStringLiteral("connect_timeout=10");
            if (std::none_of(options.begin(), options.end(), [](const QString& o) {
                    return o.startsWith(QLatin1String("application_name="));
                }))
                options << QStringLiteral("application_name=kx740r");
            // The options are joined with ';' for the Qt PostgreSQL driver; parse has already
            // refused options holding ';' or spaces.
            db.setConnectOptions(options.join(';'));
        }
        bool ok = db.open();
        if (!ok) {
            m_error = c.engine == Engine::SQLite ? HistoryError{HistoryError::Kind::Unreachable,
                                                                QStringLiteral("%1 cannot be opened: %2")
                                                                    .arg(where, db.lastError().text())}
                                                 : classifyConnect(db.lastError(), c);
        }
        HistoryError error;
        // SQLite leaves foreign keys off in each new connection, so they are switched on for every
        // connection.
        if (ok && c.engine == Engine::SQLite)
            ok = HistorySql::run(db, QStringLiteral("PRAGMA foreign_keys = ON"), &error);
        // lock_timeout bounds the wait for a lock with the same time as the SQLite busy timeout;
        // false makes it last for the session rather than one transaction.
        if (ok && c.engine == Engine::PostgreSQL) {
            QSqlQuery q(db);
            ok = HistorySql::run(q, QStringLiteral("SELECT set_config('lock_timeout', ?, false)"),
                                 {QStringLiteral("%1ms").arg(m_busyTimeoutMs)}, &error);
        }
        if (ok) {
            error = HistorySchema::prepare(db, c.engine, where);
            ok = !error.isError();
        }
        // Only a database that is ours and current is switched to WAL (a write to its header).
        if (ok && c.engine == Engine::SQLite)
            ok = HistorySql::run(db, QStringLiteral("PRAGMA journal_mode = WAL"), &error);
        // A failing step's own error replaces m_error only when one was set, so the connect error
        // classified above stays otherwise.
        if (!ok) {
            if (error.isError())
                m_error = error;
            db.close();
        }
        if (!ok) {
            // The handle is emptied before removeDatabase so that no copy of the connection is
            // still held when it is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
    }
    // Reached only after prepare succeeded, so the schema is the current version.
    m_schemaVersion = HistorySchema::kCurrentVersion;
    m_needsReconnect = false;
    return true;
}

// Touches the registry only when the name was added, so it may run before any open and again from
// the destructor; the handle's inner block ends before removeDatabase.
void HistoryDatabase::close()
{
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    m_open = false;
    m_pendingFile = false;
    m_needsReconnect = false;
    m_schemaVersion = 0;
}

// True when queries can run; false for a file not made yet (no error) or a lost server that
// cannot be reached again (error set).
bool HistoryDatabase::ready()
{
    if (!m_open) {
        setError(HistoryError::Kind::Other, QStringLiteral("No history database is open."));
        return false;
    }
    if (m_pendingFile)
        return false;
    // A connection that save marked as lost is dropped and made again here; if that fails,
    // connectDriver's error stays in m_error.
    if (m_needsReconnect) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        if (!connectDriver())
            return false;
    }
    return true;
}

// save clears m_pendingFile before calling this. It makes the folder, then builds a new file with
// the schema and WAL under a temporary name before moving it to the history path.
bool HistoryDatabase::createPendingFile()
{
    const QString dir = QFileInfo(m_connection.sqlitePath).absolutePath();
    if (!QDir().mkpath(dir)) {
        setError(HistoryError::Kind::Unreachable,
                 QStringLiteral("The folder %1 for the history cannot be made.")
                     .arg(QDir::toNativeSeparators(dir)));
        return false;
    }
    // The file is made whole under another name and moved into place without replacing
    // anything, so no program ever finds it half made; when another program got there first,
    // its file is opened instead.
    if (QFileInfo::exists(m_connection.sqlitePath))
        return connectDriver();
    // The temporary name sits beside the target, e.g. "history.sqlite.new-" followed by six random
    // characters, so the rename stays within one folder.
    QTemporaryFile made(m_connection.sqlitePath + QStringLiteral(".new-XXXXXX"));
    if (!made.open()) {
        setError(HistoryError::Kind::Unreachable,
                 QStringLiteral("%1 cannot be made: %2")
                     .arg(describe(m_connection.sqlitePath), made.errorString()));
        return false;
    }
    // Closed at once: QTemporaryFile only reserves the name, and SQLite opens the file through its
    // own connection "kx-history-N-make".
    made.close();
    const QString madeName = QStringLiteral("%1-make").arg(m_name);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), madeName);
        db.setDatabaseName(made.fileName());
        HistoryError error;
        bool ok = db.open();
        // Qt reads and binds text as UTF-16; a file that stores it so saves a conversion per value.
        if (ok)
            ok = HistorySql::run(db, QStringLiteral("PRAGMA encoding = 'UTF-16le'"), &error);
        if (ok)
            error = HistorySchema::prepare(db, Engine::SQLite, describe(m_connection.sqlitePath));
        // Made in WAL mode: two programs that open a new file at once would otherwise both switch
        // it, and each would hold the lock the other waits for; SQLite then fails one of them at
        // once, busy timeout or not.
        if (ok && !error.isError())
            ok = HistorySql::run(db, QStringLiteral("PRAGMA journal_mode = WAL"), &error);
        if (!ok || error.isError()) {
            m_error = error.isError()
                          ? error
                          : HistoryError{HistoryError::Kind::Unreachable,
                                         QStringLiteral("%1 cannot be made: %2")
                                             .arg(describe(m_connection.sqlitePath), db.lastError().text())};
        }
        // The make connection is closed and removed whether or not the file was built, before any
        // rename.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(madeName);
        if (!ok || error.isError())
            return false;
    }
    // QFile::rename never replaces an existing file.
    if (made.rename(m_connection.sqlitePath))
        made.setAutoRemove(false);
    // The file now at the path, either this one or another program's, is opened; a temporary that
    // was not moved is deleted when made goes out of scope.
    return connectDriver();
}

// Inserts the name under its parent when absent and then selects its id, so a name made by another
// program is found all the same; returns 0 with m_error set on failure. table and parentColumn go
// into the SQL text, so only the fixed names that save passes belong there.
qint64 HistoryDatabase::ensureId(const QString& table, const QString& parentColumn, qint64 parentId,
                                 const QString& name)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QSqlQuery q(db);
    HistoryError error;
    // ON CONFLICT DO NOTHING lets two programs create the same new asset at once.
    bool ok;
    if (parentColumn.isEmpty()) {
        ok =
            HistorySql::run(
                q, QStringLiteral("INSERT INTO %1 (name) VALUES (?) ON CONFLICT DO NOTHING").arg(table),
                {name}, &error) &&
            HistorySql::run(q, QStringLiteral("SELECT id FROM %1 WHERE name = ?").arg(table), {name}, &error);
    } else {
        ok = HistorySql::run(q,
                             QStringLiteral("INSERT INTO %1 (%2, name) VALUES (?, ?) ON CONFLICT DO NOTHING")
                                 .arg(table, parentColumn),
                             {parentId, name}, &error) &&
             HistorySql::run(
                 q, QStringLiteral("SELECT id FROM %1 WHERE %2 = ? AND name = ?").arg(table, parentColumn),
                 {parentId, name}, &error);
    }
    if (!ok) {
        m_error = error;
        return 0;
    }
    // No row after the insert means the name was neither added nor found.
    if (!q.next()) {
        setError(HistoryError::Kind::Other,
                 QStringLiteral("\"%1\" could not be added to %2.").arg(name, table));
        return 0;
    }
    return q.value(0).toLongLong();
}

// Writes readings in batches of 100 rows of 5 values each; seq is the reading's index in the
// vector, so readings() returns them in the same order. 250 readings make two full batches sharing
// one prepared query and a 50-row batch prepared on its own.
bool HistoryDatabase::insertReadings(qint64 testId, const QVector<HistoryReading>& readings)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    const auto statement = [](int rows) {
        QString sql = QStringLiteral(
            "INSERT INTO readings (test_id, seq, elapsed_s, resistance_ohm, over_range) VALUES ");
        for (int i = 0; i < rows; ++i)
            sql += i == 0 ? QStringLiteral("(?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?)");
        return sql;
    };
    QSqlQuery full(db);
    bool fullPrepared = false;
    for (int first = 0; first < readings.size(); first += kReadingsPerInsert) {
        const int rows = std::min(kReadingsPerInsert, int(readings.size()) - first);
        QSqlQuery partial(db);
        // Full batches reuse one query prepared once; a short last batch gets a fresh query sized
        // for its row count.
        QSqlQuery& q = rows == kReadingsPerInsert ? full : partial;
        if (rows < kReadingsPerInsert || !fullPrepared) {
            if (!q.prepare(statement(rows))) {
                m_error = HistorySql::classify(q.lastError());
                return false;
            }
            fullPrepared = fullPrepared || rows == kReadingsPerInsert;
        }
        for (int i = 0; i < rows; ++i) {
            const HistoryReading& r = readings[first + i];
            q.bindValue(i * 5, testId);
            q.bindValue(i * 5 + 1, first + i);
            q.bindValue(i * 5 + 2, r.elapsedSeconds);
            // An over-range reading stores NULL as resistance and 1 in over_range.
            q.bindValue(i * 5 + 3, r.overRange ? QVariant(QVariant::Double) : QVariant(r.resistanceOhm));
            q.bindValue(i * 5 + 4, r.overRange ? 1 : 0);
        }
        if (!q.exec()) {
            m_error = HistorySql::classify(q.lastError());
            return false;
        }
    }
    return true;
}

// Finds where a duplicate test already lies, matched by journal hash and start time, for the
// AlreadySaved message; any failure gives an empty string and the message goes without a location.
QString HistoryDatabase::existingLocation(const HistoryTest& test)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    HistoryError error;
    if (!HistorySql::run(q,
                         QStringLiteral("SELECT s.name, a.name, p.name FROM tests t"
                                        " JOIN test_points p ON p.id = t.point_id"
                                        " JOIN assets a ON a.id = p.asset_id JOIN sites s ON s.id = a.site_id"
                                        " WHERE t.journal_sha256 = ? AND t.start_utc = ?"),
                         {test.journalSha256, toText(test.start)}, &error) ||
        !q.next())
        return QString();
    return HistoryPath{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.toString();
}

// Checks the path and the start time before touching the database. A pending file is made at this
// first save, and m_pendingFile is set back when making it fails, so a later save tries again.
HistoryDatabase::SaveOutcome HistoryDatabase::save(const HistoryPath& where, const HistoryTest& test)
{
    m_error = {};
    if (where.site.isEmpty() || where.asset.isEmpty() || where.point.isEmpty()) {
        setError(HistoryError::Kind::BadSetting,
                 QStringLiteral("A test is saved under a site, an asset and a test point."));
        return SaveOutcome::Failed;
    }
    if (!test.start.isValid()) {
        setError(HistoryError::Kind::BadSetting, QStringLiteral("The test has no start time."));
        return SaveOutcome::Failed;
    }
    if (m_open && m_pendingFile) {
        m_pendingFile = false;
        if (!createPendingFile()) {
            m_pendingFile = true;
            return SaveOutcome::Failed;
        }
    }
    if (!ready())
        return SaveOutcome::Failed;

    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    HistoryError error;
    // Every failure after the transaction began goes through here and rolls back, except
    // ConnectionLost, which marks the connection for ready() to remake.
    const auto fail = [&](const HistoryError& e) {
        // A server that went away has dropped the transaction itself.
        if (e.kind != HistoryError::Kind::ConnectionLost)
            HistorySql::rollback(db);
        m_error = e;
        if (e.kind == HistoryError::Kind::ConnectionLost) {
            m_needsReconnect = true;
            m_error.message += QStringLiteral(" Nothing of this test was saved; it can be saved again.");
        }
        return SaveOutcome::Failed;
    };
    if (!HistorySql::begin(db, m_connection.engine, &error))
        return fail(error);
    // Each level runs only when its parent was found, so a 0 at any level reaches the check below
    // with m_error already set by ensureId.
    const qint64 siteId = ensureId(QStringLiteral("sites"), QString(), 0, where.site);
    const qint64 assetId =
        siteId ? ensureId(QStringLiteral("assets"), QStringLiteral("site_id"), siteId, where.asset) : 0;
    const qint64 pointId =
        assetId ? ensureId(QStringLiteral("test_points"), QStringLiteral("asset_id"), assetId, where.point)
                : 0;
    if (!pointId)
        return fail(m_error);

    const HistoryConditions& c = test.conditions;
    QSqlQuery q(db);
    // RETURNING id yields a row only when the test was inserted; a conflict on journal hash and
    // start time yields none.
    const bool inserted = HistorySql::run(
        q,
        QStringLiteral(
            "INSERT INTO tests (point_id, saved_at, start_utc, end_utc, duration_s, preset_voltage_v,"
            " insulation_temperature_c, ambient_temperature_c, humidity_percent, rated_kv, winding_type,"
            " thermal_class, reference_temperature_c, notes, operator_name, instrument_serial,"
            " r15_ohm, r15_over_range, r30_ohm, r30_over_range, r60_ohm, r60_over_range, r600_ohm, "
            "r600_over_range,"
            " dar, dar15, pi, tester_dar, tester_pi, r60_corrected_ohm, correction_factor,"
            " verdict, verdict_reason, criterion, criterion_min_ohm, criterion_min_pi, journal_file, "
            "journal_sha256)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
            " ON CONFLICT (journal_sha256, start_utc) DO NOTHING RETURNING id"),
        {pointId,
         toText(QDateTime::currentDateTimeUtc()),
         toText(test.start),
         toText(test.end.isValid() ? test.end : test.start),
         test.durationSeconds,
         test.presetVoltage,
         HistorySql::nullable(c.insulationTemperatureC),
         HistorySql::nullable(c.ambientTemperatureC),
         HistorySql::nullable(c.humidityPercent),
         HistorySql::nullable(c.ratedKv),
         optionalText(c.windingType),
         optionalText(c.thermalClass),
         c.referenceTemperatureC,
         optionalText(c.notes),
         optionalText(c.operatorName),
         optionalText(c.instrumentSerial),
         markValue(test.r15),
         test.r15.state == HistoryMark::State::OverRange ? 1 : 0,
         markValue(test.r30),
         test.r30.state == HistoryMark::State::OverRange ? 1 : 0,
         markValue(test.r60),
         test.r60.state == HistoryMark::State::OverRange ? 1 : 0,
         markValue(test.r600),
         test.r600.state == HistoryMark::State::OverRange ? 1 : 0,
         HistorySql::nullable(test.dar),
         HistorySql::nullable(test.dar15),
         HistorySql::nullable(test.pi),
         HistorySql::nullable(test.testerDar),
         HistorySql::nullable(test.testerPi),
         HistorySql::nullable(test.r60CorrectedOhm),
         HistorySql::nullable(test.correctionFactor),
         optionalText(test.verdict),
         optionalText(test.verdictReason),
         optionalText(test.criterion),
         HistorySql::nullable(test.criterionMinimumOhm),
         HistorySql::nullable(test.criterionMinimumPi),
         optionalText(test.journalFile),
         optionalText(test.journalSha256)},
        &error);
    if (!inserted)
        return fail(error);
    // No row means a duplicate. The pending result is finished and the transaction, which may have
    // added site, asset or point rows, is rolled back before the location is looked up.
    if (!q.next()) {
        q.finish();
        HistorySql::rollback(db);
        const QString at = existingLocation(test);
        setError(
            HistoryError::Kind::AlreadySaved,
            QStringLiteral("The test started %1 UTC (journal %2) is already in the history%3; it was not "
                           "saved again.")
                .arg(test.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     test.journalFile.isEmpty() ? test.journalSha256.left(12) : test.journalFile,
                     at.isEmpty() ? QString() : QStringLiteral(" under ") + at));
        return SaveOutcome::AlreadySaved;
    }
    const qint64 testId = q.value(0).toLongLong();
    q.finish();
    // The readings go into the same transaction, so the test is committed only together with them.
    if (!insertReadings(testId, test.readings))
        return fail(m_error);
    if (!HistorySql::commit(db, &error))
        return fail(error);
    return SaveOutcome::Saved;
}

namespace {

// One row of a tree level: parent is 0 for a site, the site id for an asset and the asset id for a
// point.
struct TreeNode
{
    qint64 id = 0;
    qint64 parent = 0;
    QString name;
    QString folded; // for long lists: the name case-folded once, not again per comparison
};

// Groups of more than 8 names are case-folded once before sorting; smaller groups compare names
// directly.
constexpr int kFoldFrom = 8;

// Case-insensitive first, then exact, so that names differing in case only keep one order.
bool byKey(const TreeNode& a, const TreeNode& b)
{
    // "Pump" and "pump" tie ignoring case, so the exact comparison decides and puts "Pump" first.
    if (int c = a.name.compare(b.name, Qt::CaseInsensitive))
        return c < 0;
    return a.name < b.name;
}

// The same order, on names folded beforehand.
bool byFoldedKey(const TreeNode& a, const TreeNode& b)
{
    if (a.folded != b.folded)
        return a.folded < b.folded;
    return a.name < b.name;
}

// Where the children of each parent lie in a list sorted by parent.
using Ranges = QHash<qint64, std::pair<int, int>>;

// Walks a list sorted by parent and maps each parent id to the half-open index range of its
// children: parents 5, 5, 7 give 5 → (0, 2) and 7 → (2, 3).
Ranges rangesOf(const QVector<TreeNode>& nodes)
{
    Ranges ranges;
    ranges.reserve(nodes.size());
    for (int first = 0; first < nodes.size();) {
        int last = first + 1;
        while (last < nodes.size() && nodes[last].parent == nodes[first].parent)
            ++last;
        ranges.insert(nodes[first].parent, {first, last});
        first = last;
    }
    return ranges;
}

} // namespace

// Builds the site, asset and point rows with test counts, filtered by a case-insensitive
// substring. A matching site keeps all its assets and points, a matching asset keeps all its
// points, and a site or asset without children gets a row of its own with zero ids below it.
QVector<HistoryTreeRow> HistoryDatabase::tree(const QString& filter)
{
    m_error = {};
    QVector<HistoryTreeRow> rows;
    if (!ready())
        return rows;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // Flat reads of each level instead of one join: each name crosses the driver once.
    const auto read = [&](const QString& sql, QVector<TreeNode>* nodes) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!HistorySql::run(q, sql, {}, &m_error)) {
            return false;
        }
        while (q.next()) {
            TreeNode n;
            n.id = q.value(0).toLongLong();
            n.parent = q.value(1).toLongLong();
            n.name = q.value(2).toString();
            nodes->append(n);
        }
        // The engine orders by parent id (the same on both); names are sorted here, within each
        // parent, because the engines' collations differ.
        for (auto first = nodes->begin(); first != nodes->end();) {
            auto last = first + 1;
            while (last != nodes->end() && last->parent == first->parent)
                ++last;
            // A few names (the points of an asset) compare faster than they fold.
            if (last - first > kFoldFrom) {
                for (auto n = first; n != last; ++n)
                    n->folded = n->name.toCaseFolded();
                std::sort(first, last, byFoldedKey);
            } else {
                std::sort(first, last, byKey);
            }
            first = last;
        }
        return true;
    };
    QVector<TreeNode> sites, assets, points;
    // The || stops at the first failed read, returning no rows with m_error set by
    // HistorySql::run.
    if (!read(QStringLiteral("SELECT id, 0, name FROM sites"), &sites) ||
        !read(QStringLiteral("SELECT id, site_id, name FROM assets ORDER BY site_id"), &assets) ||
        !read(QStringLiteral("SELECT id, asset_id, name FROM test_points ORDER BY asset_id"), &points))
        return rows;
    // Counted apart: joined to every point, the count would be looked up 10^4 times for the few
    // points that have tests.
    QHash<qint64, int> counts;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!HistorySql::run(q, QStringLiteral("SELECT point_id, COUNT(*) FROM tests GROUP BY point_id"), {},
                             &m_error)) {
            return rows;
        }
        while (q.next())
            counts.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }
    const Ranges assetsOf = rangesOf(assets);
    const Ranges pointsOf = rangesOf(points);

    const QString needle = filter.trimmed();
    const auto matches = [&](const TreeNode& n) {
        return needle.isEmpty() || n.name.contains(needle, Qt::CaseInsensitive);
    };
    rows.reserve(points.size() + assets.size() / 8 + 1);
    for (const TreeNode& site : sites) {
        const bool siteMatches = matches(site);
        // A site with no assets is missing from the hash and gets the empty range (0, 0); the same
        // holds for an asset without points below.
        const std::pair<int, int> siteAssets = assetsOf.value(site.id, {0, 0});
        // A childless site shows only when it matches; a childless asset shows when it or its site
        // matches.
        if (siteAssets.first == siteAssets.second && siteMatches)
            rows.append({site.id, site.name, 0, QString(), 0, QString(), 0});
        for (int a = siteAssets.first; a < siteAssets.second; ++a) {
            const TreeNode& asset = assets[a];
            const bool assetMatches = siteMatches || matches(asset);
            const std::pair<int, int> assetPoints = pointsOf.value(asset.id, {0, 0});
            if (assetPoints.first == assetPoints.second && assetMatches)
                rows.append({site.id, site.name, asset.id, asset.name, 0, QString(), 0});
            for (int p = assetPoints.first; p < assetPoints.second; ++p) {
                const TreeNode& point = points[p];
                // A point without tests is absent from counts and shows 0.
                if (assetMatches || matches(point))
                    rows.append({site.id, site.name, asset.id, asset.name, point.id, point.name,
                                 counts.value(point.id)});
            }
        }
    }
    return rows;
}

// Returns 0 both when no point has these three names and when the query fails; callers tell the
// two apart by lastError.
qint64 HistoryDatabase::findPoint(const HistoryPath& path)
{
    m_error = {};
    if (!ready())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!HistorySql::run(q,
                         QStringLiteral("SELECT p.id FROM test_points p JOIN assets a ON a.id = p.asset_id"
                                        " JOIN sites s ON s.id = a.site_id"
                                        " WHERE s.name = ? AND a.name = ? AND p.name = ?"),
                         {path.site, path.asset, path.point}, &m_error)) {
        return 0;
    }
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Reads every test of a point, oldest first, with id breaking ties between equal start times; the
// readings are loaded separately by readings().
QVector<HistoryTest> HistoryDatabase::tests(qint64 pointId)
{
    m_error = {};
    QVector<HistoryTest> out;
    if (!ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    if (!HistorySql::run(
            q,
            QStringLiteral(
                "SELECT id, saved_at, start_utc, end_utc, duration_s, preset_voltage_v,"
                " insulation_temperature_c, ambient_temperature_c, humidity_percent, rated_kv, winding_type,"
                " thermal_class, reference_temperature_c, notes, operator_name, instrument_serial,"
                " r15_ohm, r15_over_range, r30_ohm, r30_over_range, r60_ohm, r60_over_range, r600_ohm,"
                " r600_over_range, dar, dar15, pi, tester_dar, tester_pi, r60_corrected_ohm, "
                "correction_factor,"
                " verdict, verdict_reason, criterion, criterion_min_ohm, criterion_min_pi, journal_file,"
                " journal_sha256 FROM tests WHERE point_id = ? ORDER BY start_utc, id"),
            {pointId}, &m_error)) {
        return out;
    }
    using HistorySql::toOptional;
    while (q.next()) {
        HistoryTest t;
        t.id = q.value(0).toLongLong();
        t.savedAt = fromText(q.value(1).toString());
        t.start = fromText(q.value(2).toString());
        t.end = fromText(q.value(3).toString());
        t.durationSeconds = q.value(4).toDouble();
        t.presetVoltage = q.value(5).toInt();
        HistoryConditions& c = t.conditions;
        c.insulationTemperatureC = toOptional(q.value(6));
        c.ambientTemperatureC = toOptional(q.value(7));
        c.humidityPercent = toOptional(q.value(8));
        c.ratedKv = toOptional(q.value(9));
        c.windingType = q.value(10).toString();
        c.thermalClass = q.value(11).toString();
        c.referenceTemperatureC = q.value(12).toDouble();
        c.notes = q.value(13).toString();
        c.operatorName = q.value(14).toString();
        c.instrumentSerial = q.value(15).toString();
        // Each mark spans two columns, value then over-range flag, hence the steps of 2 from
        // column 16.
        t.r15 = readMark(q, 16);
        t.r30 = readMark(q, 18);
        t.r60 = readMark(q, 20);
        t.r600 = readMark(q, 22);
        t.dar = toOptional(q.value(24));
        t.dar15 = toOptional(q.value(25));
        t.pi = toOptional(q.value(26));
        t.testerDar = toOptional(q.value(27));
        t.testerPi = toOptional(q.value(28));
        t.r60CorrectedOhm = toOptional(q.value(29));
        t.correctionFactor = toOptional(q.value(30));
        t.verdict = q.value(31).toString();
        t.verdictReason = q.value(32).toString();
        t.criterion = q.value(33).toString();
        t.criterionMinimumOhm = toOptional(q.value(34));
        t.criterionMinimumPi = toOptional(q.value(35));
        t.journalFile = q.value(36).toString();
        t.journalSha256 = q.value(37).toString();
        out.append(t);
    }
    return out;
}

// Over-range readings come back with resistance 0 and the flag set, whatever value column was
// stored.
QVector<HistoryReading> HistoryDatabase::readings(qint64 testId)
{
    m_error = {};
    QVector<HistoryReading> out;
    if (!ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    if (!HistorySql::run(q,
                         QStringLiteral("SELECT elapsed_s, resistance_ohm, over_range FROM readings"
                                        " WHERE test_id = ? ORDER BY seq"),
                         {testId}, &m_error)) {
        return out;
    }
    while (q.next()) {
        HistoryReading r;
        r.elapsedSeconds = q.value(0).toDouble();
        r.overRange = q.value(2).toInt() != 0;
        r.resistanceOhm = r.overRange ? 0 : q.value(1).toDouble();
        out.append(r);
    }
    return out;
}

// A lighter read of the same tests in the same order, holding only the fields a trend needs.
QVector<HistoryTrendPoint> HistoryDatabase::trend(qint64 pointId)
{
    m_error = {};
    QVector<HistoryTrendPoint> out;
    if (!ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    if (!HistorySql::run(
            q,
            QStringLiteral("SELECT id, start_utc, r60_corrected_ohm, pi, criterion_min_ohm, criterion_min_pi"
                           " FROM tests WHERE point_id = ? ORDER BY start_utc, id"),
            {pointId}, &m_error)) {
        return out;
    }
    using HistorySql::toOptional;
    while (q.next()) {
        HistoryTrendPoint p;
        p.testId = q.value(0).toLongLong();
        p.start = fromText(q.value(1).toString());
        p.r60CorrectedOhm = toOptional(q.value(2));
        p.pi = toOptional(q.value(3));
        p.criterionMinimumOhm = toOptional(q.value(4));
        p.criterionMinimumPi = toOptional(q.value(5));
        out.append(p);
    }
    return out;
}
