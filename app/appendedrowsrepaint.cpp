#include "appendedrowsrepaint.h"

#include <QHeaderView>
#include <QTableView>

AppendedRowsRepaint::AppendedRowsRepaint(QTableView* view) : QObject(view), m_view(view)
{
    QHeaderView* rows = view->verticalHeader();
    // QTableView connects its protected slot by name when it gets its vertical header.
    m_active = QObject::disconnect(rows, SIGNAL(sectionCountChanged(int, int)), view,
                                   SLOT(rowCountChanged(int, int)));
    if (m_active)
        connect(rows, &QHeaderView::sectionCountChanged, this, &AppendedRowsRepaint::rowCountChanged);
}

void AppendedRowsRepaint::rowCountChanged(int oldCount, int newCount)
{
    if (newCount <= oldCount) {
        QMetaObject::invokeMethod(m_view, "rowCountChanged", Qt::DirectConnection, Q_ARG(int, oldCount),
                                  Q_ARG(int, newCount));
        return;
    }
    // What the view's delayed layout would do, less the repaint of the rows it already shows.
    QMetaObject::invokeMethod(m_view, "updateGeometries", Qt::DirectConnection);
    QWidget* viewport = m_view->viewport();
    const int height = viewport->height();
    const int top = m_view->rowViewportPosition(oldCount);
    if (top >= height)
        return; // below what is shown: scrolling to them exposes them
    const int bottom = m_view->rowViewportPosition(newCount - 1) + m_view->rowHeight(newCount - 1);
    // Rows that run past the bottom may be scrolled to, which moves what is painted: all again.
    if (bottom > height)
        viewport->update();
    else
        viewport->update(0, top, viewport->width(), height - top);
}
