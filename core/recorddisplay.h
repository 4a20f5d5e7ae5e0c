#pragma once

#include "recordkind.h"

class DmmData;

// The window's side of routing: which kind is on show, the reading panel, the newest row, and
// the notice that a table is full.
class RecordDisplay
{
public:
    virtual ~RecordDisplay() = default;
    // Every record that is not null selects the pages of its kind.
    virtual void showKind(RecordKind kind) = 0;
    // A live record, before the sampling options are applied.
    virtual void showReading(const DmmData& record) = 0;
    // A record was appended to the table of its kind.
    virtual void recordListed(RecordKind kind) = 0;
    // A live reading was kept out of a full table: called once, and again only after a
    // reading was listed in that table (a Delete or a higher limit made room).
    virtual void tableFull(RecordKind kind, int samplePoints) = 0;
};
