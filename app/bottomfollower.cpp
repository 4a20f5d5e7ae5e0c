#include "bottomfollower.h"

#include <QAbstractItemView>
#include <QScrollBar>

BottomFollower::BottomFollower(QAbstractItemView* view) : QObject(view), m_view(view)
{
    // The range grows with every row without moving the value, so only a move of the value
    // (by the user, by a scroll to the bottom, or by rows removed) changes what is followed.
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_following = value >= bar->maximum(); });
    if (QAbstractItemModel* model = view->model())
        connect(model, &QAbstractItemModel::rowsInserted, this, &BottomFollower::rowAppended);
}

void BottomFollower::rowAppended()
{
    if (m_following)
        m_view->scrollToBottom();
}
