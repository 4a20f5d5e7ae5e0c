#include "widget.h"

#include "appendedrowsrepaint.h"
#include "bottomfollower.h"
#include "bridgeids.h"
#include "chartsink.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "deviceselector.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "filefailurebox.h"
#include "framewatcher.h"
#include "journalsink.h"
#include "manuallocator.h"
#include "mydmm.h"
#include "optiondialog.h"
#include "rowheader.h"
#include "savefiledialog.h"
#include "sessionjournal.h"
#include "steadyscrollbar.h"
#include "tablefit.h"
#include "testfinder.h"
#include "testfindersink.h"
#include "ui_widget.h"
#include "version.h"
#include "windowplacement.h"
#ifndef KX_ACTIVEQT
#include "excelapplication.h"
#endif

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSizePolicy>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

namespace {
// Longer than a frame time would hold back readings at the line rate up to some hundred
// thousand rows (the model lengthens it past that); shorter would let a burst reach the views
// row by row.
constexpr int kRowAnnounceIntervalMs = 50;
// At the tester's full line rate (15 readings a second) a chart of days of readings is drawn
// ten times a second rather than at every reading; slower readings are each drawn at once.
constexpr int kNewPointsIntervalMs = 100;
} // namespace

// The icons live in a static library; nothing references their object file, so the linker
// would drop it unless the resource is pulled in by name.
static void initAppResources()
{
    Q_INIT_RESOURCE(resources);
}

Widget::Widget(QWidget* parent, std::shared_ptr<HidBackend> hidBackend)
    : QMainWindow(parent), m_hidBackend(std::move(hidBackend)),
      m_settingsDir(QCoreApplication::applicationDirPath())
{
    initAppResources();
    m_ui = std::make_unique<Ui::Widget>();
    m_ui->setupUi(this);

    initObj();
    initWidget();
    initSelf();
    initConnec();
    initJournal();
    initRouter();
}

Widget::~Widget()
{
    m_dmm->close();
    // Nothing may reach the form's widgets once it is gone.
    disconnect(m_dmm.get(), nullptr, this, nullptr);
    m_ui.reset();
    m_dmm.reset();
    m_device.reset();
    m_dataModel.reset();
    m_dataModelVolt.reset();
}

void Widget::initObj()
{
#ifndef KX_ACTIVEQT
    // No spreadsheet application to drive here: the export talks to our own server.
    ExcelApplication::registerServer();
#endif
    m_dataModel = std::make_unique<DataModel>();
    m_dataModelVolt = std::make_unique<DataModelVolt>();
    // A reading at the line rate is listed as it arrives; a burst (frames read together, a
    // fast simulator) reaches the views as one insertion per interval.
    m_dataModel->setAnnounceInterval(kRowAnnounceIntervalMs);
    m_dataModelVolt->setAnnounceInterval(kRowAnnounceIntervalMs);

    m_device =
        m_hidBackend ? std::make_unique<DeviceSelector>(m_hidBackend) : std::make_unique<DeviceSelector>();
    m_device->setCh9329VID(BridgeIds::kCh9329VendorId);
    m_device->setCh9329PID(BridgeIds::kCh9329ProductId);
    m_device->setCp2110VID(BridgeIds::kCp2110VendorId);
    m_device->setCp2110PID(BridgeIds::kCp2110ProductId);
    m_device->setBaudrate(9600);
    m_device->setReadTimeout(100);
    m_device->setWriteTimeout(100);

    m_dmm = std::make_unique<MyDmm>(m_device.get(), nullptr);
}

void Widget::initConnec()
{
    connect(m_dmm.get(), &MyDmm::opened, this, &Widget::slotDmmOpened);
    connect(m_dmm.get(), &MyDmm::closed, this, &Widget::slotDmmClosed);
    connect(m_dmm.get(), &MyDmm::message, this, &Widget::slotMessage);
    connect(m_dmm.get(), &MyDmm::display, this, &Widget::slotDmmDisplay);

    for (QAction* action :
         {m_ui->actionConnect, m_ui->actionDisconnect, m_ui->actionOption, m_ui->actionClose})
        connect(action, &QAction::triggered, this, &Widget::slotAction);
}

void Widget::initCharts()
{
    const auto setUpChart = [](DMMChart* c, const QString& yTitle) {
        c->setMarginLeft(70);
        c->setMarginBottom(50);
        c->setYTitle(yTitle);
        c->setXTitle(tr("Time"));
        c->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        c->setDecimals(2);
        c->setNewPointsInterval(kNewPointsIntervalMs);
    };
    setUpChart(m_ui->chart, tr("Value(M)"));
    setUpChart(m_ui->chartVolt, tr("Value(V)"));
    m_chart = m_ui->chart;
    m_chartVolt = m_ui->chartVolt;
    // On a logarithmic axis the decades read in the readings' own units (the resistance chart
    // plots megaohms).
    m_chart->setLogUnit(QStringLiteral("\u03A9"), 6);
    m_chartVolt->setLogUnit(QStringLiteral("V"), 0);
}

void Widget::initWidget()
{
    m_ui->stackedWgtDisplay->setCurrentIndex(0);
    m_ui->stackedWgtTable->setCurrentIndex(0);
    m_ui->stackedWgtChart->setCurrentIndex(0);

    const auto setUpView = [](QTableView* view, QAbstractItemModel* model, const QVector<int>& widths,
                              const QVector<QStringList>& widest) {
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        view->horizontalHeader()->setSectionsClickable(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setVerticalHeader(new RowHeader(view));
        // A new row moves the slider of a long table by less than a pixel.
        view->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, view));
        view->setModel(model);
        // With a larger font the widths grow to show headers and cells whole.
        TableFit::apply(view, widths, widest);
        new AppendedRowsRepaint(view);
    };
    const QStringList number = {QStringLiteral("100000")};
    const QStringList time = {QStringLiteral("2026-12-28 20:48:08")};
    const QStringList value = {QStringLiteral("-888.8"), QStringLiteral("-OL")};
    setUpView(m_ui->tv, m_dataModel.get(), {60, 135, 60, 40, 60, 43},
              {number,
               time,
               value,
               {QStringLiteral("M\u03a9"), QStringLiteral("G\u03a9")},
               {QStringLiteral("1000V")},
               {QStringLiteral("Store"), QStringLiteral("Live")}});
    setUpView(m_ui->tvVolt, m_dataModelVolt.get(), {60, 135, 60, 40},
              {number, time, value, {QStringLiteral("VAC"), QStringLiteral("VDC")}});
    m_followTable = new BottomFollower(m_ui->tv);
    m_followTableVolt = new BottomFollower(m_ui->tvVolt);

    initCharts();

    // Pushes Manual and Close to the far end of the toolbar.
    auto* spacer = new QWidget(m_ui->mainToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ui->mainToolBar->addWidget(spacer);
    m_ui->mainToolBar->addAction(m_ui->actionManual);
    m_ui->mainToolBar->addAction(m_ui->actionClose);

    initParamTable();
    initPanelBackground();
}

void Widget::initSelf()
{
    setWindowTitle(QStringLiteral("%1 v%2 ").arg(QStringLiteral("KX740R"), QString::fromLatin1(kVersion)));
    QRect desktop;
    QRect primaryArea;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        desktop = screen->virtualGeometry();
        primaryArea = screen->availableGeometry();
    }
    // The window manager's frame is not known before the first show: the style's title bar
    // and border stand in for it.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QMargins frame(border, titleBar + border, border, border);
    resize(WindowPlacement::firstSize(QSize(1000, 600), QFontInfo(font()).pixelSize(), primaryArea, frame));
    move(WindowPlacement::firstPosition(size().grownBy(frame), desktop, primaryArea));
    // A layout that needs more room than the screen has, or a frame taller than guessed, can
    // still push the title bar off the screen: checked again once the real frame is known.
    new FrameWatcher(this, [this]() { keepGeometryReachable(); });

    QWidget* central = takeCentralWidget();
    delete central;

    setDockNestingEnabled(true);
    m_ui->mainToolBar->setWindowTitle(QStringLiteral("Toolbar"));
}

void Widget::closeEvent(QCloseEvent* event)
{
    m_dmm->close();
    m_journal->sync();
    saveSettings();
    m_closing = true;
    QMainWindow::closeEvent(event);
}

void Widget::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_closing = false;
    restoreSettings();
}

void Widget::slotAction()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;

    if (action == m_ui->actionConnect) {
        // The action states follow opened(), not the result of open().
        if (!m_dmm->open()) {
            QMessageBox box(QMessageBox::Critical, QString(), tr("Failed to open device."), QMessageBox::Ok,
                            this);
            box.setInformativeText(openFailureText());
            box.exec();
        }
    } else if (action == m_ui->actionDisconnect) {
        m_dmm->close();
    } else if (action == m_ui->actionOption) {
        auto dlg = std::make_unique<OptionDialog>(this);
        dlg->samplePoints->setValue(m_dmm->samplePoints());
        dlg->infinite->setChecked(m_dmm->isInfinite());
        dlg->sampleRate->setValue(m_dmm->sampleRate());
        dlg->skipRepeat->setChecked(m_dmm->isSkipRepeat());
        dlg->samplePoints->setEnabled(!m_dmm->isInfinite());
        if (dlg->exec() == QDialog::Accepted) {
            m_dmm->setSampleRate(dlg->sampleRate->value());
            m_dmm->setInfinite(dlg->infinite->isChecked());
            m_dmm->setSkipRepeat(dlg->skipRepeat->isChecked());
            m_dmm->setSamplePoints(dlg->samplePoints->value());
            // Kept at once, so that the next show event re-reads them instead of older ones.
            saveSettings();
        }
    } else if (action == m_ui->actionClose) {
        close();
    }
}

void Widget::slotDmmOpened()
{
    m_ui->actionConnect->setEnabled(false);
    m_ui->actionDisconnect->setEnabled(!m_ui->actionConnect->isEnabled());
}

void Widget::slotDmmClosed()
{
    m_testFinder->linkClosed();
    m_ui->actionConnect->setEnabled(true);
    m_ui->actionDisconnect->setEnabled(!m_ui->actionConnect->isEnabled());
}

void Widget::on_actionManual_triggered()
{
    // Found from where the program lies, whatever folder it was started in; when it cannot be
    // shown the user learns where it is, to open it by hand.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString path = ManualLocator::find(programDir);
    if (path.isEmpty()) {
        const QStringList looked = ManualLocator::candidates(programDir);
        FileFailureBox::warn(this, looked.first(),
                             tr("no such file, nor %1").arg(QDir::toNativeSeparators(looked.last())));
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        FileFailureBox::warn(this, path, tr("no program to show it was found; open it by hand"));
    }
}

void Widget::on_actionDelete_triggered()
{
    // The kind on show when the user asked; a reading arriving while the question is open
    // may switch the pages.
    const RecordKind kind = kindOnShow();
    const auto answer =
        QMessageBox::question(this, QString(), tr("Are you sure you want to delete this data?"),
                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    clearKind(kind);
    journalDelete(kind);
}

void Widget::on_actionSaveImage_triggered()
{
    const QString fileName =
        SaveFileDialog::getSaveFileName(this, tr("Export the chart to a JPEG file."),
                                        QStringLiteral("JPEG File(*.jpg)"), QStringLiteral("jpg"));
    if (fileName.isEmpty())
        return;

    DMMChart* shown = chartOf(kindOfPage(m_ui->stackedWgtChart->currentIndex()));
    const bool existed = QFileInfo::exists(fileName);
    if (shown->saveImage(fileName)) {
        QMessageBox::information(this, QString(), tr("The chart is exported successfully."));
        return;
    }
    // The chart says only that it failed; opening the file tells why, when the file is the cause.
    QFile probe(fileName);
    QString reason = tr("The image could not be written.");
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        reason = probe.errorString();
    else if (!existed)
        probe.remove();
    warnCannotOpen(reason);
}

void Widget::warnCannotOpen(const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QString(), tr("Can not open file."), QMessageBox::Ok, this);
    box.setInformativeText(reason);
    box.exec();
}

RecordKind Widget::kindOnShow() const
{
    return kindOfPage(m_ui->stackedWgtTable->currentIndex());
}

RecordTableModel* Widget::table(RecordKind kind) const
{
    if (kind == RecordKind::Voltage)
        return m_dataModelVolt.get();
    return m_dataModel.get();
}

QTableView* Widget::view(RecordKind kind) const
{
    return kind == RecordKind::Voltage ? m_ui->tvVolt : m_ui->tv;
}

DMMChart* Widget::chartOf(RecordKind kind) const
{
    return kind == RecordKind::Voltage ? m_chartVolt : m_chart;
}

void Widget::slotMessage(QString msg)
{
    Q_UNUSED(msg)
}

QMenu* Widget::createPopupMenu()
{
    return nullptr;
}

void Widget::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // The next show re-reads options.xml; it has to find what the user left. A close has
    // written it already.
    if (!m_closing)
        saveSettingsQuietly();
}

void Widget::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        saveSettingsQuietly();
}

void Widget::saveSettingsQuietly()
{
    if (!m_dmm)
        return; // still under construction
    m_quietSettings = true;
    saveSettings();
    m_quietSettings = false;
}

QString Widget::openFailureText() const
{
    if (m_device->isActived())
        return QString();
    const LinkOpenFailure failure = m_device->openFailure();
    const QString bridges = failure.bridges.join(QStringLiteral(", "));
    switch (failure.reason) {
    case HidOpenError::NotFound:
        return tr("No USB bridge was found. Looked for: %1. Check the cable.").arg(bridges);
    case HidOpenError::PermissionDenied:
        return tr("The bridge %1 was found, but this user may not open it. Install the udev rule "
                  "packaging/60-kx740r-bridges.rules and replug the cable; see \"Using it with a real "
                  "tester\" in README.md.")
            .arg(bridges);
    case HidOpenError::Busy:
        return tr("The bridge %1 was found, but it is busy: another program or driver (brltty, for "
                  "example) has claimed it.")
            .arg(bridges);
    case HidOpenError::Failed:
        return tr("The bridge %1 was found, but it could not be opened.").arg(bridges);
    case HidOpenError::None:
    case HidOpenError::Unknown:
        break;
    }
    return QString();
}

void Widget::keepGeometryReachable()
{
    if (isMaximized() || isFullScreen())
        return;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();

    // Before the window manager has framed the window its frame is not known yet; the title
    // bar is then counted as the style's, above the client area.
    const QRect client = geometry();
    QRect frame = frameGeometry();
    int titleBar = client.top() - frame.top();
    const bool guessed = titleBar <= 0 && !windowFlags().testFlag(Qt::FramelessWindowHint);
    if (guessed) {
        titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame.setTop(frame.top() - titleBar);
    }
    const QRect wanted = WindowPlacement::reachableFrame(frame, titleBar, areas, primaryArea);
    if (wanted == frame)
        return;
    resize(client.size() - (frame.size() - wanted.size()));
    // Without a known frame, move() places the client area.
    move(guessed ? wanted.topLeft() + QPoint(client.left() - frame.left(), titleBar) : wanted.topLeft());
}

void Widget::showHiddenBars()
{
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            bar->show();
    }
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dock->isHidden())
            dock->show();
    }
}
