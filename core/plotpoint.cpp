#include "plotpoint.h"

#include "dmmdata.h"
#include "readingtexts.h"
#include "recordkind.h"

#include <QHash>
#include <QPair>
#include <QtMath>

namespace {

// Tails of resistance labels made on this thread, by unit prefix and test voltage: a session
// has few of them, and a tail found here is neither built nor looked up again for every point.
// Labels with a place marker are left to ReadingTexts, which knows how they read.
using TailKey = QPair<QString, int>;

bool hasPlaceMarker(const QString& text)
{
    return text.contains(QLatin1Char('%'));
}

void resistanceLabel(const DmmData& record, QString* head, QString* tail)
{
    // Bounded: a stream of ever new voltages must not grow it for ever.
    const int kMostTails = 4096;
    thread_local QHash<TailKey, QString> tails;
    const QString text = record.valueText();
    const TailKey key(record.unitPrefix(), record.outputVoltage());
    if (!hasPlaceMarker(text)) {
        const auto found = tails.constFind(key);
        if (found != tails.constEnd()) {
            *head = text;
            *tail = found.value();
            return;
        }
    }
    ReadingTexts::resistanceLabelParts(record, head, tail);
    if (hasPlaceMarker(text) || hasPlaceMarker(key.first))
        return;
    if (tails.size() >= kMostTails)
        tails.clear();
    tails.insert(key, *tail);
}

} // namespace

PlotPoint PlotPoint::of(const DmmData& record)
{
    PlotPoint p;
    // Over range and a blank display carry no number: a zero would read as a dead short.
    const bool number = hasNumber(record);
    if (shownKind(record) == RecordKind::Voltage) {
        p.time = record.receiveTime();
        p.value = number ? record.value() : qQNaN();
        ReadingTexts::voltageLabelParts(record, &p.labelHead, &p.labelTail);
        return p;
    }
    const bool stored = recordOrigin(record) == RecordOrigin::Stored;
    p.time = stored ? record.measureTime() : record.receiveTime();
    p.value = number ? record.value() * qPow(10.0, 3.0 * record.unitIndex()) : qQNaN();
    resistanceLabel(record, &p.labelHead, &p.labelTail);
    return p;
}
