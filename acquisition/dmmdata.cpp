#include "dmmdata.h"

#include "slabpool.h"

#include <algorithm>
#include <new>

namespace {
// Registered once per process so the pointer can travel in queued signals and QVariants.
const int kDmmDataPtrTypeId = qRegisterMetaType<DmmData*>("DmmData*");
} // namespace

DmmData::DmmData(QObject* parent) : QObject(parent), m_valid(true), m_dc(true), m_negative(false)
{
    Q_UNUSED(kDmmDataPtrTypeId);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer sees a record used after it was deleted only on the plain heap.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

SlabPool& records()
{
    // Never destroyed: a record deleted during the program's exit still has its pool.
    static SlabPool* const pool = new SlabPool(sizeof(DmmData));
    return *pool;
}

} // namespace

void* DmmData::operator new(std::size_t size)
{
    if (!kPooled || size != sizeof(DmmData))
        return ::operator new(size);
    return records().allocate();
}

void DmmData::operator delete(void* p, std::size_t size)
{
    if (!kPooled || size != sizeof(DmmData)) {
        ::operator delete(p);
        return;
    }
    records().release(p);
}

DmmData::~DmmData()
{
    if (m_receiveOffset == kKeptTime)
        m_receiveTime.kept.~QDateTime();
    if (m_measureOffset == kKeptTime)
        m_measureTime.kept.~QDateTime();
}

void DmmData::setTime(Time* time, qint16* offsetMinutes, const QDateTime& value)
{
    if (*offsetMinutes == kKeptTime)
        time->kept.~QDateTime();
    // Qt keeps an offset of 0 as UTC, which takes no block anyway.
    const int offset = value.timeSpec() == Qt::OffsetFromUTC ? value.offsetFromUtc() : 0;
    if (offset != 0 && offset % 60 == 0 && value.isValid()) {
        time->ms = value.toMSecsSinceEpoch();
        *offsetMinutes = qint16(offset / 60);
        return;
    }
    new (&time->kept) QDateTime(value);
    *offsetMinutes = kKeptTime;
}

void DmmData::setNominalVoltageCode(int code)
{
    static const int volts[] = {500, 1000, 2500, 5000, 10000, 12000};
    m_nominalVoltage = volts[std::clamp(code, 1, 6) - 1];
}
