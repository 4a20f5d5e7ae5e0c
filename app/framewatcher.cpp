#include "framewatcher.h"

#include <QEvent>
#include <QWidget>

FrameWatcher::FrameWatcher(QWidget* window, std::function<void()> framed)
    : QObject(window), m_window(window), m_framed(std::move(framed))
{
    window->installEventFilter(this);
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        // Without a window manager (or on the offscreen platform) the frame never shows and
        // nothing is called.
        if (watched == m_window && m_window->isVisible() &&
            m_window->frameGeometry() != m_window->geometry()) {
            m_window->removeEventFilter(this);
            deleteLater();
            m_framed();
        }
        break;
    default:
        break;
    }
    return false;
}
