#pragma once

#include <QHeaderView>
#include <QSize>

// The vertical header of a record table. Its sections carry no text, icon or size hint from
// the model, so they all measure the same: the size is measured once per font and style
// instead of for two hundred sections after every appended row (the view asks for the
// header's size hint whenever its row count changes). A section the model does give a
// text, icon or size hint to is measured as QHeaderView measures it.
class RowHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit RowHeader(QWidget* parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    bool isBlank(int logicalIndex) const;

    mutable QSize m_blankSize;
};
