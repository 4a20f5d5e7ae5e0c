#pragma once

#include <QObject>

class QAbstractItemView;

// Keeps a table view on its newest row while the user leaves it there. Once the user scrolls
// away from the bottom the view stays where it is, so an older row can be read or selected
// while readings arrive; scrolling back to the bottom follows again. It follows the rows its
// view's model announces, which may be several records at once.
class BottomFollower : public QObject
{
    Q_OBJECT
public:
    explicit BottomFollower(QAbstractItemView* view);

    bool following() const { return m_following; }
    // Called after rows were appended (the model's rowsInserted): shows them when the view follows.
    void rowAppended();

private:
    QAbstractItemView* m_view;
    bool m_following = true;
};
