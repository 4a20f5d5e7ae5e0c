#pragma once

#include "historydatabase.h"
#include "historypath.h"
#include "sessionconditions.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Saves the tests of session journals into the history: each journal's tests, judged with the
// conditions kept beside it, under one test point. Each test is saved in a transaction of its
// own, so an import that is stopped or killed leaves whole tests only; running it again skips
// those already saved (same journal lines and start).
class HistoryImport
{
public:
    // Called with 0 before the first test and after each test; returning false stops the
    // import before the next test.
    using Progress = std::function<bool(int done, int total)>;

    struct TestResult
    {
        int test = 0; // 1-based number in the journal
        HistoryDatabase::SaveOutcome outcome = HistoryDatabase::SaveOutcome::Failed;
        QString reason; // why it failed
    };
    struct Result
    {
        int total = 0;             // tests to save
        QVector<TestResult> tests; // those taken, in order
        // Set when the journal itself could not be taken (unreadable, its conditions
        // unreadable, a test number it does not have); nothing was saved then.
        QString journalError;
        bool cancelled = false;

        int count(HistoryDatabase::SaveOutcome outcome) const;
        int saved() const { return count(HistoryDatabase::SaveOutcome::Saved); }
        int alreadySaved() const { return count(HistoryDatabase::SaveOutcome::AlreadySaved); }
        int failed() const { return count(HistoryDatabase::SaveOutcome::Failed); }
    };

    // The session journals of a folder, by the names the program gives them, oldest first.
    static QStringList journalsIn(const QString& folder);
    static Result importJournal(HistoryDatabase& db, const HistoryPath& where, const QString& journalPath,
                                const Progress& progress = Progress());

    // Only these tests (1-based as kx740r-tests numbers them); every test when empty.
    void setTests(const QVector<int>& numbers) { m_tests = numbers; }
    // Changes the conditions read beside a journal before its tests are judged.
    void setConditionsEdit(const std::function<void(SessionConditions*)>& edit) { m_edit = edit; }
    void setOperator(const QString& name) { m_operator = name; }
    void setInstrumentSerial(const QString& serial) { m_serial = serial; }

    Result run(HistoryDatabase& db, const HistoryPath& where, const QString& journalPath,
               const Progress& progress = Progress()) const;

private:
    QVector<int> m_tests;
    std::function<void(SessionConditions*)> m_edit;
    QString m_operator;
    QString m_serial;
};
