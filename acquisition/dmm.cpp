/*
 * Passes the link's opened and closed signals and its bytes to the decoder slot. It guards open,
 * close and the status check against a link that is null or already destroyed.
 */
#include "dmm.h"

#include "deviceselector.h"

Dmm::Dmm(DeviceSelector* device, QObject* parent) : QObject(parent), device(device)
{
    if (!device)
        return;
    connect(device, &DeviceSelector::opened, this, &Dmm::opened);
    connect(device, &DeviceSelector::closed, this, &Dmm::closed);
    connect(device, &DeviceSelector::readyRead, this, &Dmm::slotSerialDevRead);
}

Dmm::~Dmm()
{
    if (!device)
        return;
    // Half destroyed, this object must not forward closed() or take more bytes.
    disconnect(device, nullptr, this, nullptr);
    device->close();
}

bool Dmm::open()
{
    if (isOpen())
        return false;
    // A null or destroyed link gives false without trying to open.
    return device && device->open();
}

void Dmm::close()
{
    if (isOpen())
        device->close();
}

bool Dmm::isOpen() const
{
    return device && device->isActived();
}
