/*
 * Carries out the three history actions of the command-line tool. run dispatches on
 * Options::action to save, import or list; each parses the asset or point path, opens the history
 * database (the URL given, or the desktop program's embedded file when none is) and reports
 * through Lines. Lines sends results to the out device and each failure, flattened to one line, to
 * the err device, returning kFailed so an action can end with return lines.fail(...). save and
 * import build a HistoryImport from the same options through importer, and list writes CSV rows
 * made by HistoryCsv.
 */
#include "historycommand.h"

#include "csvline.h"
#include "historyconnection.h"
#include "historycsv.h"
#include "historydatabase.h"
#include "historyimport.h"
#include "historypath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

namespace {

// Pairs the output and error devices; it keeps both pointers without deleting them, so the devices
// must outlive it.
class Lines
{
public:
    Lines(QIODevice* out, QIODevice* err) : m_out(out), m_err(err) {}

    void print(const QString& line)
    {
        m_out->write(line.toUtf8() + '\n');
        // A reader watching the progress sees each line as it is written, not when the buffer fills.
        if (auto* file = qobject_cast<QFileDevice*>(m_out))
            file->flush();
    }
    // Writes the bytes exactly as given, with no newline added and no flush, for the CSV rows that
    // list builds whole.
    void write(const QByteArray& bytes) { m_out->write(bytes); }
    // Newlines become spaces so every error stays a single line on standard error; "a\nb" is
    // written as "kx740r-tests: a b". The returned kFailed (2) is what the caller passes on as the
    // exit status.
    int fail(QString message)
    {
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_err->write(QStringLiteral("kx740r-tests: %1\n").arg(message).toUtf8());
        return HistoryCommand::kFailed;
    }

private:
    QIODevice* m_out;
    QIODevice* m_err;
};

// The desktop program's data folder is named after its executable; a command-line tool of
// another name must still find the same history file.
HistoryConnection desktopDefault()
{
    // The application name is swapped only around embeddedDefault, whose AppDataLocation path
    // follows that name, and the tool's own name is put back before returning.
    const QString own = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QLatin1String(HistoryCommand::kDesktopApplication));
    const HistoryConnection c = HistoryConnection::embeddedDefault();
    QCoreApplication::setApplicationName(own);
    return c;
}

// An empty url picks the desktop default. A parse failure gets the "--database:" prefix so the
// user knows which option was wrong, while an open failure passes the database's own message on
// unchanged.
bool openDatabase(const QString& url, HistoryDatabase* db, QString* error)
{
    HistoryConnection connection;
    if (url.isEmpty()) {
        connection = desktopDefault();
    } else if (!HistoryConnection::parse(url, &connection, error)) {
        *error = QStringLiteral("--database: %1").arg(*error);
        return false;
    }
    if (!db->open(connection)) {
        *error = db->lastError().message;
        return false;
    }
    return true;
}

// Copies the test selection, the conditions override, the operator and the serial from the options
// into a fresh HistoryImport; save runs it on one journal and import reuses one for every journal
// of the folder.
HistoryImport importer(const HistoryCommand::Options& o)
{
    HistoryImport import;
    import.setTests(o.tests);
    import.setConditionsEdit(o.conditionsEdit);
    import.setOperator(o.operatorName);
    import.setInstrumentSerial(o.instrumentSerial);
    return import;
}

// Failed drops out of the switch to the shared return so that its reason is appended; Saved and
// AlreadySaved carry no reason.
QString outcomeText(const HistoryImport::TestResult& t)
{
    switch (t.outcome) {
    case HistoryDatabase::SaveOutcome::Saved:
        return QStringLiteral("saved");
    case HistoryDatabase::SaveOutcome::AlreadySaved:
        return QStringLiteral("already saved");
    case HistoryDatabase::SaveOutcome::Failed:
        break;
    }
    return QStringLiteral("failed: ") + t.reason;
}

// Fills site and asset from --asset, then the point from --point; on failure error names the
// option, e.g. "--asset: ...".
bool pointOf(const HistoryCommand::Options& o, HistoryPath* where, QString* error)
{
    if (!HistoryPath::parseAsset(o.asset, where, error)) {
        *error = QStringLiteral("--asset: %1").arg(*error);
        return false;
    }
    if (o.point.isEmpty()) {
        *error = QStringLiteral("--point NAME names the test point to save under");
        return false;
    }
    where->point = o.point;
    return true;
}

// Prints the outcome of every test before looking for failures, so the user sees them all, then
// fails at the first failed test. Exit 0 needs at least one test newly saved, and a journal with
// no insulation test at all is an error of its own.
int save(const HistoryCommand::Options& o, Lines& lines)
{
    HistoryPath where;
    HistoryDatabase db;
    QString error;
    // The || stops at the first failure, so the database is opened only once the asset and point
    // are valid.
    if (!pointOf(o, &where, &error) || !openDatabase(o.database, &db, &error))
        return lines.fail(error);
    const HistoryImport::Result result = importer(o).run(db, where, o.journal);
    if (!result.journalError.isEmpty())
        return lines.fail(result.journalError);
    if (result.total == 0)
        return lines.fail(QStringLiteral("%1 holds no insulation test; nothing was saved").arg(o.journal));
    for (const HistoryImport::TestResult& t : result.tests)
        lines.print(QStringLiteral("test %1: %2").arg(t.test).arg(outcomeText(t)));
    for (const HistoryImport::TestResult& t : result.tests) {
        if (t.outcome == HistoryDatabase::SaveOutcome::Failed)
            return lines.fail(QStringLiteral("test %1 was not saved: %2").arg(t.test).arg(t.reason));
    }
    // Nothing new went in: a script that meant to save learns it was done before.
    if (result.saved() == 0)
        return lines.fail(QStringLiteral("already saved: the tests asked for are in the history under %1 "
                                         "already")
                              .arg(where.toString()));
    return 0;
}

// Checks every input before opening the database: the point, the folder and at least one journal.
// It then runs the journals in the order journalsIn returns and carries on past a journal that
// fails, so one bad file does not stop the rest.
int import(const HistoryCommand::Options& o, Lines& lines)
{
    HistoryPath where;
    HistoryDatabase db;
    QString error;
    if (!pointOf(o, &where, &error))
        return lines.fail(error);
    if (!QFileInfo(o.folder).isDir())
        return lines.fail(QStringLiteral("--import: %1 is no folder").arg(o.folder));
    const QStringList journals = HistoryImport::journalsIn(o.folder);
    if (journals.isEmpty())
        return lines.fail(QStringLiteral("--import: no session journal (session-*.csv) in %1").arg(o.folder));
    if (!openDatabase(o.database, &db, &error))
        return lines.fail(error);
    const HistoryImport import = importer(o);
    int failedTests = 0;
    int failedJournals = 0;
    for (const QString& path : journals) {
        const QString name = QFileInfo(path).fileName();
        // The progress callback prints only with --progress and skips done == 0; it always returns
        // true, so the import is never cancelled from here.
        const HistoryImport::Result r = import.run(db, where, path, [&](int done, int total) {
            if (o.progress && done > 0)
                lines.print(QStringLiteral("%1: test %2/%3").arg(name).arg(done).arg(total));
            return true;
        });
        if (!r.journalError.isEmpty()) {
            ++failedJournals;
            lines.print(QStringLiteral("%1: not imported: %2").arg(name, r.journalError));
            continue;
        }
        for (const HistoryImport::TestResult& t : r.tests) {
            if (t.outcome == HistoryDatabase::SaveOutcome::Failed)
                lines.print(QStringLiteral("%1: test %2 failed: %3").arg(name).arg(t.test).arg(t.reason));
        }
        // failedTests sums over all journals; a journal that had a journalError was counted in
        // failedJournals and skipped before this line, so it adds no test failures.
        failedTests += r.failed();
        lines.print(QStringLiteral("%1: %2 saved, %3 already saved, %4 failed")
                        .arg(name)
                        .arg(r.saved())
                        .arg(r.alreadySaved())
                        .arg(r.failed()));
    }
    // Checked only after every journal has run; any failed test or journal makes the exit status
    // kFailed, and the journals already imported are not undone here.
    if (failedTests > 0 || failedJournals > 0)
        return lines.fail(
            QStringLiteral("%1 tests and %2 journals could not be imported (see the lines above)")
                .arg(failedTests)
                .arg(failedJournals));
    return 0;
}

// findPoint returns 0 both for a query error and for a missing point, so lastError is read first
// to tell the two apart.
int list(const HistoryCommand::Options& o, Lines& lines)
{
    HistoryPath where;
    HistoryDatabase db;
    QString error;
    if (!HistoryPath::parsePoint(o.historyPath, &where, &error))
        return lines.fail(QStringLiteral("--history: %1").arg(error));
    if (!openDatabase(o.database, &db, &error))
        return lines.fail(error);
    const qint64 point = db.findPoint(where);
    if (db.lastError().isError())
        return lines.fail(db.lastError().message);
    // Point 0 with no error means the path names no test point; the message shows the database
    // through toDisplayString, which leaves out the password.
    if (point == 0)
        return lines.fail(QStringLiteral("there is no test point %1 in the history at %2")
                              .arg(where.toString(), db.connection().toDisplayString()));
    const QVector<HistoryTest> tests = db.tests(point);
    if (db.lastError().isError())
        return lines.fail(db.lastError().message);
    // The header comes first, then the tests numbered from 1 in the order tests() returns them
    // (start time, then id).
    lines.write(CsvLine::join(HistoryCsv::header()));
    for (int i = 0; i < tests.size(); ++i)
        lines.write(CsvLine::join(HistoryCsv::fields(i + 1, tests.at(i))));
    return 0;
}

} // namespace

// An action value outside the three cases falls through the switch to kFailed.
int HistoryCommand::run(const Options& o, QIODevice* out, QIODevice* err)
{
    Lines lines(out, err);
    switch (o.action) {
    case Action::Save:
        return save(o, lines);
    case Action::Import:
        return import(o, lines);
    case Action::List:
        return list(o, lines);
    }
    return kFailed;
}
