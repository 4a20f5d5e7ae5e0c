#include "appendedrowsrepaint.h"

#include "rowheader.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

AppendedRowsRepaint::AppendedRowsRepaint(QTableView* view) : QObject(view), m_view(view)
{
    QHeaderView* rows = view->verticalHeader();
    // QTableView connects its protected slot by name when it gets its vertical header.
    m_active = QObject::disconnect(rows, SIGNAL(sectionCountChanged(int, int)), view,
                                   SLOT(rowCountChanged(int, int)));
    if (m_active)
        connect(rows, &QHeaderView::sectionCountChanged, this, &AppendedRowsRepaint::rowCountChanged);
    // The scroll area lays out its scroll bars again after every change of range, in case one
    // appears or goes; that raises each scroll bar over the other and so repaints both. The
    // range that appended rows lengthen shows or hides no scroll bar.
    QScrollBar* bar = view->verticalScrollBar();
    if (m_active &&
        QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), view, SLOT(_q_showOrHideScrollBars()))) {
        connect(bar, &QScrollBar::rangeChanged, this, [this]() {
            if (!m_lengthening)
                QMetaObject::invokeMethod(m_view, "_q_showOrHideScrollBars", Qt::QueuedConnection);
        });
    }
}

void AppendedRowsRepaint::rowCountChanged(int oldCount, int newCount)
{
    if (newCount <= oldCount) {
        QMetaObject::invokeMethod(m_view, "rowCountChanged", Qt::DirectConnection, Q_ARG(int, oldCount),
                                  Q_ARG(int, newCount));
        return;
    }
    // A view shown down to its last row is aligned on that row; with more rows below, the
    // geometry update aligns it on the row at the top instead, which moves every row shown by
    // a part of a row. The pixels on screen are moved with them rather than painted again.
    QHeaderView* rows = m_view->verticalHeader();
    const int offsetBefore = rows->offset();
    // The view's own update lays out its scroll bars and headers again, which repaints both
    // scroll bars and everything under them at every row.
    if (!updateRowRange())
        QMetaObject::invokeMethod(m_view, "updateGeometries", Qt::DirectConnection);
    QWidget* viewport = m_view->viewport();
    if (rows->offset() != offsetBefore)
        viewport->scroll(0, offsetBefore - rows->offset());
    const int height = viewport->height();
    const int top = m_view->rowViewportPosition(oldCount);
    if (top < height) {
        // A scroll that follows moves this area with the pixels it blits.
        const int bottom = m_view->rowViewportPosition(newCount - 1) + m_view->rowHeight(newCount - 1);
        viewport->update(0, top, viewport->width(), std::min(bottom, height) - top);
    }
    repaintHeaderSections(oldCount, newCount);
}

void AppendedRowsRepaint::repaintHeaderSections(int oldCount, int newCount)
{
    auto* rows = qobject_cast<RowHeader*>(m_view->verticalHeader());
    if (!rows || rows->isHidden())
        return;
    QWidget* viewport = rows->viewport();
    const int height = viewport->height();
    // The section that was last is no longer last, which a style may draw otherwise.
    const int first = std::max(oldCount - 1, 0);
    const int top = std::max(rows->sectionViewportPosition(first), 0);
    const int bottom = rows->sectionViewportPosition(newCount - 1) + rows->sectionSize(newCount - 1);
    if (top < height && bottom > 0)
        viewport->update(0, top, viewport->width(), std::min(bottom, height) - top);
    rows->skipInsertionRepaint();
}

bool AppendedRowsRepaint::updateRowRange()
{
    QHeaderView* rows = m_view->verticalHeader();
    QHeaderView* columns = m_view->horizontalHeader();
    QScrollBar* bar = m_view->verticalScrollBar();
    // Rows that did not fit before do not fit now: the scroll bars stay as they are.
    if (m_view->verticalScrollMode() != QAbstractItemView::ScrollPerItem || bar->maximum() <= 0)
        return false;
    if (!rows->isHidden()) {
        const int width =
            std::min(std::max(rows->minimumWidth(), rows->sizeHint().width()), rows->maximumWidth());
        if (width != rows->width())
            return false;
    }

    // As the view counts them: the rows that fit, counted up from the last one.
    QSize shown = m_view->viewport()->size();
    const QSize most = m_view->maximumViewportSize();
    if (most.width() >= columns->length() && most.height() >= rows->length())
        shown = most;
    const int count = rows->count();
    int rowsShown = 0;
    for (int visual = count - 1, height = 0; visual >= 0; --visual) {
        const int logical = rows->logicalIndex(visual);
        if (rows->isSectionHidden(logical))
            continue;
        height += rows->sectionSize(logical);
        if (height > shown.height())
            break;
        ++rowsShown;
    }
    rowsShown = std::max(rowsShown, 1);
    const int visibleRows = count - rows->hiddenSectionCount();
    if (rowsShown >= visibleRows)
        return false;

    // A view shown down to its last row stays aligned on that row until it is scrolled: a
    // view that follows its rows then moves once, by the rows appended, where aligning it on
    // its top row first would move it twice and expose a part of a row more.
    const bool alignedOnLast = bar->value() == bar->maximum();
    m_lengthening = true;
    bar->setRange(0, visibleRows - rowsShown);
    m_lengthening = false;
    // Setting a step repaints the bar even when it does not change.
    if (bar->pageStep() != rowsShown)
        bar->setPageStep(rowsShown);
    if (bar->value() == bar->maximum())
        rows->setOffsetToLastSection();
    else if (!alignedOnLast)
        rows->setOffsetToSectionPosition(bar->value());
    return true;
}
