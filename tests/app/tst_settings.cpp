/*
 * Tests how the main window keeps its options and layout in options.xml. Most tests build a Widget
 * on a fresh temporary program folder and user configuration folder, and then write or damage the
 * file. They drive saving and restoring through the window's show, hide, close and option dialog,
 * or by invoking its saveSettings and restoreSettings slots by name. ModalWatcher handlers answer
 * message boxes and record their text, so a test can assert which warnings appeared without anyone
 * clicking. Helpers build placeholders from the window's own geometry and state blobs, damage
 * state blobs at fixed offsets, and put FIFOs, directories and links where the file belongs. On
 * Unix a helper thread frees a reader blocked on a FIFO, so such a wait fails the test instead of
 * hanging it.
 */
#include "hidbackend.h"
#include "modalwatcher.h"
#include "mydmm.h"
#include "optiondialog.h"
#include "optionslocation.h"
#include "widget.h"
#include "windowplacement.h"
#include "windowstatecheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Backend handed to every test window; its open returns no device for any pair of ids, so each
// window runs with no device opened through it.
class NoBridge : public HidBackend
{
public:
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

// The four meter settings a test sets or expects, in the order setOptions applies them; rows of
// handWritten_data use it for the values after restoring.
struct Options
{
    int points;
    bool infinite;
    int rate;
    bool skip;
};

// Applies all four values through the meter's setters, points first and skip last; tests use it
// both to set a known start and to change values before a save.
void setOptions(MyDmm* meter, const Options& o)
{
    meter->setSamplePoints(o.points);
    meter->setInfinite(o.infinite);
    meter->setSampleRate(o.rate);
    meter->setSkipRepeat(o.skip);
}

// WriteOnly truncates an existing file; the result is true only when the open works and every byte
// is written, so empty content gives true and an empty file, which the "empty file" row relies on.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A path that cannot be opened yields an empty array, so to callers a missing file and an empty
// one look the same; tests only compare the content or search it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers every box with OK and keeps its text and its informative text.
ModalWatcher::Handler recordDetail(QStringList* texts)
{
    // Dialogs that are not message boxes are left alone; each message box adds two entries, so a
    // list of two means exactly one box was shown.
    return [texts](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *texts << box->text() << box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    };
}

// Answers every box with OK and keeps its text.
ModalWatcher::Handler recordText(QStringList* texts)
{
    // One entry per box, so comparing the list with a one-item list checks that exactly one
    // warning appeared.
    return [texts](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    };
}

// A QString as QDataStream writes it: byte count, then UTF-16 big-endian.
QByteArray streamed(const QString& text)
{
    QByteArray out;
    // Streaming into the array gives the exact bytes a saved window state holds for a name, so
    // tests can find or replace a dock or toolbar name inside a state blob by plain byte search.
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << text;
    return out;
}

// One way of damaging the window's own state blob.
struct Damage
{
    // A plain function pointer, so the captureless lambdas in damagedStateIgnored_data convert to
    // it; the struct is declared as a metatype further down so a test column can hold it.
    QByteArray (*apply)(QByteArray state);
};

// Overwrites four bytes from offset at with value, most significant byte first. For value 5 at 9,
// bytes 9 to 12 become 00 00 00 05; an int of -1 converts to 0xffffffff and fills all four with
// ff. The array keeps its size.
QByteArray putInt(QByteArray state, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        state[at + i] = char(value >> (24 - 8 * i));
    return state;
}

// Where each dock and toolbar of the window sits and whether it shows.
QString layoutOf(const QMainWindow& w)
{
    QStringList parts;
    // Only direct children count, so a toolbar nested inside a dock is not listed; areas appear as
    // the integer values of the Qt enums. The listing follows child order, so two strings compare
    // equal only for windows built alike, which is how the tests use it.
    for (const auto* dock : w.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        parts << QStringLiteral("%1 area %2 %3")
                     .arg(dock->objectName())
                     .arg(int(w.dockWidgetArea(const_cast<QDockWidget*>(dock))))
                     .arg(dock->isHidden() ? "hidden" : "shown");
    for (const auto* bar : w.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        parts << QStringLiteral("%1 area %2 %3")
                     .arg(bar->objectName())
                     .arg(int(w.toolBarArea(const_cast<QToolBar*>(bar))))
                     .arg(bar->isHidden() ? "hidden" : "shown");
    return parts.join(QStringLiteral("; "));
}

// Version marker, version, dock section marker, number of dock areas, then the first area.
constexpr int kFirstDockArea = 4 + 4 + 1 + 4;

#ifdef Q_OS_UNIX
// While the window reads a FIFO, a reader blocked on it is set free with a file of its own, so a
// reader that waits fails the test instead of hanging it.
class FifoUnblocker
{
public:
    // The thread polls every 10 ms. A non-blocking write-only open of a FIFO fails while no reader
    // has it open, so it succeeds only once some reader is waiting; the thread then writes content
    // and closes, which hands that reader data and end of file, and records that it had to step
    // in. On a path that cannot be opened for writing, such as a directory, the open keeps failing
    // until the destructor stops the loop.
    FifoUnblocker(const QString& path, QByteArray content)
        : m_thread([this, p = QFile::encodeName(path), content] {
              while (!m_done) {
                  const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      const ssize_t written = ::write(fd, content.constData(), size_t(content.size()));
                      Q_UNUSED(written);
                      ::close(fd);
                      m_unblocked = true;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    // Stops the polling and waits for the thread, so once the object is gone no thread touches the
    // path any more.
    ~FifoUnblocker()
    {
        m_done = true;
        m_thread.join();
    }
    bool unblocked() const { return m_unblocked; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_unblocked{false};
    // Declared after both flags, so they are already initialised when the thread, started in the
    // constructor, first reads them.
    std::thread m_thread;
};
#endif

} // namespace

// QTest columns and QFETCH need these custom types registered as metatypes.
Q_DECLARE_METATYPE(Options)
Q_DECLARE_METATYPE(Damage)

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and each data row, and cleanup after it, so
    // every run starts with empty temporary folders.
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
    void optionsLocation_data();
    void optionsLocation();
    void readOnlyProgramFolderUsesUserFolder_data();
    void readOnlyProgramFolderUsesUserFolder();
    void portableCopyKeepsItsOwnFile();
    void interruptedSaveKeepsOldFile();
    void damagedStateIgnored_data();
    void damagedStateIgnored();
    void fuzzedStateFileKeepsLayout();
    void ownStatesRestored_data();
    void ownStatesRestored();
    void nonRegularFileNotRead_data();
    void nonRegularFileNotRead();
    void nonRegularFileNotReplaced_data();
    void nonRegularFileNotReplaced();
    void symlinkToRegularFileUsed();

private:
    // The program's settings folder for most tests; optionsPath names options.xml inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The user's configuration folder (XDG_CONFIG_HOME), apart from the program's folder.
    std::unique_ptr<QTemporaryDir> m_config;
    // Resolves through XDG_CONFIG_HOME as set in init; unwritableLocation expects this path to end
    // in tst_settings/options.xml under that folder.
    QString userOptionsPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
               QStringLiteral("/options.xml");
    }

    // The window is built hidden, with the given folder as its settings folder and a sessions
    // folder beneath it for journals. Tests that need options.xml read either show the window or
    // invoke restoreSettings.
    std::unique_ptr<Widget> makeWidget(const QString& dir) const
    {
        auto w = std::make_unique<Widget>(nullptr, std::make_shared<NoBridge>());
        w->setSettingsDirectory(dir);
        w->setJournalDirectory(dir + QStringLiteral("/sessions"));
        return w;
    }
    QString optionsPath() const { return m_dir->filePath(QStringLiteral("options.xml")); }
    // Target of the link in the "link to fifo" case, and so the path the unblocker writes to then.
    QString fifoPath() const { return m_dir->filePath(QStringLiteral("pipe")); }
#ifdef Q_OS_UNIX
    // Puts something other than a regular file where options.xml belongs.
    bool placeNonRegularOptions(const QString& kind) const
    {
        // Returns false for a kind it does not know, so a misspelt row fails at its QVERIFY; the
        // FIFO gets mode 0600, and the dangling link points at a name that is never created.
        const QByteArray options = QFile::encodeName(optionsPath());
        if (kind == QLatin1String("fifo"))
            return ::mkfifo(options.constData(), 0600) == 0;
        if (kind == QLatin1String("link to fifo"))
            return ::mkfifo(QFile::encodeName(fifoPath()).constData(), 0600) == 0 &&
                   QFile::link(fifoPath(), optionsPath());
        if (kind == QLatin1String("dir"))
            return QDir(m_dir->path()).mkdir(QStringLiteral("options.xml"));
        if (kind == QLatin1String("dangling link"))
            return QFile::link(m_dir->filePath(QStringLiteral("gone")), optionsPath());
        return false;
    }
#endif
};

void TestSettings::init()
{
    // New folders for each run; resetting them in cleanup removes them with their contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // Set before any window exists, so the user's configuration location lands inside the
    // temporary folder; unwritableLocation changes it again before building its window.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestSettings::cleanup()
{
    m_dir.reset();
    m_config.reset();
}

// The window is never shown, so saveSettings runs on its as-built state. The file must match byte
// for byte: four-space indents, the final newline, booleans written as 1 and 0, and geometry and
// state as hex of this same window's blobs.
void TestSettings::defaultsWrittenExactly()
{
    auto w = makeWidget(m_dir->path());
    QStringList boxes;
    ModalWatcher watcher(recordText(&boxes));
    // invokeMethod returns false when no invokable member of that name exists, which fails the
    // test rather than skipping the save.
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
        // Every value differs from its default (1000, true, 1000, false), so the second window can
        // only show these if they came back from the file.
        setOptions(w->meter(), {37, false, 250, true});
        // The geometry is read back instead of using the requested rectangle, so whatever
        // adjustment the window made is what must come back.
        geometry = w->geometry();
        // Closing must write options.xml; leaving the scope destroys the window before the second
        // one reads the file.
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
    // A positive rate must also start the sampling timer after restoring, not just store the
    // value.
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

    // Each row's Options are the values after restoring from a start of 42, false, 500, true. An
    // element the row does not name keeps its start value, so in "repeated, last wins" only the
    // rate changes, to 200.
    QTest::newRow("as written") << QByteArray("<?xml version=\"1.0\"?><options><SamplePoints>5</SamplePoints>"
                                              "<Infinite>1</Infinite><SampleRate>250</SampleRate>"
                                              "<SkipRepeat>0</SkipRepeat></options>")
                                << Options{5, true, 250, false} << false << false;
    // Elements are found by name at any depth, whatever the root is called.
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
    // Text that is not a number sets 0, and false for SkipRepeat; with a rate of 0, handWritten
    // also expects no sampling timer.
    QTest::newRow("abc counts as 0")
        << QByteArray("<options><SampleRate>abc</SampleRate><SamplePoints>abc</SamplePoints>"
                      "<SkipRepeat>abc</SkipRepeat></options>")
        << Options{0, false, 0, false} << false << false;
    QTest::newRow("zero sample points") << QByteArray("<options><SamplePoints>0</SamplePoints></options>")
                                        << Options{0, false, 500, true} << false << false;
    QTest::newRow("negative rate") << QByteArray("<options><SampleRate>-1</SampleRate></options>")
                                   << Options{42, false, -1, true} << false << false;
    // Any nonzero Infinite counts as true, negatives included.
    QTest::newRow("Infinite 2") << QByteArray("<options><Infinite>2</Infinite></options>")
                                << Options{42, true, 500, true} << false << false;
    QTest::newRow("Infinite -1") << QByteArray("<options><Infinite>-1</Infinite></options>")
                                 << Options{42, true, 500, true} << false << false;
    QTest::newRow("SkipRepeat 0") << QByteArray("<options><SkipRepeat>0</SkipRepeat></options>")
                                  << Options{42, false, 500, false} << false << false;
    QTest::newRow("names are case-sensitive")
        << QByteArray("<options><samplerate>5</samplerate><SKIPREPEAT>0</SKIPREPEAT></options>") << start
        << false << false;
    // The comment splits the text, and only the part before it is used: the rate becomes 7, not
    // 78.
    QTest::newRow("only the first run of text")
        << QByteArray("<options><SampleRate>7<!-- note -->8</SampleRate></options>")
        << Options{42, false, 7, true} << false << false;
    // Values before the parse error stay applied, and the rate after it is not.
    QTest::newRow("malformed part-way")
        << QByteArray(
               "<options><SamplePoints>5</SamplePoints><Infinite>1</Infinite><<SampleRate>7</SampleRate>")
        << Options{5, true, 500, true} << false << false;
    // SamplePoints 6 is applied even though its end tag is wrong, and the rate after the mismatch
    // is not.
    QTest::newRow("mismatched end tag")
        << QByteArray("<options><SamplePoints>6</Wrong><SampleRate>7</SampleRate></options>")
        << Options{6, false, 500, true} << false << false;
    QTest::newRow("not XML") << QByteArray("SampleRate=7") << start << false << false;
    QTest::newRow("empty file") << QByteArray() << start << false << false;
    // A geometry blob counts wherever it sits; applying it gives the stored rectangle at 30,40 of
    // 600x400.
    QTest::newRow("geometry anywhere")
        << QByteArray("<a><b><Geometry>%G%</Geometry></b></a>") << start << true << false;
    QTest::newRow("state") << QByteArray("<options><State>%S%</State></options>") << start << false << true;
    // Neither blob is applied: "zz" is not hex, and this row expects the toolbar to stay at the
    // top.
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
    // The placeholders are built from this window's own blobs, and then the geometry and toolbar
    // are put back, so only restoring from the file can produce the stored values.
    const QRect initial = w->geometry();
    const QRect stored(30, 40, 600, 400);
    w->setGeometry(stored);
    xml.replace("%G%", w->saveGeometry().toHex());
    w->setGeometry(initial);
    w->addToolBar(Qt::LeftToolBarArea, toolbar);
    xml.replace("%S%", w->saveState(0).toHex());
    w->addToolBar(Qt::TopToolBarArea, toolbar);

    // The same values as start in the data table; every row's expectation is relative to them.
    setOptions(w->meter(), {42, false, 500, true});
    QVERIFY(writeFile(optionsPath(), xml));
    QStringList boxes;
    ModalWatcher watcher(recordText(&boxes));
    // Invoked directly, without showing the window; no row may raise a message box, whatever the
    // file holds.
    QVERIFY(QMetaObject::invokeMethod(w.get(), "restoreSettings"));

    QVERIFY(boxes.isEmpty());
    QCOMPARE(w->meter()->samplePoints(), after.points);
    QCOMPARE(w->meter()->isInfinite(), after.infinite);
    QCOMPARE(w->meter()->sampleRate(), after.rate);
    QCOMPARE(w->meter()->isSkipRepeat(), after.skip);
    // The sampling timer runs exactly when the restored rate is positive, so the non-numeric and
    // negative rate rows expect none.
    QCOMPARE(w->meter()->samplingTimerId() != 0, after.rate > 0);
    QCOMPARE(w->geometry(), geometryApplied ? stored : initial);
    QCOMPARE(w->toolBarArea(toolbar), toolbarMoved ? Qt::LeftToolBarArea : Qt::TopToolBarArea);
}

void TestSettings::missingFileKeepsPlacement()
{
    auto w = makeWidget(m_dir->path());
    // Position and size are read before showing; with no options.xml the window must keep them and
    // all four defaults.
    const QPoint placed = w->pos();
    const QSize sized = w->size();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->size(), sized);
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
    // Hiding must already have written the changed rate.
    QVERIFY(readFile(optionsPath()).contains("<SampleRate>40</SampleRate>"));
    // The file is rewritten behind the window's back, and the next show must pick that up.
    QVERIFY(writeFile(optionsPath(), "<options><SampleRate>250</SampleRate></options>"));
    w->show();
    QCOMPARE(w->meter()->sampleRate(), 250);
}

void TestSettings::optionsKeptAtOk()
{
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Writes the defaults first, so the later reread would reset the values unless pressing OK in
    // the dialog wrote them to options.xml.
    QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));
    QCOMPARE(w->meter()->sampleRate(), 1000);

    ModalWatcher watcher([](QWidget* modal) {
        if (auto* dlg = qobject_cast<OptionDialog*>(modal)) {
            // The dialog's fields are reached as public members; a rate of 0 is among the values
            // it must keep.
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
    // Only what the dialog stored at OK can give these values after the reread, since the file
    // held the defaults before.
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
    // Saves the old geometry and skip setting first, so a reread after returning would undo the
    // changes below unless leaving sight saved them.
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
    // An extra show event forces one more reread after the window is back; the moved geometry and
    // skip setting must survive it.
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
    // Only the first two rows are restored as stored; every other one must be moved or shrunk so
    // that the window stays reachable.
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
    // For kept rows the expected geometry is what a plain widget restores from the same bytes, so
    // platform adjustments apply equally to both sides.
    if (kept) {
        QWidget stored;
        QVERIFY(stored.restoreGeometry(QByteArray::fromHex(geometry)));
        QCOMPARE(w->geometry(), stored.geometry());
    }
    // The title bar's left end and the toolbar under it are in reach, enough of the title bar
    // shows to drag the window by it, and the window fits the screen.
    QVERIFY2(area.contains(frame.topLeft()),
             qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));
    // At least kMinGrabWidth pixels of the frame's width must lie on the available area, enough to
    // drag the window by.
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
        // Saved from a window that was never shown, with the toolbar and one dock hidden.
        state = w->saveState(0).toHex();
    }
    QVERIFY(writeFile(optionsPath(), "<options><State>" + state + "</State></options>"));

    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // After restoring, the hidden toolbar and all three docks must be visible again.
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
    // "missing" names a folder that is never created, and "file" puts a plain file where the
    // folder should be; otherwise the folder exists, but options.xml inside it is a directory.
    if (kind == QLatin1String("missing")) {
        dir = m_dir->filePath(QStringLiteral("nowhere"));
    } else if (kind == QLatin1String("file")) {
        dir = m_dir->filePath(QStringLiteral("plain"));
        QVERIFY(writeFile(dir, "not a directory"));
    } else {
        QVERIFY(QDir(dir).mkdir(QStringLiteral("options.xml")));
    }

    // The user's configuration folder is blocked as well: there is nowhere to write.
    QVERIFY(writeFile(m_config->filePath(QStringLiteral("blocker")), "a file"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->filePath(QStringLiteral("blocker/config"))));

    auto w = makeWidget(dir);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList boxes;
    {
        ModalWatcher watcher(recordDetail(&boxes));
        QVERIFY(w->close());
    }
    // recordDetail adds a text and an informative text for each box, so two entries mean a single
    // warning.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), QStringLiteral("Can not open file."));
    // The file that could not be written and the reason.
    const QString written =
        kind == QLatin1String("dir")
            ? optionsPath()
            : m_config->filePath(QStringLiteral("blocker/config/tst_settings/options.xml"));
    QVERIFY2(boxes.last().startsWith(QDir::toNativeSeparators(written) + QStringLiteral(": ")),
             qPrintable(boxes.last()));
    // The path and ": " take written.size() + 2 characters, so this check asks for a reason of at
    // least three characters after them.
    QVERIFY2(boxes.last().size() > written.size() + 4, qPrintable(boxes.last()));
    // Nothing else left behind: no options.xml, no half-written temporary file.
    QStringList expected;
    if (kind == QLatin1String("file"))
        expected << QStringLiteral("plain");
    else if (kind == QLatin1String("dir"))
        expected << QStringLiteral("options.xml");
    // Only what the test created may remain, hidden entries included, so a leftover temporary file
    // would show up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), expected);
    if (kind == QLatin1String("dir"))
        QVERIFY(QFileInfo(optionsPath()).isDir());
}

void TestSettings::optionsLocation_data()
{
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<bool>("userCopy");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("write");

    QTest::newRow("portable") << true << false << "program"
                              << "program";
    QTest::newRow("portable, a user copy is not read") << true << true << "program"
                                                       << "program";
    QTest::newRow("installed, first run") << false << false << "program"
                                          << "user";
    QTest::newRow("installed, user copy read first") << false << true << "user"
                                                     << "user";
}

void TestSettings::optionsLocation()
{
    QFETCH(bool, programWritable);
    QFETCH(bool, userCopy);
    QFETCH(QString, read);
    QFETCH(QString, write);

    // A program folder under a file cannot be written to, even by root.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("blocker")), "a file"));
    // A writable program folder is created as bin; otherwise the path lies under the blocker file
    // and cannot exist.
    const QString program = programWritable ? m_dir->filePath(QStringLiteral("bin"))
                                            : m_dir->filePath(QStringLiteral("blocker/bin"));
    if (programWritable)
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("bin")));
    // The user folder always exists, and it holds an options.xml only when userCopy is set.
    const QString user = m_config->filePath(QStringLiteral("kx740r"));
    QVERIFY(QDir(m_config->path()).mkdir(QStringLiteral("kx740r")));
    if (userCopy)
        QVERIFY(writeFile(user + QStringLiteral("/options.xml"), "<options/>"));

    // The rows pin down these rules: a writable program folder is used for both reading and
    // writing, and a user copy is then ignored. Otherwise writes go to the user folder, and reads
    // do too once a user copy exists; without one, the program folder's path is still the one
    // read.
    const OptionsLocation where(program, user);
    const auto pathOf = [&](const QString& which) {
        return (which == QLatin1String("program") ? program : user) + QStringLiteral("/options.xml");
    };
    QCOMPARE(where.readPath(), pathOf(read));
    QCOMPARE(where.writePath(), pathOf(write));
    // besideProgram follows only whether the program folder is writable.
    QCOMPARE(where.besideProgram(), programWritable);
}

void TestSettings::readOnlyProgramFolderUsesUserFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("program folder missing") << "missing";
    QTest::newRow("program folder under a file") << "file";
}

// An installed program whose folder the user cannot write keeps its options in the user's
// configuration folder, and reads them back from there.
void TestSettings::readOnlyProgramFolderUsesUserFolder()
{
    QFETCH(QString, kind);
    // A program folder that does not exist, or one beneath a plain file, so that it cannot be
    // created.
    QString dir = m_dir->filePath(QStringLiteral("nowhere"));
    if (kind == QLatin1String("file")) {
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("plain")), "not a directory"));
        dir = m_dir->filePath(QStringLiteral("plain/bin"));
    }
    {
        auto w = makeWidget(dir);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        setOptions(w->meter(), {250, false, 40, true});
        QStringList boxes;
        {
            ModalWatcher watcher(recordText(&boxes));
            QVERIFY(w->close());
        }
        // The fall-back to the user folder must raise no warning.
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    }
    QVERIFY(QFileInfo(userOptionsPath()).isFile());
    QVERIFY(readFile(userOptionsPath()).contains("<SampleRate>40</SampleRate>"));

    // A fresh window on the same unusable program folder must read the user file back.
    auto again = makeWidget(dir);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->meter()->samplePoints(), 250);
    QCOMPARE(again->meter()->sampleRate(), 40);
    QVERIFY(!again->meter()->isInfinite());
    QVERIFY(again->meter()->isSkipRepeat());
}

// A writable program folder keeps its own options.xml, whatever the user's folder holds.
void TestSettings::portableCopyKeepsItsOwnFile()
{
    // The user folder holds its own copy with rate 77, which must stay byte for byte untouched.
    QVERIFY(QDir().mkpath(QFileInfo(userOptionsPath()).path()));
    QVERIFY(writeFile(userOptionsPath(), "<options><SampleRate>77</SampleRate></options>\n"));
    QVERIFY(writeFile(optionsPath(), "<options><SampleRate>250</SampleRate></options>\n"));
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->meter()->sampleRate(), 250);
    w->meter()->setSampleRate(300);
    QVERIFY(w->close());
    QVERIFY(readFile(optionsPath()).contains("<SampleRate>300</SampleRate>"));
    QCOMPARE(readFile(userOptionsPath()), QByteArray("<options><SampleRate>77</SampleRate></options>\n"));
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
    // A 64-byte cap: a save shaped like the one in defaultsWrittenExactly spends 49 bytes on the
    // declaration and the root line, and its geometry line passes the cap, so the write stops
    // part-way.
    rlimit tight = saved;
    tight.rlim_cur = 64;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);

    QStringList boxes;
    {
        ModalWatcher watcher(recordText(&boxes));
        QMetaObject::invokeMethod(w.get(), "saveSettings");
    }
    // Restored right after the save and before the assertions read files, so nothing later in the
    // run is capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // There must be one warning, the old content intact, and no temporary file left beside it.
    QCOMPARE(boxes, QStringList{QStringLiteral("Can not open file.")});
    QCOMPARE(readFile(optionsPath()), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("options.xml")});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestSettings::damagedStateIgnored_data()
{
    QTest::addColumn<Damage>("damage");

    // Writes into the first dock area's slot at kFirstDockArea.
    QTest::newRow("dock area index out of range")
        << Damage{[](QByteArray s) { return putInt(s, kFirstDockArea, 0x00400000); }};
    QTest::newRow("negative dock area index")
        << Damage{[](QByteArray s) { return putInt(s, kFirstDockArea, -1); }};
    // Offset 9 holds the count of dock areas, and 5 is stored there.
    QTest::newRow("more dock areas than there are") << Damage{[](QByteArray s) { return putInt(s, 9, 5); }};
    // Offset 4 holds the version, and 1 replaces it.
    QTest::newRow("other version") << Damage{[](QByteArray s) { return putInt(s, 4, 1); }};
    // Keeps only the first 40 bytes.
    QTest::newRow("truncated in the dock section") << Damage{[](QByteArray s) { return s.left(40); }};
    // Drops the last three bytes.
    QTest::newRow("truncated in the toolbar section")
        << Damage{[](QByteArray s) { return s.left(s.size() - 3); }};
    QTest::newRow("trailing byte") << Damage{[](QByteArray s) { return s + '\0'; }};
    QTest::newRow("dock name longer than the blob") << Damage{[](QByteArray s) {
        // Overwrites the four-byte count that precedes the streamed name, so the name claims far
        // more bytes than the blob holds.
        const int at = s.indexOf(streamed(QStringLiteral("dwChart")));
        return putInt(s, at, 0x7ffffffe);
    }};
    QTest::newRow("unknown dock") << Damage{[](QByteArray s) {
        // Both names have seven characters, so only the name changes and every offset stays where
        // it was.
        return s.replace(streamed(QStringLiteral("dwChart")), streamed(QStringLiteral("dwOther")));
    }};
    QTest::newRow("same dock twice") << Damage{[](QByteArray s) {
        // Each streamed string carries its own byte count, so the shorter name still parses; dwLCD
        // then occurs twice.
        return s.replace(streamed(QStringLiteral("dwChart")), streamed(QStringLiteral("dwLCD")));
    }};
    QTest::newRow("toolbar from inside a dock") << Damage{[](QByteArray s) {
        // Renames the window's own toolbar entry to tbChart.
        return s.replace(streamed(QStringLiteral("mainToolBar")), streamed(QStringLiteral("tbChart")));
    }};
    QTest::newRow("toolbar section before the docks") << Damage{[](QByteArray s) {
        // toolBars is the first 0xfc byte found at least 20 bytes after the last dock name starts.
        // The blob is rebuilt as its first 8 bytes (marker and version), then everything from that
        // byte on, then the dock section that lay between, so the same bytes come in another
        // order.
        const int toolBars = s.indexOf(char(0xfc), s.indexOf(streamed(QStringLiteral("dwRecord"))) + 20);
        return s.left(8) + s.mid(toolBars) + s.mid(8, toolBars - 8);
    }};
}

// Every damaged blob is refused before Qt sees it: the layout stays as it was and the options
// after it in the file still apply.
void TestSettings::damagedStateIgnored()
{
    QFETCH(Damage, damage);

    auto w = makeWidget(m_dir->path());
    const QByteArray own = w->saveState(0);
    const QByteArray damaged = damage.apply(own);
    QVERIFY(damaged != own);
    // WindowStateCheck must refuse the blob on its own, before restoring is even tried.
    QVERIFY(!WindowStateCheck::forWindow(*w).accepts(damaged, 0));

    // State comes first, so the rate after it shows that reading goes on past a refused blob.
    QVERIFY(writeFile(optionsPath(), "<options><State>" + damaged.toHex() +
                                         "</State><SampleRate>250</SampleRate></options>"));
    QVERIFY(QMetaObject::invokeMethod(w.get(), "restoreSettings"));
    // Byte-for-byte equality with the blob saved before proves the layout was not touched.
    QCOMPARE(w->saveState(0), own);
    QCOMPARE(w->meter()->sampleRate(), 250);
}

// The file a fuzzing run found: Qt 5.15 crashed on its State at every start.
void TestSettings::fuzzedStateFileKeepsLayout()
{
    QVERIFY(QFile::copy(QStringLiteral(KX_REGRESSIONS_DIR "/settings/state-crash.xml"), optionsPath()));
    auto w = makeWidget(m_dir->path());
    // The layout before showing is the reference; showing reads the copied file and must leave
    // that layout as it is.
    const QString before = layoutOf(*w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(layoutOf(*w), before);
    for (const char* name : {"dwChart", "dwLCD", "dwRecord"})
        QVERIFY2(w->findChild<QDockWidget*>(QLatin1String(name))->isVisible(), name);
    QVERIFY(w->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->isVisible());
}

void TestSettings::ownStatesRestored_data()
{
    QTest::addColumn<QString>("layout");

    QTest::newRow("as built") << "default";
    QTest::newRow("toolbar hidden") << "toolbar hidden";
    QTest::newRow("toolbar on the left") << "toolbar left";
    QTest::newRow("a dock hidden") << "dock hidden";
    QTest::newRow("docks resized") << "docks resized";
}

// Whatever layout the window itself saves passes the check and comes back.
void TestSettings::ownStatesRestored()
{
    QFETCH(QString, layout);

    QByteArray state;
    QString saved;
    {
        auto w = makeWidget(m_dir->path());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* toolbar = w->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
        auto* chartDock = w->findChild<QDockWidget*>(QStringLiteral("dwChart"));
        auto* recordDock = w->findChild<QDockWidget*>(QStringLiteral("dwRecord"));
        if (layout == QLatin1String("toolbar hidden"))
            toolbar->hide();
        else if (layout == QLatin1String("toolbar left"))
            w->addToolBar(Qt::LeftToolBarArea, toolbar);
        else if (layout == QLatin1String("dock hidden"))
            chartDock->hide();
        else if (layout == QLatin1String("docks resized"))
            w->resizeDocks({chartDock, recordDock}, {300, 150}, Qt::Vertical);
        // Lets pending layout changes, such as the dock resize, settle before the state is saved.
        QApplication::processEvents();
        state = w->saveState(0);
        saved = layoutOf(*w);
        // The check must accept every state the window saves itself, or restoring would drop valid
        // layouts.
        QVERIFY(WindowStateCheck::forWindow(*w).accepts(state, 0));
    }

    QVERIFY(writeFile(optionsPath(), "<options><State>" + state.toHex() + "</State></options>"));
    auto w = makeWidget(m_dir->path());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Every bar comes back where it was; one stored hidden is shown, since nothing else
    // could bring it back.
    QCOMPARE(layoutOf(*w), QString(saved).replace(QLatin1String("hidden"), QLatin1String("shown")));
}

void TestSettings::nonRegularFileNotRead_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("directory") << "dir";
}

// The window does not wait on a pipe: such an options.xml counts as unreadable.
void TestSettings::nonRegularFileNotRead()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);

    // In the link case the unblocker writes to the FIFO itself, the link's target.
    const QString fifo = fifoPath();
    QVERIFY(placeNonRegularOptions(kind));

    auto w = makeWidget(m_dir->path());
    // A rate that must survive: reading the FIFO's content would turn it into 7.
    w->meter()->setSampleRate(500);
    QStringList boxes;
    ModalWatcher watcher(recordText(&boxes));
    {
        FifoUnblocker unblocker(kind == QLatin1String("link to fifo") ? fifo : optionsPath(),
                                "<options><SampleRate>7</SampleRate></options>");
        QVERIFY(QMetaObject::invokeMethod(w.get(), "restoreSettings"));
        // A reader that blocked could only have returned after the thread wrote, so the flag is
        // already set by the time it is checked here.
        QVERIFY2(!unblocker.unblocked(), "the reader waited on the FIFO");
    }
    // No warning either: an options.xml of this kind is passed over silently.
    QVERIFY(boxes.isEmpty());
    QCOMPARE(w->meter()->sampleRate(), 500);
#else
    QSKIP("FIFOs are a Unix matter");
#endif
}

void TestSettings::nonRegularFileNotReplaced_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("dangling link") << "dangling link";
}

// Saving refuses with the usual warning and leaves the entry as it was.
void TestSettings::nonRegularFileNotReplaced()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);

    QVERIFY(placeNonRegularOptions(kind));
    // QDir::System is needed for FIFOs and broken links to be listed at all.
    const QStringList before =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);

    auto w = makeWidget(m_dir->path());
    QStringList boxes;
    {
        ModalWatcher watcher(recordText(&boxes));
        QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));
    }
    QCOMPARE(boxes, QStringList{QStringLiteral("Can not open file.")});
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
        before);
    const QFileInfo entry(optionsPath());
    // The entry is still a link in both link cases and still a FIFO otherwise; in no case has it
    // become a regular file.
    QCOMPARE(entry.isSymLink(), kind != QLatin1String("fifo"));
    QVERIFY(!entry.isFile());
#else
    QSKIP("FIFOs and links are a Unix matter");
#endif
}

// A link to a regular file is read through and written through; the link stays.
void TestSettings::symlinkToRegularFileUsed()
{
    const QString target = m_dir->filePath(QStringLiteral("real.xml"));
    QVERIFY(writeFile(target, "<options><SampleRate>250</SampleRate></options>"));
    QVERIFY(QFile::link(target, optionsPath()));

    auto w = makeWidget(m_dir->path());
    QVERIFY(QMetaObject::invokeMethod(w.get(), "restoreSettings"));
    QCOMPARE(w->meter()->sampleRate(), 250);

    w->meter()->setSampleRate(70);
    QStringList boxes;
    {
        ModalWatcher watcher(recordText(&boxes));
        QVERIFY(QMetaObject::invokeMethod(w.get(), "saveSettings"));
    }
    QVERIFY(boxes.isEmpty());
    // Still a link after saving, so the save wrote through the link instead of putting a new file
    // in its place.
    QVERIFY(QFileInfo(optionsPath()).isSymLink());
    QVERIFY(readFile(target).contains("<SampleRate>70</SampleRate>"));
}

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
