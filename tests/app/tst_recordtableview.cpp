// A record table view repaints only the rows appended to it and lays out only what they change,
// and its row header measures its blank sections once: what is on screen must still be what a
// full repaint shows, laid out as the view itself lays it out.
#include "appendedrowsrepaint.h"
#include "bottomfollower.h"
#include "datamodel.h"
#include "dmmdata.h"
#include "rowheader.h"
#include "steadyscrollbar.h"

#include <QHBoxLayout>
#include <QPaintEvent>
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
    void appendedRowPaintsLittle_data();
    void appendedRowPaintsLittle();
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
        view->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, view));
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

    // The window's pixels in its backing store (rows, row header, scroll bars and all under
    // them), against the window painted whole.
    bool matches(QString* where) const
    {
        // A delayed layout runs on a zero timer and posts the paint it causes.
        settle();
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId(), 0, 0, window.width(), window.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage painted =
            const_cast<QWidget&>(window).grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != painted.size()) {
            *where = QStringLiteral("sizes differ");
            return false;
        }
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != painted.pixel(x, y)) {
                    const QWidget* in = window.childAt(x, y);
                    const QPoint inViewport = view->viewport()->mapFrom(&window, QPoint(x, y));
                    *where = QStringLiteral("first difference at (%1, %2) in %3, row %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(in ? QString::fromLatin1(in->metaObject()->className()) : QString())
                                 .arg(view->rowAt(inViewport.y()));
                    return false;
                }
            }
        }
        return true;
    }

    // What the view's own geometry update would leave: scroll range and steps, where the rows
    // are, how wide the row header is.
    QString layout() const
    {
        const QScrollBar* bar = view->verticalScrollBar();
        const QRect header = view->verticalHeader()->geometry();
        const QRect viewport = view->viewport()->geometry();
        return QStringLiteral("range %1..%2 page %3 step %4 value %5 offset %6 header %7x%8 viewport %9x%10")
            .arg(bar->minimum())
            .arg(bar->maximum())
            .arg(bar->pageStep())
            .arg(bar->singleStep())
            .arg(bar->value())
            .arg(view->verticalHeader()->offset())
            .arg(header.width())
            .arg(header.height())
            .arg(viewport.width())
            .arg(viewport.height());
    }

    // Waits until every update asked for is painted.
    void settle() const
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QString layoutAsView()
    {
        QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
        return layout();
    }
};

// What a widget was asked to paint, in its own coordinates.
struct PaintedRegion : QObject
{
    QRegion region;
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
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
    // Wide enough for every column: no horizontal scroll bar.
    QTest::addColumn<int>("width");

    QTest::newRow("into an empty table") << 0 << false << false << 3 << 1 << 420;
    QTest::newRow("filling past the bottom, one at a time") << 3 << false << false << 12 << 1 << 420;
    QTest::newRow("following a full table") << 40 << false << false << 5 << 1 << 420;
    QTest::newRow("bursts following a full table") << 40 << false << false << 3 << 4 << 420;
    QTest::newRow("a burst past the bottom") << 3 << false << false << 1 << 30 << 420;
    QTest::newRow("scrolled to the top") << 40 << false << true << 4 << 1 << 420;
    QTest::newRow("after a clear") << 40 << true << false << 3 << 1 << 420;
    QTest::newRow("following, no horizontal scroll bar") << 40 << false << false << 5 << 1 << 800;
    QTest::newRow("filling past the bottom, no horizontal scroll bar")
        << 3 << false << false << 12 << 1 << 800;
    QTest::newRow("scrolled to the top, no horizontal scroll bar") << 40 << false << true << 4 << 1 << 800;
    // The slider moves by a pixel only now and then.
    QTest::newRow("following a long table") << 3000 << false << false << 12 << 1 << 420;
    QTest::newRow("bursts following a long table") << 3000 << false << false << 6 << 7 << 420;
}

void TestRecordTableView::screenMatchesFullRepaint()
{
    QFETCH(int, initial);
    QFETCH(bool, clearFirst);
    QFETCH(bool, scrollToTop);
    QFETCH(int, steps);
    QFETCH(int, perStep);
    QFETCH(int, width);

    TableWindow t;
    t.window.resize(width, t.window.height());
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
        const QString layout = t.layout();
        QCOMPARE(layout, t.layoutAsView());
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

void TestRecordTableView::appendedRowPaintsLittle_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("appended");

    // The slider moves by less than a pixel; the rows shown move up by the rows appended.
    QTest::newRow("one row below a long table") << 3000 << 1;
    QTest::newRow("a burst below a long table") << 3000 << 3;
}

void TestRecordTableView::appendedRowPaintsLittle()
{
    QFETCH(int, initial);
    QFETCH(int, appended);

    TableWindow t;
    t.append(initial);
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    t.view->scrollToBottom();
    t.settle();
    QScrollBar* bar = t.view->verticalScrollBar();
    QHeaderView* rows = t.view->verticalHeader();
    PaintedRegion barPainted(bar);
    PaintedRegion headerPainted(rows->viewport());

    t.append(appended);
    t.settle();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY2(barPainted.region.isEmpty(), "the scroll bar was painted though its slider did not move");
    // The appended sections and the one that was last before them, no more.
    const int last = t.model.rowCount() - 1;
    const int top = rows->sectionViewportPosition(last - appended);
    const QRect allowed(0, top, rows->viewport()->width(), rows->viewport()->height() - top);
    QVERIFY(!headerPainted.region.isEmpty());
    QVERIFY2((headerPainted.region - QRegion(allowed)).isEmpty(),
             qPrintable(QStringLiteral("header painted down from y %1, allowed from %2")
                            .arg(headerPainted.region.boundingRect().top())
                            .arg(top)));
    QString where;
    QVERIFY2(t.matches(&where), qPrintable(where));
}

QTEST_MAIN(TestRecordTableView)
#include "tst_recordtableview.moc"
