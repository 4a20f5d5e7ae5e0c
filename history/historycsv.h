#pragma once

#include "historytest.h"

#include <QStringList>

// A saved test as a line of kx740r-tests' CSV: the columns of the test list, written as that
// list writes them, and the time it was saved (saved_at). Times are printed in UTC, as kept.
class HistoryCsv
{
public:
    static QStringList header();
    static QStringList fields(int number, const HistoryTest& test);
};
