#pragma once

#include <QByteArray>
#include <QString>

// Whether a file can be replayed as a session journal, asked before the tables are emptied
// for it: a file that is missing, unreadable or something else entirely is refused with the
// reason, instead of being read as a journal whose every line is skipped.
class SessionFileCheck
{
public:
    // The reason path cannot be replayed; empty when it can.
    static QString problem(const QString& path);

    // The start of a file: its first line is the journal's header or a journal entry.
    static bool looksLikeJournal(const QByteArray& head);

    // Bytes read to judge a file: the longest line a journal holds.
    static constexpr int kHeadBytes = 64 * 1024 + 2;
};
