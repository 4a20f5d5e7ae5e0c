#pragma once

#include <QHeaderView>
#include <QSize>

// The vertical header of a record table. Its sections carry no text, icon or size hint from
// the model, so they all measure the same: the size is measured once per font and style
// instead of for two hundred sections after every appended row (the view asks for the
// header's size hint whenever its row count changes). A section the model does give a
// text, icon or size hint to is measured as QHeaderView measures it.
//
// QHeaderView repaints all it shows after every insertion of sections; whoever repaints what
// an insertion changes (AppendedRowsRepaint) may leave that repaint out.
class RowHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit RowHeader(QWidget* parent = nullptr);

    // Called while sections are inserted, once what they change is repainted: the repaint of
    // the whole header that ends the insertion is left out. Does nothing at other times.
    void skipInsertionRepaint();

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

protected slots:
    // Takes the place of QHeaderView's slot of this name, which setModel connects by name.
    void sectionsInserted(const QModelIndex& parent, int logicalFirst, int logicalLast);

private:
    bool isBlank(int logicalIndex) const;

    mutable QSize m_blankSize;
    bool m_inserting = false;
    bool m_skipping = false;
};
