// The history window, opened from the context menus and from the insulation tests window.
#include "historywindow.h"
#include "widget.h"

HistoryWindow* Widget::historyWindow() const
{
    return m_historyWindow;
}

void Widget::showHistory()
{
    if (!m_historyWindow)
        m_historyWindow = new HistoryWindow(viewSettingsPath(), this);
    // Shown again, it reads the history again; already shown, it is read here.
    if (m_historyWindow->isVisible())
        m_historyWindow->reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}
