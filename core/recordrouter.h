#pragma once

#include "plotpoint.h"
#include "recordkind.h"
#include "routemode.h"
#include "samplingoptions.h"

#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class DmmData;
class PlotSink;
class RecordDisplay;
class RecordSink;
class RecordTable;

// Takes every record the meter connection emits and decides where it goes:
//
// 1. null: nothing happens;
// 2. the pages of its kind are selected (RecordDisplay::showKind);
// 3. a mode other than 0 and 1, or a resistance record of another dataType: dropped;
// 4. a stored resistance record: listed, journalled and plotted, whatever the options say;
// 5. a live record: shown on the panel; then dropped when it is the tester's display of a
//    recalled result (load indicator on), when its table holds samplePoints rows or more and
//    the limit is on, or when skip repeat is on and its valueText equals the last accepted one
//    of either kind; else it becomes the last accepted text and is listed, journalled and plotted.
//
// RouteMode::Replay (a journal read back) skips the panel, the limit, the repeat skip and the
// journal, and leaves the last accepted text alone.
//
// More consumers of accepted records plug in with addSink(): an insulation test finder, for
// example, implements RecordSink and is told of every accepted record of both kinds, live and
// replayed (the mode says which), before its table takes it.
class RecordRouter
{
public:
    enum class Outcome
    {
        Ignored,   // null record
        Discarded, // not a kind and origin the tester sends
        Recalled,  // the display of a recalled result: panel only
        Limited,   // the table is full
        Repeated,  // same text as the last accepted reading
        Accepted
    };

    RecordRouter();

    // The options are asked for anew for every live record.
    void setSamplingSource(std::function<SamplingOptions()> source);
    // Where records of a kind are listed and plotted; the router owns neither.
    void setTargets(RecordKind kind, RecordTable* table, PlotSink* chart);
    void setDisplay(RecordDisplay* display);
    // Told of live accepted records only (a replay must not write them again).
    void setJournal(RecordSink* journal);
    // Told of every accepted record; not owned, must outlive the router or be removed.
    void addSink(RecordSink* sink);
    void removeSink(RecordSink* sink);

    Outcome route(std::unique_ptr<DmmData> record, RouteMode mode = RouteMode::Live);
    // Routes each record in order as route() does (display and sinks record by record), but a
    // replay lists and plots what it accepts as one change per table and chart.
    void routeBatch(std::vector<std::unique_ptr<DmmData>> records, RouteMode mode);

    QString lastValueText() const { return m_lastValueText; }

private:
    struct Targets
    {
        RecordTable* table = nullptr;
        PlotSink* chart = nullptr;
        bool fullTold = false;
    };

    Outcome routeLive(std::unique_ptr<DmmData> record, RecordKind kind);
    void accept(std::unique_ptr<DmmData> record, RecordKind kind, RouteMode mode);
    Targets& targets(RecordKind kind) { return m_targets[static_cast<int>(kind)]; }
    void flushBatch();

    // What a batch accepted, per kind, until it is handed on at its end.
    struct Pending
    {
        std::vector<std::unique_ptr<DmmData>> records;
        std::vector<PlotPoint> points;
    };
    std::array<Pending, 2> m_pending;
    bool m_batching = false;

    std::function<SamplingOptions()> m_sampling;
    std::array<Targets, 2> m_targets;
    RecordDisplay* m_display = nullptr;
    RecordSink* m_journal = nullptr;
    QVector<RecordSink*> m_sinks;
    // valueText of the last live reading accepted, shared by both kinds.
    QString m_lastValueText;
};
