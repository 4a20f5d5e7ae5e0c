#pragma once

#include "sessionconditions.h"

#include <QString>
#include <QVector>
#include <functional>

class QIODevice;

// The history side of kx740r-tests: saving the tests of a journal, importing a folder of
// journals, and listing the tests saved under a test point.
//
//   JOURNAL --save --asset SITE/ASSET --point NAME [--tests 1,3]
//       one line per test on standard output ("test N: saved" or "test N: already saved");
//       exit 2 when a test could not be saved, or when every test asked for was saved before
//       ("already saved"), so that a script sees that nothing new went in.
//   --import FOLDER --asset SITE/ASSET --point NAME
//       the session journals of the folder, oldest first, one line per journal with its
//       counts; tests already saved are skipped and are no error. With --progress a line per
//       test as it is saved. Exit 2 when any journal or test could not be taken.
//   --history SITE/ASSET/POINT
//       a header and one CSV line per saved test, oldest first.
//
// The database is a URL (sqlite:PATH or postgresql://...) or, when empty, the desktop program's
// embedded default.
// Every error is one line on standard error with exit status 2.
class HistoryCommand
{
public:
    enum class Action
    {
        Save,
        Import,
        List
    };
    struct Options
    {
        Action action = Action::Save;
        QString journal;     // Save
        QString folder;      // Import
        QString asset;       // Save, Import: SITE/ASSET
        QString point;       // Save, Import
        QString historyPath; // List: SITE/ASSET/POINT
        QString database;
        QVector<int> tests; // Save: 1-based; every test when empty
        bool progress = false;
        QString operatorName;
        QString instrumentSerial;
        // Conditions given on the command line, over those kept beside each journal.
        std::function<void(SessionConditions*)> conditionsEdit;
    };

    static constexpr int kFailed = 2;
    // Whose data folder holds the embedded default history.
    static constexpr const char* kDesktopApplication = "kx740r";

    static int run(const Options& options, QIODevice* out, QIODevice* err);
};
