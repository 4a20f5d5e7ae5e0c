/*
 * Swallows copy-key presses in watched objects and emits copyRequested with that object; every
 * other event passes on.
 */
#include "copykeyfilter.h"

#include <QKeyEvent>

bool CopyKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        emit copyRequested(watched);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
