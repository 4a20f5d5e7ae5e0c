/*
 * Checks the main window built by Widget: its object tree, actions, toolbars, docks, tables and
 * charts, and how it behaves when it connects to a meter through an HidBackend, deletes records,
 * edits options, opens the manual, closes and gets a right click. Each test builds a fresh Widget
 * through makeWidget, which points it at a temporary directory that init creates for that test.
 * Dialogs the widget opens are met by a ModalWatcher, whose handler reads the dialog and presses a
 * button while the triggering call is still running. When that call returns, the test compares
 * what the handler recorded and the widget's state. Backends are NoBridge, which never opens a
 * device, or a FakeHidBridge set per row to be absent, to refuse or to succeed.
 */
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "fakehidbridge.h"
#include "hidbackend.h"
#include "modalwatcher.h"
#include "mydmm.h"
#include "optiondialog.h"
#include "widget.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>
#include <memory>

namespace {

// A machine with no tester attached.
class NoBridge : public HidBackend
{
public:
    // Returns nullptr for every vendor and product id, so each connect attempt through this
    // backend fails without giving a reason.
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

// Copy of what a message box showed, taken by the answerBox handler while the box is still open,
// because the box is gone by the time the test checks its fields.
struct BoxSeen
{
    // Stays NoIcon unless a box was recorded, so an icon check also fails when no box was met.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    // Compared as a whole flag set, so a box offering Yes and No does not match a test that
    // expects Ok only.
    QMessageBox::StandardButtons buttons;
};

// Records the message box and presses `answer` on it.
ModalWatcher::Handler answerBox(BoxSeen* seen, QMessageBox::StandardButton answer)
{
    // Captures the BoxSeen pointer by value, so the BoxSeen must outlive the watcher; each caller
    // declares it before the watcher on the same stack frame.
    return [seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return; // left open: the watcher rejects it and the test sees leftOpen()
        seen->icon = box->icon();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informativeText = box->informativeText();
        seen->buttons = box->standardButtons();
        // If the box has no button for `answer`, button() returns null and nothing is clicked, so
        // the box is left for the watcher just as a modal that is not a box would be.
        if (QAbstractButton* button = box->button(answer))
            button->click();
    };
}

// Builds a DmmData on the heap with a fixed receive time and only mode, data type and text chosen
// by the caller; the tests pass mode 0 for resistance records and 1 for voltage ones.
DmmData* record(int mode, int dataType, const QString& text)
{
    auto* d = new DmmData;
    d->setMode(mode);
    d->setDataType(dataType);
    d->setValueText(text);
    d->setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
    // The measure time is copied from the receive time, so the two never differ in these records.
    d->setMeasureTime(d->receiveTime());
    return d;
}

// Makes a ChartPoint on the heap with a fixed time and label, so points differ only in value; the
// tests hand it straight to DMMChart::addPoint.
ChartPoint* point(double value)
{
    auto* p = new ChartPoint;
    p->time = QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    p->value = value;
    p->label = QStringLiteral("x");
    return p;
}

// Counts the points of the first line only, and gives 0 when the chart has no line at all, so a
// chart whose line was emptied and one whose lines were removed both read 0.
int pointCount(const DMMChart* chart)
{
    return chart->lineCount() > 0 ? chart->line(0)->pointCount() : 0;
}

// Searches the parent chain by objectName, starting at the parent, so an object never counts as
// its own ancestor and a null object gives false; any matching ancestor passes, not only the
// direct parent.
bool isInside(const QObject* object, const QString& ancestorName)
{
    for (const QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (o->objectName() == ancestorName)
            return true;
    }
    return false;
}

// Receives file URLs in place of the desktop's viewer; QDesktopServices calls the slot by the name
// passed to setUrlHandler, so it must stay a slot called open that takes a QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Returns true only if the file opened and every byte was written; a short write counts as a
// failure, and QFile closes the file when it goes out of scope.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// Registers the refusal enum so that it can serve as a QTest data column in
// connectFailureReason_data.
Q_DECLARE_METATYPE(FakeHidBridge::Refusal)

class TestWidget : public QObject
{
    Q_OBJECT
private slots:
    // Called by QTest before each test function, and again before each data row.
    void init();
    // Called after each test function and data row, even when a check has failed.
    void cleanup();

    void widgetTree_data();
    void widgetTree();
    void stackPages_data();
    void stackPages();
    void actions_data();
    void actions();
    void toolbars();
    void window();
    void docks_data();
    void docks();
    void readingPanelAtStart();
    void tableViews_data();
    void tableViews();
    void tablesFitTheirFont_data();
    void tablesFitTheirFont();
    void charts_data();
    void charts();

    // These tests drive the connect and disconnect actions against NoBridge or FakeHidBridge and
    // read the link's state through meter().
    void connectWithoutBridge();
    void connectFailureReason_data();
    void connectFailureReason();
    void connectAndDisconnect();
    void closingWhileConnectedDisconnects();
    void actionsFollowLinkSignals();
    void destroyWhileConnected();

    void deleteRecords_data();
    void deleteRecords();
    void deleteClearsKindOnShowWhenAsked_data();
    void deleteClearsKindOnShowWhenAsked();

    void optionsDialog_data();
    void optionsDialog();
    void optionsWhileConnected();

    void manualFoundFromProgram_data();
    void manualFoundFromProgram();
    void closeActionClosesAndSaves();
    void barsOfferNoHideMenu_data();
    void barsOfferNoHideMenu();

private:
    // Holds settings, the sessions journal and, in the manual test, a decoy file; it is replaced
    // for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the widget under test, so destroyWhileConnected can destroy it on purpose and cleanup
    // can destroy it before the directory goes.
    std::unique_ptr<Widget> m_w;

    // Replaces any earlier widget and builds a top-level one with the given backend; the NoBridge
    // default means a test that never connects cannot reach a device. The settings and journal
    // paths then point into the per-test directory.
    Widget& makeWidget(std::shared_ptr<HidBackend> backend = std::make_shared<NoBridge>())
    {
        m_w = std::make_unique<Widget>(nullptr, std::move(backend));
        m_w->setSettingsDirectory(m_dir->path());
        m_w->setJournalDirectory(m_dir->filePath(QStringLiteral("sessions")));
        return *m_w;
    }
    // Finds the object by name anywhere under m_w; it returns null if the name is missing or the
    // type does not match, and makeWidget must have run first because m_w is dereferenced.
    template <typename T> T* child(const char* name) const
    {
        return m_w->findChild<T*>(QString::fromLatin1(name));
    }
};

// A new directory for each test keeps files such as options.xml written by one test from
// satisfying another test's QFile::exists checks.
void TestWidget::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // isValid is false when the directory could not be created; the test then stops before any
    // widget writes into it.
    QVERIFY(m_dir->isValid());
}

void TestWidget::cleanup()
{
    // The widget is destroyed before the directory, so the directory still exists while the widget
    // is torn down.
    m_w.reset();
    m_dir.reset();
}

// Each row names an object, its exact class, and the objectName of an ancestor it must sit under;
// an empty ancestor means the object must be a direct child of the window itself.
void TestWidget::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("inside");

    // The object's name also serves as the row's data tag, so every name in the table must be
    // unique.
    const struct
    {
        const char* name;
        const char* className;
        const char* inside;
    } rows[] = {
        {"menuBar", "QMenuBar", ""},
        {"mainToolBar", "QToolBar", ""},
        {"statusBar", "QStatusBar", ""},
        {"dwChart", "QDockWidget", ""},
        {"dwLCD", "QDockWidget", ""},
        {"dwRecord", "QDockWidget", ""},
        {"tbChart", "QToolBar", "dwChart"},
        {"stackedWgtChart", "QStackedWidget", "dwChart"},
        {"chart", "DMMChart", "page_5"},
        {"chartVolt", "DMMChart", "page_6"},
        {"tbRecord", "QToolBar", "dwRecord"},
        {"stackedWgtTable", "QStackedWidget", "dwRecord"},
        {"tv", "QTableView", "page_3"},
        {"tvVolt", "QTableView", "page_4"},
        {"stackedWgtDisplay", "QStackedWidget", "dwLCD"},
        {"frameHeader", "QFrame", "page"},
        {"lblH1", "QLabel", "frameHeader"},
        {"lblH2", "QLabel", "frameHeader"},
        {"lblH3", "QLabel", "frameHeader"},
        {"lblH4", "QLabel", "frameHeader"},
        {"lblH5", "QLabel", "frameHeader"},
        {"label123", "QLabel", "page"},
        {"edtLCD", "QLineEdit", "page"},
        {"lblUnit", "QLabel", "page"},
        {"lblAbsorptionRatio", "QLabel", "page"},
        {"lblTestCurrent", "QLabel", "page"},
        {"lblStoreNum", "QLabel", "page"},
        {"lblTestTime", "QLabel", "page"},
        {"lblDatetime", "QLabel", "page"},
        {"twParam", "QTableWidget", "page"},
        {"label_2", "QLabel", "page_2"},
        {"edtLCDVolt", "QLineEdit", "page_2"},
        {"lblVoltUnit", "QLabel", "page_2"},
        {"actionConnect", "QAction", ""},
        {"actionDisconnect", "QAction", ""},
        {"actionOption", "QAction", ""},
        {"actionManual", "QAction", ""},
        {"actionClose", "QAction", ""},
        {"actionSaveImage", "QAction", ""},
        {"actionDelete", "QAction", ""},
        {"actionExport", "QAction", ""},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.name << r.className << r.inside;
}

// findChildren must find exactly one object, so a second object with the same name fails. The
// class name comes from the most derived metaObject, so a subclass would not pass for the Qt class
// listed in the row.
void TestWidget::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, inside);

    Widget& w = makeWidget();
    const QList<QObject*> found = w.findChildren<QObject*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    // A row with no ancestor needs the window as the direct parent; any deeper nesting fails this
    // check.
    if (inside.isEmpty())
        QCOMPARE(found.first()->parent(), static_cast<QObject*>(&w));
    else
        QVERIFY2(isInside(found.first(), inside), qPrintable(name + " is not inside " + inside));
}

// Each stack holds the resistance page at index 0 and the voltage page at index 1, and the content
// column names a widget that must sit on that page.
void TestWidget::stackPages_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("content");

    QTest::newRow("resistance chart") << "stackedWgtChart" << 0 << "page_5"
                                      << "chart";
    QTest::newRow("voltage chart") << "stackedWgtChart" << 1 << "page_6"
                                   << "chartVolt";
    QTest::newRow("resistance table") << "stackedWgtTable" << 0 << "page_3"
                                      << "tv";
    QTest::newRow("voltage table") << "stackedWgtTable" << 1 << "page_4"
                                   << "tvVolt";
    QTest::newRow("resistance panel") << "stackedWgtDisplay" << 0 << "page"
                                      << "edtLCD";
    QTest::newRow("voltage panel") << "stackedWgtDisplay" << 1 << "page_2"
                                   << "edtLCDVolt";
}

// Every stack must have exactly two pages and must start on index 0, the resistance page, before
// any reading arrives.
void TestWidget::stackPages()
{
    QFETCH(QString, stack);
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, content);

    Widget& w = makeWidget();
    auto* s = w.findChild<QStackedWidget*>(stack);
    QVERIFY(s);
    QCOMPARE(s->count(), 2);
    QCOMPARE(s->currentIndex(), 0);
    QCOMPARE(s->widget(index)->objectName(), page);
    // findChild searches the whole window; isInside then proves that the widget found lies under
    // the named page and not just somewhere in the window.
    QVERIFY(isInside(w.findChild<QWidget*>(content), page));
}

// The text keeps the & mnemonic markers where the action has them, while the tooltip has none;
// only Export's tooltip differs from its text, and Disconnect is the only action disabled at
// start.
void TestWidget::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("connect") << "actionConnect"
                             << "Connect"
                             << "Connect"
                             << ":/image/connect.png" << true;
    QTest::newRow("disconnect") << "actionDisconnect"
                                << "&Disconnect"
                                << "Disconnect"
                                << ":/image/disconnect.png" << false;
    QTest::newRow("options") << "actionOption"
                             << "&Options"
                             << "Options"
                             << ":/image/options.png" << true;
    QTest::newRow("manual") << "actionManual"
                            << "Manual"
                            << "Manual"
                            << ":/image/help.png" << true;
    QTest::newRow("close") << "actionClose"
                           << "C&lose"
                           << "Close"
                           << ":/image/exit.png" << true;
    QTest::newRow("save image") << "actionSaveImage"
                                << "Save"
                                << "Save"
                                << ":/image/save.png" << true;
    QTest::newRow("delete") << "actionDelete"
                            << "Delete"
                            << "Delete"
                            << ":/image/delete.png" << true;
    QTest::newRow("export") << "actionExport"
                            << "Export"
                            << "Export the records to a file"
                            << ":/image/save.png" << true;
}

void TestWidget::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, icon);
    QFETCH(bool, enabled);

    Widget& w = makeWidget();
    auto* a = w.findChild<QAction*>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->toolTip(), toolTip);
    QCOMPARE(a->isEnabled(), enabled);
    // No action has a keyboard shortcut.
    QVERIFY(a->shortcut().isEmpty());

    // Compared as a pixmap holds them: taking the premultiplied alpha off again rounds faint
    // pixels differently from one CPU's vector code to another's.
    const QImage expected = QImage(icon).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The resource must be exactly 32 by 32, so the icon's 32 by 32 pixmap can be compared pixel
    // for pixel with no scaling in between.
    QCOMPARE(expected.size(), QSize(32, 32));
    QCOMPARE(a->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected);
}

// The main bar holds Connect, Disconnect and Options, then an expanding spacer, then Manual and
// Close; the two dock toolbars share the Delete action.
void TestWidget::toolbars()
{
    Widget& w = makeWidget();

    auto* main = child<QToolBar>("mainToolBar");
    const QList<QAction*> mainActions = main->actions();
    QCOMPARE(mainActions.size(), 6);
    QCOMPARE(mainActions.at(0), child<QAction>("actionConnect"));
    QCOMPARE(mainActions.at(1), child<QAction>("actionDisconnect"));
    QCOMPARE(mainActions.at(2), child<QAction>("actionOption"));
    // The spacer is held as a QWidgetAction; its widget expands both ways and so takes all the
    // room left over in the bar.
    auto* spacerAction = qobject_cast<QWidgetAction*>(mainActions.at(3));
    QVERIFY(spacerAction);
    QWidget* spacer = main->widgetForAction(spacerAction);
    QVERIFY(spacer);
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(mainActions.at(4), child<QAction>("actionManual"));
    QCOMPARE(mainActions.at(5), child<QAction>("actionClose"));

    QCOMPARE(w.toolBarArea(main), Qt::TopToolBarArea);
    QCOMPARE(main->iconSize(), QSize(16, 16));
    QCOMPARE(main->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(main->isFloatable());
    QCOMPARE(main->windowTitle(), QStringLiteral("Toolbar"));

    // Both lists hold the same Delete action object, so the chart and record toolbars run one
    // handler.
    const QList<QAction*> chartActions = {child<QAction>("actionSaveImage"), child<QAction>("actionDelete")};
    const QList<QAction*> recordActions = {child<QAction>("actionDelete"), child<QAction>("actionExport")};
    QCOMPARE(child<QToolBar>("tbChart")->actions(), chartActions);
    QCOMPARE(child<QToolBar>("tbRecord")->actions(), recordActions);
    for (const char* name : {"tbChart", "tbRecord"}) {
        auto* tb = child<QToolBar>(name);
        QVERIFY(!tb->isMovable());
        QVERIFY(!tb->isFloatable());
        QCOMPARE(tb->iconSize(), QSize(32, 16));
        QCOMPARE(tb->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    // After the spacer has taken the free room, Manual and Close sit at the far end.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* closeButton = main->widgetForAction(child<QAction>("actionClose"));
    QWidget* optionButton = main->widgetForAction(child<QAction>("actionOption"));
    // The right edge must lie within about 20 px of the far end: with a bar 800 px wide and a
    // button 40 px wide, the button's right edge has to be past 740.
    QVERIFY(closeButton->geometry().right() > main->width() - closeButton->width() - 20);
    // A spacer wider than an ordinary button shows that it really took up the free room.
    QVERIFY(spacer->width() > optionButton->width());
}

void TestWidget::window()
{
    Widget& w = makeWidget();
    QCOMPARE(w.objectName(), QStringLiteral("Widget"));
    QCOMPARE(w.windowTitle(), QStringLiteral("KX740R v3.02 "));
    // This screen is smaller than 1000 x 600: the window takes its available area, less room
    // for the title bar, and starts at its top-left corner, so that Close stays in reach.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The geometry checks below rely on a screen narrower than 1000, so the window has to shrink
    // to fit the available area.
    QVERIFY2(area.width() < 1000, "the test platform's screen is expected to be 800 x 600");
    QVERIFY(w.width() <= area.width());
    // The height plus the style's title bar height has to fit: with 600 px available and a 20 px
    // title bar, the window may be at most 580 px high.
    QVERIFY(w.height() + w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w) <= area.height());
    QCOMPARE(w.pos(), area.topLeft());
    // All content lives in the docks; nesting lets the display and record docks share the left
    // area one above the other.
    QVERIFY(!w.centralWidget());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("centralWidget")));
    QVERIFY(w.isDockNestingEnabled());
    // The menu bar exists but holds no menus.
    QVERIFY(child<QMenuBar>("menuBar")->actions().isEmpty());
    QCOMPARE(child<QStatusBar>("statusBar")->currentMessage(), QString());
    // The attribute stays unset while no window icon has been set on the widget.
    QVERIFY(!w.testAttribute(Qt::WA_SetWindowIcon));
}

// The display dock is fixed at 430 by 320 because its minimum equals its maximum; the chart dock
// has a minimum of 200 by 142, and the record dock has none.
void TestWidget::docks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("area");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    const QSize unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QTest::newRow("chart") << "dwChart"
                           << "Chart" << int(Qt::RightDockWidgetArea) << QSize(200, 142) << unbounded;
    QTest::newRow("display") << "dwLCD"
                             << "Display" << int(Qt::LeftDockWidgetArea) << QSize(430, 320)
                             << QSize(430, 320);
    QTest::newRow("record") << "dwRecord"
                            << "Record" << int(Qt::LeftDockWidgetArea) << QSize(0, 0) << unbounded;
}

void TestWidget::docks()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, area);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    Widget& w = makeWidget();
    auto* dock = w.findChild<QDockWidget*>(name);
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), title);
    QCOMPARE(int(w.dockWidgetArea(dock)), area);
    // With no features the docks cannot be closed, moved or floated, which also means they offer
    // no hide option.
    QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    QCOMPARE(dock->minimumSize(), minimum);
    QCOMPARE(dock->maximumSize(), maximum);

    // The record dock sits below the display dock.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect lcd = child<QDockWidget>("dwLCD")->geometry();
    const QRect rec = child<QDockWidget>("dwRecord")->geometry();
    // QRect::bottom is top plus height minus one, so a record dock that starts in the very next
    // row still passes.
    QVERIFY(rec.top() >= lcd.bottom());
    // The fixed size must still hold once the layout has run on a shown window.
    QCOMPARE(lcd.size(), QSize(430, 320));
}

// Only the store counter, the date and time, and the voltage unit show text at start; every other
// label and both readouts start empty.
void TestWidget::readingPanelAtStart()
{
    Widget& w = makeWidget();
    QCOMPARE(child<QLabel>("lblStoreNum")->text(), QStringLiteral("Store\n000/999"));
    QCOMPARE(child<QLabel>("lblDatetime")->text(), QStringLiteral("2019-01-01\n00:00:00"));
    QCOMPARE(child<QLabel>("lblVoltUnit")->text(), QStringLiteral("V"));
    for (const char* name : {"lblH1", "lblH2", "lblH3", "lblH4", "lblH5", "label123", "lblUnit",
                             "lblAbsorptionRatio", "lblTestCurrent", "lblTestTime", "label_2"})
        QVERIFY2(child<QLabel>(name)->text().isEmpty(), name);

    for (const char* name : {"edtLCD", "edtLCDVolt"}) {
        auto* lcd = child<QLineEdit>(name);
        QVERIFY(lcd->isReadOnly());
        QVERIFY(lcd->hasFrame());
        // Only the horizontal bits are compared, so whatever vertical alignment is set does not
        // matter.
        QCOMPARE(lcd->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(lcd->font().pointSize(), 20);
        QCOMPARE(lcd->font().weight(), 75);
        QVERIFY(lcd->text().isEmpty());
    }

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The minimum wins over the smaller maximum width.
    QCOMPARE(child<QLineEdit>("edtLCD")->width(), 200);
    // Only a lower bound for the height, since the height follows the font in use.
    QVERIFY(child<QLineEdit>("edtLCD")->height() >= 50);
}

// The widths listed are the least each column gets: six columns for resistance records and four
// for voltage ones.
void TestWidget::tableViews_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("resistance") << "tv" << QList<int>{60, 135, 60, 40, 60, 43};
    QTest::newRow("voltage") << "tvVolt" << QList<int>{60, 135, 60, 40};
}

void TestWidget::tableViews()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, widths);

    Widget& w = makeWidget();
    auto* view = w.findChild<QTableView*>(name);
    // The view name picks which of the widget's two record models the view must show.
    QAbstractItemModel* expected = name == QLatin1String("tv")
                                       ? static_cast<QAbstractItemModel*>(w.resistanceRecords())
                                       : static_cast<QAbstractItemModel*>(w.voltageRecords());
    QVERIFY(expected);
    QCOMPARE(view->model(), expected);
    QCOMPARE(view->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    QVERIFY(!view->horizontalHeader()->sectionsClickable());
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(view->minimumWidth() >= 400);
    // The model must have exactly as many columns as widths are listed, so a new column fails here
    // rather than being left out of the loop.
    QCOMPARE(expected->columnCount(), widths.size());
    // The widths drawn for a small font are the least a column gets; a larger font widens it.
    for (int c = 0; c < widths.size(); ++c)
        QVERIFY(view->columnWidth(c) >= widths.at(c));
}

// An empty widths list means the font is too large to keep the drawn widths, and only the fitting
// checks apply.
void TestWidget::tablesFitTheirFont_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QList<int>>("widths"); // when the font is small enough to keep them

    const QList<int> tv = {60, 135, 60, 40, 60, 43};
    const QList<int> tvVolt = {60, 135, 60, 40};
    QTest::newRow("resistance, small font") << "tv" << 8 << tv;
    QTest::newRow("voltage, small font") << "tvVolt" << 8 << tvVolt;
    // About 9 points at 144 dpi and 12 points at 192 dpi.
    QTest::newRow("resistance, 18 px") << "tv" << 18 << QList<int>();
    QTest::newRow("resistance, 32 px") << "tv" << 32 << QList<int>();
    QTest::newRow("voltage, 32 px") << "tvVolt" << 32 << QList<int>();
}

// Headers are not clipped and a whole time fits its column, at the font in use.
void TestWidget::tablesFitTheirFont()
{
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(QList<int>, widths);

    // The application font is changed before makeWidget, so the widget is built under it and sizes
    // its columns from it.
    const QFont oldFont = QApplication::font();
    QFont font = oldFont;
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    // The destructor puts the old font back on any return, including a failed check that leaves
    // the test early, so later tests do not inherit the large font.
    struct Restore
    {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{oldFont};

    Widget& w = makeWidget();
    auto* view = w.findChild<QTableView*>(name);
    QAbstractItemModel* model = view->model();
    const QFontMetrics metrics(view->font());
    // Equal heights show that the view took the application font rather than a font of its own.
    QCOMPARE(metrics.height(), QFontMetrics(font).height());
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString header = model->headerData(c, Qt::Horizontal).toString();
        // Strictly wider than the header text, so no header is clipped; the header's own padding
        // is not counted.
        QVERIFY2(view->columnWidth(c) > metrics.horizontalAdvance(header), qPrintable(header));
        // For a small font the widths must be exactly the drawn ones, not merely at least as wide.
        if (!widths.isEmpty())
            QCOMPARE(view->columnWidth(c), widths.at(c));
    }
    // The widest time of the year and the newest of a long run.
    QVERIFY(view->columnWidth(1) > metrics.horizontalAdvance(QStringLiteral("2026-12-28 20:48:08")));
    // Column 0 must hold a six-digit row number without clipping.
    QVERIFY(view->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("100000")));
    // Rows must be taller than one line of the font.
    QVERIFY(view->verticalHeader()->defaultSectionSize() > metrics.height());
}

void TestWidget::charts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("yTitle");

    QTest::newRow("resistance") << "chart"
                                << "Value(M)";
    QTest::newRow("voltage") << "chartVolt"
                             << "Value(V)";
}

// The frame style is compared as an int because frameStyle returns the shape and shadow combined
// into one int.
void TestWidget::charts()
{
    QFETCH(QString, name);
    QFETCH(QString, yTitle);

    Widget& w = makeWidget();
    auto* c = w.findChild<DMMChart*>(name);
    QVERIFY(c);
    QCOMPARE(c->marginLeft(), 70);
    QCOMPARE(c->marginBottom(), 50);
    QCOMPARE(c->yTitle(), yTitle);
    QCOMPARE(c->xTitle(), QStringLiteral("Time"));
    QCOMPARE(c->decimals(), 2);
    QCOMPARE(c->frameStyle(), int(QFrame::StyledPanel | QFrame::Plain));
    QCOMPARE(c->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(c->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// The message box is met and answered inside trigger(), so by the time trigger returns the watcher
// has already counted it.
void TestWidget::connectWithoutBridge()
{
    Widget& w = makeWidget(std::make_shared<NoBridge>());
    BoxSeen box;
    ModalWatcher watcher(answerBox(&box, QMessageBox::Ok));
    child<QAction>("actionConnect")->trigger();

    // Exactly one modal means the widget showed the error once and opened nothing else.
    QCOMPARE(watcher.seen(), 1);
    QVERIFY(!watcher.leftOpen());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("Failed to open device."));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A failed attempt leaves the actions as they were at start, so the user can try again.
    QVERIFY(child<QAction>("actionConnect")->isEnabled());
    QVERIFY(!child<QAction>("actionDisconnect")->isEnabled());
    QVERIFY(!w.meter()->isOpen());
}

void TestWidget::connectFailureReason_data()
{
    // Code 0 builds a fake with no device present, code 1 a present fake that refuses, and code 2
    // uses NoBridge, which gives no reason at all.
    QTest::addColumn<int>(
        "bridge"); // 0 no bridge attached, 1 present but refused, 2 a backend that cannot tell
    QTest::addColumn<FakeHidBridge::Refusal>("refusal");
    // Each piece must appear somewhere in the informative text, in any order; an empty list
    // requires the informative text to be empty.
    QTest::addColumn<QStringList>("told"); // pieces the informative text has to hold; empty: no text

    using R = FakeHidBridge::Refusal;
    QTest::newRow("no bridge") << 0 << R::None
                               << QStringList{"No USB bridge was found", "10c4:ea80 (CP2110)",
                                              "1a86:e429 (CH9329)"};
    QTest::newRow("permission denied")
        << 1 << R::PermissionDenied
        << QStringList{"10c4:ea80 (CP2110)", "may not open it", "packaging/60-kx740r-bridges.rules",
                       "\"Using it with a real tester\" in README.md"};
    QTest::newRow("busy") << 1 << R::Busy << QStringList{"10c4:ea80 (CP2110)", "busy", "claimed"};
    QTest::newRow("reason unknown") << 2 << R::None << QStringList();
}

void TestWidget::connectFailureReason()
{
    QFETCH(int, bridge);
    QFETCH(FakeHidBridge::Refusal, refusal);
    QFETCH(QStringList, told);

    auto fake = std::make_shared<FakeHidBridge>();
    // Only code 1 makes the device present; code 0 keeps it absent, which is what leads to the
    // no-bridge text.
    fake->setPresent(bridge == 1);
    fake->setRefusal(refusal);
    // For code 2 the configured fake is discarded and NoBridge is used, which has no reason to
    // report.
    Widget& w = bridge == 2 ? makeWidget(std::make_shared<NoBridge>()) : makeWidget(fake);
    BoxSeen box;
    ModalWatcher watcher(answerBox(&box, QMessageBox::Ok));
    child<QAction>("actionConnect")->trigger();

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("Failed to open device."));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (told.isEmpty())
        QCOMPARE(box.informativeText, QString());
    for (const QString& piece : told)
        QVERIFY2(box.informativeText.contains(piece), qPrintable(box.informativeText));
    QVERIFY(child<QAction>("actionConnect")->isEnabled());
    QVERIFY(!w.meter()->isOpen());
}

// Connecting to a default fake succeeds without any dialog, and only Connect and Disconnect change
// state while every other action stays enabled.
void TestWidget::connectAndDisconnect()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Widget& w = makeWidget(bridge);
    BoxSeen box;
    ModalWatcher watcher(answerBox(&box, QMessageBox::Ok));

    child<QAction>("actionConnect")->trigger();
    QCOMPARE(watcher.seen(), 0);
    QVERIFY(w.meter()->isOpen());
    QVERIFY(!child<QAction>("actionConnect")->isEnabled());
    QVERIFY(child<QAction>("actionDisconnect")->isEnabled());
    for (const char* always :
         {"actionOption", "actionClose", "actionManual", "actionSaveImage", "actionDelete", "actionExport"})
        QVERIFY2(child<QAction>(always)->isEnabled(), always);

    child<QAction>("actionDisconnect")->trigger();
    // Disconnecting asks nothing either, so the watcher still counts none.
    QCOMPARE(watcher.seen(), 0);
    QVERIFY(!w.meter()->isOpen());
    QVERIFY(child<QAction>("actionConnect")->isEnabled());
    QVERIFY(!child<QAction>("actionDisconnect")->isEnabled());

    // And again: the link can be reopened after a disconnect.
    child<QAction>("actionConnect")->trigger();
    QVERIFY(w.meter()->isOpen());
    QVERIFY(child<QAction>("actionDisconnect")->isEnabled());
}

// Closing a shown window while connected must close both the link and the fake's device, and the
// actions must return to their disconnected state.
void TestWidget::closingWhileConnectedDisconnects()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Widget& w = makeWidget(bridge);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QAction>("actionConnect")->trigger();
    QVERIFY(w.meter()->isOpen());

    // close returns true when the window accepted the close.
    QVERIFY(w.close());
    QVERIFY(!w.meter()->isOpen());
    // openDevices counts the devices the fake still has open; 0 shows the device was released, not
    // merely the link flagged as closed.
    QCOMPARE(bridge->openDevices(), 0);
    QVERIFY(child<QAction>("actionConnect")->isEnabled());
    QVERIFY(!child<QAction>("actionDisconnect")->isEnabled());
}

void TestWidget::actionsFollowLinkSignals()
{
    // The states follow what the link reports, not what the user asked for: the link may close
    // by itself (bridge unplugged).
    Widget& w = makeWidget();
    // The signals are emitted with no device at all, so the actions must follow the signals alone.
    emit w.meter()->opened();
    QVERIFY(!child<QAction>("actionConnect")->isEnabled());
    QVERIFY(child<QAction>("actionDisconnect")->isEnabled());
    emit w.meter()->closed();
    QVERIFY(child<QAction>("actionConnect")->isEnabled());
    QVERIFY(!child<QAction>("actionDisconnect")->isEnabled());
}

// Destroying the widget while connected must take the meter with it and release the device.
void TestWidget::destroyWhileConnected()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    makeWidget(bridge);
    child<QAction>("actionConnect")->trigger();
    QVERIFY(m_w->meter()->isOpen());
    QCOMPARE(bridge->openDevices(), 1);
    // QPointer becomes null once the meter object is deleted, which is what the check after the
    // reset relies on.
    QPointer<MyDmm> meter = m_w->meter();
    // After this reset m_w is null, so the reset in cleanup does nothing.
    m_w.reset();
    QVERIFY(meter.isNull());
    QCOMPARE(bridge->openDevices(), 0);
}

// Page 0 shows resistance and page 1 voltage; resistance starts with the row's record count and 3
// chart points, voltage with 4 records and 4 points. Yes clears both the table and the chart of
// the kind on show, and No keeps everything; for example, Yes on page 1 leaves 2 rows and 3
// points, and empties voltage to 0 and 0.
void TestWidget::deleteRecords_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("resistanceRows");
    QTest::addColumn<int>("resistanceRowsAfter");
    QTest::addColumn<int>("resistancePointsAfter");
    QTest::addColumn<int>("voltageRowsAfter");
    QTest::addColumn<int>("voltagePointsAfter");

    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("No keeps everything") << 0 << "tbRecord" << no << 2 << 2 << 3 << 4 << 4;
    QTest::newRow("Yes on resistance page") << 0 << "tbRecord" << yes << 2 << 0 << 0 << 4 << 4;
    QTest::newRow("Yes on voltage page") << 1 << "tbRecord" << yes << 2 << 2 << 3 << 0 << 0;
    QTest::newRow("chart toolbar button") << 1 << "tbChart" << yes << 2 << 2 << 3 << 0 << 0;
    QTest::newRow("No on voltage page") << 1 << "tbChart" << no << 2 << 2 << 3 << 4 << 4;
    // Even with no resistance records the 3 chart points are cleared, so the chart is emptied
    // whether or not the table had rows.
    QTest::newRow("empty table still clears chart") << 0 << "tbChart" << yes << 0 << 0 << 0 << 4 << 4;
}

void TestWidget::deleteRecords()
{
    QFETCH(int, page);
    QFETCH(QString, toolbar);
    QFETCH(int, answer);
    QFETCH(int, resistanceRows);
    QFETCH(int, resistanceRowsAfter);
    QFETCH(int, resistancePointsAfter);
    QFETCH(int, voltageRowsAfter);
    QFETCH(int, voltagePointsAfter);

    Widget& w = makeWidget();
    for (int i = 0; i < resistanceRows; ++i)
        w.resistanceRecords()->addData(record(0, 1, QString::number(i)));
    for (int i = 0; i < 4; ++i)
        w.voltageRecords()->addData(record(1, 1, QString::number(i)));
    auto* chart = child<DMMChart>("chart");
    auto* chartVolt = child<DMMChart>("chartVolt");
    for (int i = 0; i < 3; ++i)
        chart->addPoint(point(i), 0);
    for (int i = 0; i < 4; ++i)
        chartVolt->addPoint(point(i), 0);
    // All three stacks are set to the same page, so the display, table and chart agree on which
    // kind is on show.
    for (const char* stack : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        child<QStackedWidget>(stack)->setCurrentIndex(page);
    // Text in the readout, so the test can show that Delete leaves the reading panel alone.
    child<QLineEdit>("edtLCD")->setText(QStringLiteral("12.34"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    BoxSeen box;
    ModalWatcher watcher(answerBox(&box, QMessageBox::StandardButton(answer)));
    // The shared Delete action is clicked through the tool button of the chosen toolbar, so the
    // path runs through that button.
    auto* button = qobject_cast<QToolButton*>(
        w.findChild<QToolBar*>(toolbar)->widgetForAction(child<QAction>("actionDelete")));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("Are you sure you want to delete this data?"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);

    QCOMPARE(w.resistanceRecords()->rowCount(), resistanceRowsAfter);
    QCOMPARE(pointCount(chart), resistancePointsAfter);
    QCOMPARE(w.voltageRecords()->rowCount(), voltageRowsAfter);
    QCOMPARE(pointCount(chartVolt), voltagePointsAfter);
    // The reading panel is never cleared.
    QCOMPARE(child<QLineEdit>("edtLCD")->text(), QStringLiteral("12.34"));
}

// The page on show and the kind of the arriving reading always differ, so the arrival switches the
// pages.
void TestWidget::deleteClearsKindOnShowWhenAsked_data()
{
    QTest::addColumn<int>("page");     // kind on show when Delete is clicked
    QTest::addColumn<int>("arriving"); // kind of the reading that arrives while the question is open

    QTest::newRow("resistance asked, voltage arrives") << 0 << 1;
    QTest::newRow("voltage asked, resistance arrives") << 1 << 0;
}

// Each kind starts with 3 records and 3 points; the arriving reading switches the pages and adds
// one row and one point to its own kind, 3 becoming 4, while Yes must clear the kind that was on
// show when Delete was triggered.
void TestWidget::deleteClearsKindOnShowWhenAsked()
{
    QFETCH(int, page);
    QFETCH(int, arriving);

    Widget& w = makeWidget();
    QAbstractItemModel* models[] = {w.resistanceRecords(), w.voltageRecords()};
    DMMChart* charts[] = {child<DMMChart>("chart"), child<DMMChart>("chartVolt")};
    for (int i = 0; i < 3; ++i) {
        w.resistanceRecords()->addData(record(0, 1, QString::number(i)));
        w.voltageRecords()->addData(record(1, 1, QString::number(i)));
        charts[0]->addPoint(point(i), 0);
        charts[1]->addPoint(point(i), 0);
    }
    for (const char* stack : {"stackedWgtDisplay", "stackedWgtTable", "stackedWgtChart"})
        child<QStackedWidget>(stack)->setCurrentIndex(page);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The handler captures by reference and runs while the question is open, still inside
    // trigger(), so the reading arrives before the answer.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        // The meter delivers a reading of the other kind, which switches the pages, and only
        // then does the user answer.
        emit w.meter()->display(record(arriving, 1, QStringLiteral("77")));
        box->button(QMessageBox::Yes)->click();
    });
    child<QAction>("actionDelete")->trigger();
    QCOMPARE(watcher.seen(), 1);
    // The table stack now shows the arriving kind, which proves the pages switched before the
    // answer was given.
    QCOMPARE(child<QStackedWidget>("stackedWgtTable")->currentIndex(), arriving);

    // What was on show when the user clicked Delete is cleared; the reading that arrived stays.
    QCOMPARE(models[page]->rowCount(), 0);
    QCOMPARE(pointCount(charts[page]), 0);
    QCOMPARE(models[arriving]->rowCount(), 4);
    QCOMPARE(pointCount(charts[arriving]), 4);
}

// The four fields mirror the meter's sample points, infinite flag, sample rate and skip-repeat
// flag, and the four controls of the dialog.
struct Options
{
    int points;
    bool infinite;
    int rate;
    bool skip;
};
// Registered so that Options can be a QTest data column.
Q_DECLARE_METATYPE(Options)

void TestWidget::optionsDialog_data()
{
    QTest::addColumn<Options>("stored");  // meter values before the dialog opens
    QTest::addColumn<Options>("shown");   // what the dialog shows
    QTest::addColumn<Options>("entered"); // what the user enters
    QTest::addColumn<bool>("ok");         // Ok or Cancel
    QTest::addColumn<Options>("after");   // meter values afterwards

    // Infinite sampling with 1000 points, a rate of 1000 and no skipping, the values the meter is
    // given before the dialog opens.
    const Options defaults{1000, true, 1000, false};
    const Options changed{5, false, 0, true};
    QTest::newRow("cancel after changing everything") << defaults << defaults << changed << false << defaults;
    QTest::newRow("ok applies everything") << defaults << defaults << changed << true << changed;
    QTest::newRow("ok unchanged") << defaults << defaults << defaults << true << defaults;
    // The dialog's spin boxes hold at least 1 point and a rate of at least 0, so stored values of
    // 0 and -3 show as 1 and 0, and Ok saves those.
    QTest::newRow("out of range values brought into range")
        << Options{0, false, -3, true} << Options{1, false, 0, true} << Options{1, false, 0, true} << true
        << Options{1, false, 0, true};
    // With infinite ticked the points box is disabled, yet the 7 entered there is still saved on
    // Ok.
    QTest::newRow("sample points written back while disabled")
        << defaults << defaults << Options{7, true, 250, false} << true << Options{7, true, 250, false};
    QTest::newRow("ticking infinite") << Options{20, false, 100, true} << Options{20, false, 100, true}
                                      << Options{20, true, 100, true} << true << Options{20, true, 100, true};
}

// The meter is seeded, then the options action opens the dialog; the handler records what the
// dialog shows, sets the infinite box first so the points box's enabled state can be read after
// the toggle, fills in the rest and clicks Ok or Cancel.
void TestWidget::optionsDialog()
{
    QFETCH(Options, stored);
    QFETCH(Options, shown);
    QFETCH(Options, entered);
    QFETCH(bool, ok);
    QFETCH(Options, after);

    Widget& w = makeWidget();
    MyDmm* meter = w.meter();
    meter->setSamplePoints(stored.points);
    meter->setInfinite(stored.infinite);
    meter->setSampleRate(stored.rate);
    meter->setSkipRepeat(stored.skip);

    QPointer<OptionDialog> seenDialog;
    Options seen{};
    bool pointsEnabled = false;
    bool pointsEnabledAfterToggle = false;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dlg = qobject_cast<OptionDialog*>(modal);
        if (!dlg)
            return;
        seenDialog = dlg;
        seen = {dlg->samplePoints->value(), dlg->infinite->isChecked(), dlg->sampleRate->value(),
                dlg->skipRepeat->isChecked()};
        pointsEnabled = dlg->samplePoints->isEnabled();
        // Infinite is set before the points value, so the enabled state read next reflects the
        // user's new choice.
        dlg->infinite->setChecked(entered.infinite);
        pointsEnabledAfterToggle = dlg->samplePoints->isEnabled();
        dlg->samplePoints->setValue(entered.points);
        dlg->sampleRate->setValue(entered.rate);
        dlg->skipRepeat->setChecked(entered.skip);
        QTest::mouseClick(ok ? dlg->btnOk : dlg->btnCancel, Qt::LeftButton);
    });
    child<QAction>("actionOption")->trigger();

    QCOMPARE(watcher.seen(), 1);
    QVERIFY(!watcher.leftOpen());
    QCOMPARE(seen.points, shown.points);
    QCOMPARE(seen.infinite, shown.infinite);
    QCOMPARE(seen.rate, shown.rate);
    QCOMPARE(seen.skip, shown.skip);
    // The points box is enabled exactly when infinite is not ticked, both when the dialog opens
    // and after the toggle.
    QCOMPARE(pointsEnabled, !shown.infinite);
    QCOMPARE(pointsEnabledAfterToggle, !entered.infinite);
    // Created for one use only.
    QVERIFY(seenDialog.isNull());

    QCOMPARE(meter->samplePoints(), after.points);
    QCOMPARE(meter->isInfinite(), after.infinite);
    QCOMPARE(meter->sampleRate(), after.rate);
    QCOMPARE(meter->isSkipRepeat(), after.skip);
    // The meter runs a sampling timer exactly when the rate is above 0: after changed is applied
    // the rate is 0 and the timer id is 0.
    QCOMPARE(meter->samplingTimerId() != 0, after.rate > 0);
}

// Changing the options while connected must leave the link open and Disconnect enabled.
void TestWidget::optionsWhileConnected()
{
    auto bridge = std::make_shared<FakeHidBridge>();
    Widget& w = makeWidget(bridge);
    child<QAction>("actionConnect")->trigger();
    QVERIFY(w.meter()->isOpen());

    ModalWatcher watcher([](QWidget* modal) {
        if (auto* dlg = qobject_cast<OptionDialog*>(modal)) {
            dlg->sampleRate->setValue(0);
            dlg->btnOk->click();
        }
    });
    child<QAction>("actionOption")->trigger();
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(w.meter()->sampleRate(), 0);
    QVERIFY(w.meter()->isOpen());
    QVERIFY(child<QAction>("actionDisconnect")->isEnabled());
}

void TestWidget::manualFoundFromProgram_data()
{
    // program puts the manual beside the executable, docs puts it in the installed documentation
    // folder, and none puts it in neither place.
    QTest::addColumn<QString>("where"); // program, docs or none
    QTest::addColumn<bool>("viewer");   // a program answers the request to show it

    QTest::newRow("beside the program") << "program" << true;
    QTest::newRow("installed docs folder") << "docs" << true;
    QTest::newRow("missing") << "none" << true;
    // The offscreen platform has no viewer to hand a document to.
    QTest::newRow("no viewer") << "program" << false;
}

// The manual is looked for where the program lies, not in the folder it was started from,
// and the user is told where it is when it cannot be shown.
void TestWidget::manualFoundFromProgram()
{
    QFETCH(QString, where);
    QFETCH(bool, viewer);

    const QString name = QStringLiteral("Software User Manual.pdf");
    const QDir program(QCoreApplication::applicationDirPath());
    // The two places the manual may be: next to the program, and in share/doc one level above the
    // program's folder.
    const QString beside = program.filePath(name);
    const QString docsDir = QDir::cleanPath(program.filePath(QStringLiteral("../share/doc/kx740r")));
    const QString inDocs = docsDir + QLatin1Char('/') + name;
    // Neither file may exist beforehand, because Cleanup removes both paths and must not delete a
    // manual the test did not write.
    QVERIFY(!QFile::exists(beside) && !QFile::exists(inDocs));
    // Removes both candidate files on any return, including an early failed check; a folder
    // created by mkpath is left in place.
    struct Cleanup
    {
        QStringList files;
        ~Cleanup()
        {
            for (const QString& f : files)
                QFile::remove(f);
        }
    } cleanup{{beside, inDocs}};
    QString expected;
    if (where == QLatin1String("program"))
        expected = beside;
    else if (where == QLatin1String("docs"))
        expected = inDocs;
    if (!expected.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(expected).path()));
        QVERIFY(writeFile(expected, "%PDF-1.4\n"));
    }
    // A decoy in the working folder, where the manual used to be looked for.
    QVERIFY(writeFile(m_dir->filePath(name), "%PDF-1.4\n"));

    makeWidget();
    UrlRecorder recorder;
    // Without a handler, file URLs go to the platform, which has no viewer here, so the widget has
    // to fall back to its message box.
    if (viewer)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString oldCwd = QDir::currentPath();
    // The working folder becomes the temporary directory that holds the decoy, so a lookup
    // relative to the working folder would find the wrong file.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QStringList boxes;
    ModalWatcher watcher([&boxes](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text() << box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    });

    child<QAction>("actionManual")->trigger();

    // The working folder and the URL handler are restored before any check, so a failed check
    // cannot leave them changed for later tests.
    QDir::setCurrent(oldCwd);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // When a viewer is there and the file exists, exactly one URL, the expected file, is handed
    // over and no box is shown.
    if (viewer && !expected.isEmpty()) {
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QCOMPARE(watcher.seen(), 0);
        return;
    }
    QVERIFY(recorder.urls.isEmpty());
    // Each box adds two entries, its text and its informative text, so two entries mean exactly
    // one box.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), QStringLiteral("Can not open file."));
    // The path to open by hand, or the places looked at.
    QVERIFY2(boxes.last().startsWith(QDir::toNativeSeparators(expected.isEmpty() ? beside : expected) +
                                     QStringLiteral(": ")),
             qPrintable(boxes.last()));
    // When the manual is in neither place, the text starts with the path beside the program and
    // must also name the docs folder path.
    if (expected.isEmpty())
        QVERIFY2(boxes.last().contains(QDir::toNativeSeparators(inDocs)), qPrintable(boxes.last()));
}

// The close action hides the window and writes options.xml into the settings directory that
// makeWidget set.
void TestWidget::closeActionClosesAndSaves()
{
    Widget& w = makeWidget();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString path = m_dir->filePath(QStringLiteral("options.xml"));
    // The fresh per-test directory has no options file yet, so the file found afterwards must have
    // come from closing.
    QVERIFY(!QFile::exists(path));

    child<QAction>("actionClose")->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(QFile::exists(path));
}

void TestWidget::barsOfferNoHideMenu_data()
{
    QTest::addColumn<QString>("bar");
    for (const char* name : {"mainToolBar", "dwChart", "dwLCD", "dwRecord"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A right-click event is sent straight to each bar and dock; no popup may open, and the target
// stays visible.
void TestWidget::barsOfferNoHideMenu()
{
    QFETCH(QString, bar);
    Widget& w = makeWidget();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* target = w.findChild<QWidget*>(bar);
    QVERIFY(target);

    // A right click on the bar: no menu opens, so nothing offers to hide it.
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    // activePopupWidget is null when no popup is open.
    QWidget* popup = QApplication::activePopupWidget();
    // Any popup is closed before the check, so a failure does not leave a popup holding input for
    // the tests that follow.
    if (popup)
        popup->close();
    QVERIFY(!popup);
    QVERIFY(target->isVisible());
}

// QTEST_MAIN supplies main(), and the moc include is needed because UrlRecorder and TestWidget
// declare Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
