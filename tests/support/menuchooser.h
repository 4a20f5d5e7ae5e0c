#pragma once

// Picks an entry of the next context menu that pops up, by its object name, as a user would
// with the keyboard; a menu without it is closed. found, when given, tells whether it was there.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

inline void chooseFromNextMenu(const QString& actionName, bool* found = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, actionName, found]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        auto* action = menu->findChild<QAction*>(actionName);
        if (found)
            *found = action != nullptr;
        if (!action) {
            menu->close();
            return;
        }
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
}
