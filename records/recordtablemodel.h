#pragma once

#include "recordtable.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

class DmmData;

// What both record tables share: one row per record in arrival order, owned by the model,
// centred cells, and a header that only the horizontal display role asks of. A table says
// how many columns it has and what each cell and header shows.
//
// A view pays for every insertion in proportion to the rows it already has (its header
// recomputes every row position), so a model with an announce interval stores each record
// at once but tells views of rows added within the interval of the last announcement in one
// insertion when the interval has passed. Whoever reads the model (rowCount, an index of a
// row not yet announced, a removal, a batch) gets the rows announced first, so nothing that
// reads it synchronously misses a record.
class RecordTableModel : public QAbstractTableModel, public RecordTable
{
    Q_OBJECT
public:
    explicit RecordTableModel(QObject* parent = nullptr);
    ~RecordTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Rows not yet announced are announced when an index of one is asked for.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Removes and destroys the records of the rows that exist in row .. row + count - 1.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Takes ownership of data and appends it as the last row; null is ignored.
    void addData(DmmData* data);
    void addData(std::unique_ptr<DmmData> data);
    // Destroys every record; emits nothing when already empty.
    void clearData();
    // The record of a row, or null outside the table. The model keeps it.
    const DmmData* record(int row) const;

    // 0 (the default): every row is announced as it is added. Above 0: at most one insertion
    // per interval reaches the views; rows added sooner wait for the first row added after it
    // (or for a reader, or for one more interval when no row comes). Past some tens of
    // thousands of rows the interval grows with them, up to a second.
    void setAnnounceInterval(int ms);
    int announceInterval() const { return m_announceIntervalMs; }
    // Rows stored but not yet announced to views.
    int pendingRows() const { return int(records.size()) - m_announced; }
    // Announces the pending rows now, in one insertion.
    void announcePending();

    // Every record the table holds, announced or not: what the sample-point limit counts.
    int recordCount() const override { return int(records.size()); }
    void appendRecord(std::unique_ptr<DmmData> record) override;
    // One insertion for all of them; nulls are left out.
    void appendRecords(std::vector<std::unique_ptr<DmmData>> records) override;
    // About this many more rows come soon (a session being read): room is made for them now,
    // not step by step with every row the table holds copied at each step.
    void expectRecords(qint64 more);
    // Hands every record over and leaves the table empty (to be put back with appendRecords).
    std::vector<std::unique_ptr<DmmData>> takeRecords();

protected:
    // The display text of a cell inside the table; an invalid variant leaves it empty.
    virtual QVariant cellText(const DmmData& record, int row, int column) const = 0;
    // The horizontal header text of a section; an invalid variant outside the table.
    virtual QVariant headerText(int section) const = 0;

private:
    void announcePendingFromReader() const;
    int currentInterval() const;

    std::vector<std::unique_ptr<DmmData>> records;
    // Rows the views know of: the first m_announced records.
    int m_announced = 0;
    bool m_announcing = false;
    int m_announceIntervalMs = 0;
    QTimer m_announceTimer;
    QElapsedTimer m_sinceAnnounced;
};
