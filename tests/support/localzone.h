#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Sets the local zone for the C library and Qt's local-time conversions; undone on destruction.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray& zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};
