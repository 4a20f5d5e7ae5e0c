#pragma once

#include <QObject>

class QTableView;

// A table view lays its items out again and repaints everything it shows whenever its row
// count changes, though rows appended at the end change no row already shown. This takes the
// view's place for a growing row count: the scroll bars and headers are updated at once and
// only the new rows are repainted (scrolling to them moves what is shown without painting it
// again). A shrinking count goes to the view as before. Create it once the view has its model
// and its vertical header.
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
