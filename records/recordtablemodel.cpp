#include "recordtablemodel.h"

#include "dmmdata.h"

#include <algorithm>
#include <iterator>

namespace {
const int kCellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
// A view's work for one insertion grows with its rows (about a millisecond at a million on
// the machines we measure), so the interval grows with them past the configured one: one more
// millisecond per this many rows, 400 ms at two hundred thousand. That keeps the insertions
// and the repaint of the rows they add under a few thousandths of a core while the tester
// sends at its full line rate.
constexpr int kRowsPerIntervalMs = 500;
// The most it grows to: a row still shows within a second in a session of days.
constexpr int kMaxGrownIntervalMs = 1000;
} // namespace

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, &RecordTableModel::announcePending);
}

RecordTableModel::~RecordTableModel() = default;

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the root; views and proxies rely on cells having none.
    if (parent.isValid())
        return 0;
    announcePendingFromReader();
    return m_announced;
}

QModelIndex RecordTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    // Views only ask for rows they were told of; anyone else reads the table as it is.
    if (row >= m_announced)
        announcePendingFromReader();
    return row < m_announced ? createIndex(row, column) : QModelIndex();
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    // Bounded by the announced rows without announcing: views ask for cells while they paint.
    if (!index.isValid() || index.row() >= m_announced || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return kCellAlignment;
    if (role != Qt::DisplayRole)
        return QVariant();
    return cellText(*records.at(size_t(index.row())), index.row(), index.column());
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return headerText(section);
}

bool RecordTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    announcePending();
    // Announcing rows that do not exist would corrupt every attached view.
    const int rows = m_announced;
    if (parent.isValid() || row < 0 || count < 1 || row >= rows)
        return false;
    const int last = qMin(row + count - 1, rows - 1);
    beginRemoveRows(parent, row, last);
    records.erase(records.begin() + row, records.begin() + last + 1);
    m_announced = int(records.size());
    endRemoveRows();
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void RecordTableModel::addData(DmmData* data)
{
    addData(std::unique_ptr<DmmData>(data));
}

void RecordTableModel::addData(std::unique_ptr<DmmData> data)
{
    if (!data)
        return;
    records.push_back(std::move(data));
    const int interval = currentInterval();
    if (interval <= 0) {
        announcePending();
        return;
    }
    // The first row after a quiet interval is shown at once. Rows close behind it wait for the
    // first row that comes after the interval, and go with it: a timer of their own would
    // repaint the window once more between two readings. The timer announces them only when
    // no row follows.
    const qint64 since = m_sinceAnnounced.isValid() ? m_sinceAnnounced.elapsed() : interval;
    if (since >= interval)
        announcePending();
    else if (!m_announceTimer.isActive())
        m_announceTimer.start(interval);
}

int RecordTableModel::currentInterval() const
{
    if (m_announceIntervalMs <= 0)
        return 0;
    const int grown = int(std::min<qint64>(records.size() / kRowsPerIntervalMs, kMaxGrownIntervalMs));
    return std::max(m_announceIntervalMs, grown);
}

void RecordTableModel::setAnnounceInterval(int ms)
{
    m_announceIntervalMs = std::max(0, ms);
    if (m_announceIntervalMs == 0)
        announcePending();
    else if (m_announceTimer.isActive())
        m_announceTimer.start(int(std::max<qint64>(0, currentInterval() - m_sinceAnnounced.elapsed())));
}

void RecordTableModel::announcePending()
{
    m_announceTimer.stop();
    const int rows = int(records.size());
    if (m_announcing || rows == m_announced)
        return;
    // Anyone asking for the row count while views are told gets the rows they were told of.
    m_announcing = true;
    beginInsertRows(QModelIndex(), m_announced, rows - 1);
    m_announced = rows;
    endInsertRows();
    m_announcing = false;
    m_sinceAnnounced.start();
}

void RecordTableModel::announcePendingFromReader() const
{
    if (!m_announcing && pendingRows() > 0)
        const_cast<RecordTableModel*>(this)->announcePending();
}

void RecordTableModel::appendRecord(std::unique_ptr<DmmData> record)
{
    addData(std::move(record));
}

void RecordTableModel::appendRecords(std::vector<std::unique_ptr<DmmData>> added)
{
    added.erase(std::remove(added.begin(), added.end(), nullptr), added.end());
    if (added.empty())
        return;
    records.insert(records.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    // Together with whatever was still waiting: one insertion.
    announcePending();
}

void RecordTableModel::expectRecords(qint64 more)
{
    // An eighth over, so that a count a little short does not copy them all again at the end.
    const qint64 needed = qint64(records.size()) + more;
    if (more > 0 && qint64(records.capacity()) < needed)
        records.reserve(size_t(needed + needed / 8));
}

std::vector<std::unique_ptr<DmmData>> RecordTableModel::takeRecords()
{
    announcePending();
    std::vector<std::unique_ptr<DmmData>> taken;
    if (records.empty())
        return taken;
    beginRemoveRows(QModelIndex(), 0, m_announced - 1);
    taken.swap(records);
    m_announced = 0;
    endRemoveRows();
    return taken;
}

void RecordTableModel::clearData()
{
    announcePending();
    if (records.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_announced - 1);
    records.clear();
    m_announced = 0;
    endRemoveRows();
}

const DmmData* RecordTableModel::record(int row) const
{
    return row >= 0 && row < recordCount() ? records.at(size_t(row)).get() : nullptr;
}
