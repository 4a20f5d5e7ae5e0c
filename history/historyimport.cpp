/*
 * Imports a program's session journals into the history database. journalsIn lists a folder's
 * journals in run order. run reads one journal and the session conditions stored beside it, lets
 * an optional edit callback change those conditions, checks the chosen test numbers, then builds
 * and saves each test in turn. Each save stands alone, so a failed or already-saved test does not
 * stop the others. A progress callback is asked before the first save and after each one, and can
 * stop the import. Result records each test's outcome, plus a journal-level error or a
 * cancellation.
 */
#include "historyimport.h"

#include "historytestbuilder.h"
#include "journaltests.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// session-<yyyy-MM-dd_HH-mm-ss>.csv, or -N.csv for the Nth run started in the same second.
const QRegularExpression
    kJournalName(QStringLiteral("^session-(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:-(\\d+))?\\.csv$"));

struct Named
{
    // The captured date-time text; its fixed-width digits sort correctly as plain strings.
    QString stamp;
    // A journal without a "-N" suffix counts as run 1.
    int suffix = 1;
    QString path;
};

} // namespace

int HistoryImport::Result::count(HistoryDatabase::SaveOutcome outcome) const
{
    return int(std::count_if(tests.begin(), tests.end(),
                             [outcome](const TestResult& t) { return t.outcome == outcome; }));
}

QStringList HistoryImport::journalsIn(const QString& folder)
{
    const QDir dir(folder);
    QVector<Named> found;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("session-*.csv")}, QDir::Files)) {
        const QRegularExpressionMatch m = kJournalName.match(info.fileName());
        if (!m.hasMatch())
            continue;
        found.append(
            {m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), info.absoluteFilePath()});
    }
    // By name alone "-2.csv" would come before ".csv" and "-10" before "-2".
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        // For one stamp, ".csv", "-2.csv" and "-10.csv" sort as runs 1, 2, 10.
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.suffix < b.suffix;
    });
    QStringList out;
    for (const Named& n : found)
        out << n.path;
    return out;
}

HistoryImport::Result HistoryImport::importJournal(HistoryDatabase& db, const HistoryPath& where,
                                                   const QString& journalPath, const Progress& progress)
{
    return HistoryImport().run(db, where, journalPath, progress);
}

HistoryImport::Result HistoryImport::run(HistoryDatabase& db, const HistoryPath& where,
                                         const QString& journalPath, const Progress& progress) const
{
    Result result;
    JournalTests journal;
    if (!journal.read(journalPath, &result.journalError))
        return result;
    bool ok = true;
    QString error;
    SessionConditions conditions =
        SessionConditions::load(SessionConditions::pathFor(journalPath), &ok, &error);
    if (!ok) {
        // Judged with other conditions than the user gave, the verdicts would be wrong.
        result.journalError = error;
        return result;
    }
    // The edit callback runs before any test is built, so every chosen test is judged with the
    // same edited conditions.
    if (m_edit)
        m_edit(&conditions);

    const int count = journal.tests().size();
    QVector<int> chosen = m_tests;
    // When no tests were chosen, all of them are imported, numbered from 1.
    if (chosen.isEmpty()) {
        for (int n = 1; n <= count; ++n)
            chosen << n;
    }
    for (int n : chosen) {
        // Test numbers are 1-based. One out-of-range number aborts the whole import before
        // anything is saved.
        if (n < 1 || n > count) {
            result.journalError = QStringLiteral("%1 has no test %2 (it has %3)")
                                      .arg(QDir::toNativeSeparators(journalPath))
                                      .arg(n)
                                      .arg(count);
            return result;
        }
    }
    result.total = chosen.size();
    // Returning false here cancels the import before any save.
    if (progress && !progress(0, result.total)) {
        result.cancelled = true;
        return result;
    }

    HistoryTestBuilder::Source source;
    source.journalFile = QFileInfo(journalPath).fileName();
    source.operatorName = m_operator;
    source.instrumentSerial = m_serial;
    for (int i = 0; i < chosen.size(); ++i) {
        const int n = chosen.at(i);
        // Each test carries the hash of its own journal line; the database uses it to recognise a
        // test it already holds.
        source.journalSha256 = journal.lines().at(n - 1).sha256;
        const HistoryTest test = HistoryTestBuilder::build(journal.tests().at(n - 1), conditions, source);
        TestResult r;
        r.test = n;
        r.outcome = db.save(where, test);
        // Only failures get a reason; an already-saved test is recorded without one.
        if (r.outcome == HistoryDatabase::SaveOutcome::Failed)
            r.reason = db.lastError().message;
        result.tests.append(r);
        if (progress && !progress(i + 1, result.total)) {
            // A stop after the last test is not a cancellation: with a total of 3, stopping at i =
            // 2 gives 3 < 3, which is false.
            result.cancelled = i + 1 < result.total;
            break;
        }
    }
    return result;
}
