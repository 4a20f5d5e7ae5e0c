#include "dmmdata.h"

#include <algorithm>

namespace {
// Registered once per process so the pointer can travel in queued signals and QVariants.
const int kDmmDataPtrTypeId = qRegisterMetaType<DmmData*>("DmmData*");
} // namespace

DmmData::DmmData(QObject* parent) : QObject(parent)
{
    Q_UNUSED(kDmmDataPtrTypeId);
}

void DmmData::setNominalVoltageCode(int code)
{
    static const int volts[] = {500, 1000, 2500, 5000, 10000, 12000};
    m_nominalVoltage = volts[std::clamp(code, 1, 6) - 1];
}
