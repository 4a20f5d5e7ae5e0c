/*
 * Tests the two record table models: the resistance model with six columns and the voltage model
 * with four. Helpers pick the model by Kind and route addData and clearData through qobject_cast.
 * The tests check cell and header contents, the row signals around adding, clearing and removing,
 * and that a model deletes the records it holds, seen through QPointers turning null. The last
 * tests cover DataModel's deferred announcing: the first row after a quiet interval is announced
 * at once, and later rows wait until a read, a later row or the event loop announces them together
 * in one rowsInserted.
 */
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmdata.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Picks which model a data row tests; the Q_DECLARE_METATYPE below lets it be a QTest column.
enum class Kind
{
    Resistance,
    Voltage
};

// Hands out valid indices at any position, to feed data() cells that its own index() refuses.
class IndexSource : public QAbstractTableModel
{
public:
    // A 100 by 100 size covers every position the outside-cell checks ask for, (7, 9) being the
    // largest.
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 100; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 100; }
    // Only index() of this model is used; its data is never read.
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
};

// The caller owns the model, and destroying it takes the records with it, as recordsDestroyed
// checks.
std::unique_ptr<QAbstractItemModel> makeModel(Kind kind)
{
    if (kind == Kind::Resistance)
        return std::make_unique<DataModel>();
    return std::make_unique<DataModelVolt>();
}

void addRecord(QAbstractItemModel* model, DmmData* record)
{
    // Anything that is not a DataModel is cast to DataModelVolt unchecked, so only models from
    // makeModel may come here.
    if (auto* m = qobject_cast<DataModel*>(model))
        m->addData(record);
    else
        qobject_cast<DataModelVolt*>(model)->addData(record);
}

void clearRecords(QAbstractItemModel* model)
{
    if (auto* m = qobject_cast<DataModel*>(model))
        m->clearData();
    else
        qobject_cast<DataModelVolt*>(model)->clearData();
}

// Only the value text is set, so column 2 shows n. The model takes ownership once the record is
// added.
DmmData* numbered(int n)
{
    auto* d = new DmmData;
    d->setValueText(QString::number(n));
    return d;
}

// The two times differ, so the time cell shows which of them the model picked; none is the invalid
// QVariant that empty cells must equal.
const QDateTime receiveTime(QDate(2024, 3, 5), QTime(7, 8, 9));
const QDateTime measureTime(QDate(2023, 12, 31), QTime(23, 59, 58));
const QVariant none;

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestRecordModels : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void headers_data();
    void headers();
    void addAndClearSignals_data();
    void addAndClearSignals();
    void removeRows_data();
    void removeRows();
    void recordsDestroyed_data();
    void recordsDestroyed();
    void waitingRowsAnnouncedBeforeReads_data();
    void waitingRowsAnnouncedBeforeReads();
    void waitingRowsAnnouncedByEventLoop();
    void rowAfterTheIntervalTakesTheWaitingOnes();
};

// Each row lists the display values of the whole third row. For example, data type 1 shows the
// receive time and "Live", 0 shows the measure time and "Store", and any other type leaves both
// empty. The unit is the prefix followed by omega, and an empty or null prefix gives omega alone.
// The voltage model has four columns and takes VDC or VAC from the dc flag.
void TestRecordModels::cells_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<int>("outputVoltage");
    QTest::addColumn<bool>("dc");
    QTest::addColumn<QVariantList>("expected");

    const QString omega = QStringLiteral("\u03A9");
    QTest::addRow("live resistance") << Kind::Resistance << 1 << "M"
                                     << "12.34" << 500 << true
                                     << QVariantList{
                                            3, "2024-03-05 07:08:09", "12.34", "M" + omega, "500V", "Live"};
    QTest::addRow("stored resistance shows the tester's time")
        << Kind::Resistance << 0 << "G"
        << " OL " << 0 << true << QVariantList{3, "2023-12-31 23:59:58", " OL ", "G" + omega, "0V", "Store"};
    QTest::addRow("unknown data type leaves time and type empty")
        << Kind::Resistance << 2 << "T"
        << "1.00" << 1000 << true << QVariantList{3, none, "1.00", "T" + omega, "1000V", none};
    QTest::addRow("empty prefix") << Kind::Resistance << 1 << ""
                                  << "0.50" << 12000 << true
                                  << QVariantList{3, "2024-03-05 07:08:09", "0.50", omega, "12000V", "Live"};
    QTest::addRow("null prefix") << Kind::Resistance << 1 << QString() << "0.50" << 250 << true
                                 << QVariantList{3, "2024-03-05 07:08:09", "0.50", omega, "250V", "Live"};
    QTest::addRow("dc voltage") << Kind::Voltage << 1 << ""
                                << "-12.5" << 0 << true
                                << QVariantList{3, "2024-03-05 07:08:09", "-12.5", "VDC"};
    QTest::addRow("ac voltage") << Kind::Voltage << 1 << ""
                                << "230" << 0 << false
                                << QVariantList{3, "2024-03-05 07:08:09", "230", "VAC"};
    QTest::addRow("voltage ignores the data type")
        << Kind::Voltage << 0 << ""
        << " OL " << 0 << true << QVariantList{3, "2024-03-05 07:08:09", " OL ", "VDC"};
}

void TestRecordModels::cells()
{
    QFETCH(Kind, kind);
    QFETCH(int, dataType);
    QFETCH(QString, prefix);
    QFETCH(QString, valueText);
    QFETCH(int, outputVoltage);
    QFETCH(bool, dc);
    QFETCH(QVariantList, expected);

    auto model = makeModel(kind);
    // Two filler rows put the record under test at row 2, so its number cell must read 3, numbered
    // from 1 and not taken from the record.
    addRecord(model.get(), numbered(1));
    addRecord(model.get(), numbered(2));
    auto* r = new DmmData;
    r->setDataType(dataType);
    r->setUnitPrefix(prefix);
    r->setValueText(valueText);
    r->setOutputVoltage(outputVoltage);
    r->setDC(dc);
    r->setReceiveTime(receiveTime);
    r->setMeasureTime(measureTime);
    addRecord(model.get(), r);

    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        const QModelIndex idx = model->index(2, c);
        QVERIFY(idx.isValid());
        QCOMPARE(model->data(idx, Qt::DisplayRole), expected.at(c));
        // Every cell gets the same alignment value, whatever its column.
        QCOMPARE(model->data(idx, Qt::TextAlignmentRole), QVariant(132));
        QCOMPARE(model->data(idx, Qt::EditRole), none);
        QCOMPARE(model->data(idx, Qt::ToolTipRole), none);
        // Only these three flags are compared, so other flags may vary, but cells must never be
        // editable.
        QCOMPARE(model->flags(idx) & (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable),
                 Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    // Cells outside the table, reached through indices the model itself would not hand out.
    IndexSource source;
    // The positions are one row past the end, one column past the end, and far outside the table.
    for (const auto& [row, col] : {std::pair{3, 0}, std::pair{0, int(expected.size())}, std::pair{7, 9}}) {
        const QModelIndex outside = source.index(row, col);
        QCOMPARE(model->data(outside, Qt::DisplayRole), none);
        QCOMPARE(model->data(outside, Qt::TextAlignmentRole), none);
    }
    QCOMPARE(model->data(QModelIndex(), Qt::TextAlignmentRole), none);
    // The model's own index() refuses row 3, which is why IndexSource supplies the outside
    // indices.
    QVERIFY(!model->index(3, 0).isValid());
}

void TestRecordModels::headers_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // Orientation and role are stored as ints to match the int columns, and headers() converts
    // them back.
    const int h = Qt::Horizontal, v = Qt::Vertical, d = Qt::DisplayRole;
    const QStringList res{"NO.", "Time", "Value", "Unit", "Voltage", "Type"};
    for (int s = 0; s < res.size(); ++s)
        QTest::addRow("resistance %d", s) << Kind::Resistance << s << h << d << QVariant(res.at(s));
    // The voltage headers are the first four resistance headers.
    for (int s = 0; s < 4; ++s)
        QTest::addRow("voltage %d", s) << Kind::Voltage << s << h << d << QVariant(res.at(s));
    // Sections out of range, vertical headers and roles other than display all give an empty
    // QVariant.
    QTest::addRow("resistance section 6") << Kind::Resistance << 6 << h << d << none;
    QTest::addRow("resistance section -1") << Kind::Resistance << -1 << h << d << none;
    QTest::addRow("voltage section 4") << Kind::Voltage << 4 << h << d << none;
    QTest::addRow("voltage section 5") << Kind::Voltage << 5 << h << d << none;
    QTest::addRow("resistance vertical") << Kind::Resistance << 0 << v << d << none;
    QTest::addRow("voltage vertical") << Kind::Voltage << 1 << v << d << none;
    QTest::addRow("resistance tooltip role") << Kind::Resistance << 0 << h << int(Qt::ToolTipRole) << none;
    QTest::addRow("voltage alignment role") << Kind::Voltage << 0 << h << int(Qt::TextAlignmentRole) << none;
}

void TestRecordModels::headers()
{
    QFETCH(Kind, kind);
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    auto model = makeModel(kind);
    addRecord(model.get(), numbered(1));
    QCOMPARE(model->headerData(section, Qt::Orientation(orientation), role), expected);
}

void TestRecordModels::addAndClearSignals_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("resistance") << Kind::Resistance;
    QTest::addRow("voltage") << Kind::Voltage;
}

void TestRecordModels::addAndClearSignals()
{
    QFETCH(Kind, kind);
    auto model = makeModel(kind);
    // The tester checks the model's consistency around every signal and reports failures through
    // QtTest.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToInsert(model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy aboutToRemove(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    // Clearing an empty model must not announce an empty removal.
    clearRecords(model.get());
    QCOMPARE(aboutToRemove.count(), 0);
    QCOMPARE(removed.count(), 0);

    for (int n = 0; n < 3; ++n) {
        addRecord(model.get(), numbered(n));
        // Without setAnnounceInterval every add is announced at once. aboutToInsert is never
        // drained, so it grows by one each round, while inserted is emptied each round and holds
        // exactly one.
        QCOMPARE(aboutToInsert.count(), n + 1);
        QCOMPARE(inserted.count(), 1);
        const QList<QVariant> args = inserted.takeFirst();
        // The table is flat, so the parent is invalid; first and last are both n, meaning one row
        // appended at the end.
        QVERIFY(!args.at(0).value<QModelIndex>().isValid());
        QCOMPARE(args.at(1).toInt(), n);
        QCOMPARE(args.at(2).toInt(), n);
        QCOMPARE(model->rowCount(), n + 1);
        // Column 0 numbers rows from 1, and column 2 shows the value text.
        QCOMPARE(model->data(model->index(n, 0)), QVariant(n + 1));
        QCOMPARE(model->data(model->index(n, 2)), QVariant(QString::number(n)));
    }

    clearRecords(model.get());
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(removed.count(), 1);
    const QList<QVariant> args = removed.takeFirst();
    // A single removal covers rows 0 through 2.
    QCOMPARE(args.at(1).toInt(), 0);
    QCOMPARE(args.at(2).toInt(), 2);
    QCOMPARE(model->rowCount(), 0);

    // aboutToRemove still holds the earlier signal, and removed was drained, so a second clear
    // must add nothing to either.
    clearRecords(model.get());
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(removed.count(), 0);
}

void TestRecordModels::removeRows_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("remaining");

    const QStringList all{"0", "1", "2", "3", "4"};
    for (Kind k : {Kind::Resistance, Kind::Voltage}) {
        const char* name = k == Kind::Resistance ? "resistance" : "voltage";
        QTest::addRow("%s middle", name) << k << 1 << 2 << false << true << QStringList{"0", "3", "4"};
        QTest::addRow("%s last row", name) << k << 4 << 1 << false << true << QStringList{"0", "1", "2", "3"};
        QTest::addRow("%s all", name) << k << 0 << 5 << false << true << QStringList{};
        // Rows 3 and 4 are all that exist from row 3, so a count of 10 removes just those two.
        QTest::addRow("%s range past the end is clamped", name)
            << k << 3 << 10 << false << true << QStringList{"0", "1", "2"};
        // Rejected requests emit nothing and leave all five rows.
        QTest::addRow("%s row past the end", name) << k << 5 << 1 << false << false << all;
        QTest::addRow("%s negative row", name) << k << -1 << 2 << false << false << all;
        QTest::addRow("%s zero count", name) << k << 2 << 0 << false << false << all;
        QTest::addRow("%s negative count", name) << k << 2 << -3 << false << false << all;
        // A valid parent is refused, because table rows have no children.
        QTest::addRow("%s under a cell", name) << k << 0 << 1 << true << false << all;
    }
}

void TestRecordModels::removeRows()
{
    QFETCH(Kind, kind);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, withParent);
    QFETCH(bool, accepted);
    QFETCH(QStringList, remaining);

    auto model = makeModel(kind);
    QList<QPointer<DmmData>> records;
    for (int n = 0; n < 5; ++n) {
        records << numbered(n);
        addRecord(model.get(), records.last());
    }
    // No QAbstractItemModelTester here: it expects the row after a removed range to keep its
    // data, but the first column renumbers by design.
    QSignalSpy aboutToRemove(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    const QModelIndex parent = withParent ? model->index(0, 0) : QModelIndex();
    QCOMPARE(model->removeRows(row, count, parent), accepted);

    QCOMPARE(aboutToRemove.count(), accepted ? 1 : 0);
    QCOMPARE(removed.count(), accepted ? 1 : 0);
    if (accepted) {
        // The announced range must be exactly the rows that went away.
        const QList<QVariant> args = removed.takeFirst();
        QCOMPARE(args.at(1).toInt(), row);
        // The last removed row is row plus the number removed, minus one. For the middle case that
        // is 1 + (5 - 3) - 1 = 2.
        QCOMPARE(args.at(2).toInt(), row + 5 - remaining.size() - 1);
    }

    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r) {
        shown << model->data(model->index(r, 2)).toString();
        // After a removal, the number column renumbers from 1.
        QCOMPARE(model->data(model->index(r, 0)), QVariant(r + 1));
    }
    QCOMPARE(shown, remaining);
    // A record is alive exactly when its row is still shown: removed records are deleted by the
    // model.
    for (int n = 0; n < 5; ++n)
        QCOMPARE(!records.at(n).isNull(), remaining.contains(QString::number(n)));
}

void TestRecordModels::recordsDestroyed_data()
{
    // Reuses the resistance and voltage rows.
    addAndClearSignals_data();
}

void TestRecordModels::recordsDestroyed()
{
    QFETCH(Kind, kind);
    auto model = makeModel(kind);

    QPointer<DmmData> first = numbered(1);
    addRecord(model.get(), first);
    QVERIFY(first);
    clearRecords(model.get());
    // Clearing deletes the records, not just the rows.
    QVERIFY(first.isNull());

    QPointer<DmmData> a = numbered(2);
    QPointer<DmmData> b = numbered(3);
    addRecord(model.get(), a);
    addRecord(model.get(), b);
    QVERIFY(a && b);
    // Destroying the model deletes every record it still holds.
    model.reset();
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
}

namespace {

// The call made while rows wait to be announced. Each must announce the waiting rows 1..3 before
// doing its own work, so views never see rows they were not told of.
enum class Read
{
    RowCount,
    IndexOfWaitingRow,
    AppendRecords,
    ClearData,
    RemoveRows,
    TakeRecords,
    IntervalOff
};

// This goes through rowCount(), which announces waiting rows itself, as the RowCount case shows.
QStringList valueTexts(QAbstractItemModel* model)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->data(model->index(r, 2)).toString();
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(Read)

void TestRecordModels::waitingRowsAnnouncedBeforeReads_data()
{
    QTest::addColumn<Read>("read");
    // The insertion that tells the views of the waiting rows 1..3, and any removal after it.
    QTest::addColumn<int>("insertedLast");
    QTest::addColumn<int>("removedFirst");
    QTest::addColumn<int>("removedLast");
    QTest::addColumn<QStringList>("remaining");

    const QStringList four{"0", "1", "2", "3"};
    QTest::newRow("rowCount") << Read::RowCount << 3 << -1 << -1 << four;
    QTest::newRow("index of a waiting row") << Read::IndexOfWaitingRow << 3 << -1 << -1 << four;
    // The two new rows join the waiting ones in a single insertion of rows 1..5.
    QTest::newRow("appendRecords, one insertion with them")
        << Read::AppendRecords << 5 << -1 << -1 << QStringList{"0", "1", "2", "3", "4", "5"};
    QTest::newRow("clearData") << Read::ClearData << 3 << 0 << 3 << QStringList{};
    // Rows 1 and 2 go, leaving 0 and 3.
    QTest::newRow("removeRows") << Read::RemoveRows << 3 << 1 << 2 << QStringList{"0", "3"};
    QTest::newRow("takeRecords") << Read::TakeRecords << 3 << 0 << 3 << QStringList{};
    QTest::newRow("interval set to 0") << Read::IntervalOff << 3 << -1 << -1 << four;
}

void TestRecordModels::waitingRowsAnnouncedBeforeReads()
{
    QFETCH(Read, read);
    QFETCH(int, insertedLast);
    QFETCH(int, removedFirst);
    QFETCH(int, removedLast);
    QFETCH(QStringList, remaining);

    DataModel model;
    // Long enough that nothing but a read announces the rows that wait.
    model.setAnnounceInterval(3600 * 1000);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // The first row after a quiet interval is announced at once, the next ones wait.
    QList<QPointer<DmmData>> records;
    for (int n = 0; n < 4; ++n) {
        records << numbered(n);
        model.addData(records.last());
    }
    // Only row 0 has been announced; rows 1..3 wait.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 0);
    QCOMPARE(model.pendingRows(), 3);
    // What the sample-point limit counts, without telling the views.
    QCOMPARE(model.recordCount(), 4);
    // record() reaches a waiting row without announcing it.
    QCOMPARE(model.record(3), static_cast<const DmmData*>(records.at(3).data()));
    // A view painting the row it knows does not announce the others in the middle of it.
    QCOMPARE(model.data(model.index(0, 2)), QVariant(QStringLiteral("0")));
    QCOMPARE(inserted.count(), 1);

    switch (read) {
    case Read::RowCount:
        // rowCount() announces the three waiting rows before reporting all four.
        QCOMPARE(model.rowCount(), 4);
        break;
    case Read::IndexOfWaitingRow:
        // Asking for an index in a waiting row announces the rows first.
        QCOMPARE(model.data(model.index(2, 2)), QVariant(QStringLiteral("2")));
        break;
    case Read::AppendRecords: {
        std::vector<std::unique_ptr<DmmData>> batch;
        batch.emplace_back(numbered(4));
        batch.emplace_back(numbered(5));
        // The model takes over the batch's records.
        model.appendRecords(std::move(batch));
        break;
    }
    case Read::ClearData:
        model.clearData();
        break;
    case Read::RemoveRows:
        QVERIFY(model.removeRows(1, 2));
        break;
    case Read::TakeRecords:
        // The returned container is a temporary, so the four records are destroyed at the end of
        // this statement.
        QCOMPARE(int(model.takeRecords().size()), 4);
        break;
    case Read::IntervalOff:
        // An interval of 0 announces the waiting rows at once.
        model.setAnnounceInterval(0);
        break;
    }

    QCOMPARE(model.pendingRows(), 0);
    QCOMPARE(inserted.count(), 2);
    // The second insertion always starts at row 1, the first waiting row.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), insertedLast);
    QCOMPARE(removed.count(), removedFirst < 0 ? 0 : 1);
    if (removedFirst >= 0) {
        QCOMPARE(removed.at(0).at(1).toInt(), removedFirst);
        QCOMPARE(removed.at(0).at(2).toInt(), removedLast);
    }
    QCOMPARE(valueTexts(&model), remaining);
    // Removed rows were destroyed (takeRecords handed them over and they went with the vector).
    for (int n = 0; n < 4; ++n)
        QCOMPARE(!records.at(n).isNull(), remaining.contains(QString::number(n)));
}

void TestRecordModels::waitingRowsAnnouncedByEventLoop()
{
    DataModel model;
    // The tester checks that the insertion made from the timer is consistent.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setAnnounceInterval(3600 * 1000);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int n = 0; n < 5; ++n)
        model.addData(numbered(n));
    QCOMPARE(model.pendingRows(), 4);

    // A shorter interval applies to the rows already waiting; nobody reads the model, so only
    // the event loop can announce them.
    model.setAnnounceInterval(20);
    // QTRY_COMPARE runs the event loop until this holds, letting the shortened timer fire.
    QTRY_COMPARE(model.pendingRows(), 0);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    // All four waiting rows come in one insertion, rows 1 to 4.
    QCOMPARE(inserted.at(1).at(2).toInt(), 4);
    QCOMPARE(valueTexts(&model), (QStringList{"0", "1", "2", "3", "4"}));
}

void TestRecordModels::rowAfterTheIntervalTakesTheWaitingOnes()
{
    DataModel model;
    model.setAnnounceInterval(300);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.addData(numbered(0));
    model.addData(numbered(1));
    QCOMPARE(inserted.count(), 1);
    // No event loop: only a row can announce the one waiting, together with itself.
    QThread::msleep(350);
    model.addData(numbered(2));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    // Row 2 announces the waiting row 1 together with itself, as one insertion of rows 1..2.
    QCOMPARE(inserted.at(1).at(2).toInt(), 2);

    // Close behind, and no row follows: the event loop announces it after an interval.
    model.addData(numbered(3));
    // Row 3 comes within the interval started by the previous announcement, so it waits.
    QCOMPARE(model.pendingRows(), 1);
    // Only the event loop run by QTRY_COMPARE can announce this row, since no later row is added.
    QTRY_COMPARE(model.pendingRows(), 0);
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(valueTexts(&model), (QStringList{"0", "1", "2", "3"}));
}

QTEST_GUILESS_MAIN(TestRecordModels)
#include "tst_recordmodels.moc"
