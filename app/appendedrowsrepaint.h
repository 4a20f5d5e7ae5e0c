#pragma once

#include <QObject>

class QTableView;

// A table view lays its items out again and repaints everything it shows whenever its row
// count changes, though rows appended at the end change no row already shown. This takes the
// view's place for a growing row count: the scroll bars and headers are updated at once and
// new rows that fit in what is shown are repainted alone; new rows below it are exposed by the
// scroll to them. Rows that run past the bottom repaint everything, since following them
// scrolls and an area already marked for painting does not move with a scroll. A shrinking
// count goes to the view as before. Create it once the view has its model and vertical header.
class AppendedRowsRepaint : public QObject
{
    Q_OBJECT
public:
    explicit AppendedRowsRepaint(QTableView* view);

    // False when the view's own handling could not be replaced (it then works as before).
    bool active() const { return m_active; }

private:
    void rowCountChanged(int oldCount, int newCount);

    QTableView* m_view;
    bool m_active = false;
};
