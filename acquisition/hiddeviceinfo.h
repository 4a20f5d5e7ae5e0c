#pragma once

#include <QMetaType>
#include <QString>

// Description of one HID device as the link reports it. Nothing in the application reads it;
// it only travels in the link's discovery signals.
struct HIDDeviceInfo
{
    QString path;
    QString serialNumber;
    QString manufacturer;
    QString product;
    QString description;
    QString location;
    QString driver;
    QString instanceId;
    QString hardwareId;
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 releaseNumber = 0;
    qint32 interfaceNumber = -1;
    qint32 usage = 0;
};

Q_DECLARE_METATYPE(HIDDeviceInfo)
