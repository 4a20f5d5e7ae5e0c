#include "rowheader.h"

#include <QEvent>

RowHeader::RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // As QTableView sets up the vertical header it makes itself.
    setSectionsClickable(true);
    setHighlightSections(true);
    connect(this, &QHeaderView::sectionCountChanged, this, [this](int oldCount, int newCount) {
        // The first section measured may have been measured without a model.
        if (oldCount == 0 || newCount == 0)
            m_blankSize = QSize();
    });
}

bool RowHeader::isBlank(int logicalIndex) const
{
    const QAbstractItemModel* m = model();
    if (!m || isSortIndicatorShown())
        return false;
    for (int role :
         {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::SizeHintRole), int(Qt::FontRole)}) {
        if (m->headerData(logicalIndex, orientation(), role).isValid())
            return false;
    }
    return true;
}

QSize RowHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (!isBlank(logicalIndex))
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    if (!m_blankSize.isValid())
        m_blankSize = QHeaderView::sectionSizeFromContents(logicalIndex);
    return m_blankSize;
}

void RowHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_blankSize = QSize();
    QHeaderView::changeEvent(event);
}

void RowHeader::sectionsInserted(const QModelIndex& parent, int logicalFirst, int logicalLast)
{
    m_inserting = true;
    QHeaderView::sectionsInserted(parent, logicalFirst, logicalLast);
    m_inserting = false;
    if (m_skipping) {
        m_skipping = false;
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
}

void RowHeader::skipInsertionRepaint()
{
    // Updates disabled from outside stay as they are.
    if (!m_inserting || m_skipping || !viewport()->updatesEnabled())
        return;
    // Flagged without setUpdatesEnabled, which repaints the whole widget when it enables it.
    m_skipping = true;
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
}
