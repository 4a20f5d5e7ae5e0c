#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Calls back once, when the window manager has put its frame around a top-level window: only
// then are the real title bar and borders known. A child of the window; gone once it called.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWidget* window, std::function<void()> framed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void()> m_framed;
};
