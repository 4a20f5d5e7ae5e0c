// A record table view repaints only the rows appended to it, and its row header measures its
// blank sections once: what is on screen must still be what a full repaint shows.
#include "appendedrowsrepaint.h"
#include "bottomfollower.h"
#include "datamodel.h"
#include "dmmdata.h"
#include "rowheader.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <vector>

class TestRecordTableView : public QObject
{
    Q_OBJECT
private slots:
    void screenMatchesFullRepaint_data();
    void screenMatchesFullRepaint();
    void rowHeaderMeasuresAsQt_data();
    void rowHeaderMeasuresAsQt();
};

namespace {

DmmData* reading(int n)
{
    auto* d = new DmmData;
    d->setDataType(1);
    d->setValueText(QString::number(100 + n));
    d->setUnitPrefix(QStringLiteral("M"));
    d->setOutputVoltage(500 + n);
    d->setReceiveTime(QDateTime(QDate(2024, 5, 6), QTime(7, 0).addSecs(n)));
    return d;
}

// The window's table as the window sets it up, in a window of its own.
struct TableWindow
{
    QWidget window;
    QTableView* view = new QTableView(&window);
    DataModel model;
    AppendedRowsRepaint* repaint = nullptr;
    int serial = 0;

    TableWindow()
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(view);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setVerticalHeader(new RowHeader(view));
        view->setModel(&model);
        repaint = new AppendedRowsRepaint(view);
        new BottomFollower(view);
        window.resize(420, 260);
    }

    void append(int count)
    {
        std::vector<std::unique_ptr<DmmData>> batch;
        for (int i = 0; i < count; ++i)
            batch.emplace_back(reading(serial++));
        model.appendRecords(std::move(batch));
    }

    // The viewport's pixels in the window's backing store, against the viewport painted whole.
    bool matches(QString* where) const
    {
        // A delayed layout runs on a zero timer and posts the paint it causes.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QWidget* viewport = view->viewport();
        const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
        const QImage shown =
            window.screen()
                ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage painted = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != painted.size()) {
            *where = QStringLiteral("sizes differ");
            return false;
        }
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != painted.pixel(x, y)) {
                    *where = QStringLiteral("first difference at (%1, %2), row %3")
                                 .arg(x)
                                 .arg(y)
                                 .arg(view->rowAt(y));
                    return false;
                }
            }
        }
        return true;
    }
};

} // namespace

void TestRecordTableView::screenMatchesFullRepaint_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<bool>("scrollToTop");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("perStep");

    QTest::newRow("into an empty table") << 0 << false << false << 3 << 1;
    QTest::newRow("filling past the bottom, one at a time") << 3 << false << false << 12 << 1;
    QTest::newRow("following a full table") << 40 << false << false << 5 << 1;
    QTest::newRow("bursts following a full table") << 40 << false << false << 3 << 4;
    QTest::newRow("a burst past the bottom") << 3 << false << false << 1 << 30;
    QTest::newRow("scrolled to the top") << 40 << false << true << 4 << 1;
    QTest::newRow("after a clear") << 40 << true << false << 3 << 1;
}

void TestRecordTableView::screenMatchesFullRepaint()
{
    QFETCH(int, initial);
    QFETCH(bool, clearFirst);
    QFETCH(bool, scrollToTop);
    QFETCH(int, steps);
    QFETCH(int, perStep);

    TableWindow t;
    QVERIFY(t.repaint->active());
    t.append(initial);
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    t.view->scrollToBottom();
    if (clearFirst)
        t.model.clearData();
    if (scrollToTop)
        t.view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QString where;
    QVERIFY2(t.matches(&where), qPrintable(where));

    for (int step = 0; step < steps; ++step) {
        t.append(perStep);
        QVERIFY2(t.matches(&where), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(where)));
    }
    QCOMPARE(t.model.rowCount(), (clearFirst ? 0 : initial) + steps * perStep);
    const QScrollBar* bar = t.view->verticalScrollBar();
    QCOMPARE(bar->value(), scrollToTop ? 0 : bar->maximum());
}

void TestRecordTableView::rowHeaderMeasuresAsQt_data()
{
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<int>("pointSize");

    QTest::newRow("blank sections") << false << 0;
    QTest::newRow("blank sections, larger font") << false << 24;
    QTest::newRow("sections with texts of their own") << true << 0;
}

void TestRecordTableView::rowHeaderMeasuresAsQt()
{
    QFETCH(bool, labelled);
    QFETCH(int, pointSize);

    // The record tables give their rows no header text; a model that does is measured per section.
    DataModel records;
    QStandardItemModel labels(300, 2);
    for (int r = 0; r < 300; ++r) {
        records.addData(reading(r));
        // The widest text sits among the rows in the middle, not only first or last.
        labels.setVerticalHeaderItem(
            r, new QStandardItem(r == 150 ? QStringLiteral("a much wider label") : QString::number(r)));
    }
    QAbstractItemModel* model = labelled ? static_cast<QAbstractItemModel*>(&labels) : &records;
    QHeaderView qt(Qt::Vertical);
    RowHeader ours;
    for (QHeaderView* header : {&qt, static_cast<QHeaderView*>(&ours)})
        header->setModel(model);
    const QSize before = ours.sizeHint();
    if (pointSize > 0) {
        for (QHeaderView* header : {&qt, static_cast<QHeaderView*>(&ours)}) {
            QFont font = header->font();
            font.setPointSize(pointSize);
            header->setFont(font);
        }
        QVERIFY(ours.sizeHint() != before);
    }
    if (labelled)
        labels.appendRow({new QStandardItem, new QStandardItem});
    else
        records.addData(reading(300));
    QCOMPARE(ours.sizeHint(), qt.sizeHint());
    for (int section : {0, 150, 300})
        QCOMPARE(ours.sectionSizeHint(section), qt.sectionSizeHint(section));
}

QTEST_MAIN(TestRecordTableView)
#include "tst_recordtableview.moc"
