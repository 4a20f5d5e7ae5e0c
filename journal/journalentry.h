#pragma once

#include "dmmdata.h"

#include <QDateTime>
#include <memory>

// One line of a session journal read back: a record a table accepted, or a Delete that
// cleared the table of one kind.
struct JournalEntry
{
    enum class Type
    {
        Record,
        Delete
    };
    Type type = Type::Record;
    int mode = 0;                    // 0 resistance, 1 voltage
    QDateTime time;                  // when a Delete happened
    std::unique_ptr<DmmData> record; // set for Type::Record
};
