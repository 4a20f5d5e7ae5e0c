#pragma once

#include <QString>

// Why a history operation did not happen, and the sentence to show.
struct HistoryError
{
    enum class Kind
    {
        None,
        BadSetting,     // the connection setting could not be read
        Unreachable,    // no server there, or the file's folder cannot be made
        PasswordNeeded, // the server wants a password and none was found
        WrongPassword,  // the server refused the password
        Damaged,        // an SQLite file that is truncated or not a database
        NotHistory,     // a database that holds other tables than ours
        NewerSchema,    // made by a newer program; left alone
        Busy,           // locked by another program longer than the busy timeout
        ConnectionLost, // the server went away in the middle of an operation
        AlreadySaved,   // the test is in the history already
        Other
    };
    Kind kind = Kind::None;
    QString message;

    bool isError() const { return kind != Kind::None; }
};
