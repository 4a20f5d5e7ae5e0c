#pragma once

#include <QObject>

class QTableView;

// A table view lays its items out again and repaints everything it shows whenever its row
// count changes, though rows appended at the end change no row already shown. This takes the
// view's place for a growing row count: the scroll bar and the row header are updated at once
// and the new rows that fall in what is shown are repainted alone; rows already shown that the
// update moves are moved on screen, not painted again. A shrinking count goes to the view as
// before. Create it once the view has its model and vertical header.
class AppendedRowsRepaint : public QObject
{
    Q_OBJECT
public:
    explicit AppendedRowsRepaint(QTableView* view);

    // False when the view's own handling could not be replaced (it then works as before).
    bool active() const { return m_active; }

private:
    void rowCountChanged(int oldCount, int newCount);
    // What the view's geometry update changes when rows are appended below a scrolled table:
    // the vertical scroll range and the row header's offset. False when more than that may
    // change (a scroll bar appearing, the row header's width), left to the view.
    bool updateRowRange();
    // The row header's sections that the appended rows add or change, repainted alone.
    void repaintHeaderSections(int oldCount, int newCount);

    QTableView* m_view;
    bool m_active = false;
    // The vertical range is being lengthened for appended rows.
    bool m_lengthening = false;
};
