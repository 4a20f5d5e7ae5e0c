/*
 * Sends each decoded record to the display, journal, sinks, table and chart of its kind. route()
 * sorts a record and hands live ones to routeLive(), which applies the sampling options. Both
 * paths end in accept(), which tells the journal and sinks first. It then either lists and plots
 * the record at once or, during a replay batch, parks the record and its point in m_pending.
 * flushBatch() hands the parked ones on per kind. m_batching is set only while routeBatch() runs.
 */
#include "recordrouter.h"

#include "dmmdata.h"
#include "plotsink.h"
#include "recorddisplay.h"
#include "recordsink.h"
#include "recordtable.h"

// The default source gives the struct's defaults, with infinite on, so a router with no source
// never limits a table.
RecordRouter::RecordRouter() : m_sampling([] { return SamplingOptions(); }) {}

void RecordRouter::setSamplingSource(std::function<SamplingOptions()> source)
{
    m_sampling = std::move(source);
}

void RecordRouter::setTargets(RecordKind kind, RecordTable* table, PlotSink* chart)
{
    targets(kind).table = table;
    targets(kind).chart = chart;
}

void RecordRouter::setDisplay(RecordDisplay* display)
{
    m_display = display;
}

void RecordRouter::setJournal(RecordSink* journal)
{
    m_journal = journal;
}

void RecordRouter::addSink(RecordSink* sink)
{
    // Null and already added sinks are ignored, so a sink is told of a record only once.
    if (sink && !m_sinks.contains(sink))
        m_sinks.append(sink);
}

void RecordRouter::removeSink(RecordSink* sink)
{
    m_sinks.removeAll(sink);
}

RecordRouter::Outcome RecordRouter::route(std::unique_ptr<DmmData> record, RouteMode mode)
{
    if (!record)
        return Outcome::Ignored;
    // This runs before the kind check, so a record that is then discarded still selects a page;
    // mode 5 selects resistance.
    if (m_display)
        m_display->showKind(shownKind(*record));

    const std::optional<RecordKind> kind = recordKind(*record);
    if (!kind)
        return Outcome::Discarded;
    const std::optional<RecordOrigin> origin = recordOrigin(*record);
    // A voltage record is a live reading whatever its dataType says.
    if (*kind == RecordKind::Resistance && origin == RecordOrigin::Stored) {
        accept(std::move(record), *kind, mode);
        return Outcome::Accepted;
    }
    // Reached by resistance records whose dataType is neither 0 nor 1; voltage records go on
    // whatever their origin.
    if (*kind == RecordKind::Resistance && origin != RecordOrigin::Live)
        return Outcome::Discarded;
    if (mode == RouteMode::Live)
        return routeLive(std::move(record), *kind);
    // A replayed record that reads as a recall is counted but not listed.
    if (isRecall(*record))
        return Outcome::Recalled;
    accept(std::move(record), *kind, mode);
    return Outcome::Accepted;
}

void RecordRouter::routeBatch(std::vector<std::unique_ptr<DmmData>> records, RouteMode mode)
{
    // Live records meet the sample-point limit, which counts the rows listed so far.
    m_batching = mode == RouteMode::Replay;
    for (auto& record : records)
        route(std::move(record), mode);
    // Only a replay has parked anything; a live batch listed each record as it went.
    if (m_batching)
        flushBatch();
    m_batching = false;
}

void RecordRouter::flushBatch()
{
    for (RecordKind kind : {RecordKind::Resistance, RecordKind::Voltage}) {
        Pending& p = m_pending[static_cast<int>(kind)];
        if (p.records.empty())
            continue;
        Targets& t = targets(kind);
        if (t.table)
            t.table->appendRecords(std::move(p.records));
        // A moved-from vector is left in an unspecified state, so it is cleared before the next
        // batch uses it.
        p.records.clear();
        if (m_display)
            m_display->recordListed(kind);
        if (t.chart)
            t.chart->addPlotPoints(p.points);
        p.points.clear();
    }
}

RecordRouter::Outcome RecordRouter::routeLive(std::unique_ptr<DmmData> record, RecordKind kind)
{
    // Shown even when the options keep it out of the table.
    if (m_display)
        m_display->showReading(*record);
    if (isRecall(*record))
        return Outcome::Recalled;

    const SamplingOptions options = m_sampling();
    Targets& t = targets(kind);
    const int rows = t.table ? t.table->recordCount() : 0;
    // With samplePoints 1000 and infinite off, a table of 1000 rows stops the next reading.
    // fullTold makes tableFull fire once, until a reading gets through again.
    if (!options.infinite && rows >= options.samplePoints) {
        if (!t.fullTold && m_display)
            m_display->tableFull(kind, options.samplePoints);
        t.fullTold = true;
        return Outcome::Limited;
    }
    t.fullTold = false;
    // The text is shared by both kinds, so a voltage reading with the same text as the last
    // resistance one is also skipped.
    if (options.skipRepeat && record->valueText() == m_lastValueText)
        return Outcome::Repeated;
    m_lastValueText = record->valueText();
    accept(std::move(record), kind, RouteMode::Live);
    return Outcome::Accepted;
}

void RecordRouter::accept(std::unique_ptr<DmmData> record, RecordKind kind, RouteMode mode)
{
    // The table owns the record from here on: the point is built from it first.
    const PlotPoint point = PlotPoint::of(*record);
    if (m_journal && mode == RouteMode::Live)
        m_journal->recordAccepted(*record, kind, mode);
    for (RecordSink* sink : m_sinks)
        sink->recordAccepted(*record, kind, mode);
    // In a batch the display is told nothing per record; flushBatch tells it once per kind.
    if (m_batching) {
        Pending& p = m_pending[static_cast<int>(kind)];
        p.points.push_back(point);
        p.records.push_back(std::move(record));
        return;
    }
    Targets& t = targets(kind);
    if (t.table)
        t.table->appendRecord(std::move(record));
    if (m_display)
        m_display->recordListed(kind);
    if (t.chart)
        t.chart->addPlotPoint(point);
}
