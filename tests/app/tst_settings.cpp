#include "hidbackend.h"
#include "modalwatcher.h"
#include "mydmm.h"
#include "optiondialog.h"
#include "widget.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

class NoBridge : public HidBackend
{
public:
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

struct Options
{
    int points;
    bool infinite;
    int rate;
    bool skip;
};

void setOptions(MyDmm* meter, const Options& o)
{
    meter->setSamplePoints(o.points);
    meter->setInfinite(o.infinite);
    meter->setSampleRate(o.rate);
    meter->setSkipRepeat(o.skip);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers every box with OK and keeps its text.
ModalWatcher::Handler recordText(QStringList* texts)
{
    return [texts](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    };
}

} // namespace

Q_DECLARE_METATYPE(Options)

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void defaultsWrittenExactly();
    void roundTrip();
    void handWritten_data();
    void handWritten();
    void missingFileKeepsPlacement();
    void everyShowRereadsFile();
    void optionsKeptAtOk();
    void leavingSightKeepsWhatUserLeft_data();
    void leavingSightKeepsWhatUserLeft();
    void storedGeometryReachable_data();
    void storedGeometryReachable();
    void hiddenBarsShownAnyway();
    void unwritableLocation_data();
    void unwritableLocation();
    void interruptedSaveKeepsOldFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<Widget> makeWidget(const QString& dir) const
    {
        auto w = std::make_unique<Widget>(nullptr, std::make_shared<NoBridge>());
        w->setSettingsDirectory(dir);
        w->setJournalDirectory(dir + QStringLiteral("/sessions"));
        return w;
    }
    QString optionsPath() const { return m_dir->filePath(QStringLiteral("options.xml")); }
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettings::cleanup()
{
    m_dir.reset();
}

void TestSettings::defaultsWrittenExactly()
{
    auto w = makeWidget(m_dir->path());
    QStringList boxes;
    ModalWatcher watcher(recordText(&boxes));
    QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));
    QVERIFY(boxes.isEmpty());

    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<options>\n"
                                            "    <Geometry>%1</Geometry>\n"
                                            "    <State>%2</State>\n"
                                            "    <SamplePoints>1000</SamplePoints>\n"
                                            "    <Infinite>1</Infinite>\n"
                                            "    <SampleRate>1000</SampleRate>\n"
                                            "    <SkipRepeat>0</SkipRepeat>\n"
                                            "</options>\n")
                                 .arg(QString::fromLatin1(w->saveGeometry().toHex()),
                                      QString::fromLatin1(w->saveState(0).toHex()));
    QCOMPARE(QString::fromUtf8(readFile(optionsPath())), expected);
}

void TestSettings::roundTrip()
{
    QRect geometry;
    {
        auto w = makeWidget(m_dir->path());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->addToolBar(Qt::LeftToolBarArea, w->findChild<QToolBar*>(QStringLiteral("mainToolBar")));
        QCoreApplication::processEvents(); // the new minimum size takes effect
        w->setGeometry(QRect(10, 20, 760, 540));
        setOptions(w->meter(), {37, false, 250, true});
        geometry = w->geometry();
        QVERIFY(w->close());
    }
    QVERIFY(QFile::exists(optionsPath()));

    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->toolBarArea(w->findChild<QToolBar*>(QStringLiteral("mainToolBar"))), Qt::LeftToolBarArea);
    QCOMPARE(w->meter()->samplePoints(), 37);
    QVERIFY(!w->meter()->isInfinite());
    QCOMPARE(w->meter()->sampleRate(), 250);
    QVERIFY(w->meter()->isSkipRepeat());
    QVERIFY(w->meter()->samplingTimerId() != 0);
}

void TestSettings::handWritten_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<Options>("after");
    QTest::addColumn<bool>("geometryApplied"); // %G% stands for a saved geometry of 30,40 600x400
    QTest::addColumn<bool>("toolbarMoved");    // %S% stands for a saved state with the toolbar on the left

    // Every row starts from these values.
    const Options start{42, false, 500, true};

    QTest::newRow("as written") << QByteArray("<?xml version=\"1.0\"?><options><SamplePoints>5</SamplePoints>"
                                              "<Infinite>1</Infinite><SampleRate>250</SampleRate>"
                                              "<SkipRepeat>0</SkipRepeat></options>")
                                << Options{5, true, 250, false} << false << false;
    QTest::newRow("nested under another root")
        << QByteArray("<root><a><b><SampleRate>250</SampleRate></b></a><x><Infinite>1</Infinite></x></root>")
        << Options{42, true, 250, true} << false << false;
    QTest::newRow("reordered") << QByteArray("<options><SkipRepeat>0</SkipRepeat><SampleRate>70</SampleRate>"
                                             "<Infinite>1</Infinite><SamplePoints>9</SamplePoints></options>")
                               << Options{9, true, 70, false} << false << false;
    QTest::newRow("repeated, last wins")
        << QByteArray("<options><SampleRate>100</SampleRate><SampleRate>200</SampleRate></options>")
        << Options{42, false, 200, true} << false << false;
    QTest::newRow("empty elements change nothing")
        << QByteArray("<options><SampleRate></SampleRate><SamplePoints/><Infinite>  \n </Infinite></options>")
        << start << false << false;
    QTest::newRow("abc counts as 0")
        << QByteArray("<options><SampleRate>abc</SampleRate><SamplePoints>abc</SamplePoints>"
                      "<SkipRepeat>abc</SkipRepeat></options>")
        << Options{0, false, 0, false} << false << false;
    QTest::newRow("zero sample points") << QByteArray("<options><SamplePoints>0</SamplePoints></options>")
                                        << Options{0, false, 500, true} << false << false;
    QTest::newRow("negative rate") << QByteArray("<options><SampleRate>-1</SampleRate></options>")
                                   << Options{42, false, -1, true} << false << false;
    QTest::newRow("Infinite 2") << QByteArray("<options><Infinite>2</Infinite></options>")
                                << Options{42, true, 500, true} << false << false;
    QTest::newRow("Infinite -1") << QByteArray("<options><Infinite>-1</Infinite></options>")
                                 << Options{42, true, 500, true} << false << false;
    QTest::newRow("SkipRepeat 0") << QByteArray("<options><SkipRepeat>0</SkipRepeat></options>")
                                  << Options{42, false, 500, false} << false << false;
    QTest::newRow("names are case-sensitive")
        << QByteArray("<options><samplerate>5</samplerate><SKIPREPEAT>0</SKIPREPEAT></options>") << start
        << false << false;
    QTest::newRow("only the first run of text")
        << QByteArray("<options><SampleRate>7<!-- note -->8</SampleRate></options>")
        << Options{42, false, 7, true} << false << false;
    QTest::newRow("malformed part-way")
        << QByteArray(
               "<options><SamplePoints>5</SamplePoints><Infinite>1</Infinite><<SampleRate>7</SampleRate>")
        << Options{5, true, 500, true} << false << false;
    QTest::newRow("mismatched end tag")
        << QByteArray("<options><SamplePoints>6</Wrong><SampleRate>7</SampleRate></options>")
        << Options{6, false, 500, true} << false << false;
    QTest::newRow("not XML") << QByteArray("SampleRate=7") << start << false << false;
    QTest::newRow("empty file") << QByteArray() << start << false << false;
    QTest::newRow("geometry anywhere")
        << QByteArray("<a><b><Geometry>%G%</Geometry></b></a>") << start << true << false;
    QTest::newRow("state") << QByteArray("<options><State>%S%</State></options>") << start << false << true;
    QTest::newRow("blobs that do not decode")
        << QByteArray("<options><Geometry>zz0102</Geometry><State>00ff</State></options>") << start << false
        << false;
}

void TestSettings::handWritten()
{
    QFETCH(QByteArray, xml);
    QFETCH(Options, after);
    QFETCH(bool, geometryApplied);
    QFETCH(bool, toolbarMoved);

    auto w = makeWidget(m_dir->path());
    auto* toolbar = w->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    const QRect initial = w->geometry();
    const QRect stored(30, 40, 600, 400);
    w->setGeometry(stored);
    xml.replace("%G%", w->saveGeometry().toHex());
    w->setGeometry(initial);
    w->addToolBar(Qt::LeftToolBarArea, toolbar);
    xml.replace("%S%", w->saveState(0).toHex());
    w->addToolBar(Qt::TopToolBarArea, toolbar);

    setOptions(w->meter(), {42, false, 500, true});
    QVERIFY(writeFile(optionsPath(), xml));
    QStringList boxes;
    ModalWatcher watcher(recordText(&boxes));
    QVERIFY(QMetaObject::invokeMethod(w.get(), "restoreSettings"));

    QVERIFY(boxes.isEmpty());
    QCOMPARE(w->meter()->samplePoints(), after.points);
    QCOMPARE(w->meter()->isInfinite(), after.infinite);
    QCOMPARE(w->meter()->sampleRate(), after.rate);
    QCOMPARE(w->meter()->isSkipRepeat(), after.skip);
    QCOMPARE(w->meter()->samplingTimerId() != 0, after.rate > 0);
    QCOMPARE(w->geometry(), geometryApplied ? stored : initial);
    QCOMPARE(w->toolBarArea(toolbar), toolbarMoved ? Qt::LeftToolBarArea : Qt::TopToolBarArea);
}

void TestSettings::missingFileKeepsPlacement()
{
    auto w = makeWidget(m_dir->path());
    const QPoint placed = w->pos();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->size(), QSize(1000, 600));
    QCOMPARE(w->pos(), placed);
    QCOMPARE(w->meter()->samplePoints(), 1000);
    QVERIFY(w->meter()->isInfinite());
    QCOMPARE(w->meter()->sampleRate(), 1000);
    QVERIFY(!w->meter()->isSkipRepeat());
}

void TestSettings::everyShowRereadsFile()
{
    QVERIFY(writeFile(optionsPath(), "<options><SampleRate>250</SampleRate></options>"));
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->meter()->sampleRate(), 250);

    // Hiding the window keeps what the user left; what the file holds when the window shows
    // again is what counts.
    w->meter()->setSampleRate(40);
    w->hide();
    QVERIFY(readFile(optionsPath()).contains("<SampleRate>40</SampleRate>"));
    QVERIFY(writeFile(optionsPath(), "<options><SampleRate>250</SampleRate></options>"));
    w->show();
    QCOMPARE(w->meter()->sampleRate(), 250);
}

void TestSettings::optionsKeptAtOk()
{
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));
    QCOMPARE(w->meter()->sampleRate(), 1000);

    ModalWatcher watcher([](QWidget* modal) {
        if (auto* dlg = qobject_cast<OptionDialog*>(modal)) {
            dlg->sampleRate->setValue(0);
            dlg->infinite->setChecked(false);
            dlg->samplePoints->setValue(12);
            dlg->btnOk->click();
        }
    });
    w->findChild<QAction*>(QStringLiteral("actionOption"))->trigger();
    QCOMPARE(watcher.seen(), 1);

    // A show event (a restore from the minimised state, say) re-reads options.xml.
    QShowEvent show;
    QApplication::sendEvent(w.get(), &show);
    QCOMPARE(w->meter()->sampleRate(), 0);
    QVERIFY(!w->meter()->isInfinite());
    QCOMPARE(w->meter()->samplePoints(), 12);
}

void TestSettings::leavingSightKeepsWhatUserLeft_data()
{
    QTest::addColumn<bool>("minimise"); // else hide

    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void TestSettings::leavingSightKeepsWhatUserLeft()
{
    QFETCH(bool, minimise);

    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));

    const QRect moved(10, 20, 700, 540);
    w->setGeometry(moved);
    w->meter()->setSkipRepeat(true);
    if (minimise)
        w->showMinimized();
    else
        w->hide();

    w->showNormal();
    QShowEvent show;
    QApplication::sendEvent(w.get(), &show);
    QCOMPARE(w->geometry(), moved);
    QVERIFY(w->meter()->isSkipRepeat());
}

void TestSettings::storedGeometryReachable_data()
{
    QTest::addColumn<QByteArray>("geometry"); // hex of a saved geometry
    QTest::addColumn<bool>("kept");           // restored as stored

    // Saved as the offscreen platform saves a window at this frame rectangle.
    const auto saved = [](const QRect& frame) {
        QWidget probe;
        probe.setGeometry(frame);
        return probe.saveGeometry().toHex();
    };
    QTest::newRow("on screen") << saved(QRect(10, 20, 700, 540)) << true;
    QTest::newRow("on screen, beyond the right edge") << saved(QRect(500, 20, 700, 540)) << true;
    QTest::newRow("on a screen that is gone") << saved(QRect(2000, 100, 700, 540)) << false;
    QTest::newRow("far off") << saved(QRect(-30000, -30000, 700, 540)) << false;
    QTest::newRow("title bar above the screen") << saved(QRect(100, -300, 700, 540)) << false;
    QTest::newRow("title bar barely on screen") << saved(QRect(780, 100, 700, 540)) << false;
    QTest::newRow("larger than every screen") << saved(QRect(0, 0, 30000, 30000)) << false;
}

void TestSettings::storedGeometryReachable()
{
    QFETCH(QByteArray, geometry);
    QFETCH(bool, kept);

    QVERIFY(writeFile(optionsPath(), "<options><Geometry>" + geometry + "</Geometry></options>"));
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    if (kept) {
        QWidget stored;
        QVERIFY(stored.restoreGeometry(QByteArray::fromHex(geometry)));
        QCOMPARE(w->geometry(), stored.geometry());
    }
    // The title bar's left end and the toolbar under it are in reach, enough of the title bar
    // shows to drag the window by it, and the window fits the screen.
    QVERIFY2(area.contains(frame.topLeft()),
             qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));
    QVERIFY(frame.intersected(area).width() >= WindowPlacement::kMinGrabWidth);
    QVERIFY(frame.width() <= area.width());
    QVERIFY(frame.height() <= area.height());
}

void TestSettings::hiddenBarsShownAnyway()
{
    QByteArray state;
    {
        auto w = makeWidget(m_dir->path());
        w->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->hide();
        w->findChild<QDockWidget*>(QStringLiteral("dwChart"))->hide();
        state = w->saveState(0).toHex();
    }
    QVERIFY(writeFile(optionsPath(), "<options><State>" + state + "</State></options>"));

    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->isVisible());
    for (const char* dock : {"dwChart", "dwLCD", "dwRecord"})
        QVERIFY2(w->findChild<QDockWidget*>(QLatin1String(dock))->isVisible(), dock);
}

void TestSettings::unwritableLocation_data()
{
    QTest::addColumn<QString>("kind");

    // Tests run as root, where permission bits do not stop a write, so the location is made
    // unusable by its shape instead.
    QTest::newRow("directory does not exist") << "missing";
    QTest::newRow("directory is a file") << "file";
    QTest::newRow("options.xml is a directory") << "dir";
}

void TestSettings::unwritableLocation()
{
    QFETCH(QString, kind);

    QString dir = m_dir->path();
    if (kind == QLatin1String("missing")) {
        dir = m_dir->filePath(QStringLiteral("nowhere"));
    } else if (kind == QLatin1String("file")) {
        dir = m_dir->filePath(QStringLiteral("plain"));
        QVERIFY(writeFile(dir, "not a directory"));
    } else {
        QVERIFY(QDir(dir).mkdir(QStringLiteral("options.xml")));
    }

    auto w = makeWidget(dir);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList boxes;
    {
        ModalWatcher watcher(recordText(&boxes));
        QVERIFY(w->close());
    }
    QCOMPARE(boxes, QStringList{QStringLiteral("Can not open file.")});
    // Nothing else left behind: no options.xml, no half-written temporary file.
    QStringList expected;
    if (kind == QLatin1String("file"))
        expected << QStringLiteral("plain");
    else if (kind == QLatin1String("dir"))
        expected << QStringLiteral("options.xml");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), expected);
    if (kind == QLatin1String("dir"))
        QVERIFY(QFileInfo(optionsPath()).isDir());
}

void TestSettings::interruptedSaveKeepsOldFile()
{
#ifdef Q_OS_UNIX
    const QByteArray old = "<options><SampleRate>250</SampleRate></options>\n";
    QVERIFY(writeFile(optionsPath(), old));
    auto w = makeWidget(m_dir->path());

    // A file size limit makes the write fail part-way, as a full disk would. The limit counts
    // for root too.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 64;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);

    QStringList boxes;
    {
        ModalWatcher watcher(recordText(&boxes));
        QMetaObject::invokeMethod(w.get(), "saveSettings");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(boxes, QStringList{QStringLiteral("Can not open file.")});
    QCOMPARE(readFile(optionsPath()), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("options.xml")});
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
