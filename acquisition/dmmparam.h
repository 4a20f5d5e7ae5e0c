#pragma once

#include <QList>
#include <QVariant>

// One indicator of the tester's display: on/off plus the raw bytes that belong to it.
struct DmmParam
{
    bool enabled = false;
    QList<QVariant> values; // each an int 0..255, in frame order
};
