#pragma once

#include <QByteArray>
#include <QStringList>

class QMainWindow;

// Reads a main-window state blob (QMainWindow::saveState, Qt 5.15 stream layout) before
// QMainWindow::restoreState sees it. Qt trusts the blob: a damaged dock-area index or length
// makes it read or write out of bounds. A blob passes only when it is exactly what a window with
// these docks and toolbars could have written: a dock section, then a toolbar section, every
// index in range, every name one of ours and used once, nothing left over.
class WindowStateCheck
{
public:
    WindowStateCheck(const QStringList& dockNames, const QStringList& toolBarNames);
    // The dock widgets and toolbars laid out by window itself, by object name.
    static WindowStateCheck forWindow(const QMainWindow& window);

    bool accepts(const QByteArray& state, int version) const;

private:
    QStringList m_dockNames;
    QStringList m_toolBarNames;
};
