#pragma once

#include "hidopenerror.h"

#include <QStringList>

// What the link knows about its last failed open(): the reason, and the bridges it concerns,
// each as "vvvv:pppp (CHIP)" in lower-case hex as lsusb shows them. For NotFound those are all
// the bridges looked for, in the order tried; otherwise the one that was found.
struct LinkOpenFailure
{
    HidOpenError reason = HidOpenError::None;
    QStringList bridges;
};
