#pragma once

#include "recordkind.h"
#include "routemode.h"

class DmmData;

// Told of every record the router accepts into a table, before the table takes it. The record
// stays alive while the table keeps it; a sink that needs it later copies what it needs.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void recordAccepted(const DmmData& record, RecordKind kind, RouteMode mode) = 0;
};
