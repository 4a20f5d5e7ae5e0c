// The session journal in the real window: what it holds, reopening it (menu, drop), the CSV
// export and the clipboard, and a journal that cannot be written.
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "journalformat.h"
#include "menuchooser.h"
#include "modalwatcher.h"
#include "sessionsnapshot.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>

namespace {

// Live and stored resistance readings, an over-range one, a repeat the skip drops, and
// voltage readings: what an ordinary run delivers.
void feedRun(WindowFixture& f)
{
    // With repeat skipping on, feedRun lists four resistance records (two readings, the over-range
    // one and the stored one) and three voltage records.
    f.window->meter()->setSkipRepeat(true);
    f.feed(FrameBuilder::live(resistanceFrame("12.34", 0, 1000)));
    // This reading differs from the one above only in its second argument, yet it still counts as
    // a repeat.
    f.feed(FrameBuilder::live(resistanceFrame("12.34", 1, 1000))); // a repeat: not listed
    f.feed(FrameBuilder::live(resistanceFrame("002.5", 1, 1012)));
    // An empty reading flagged over range.
    FrameBuilder::LiveFrame over = resistanceFrame("", 2, 5000);
    over.overRange = 1;
    f.feed(FrameBuilder::live(over));
    // A stored frame carries its own measure time, unlike the live ones.
    FrameBuilder::StoredFrame stored;
    stored.reading = "05.67";
    stored.range = 2;
    stored.measureTime = QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6));
    f.feed(FrameBuilder::stored(stored));
    // Three voltage readings: an AC one, a negative DC one and a positive DC one.
    f.feed(FrameBuilder::live(voltageFrame("230.5", false)));
    f.feed(FrameBuilder::live(voltageFrame("12.34", true, true)));
    f.feed(FrameBuilder::live(voltageFrame("1.5", true)));
}

DmmData* oddRecord()
{
    // Data type 0 is listed with the resistance records. The value text has outer blanks, a comma,
    // double quotes and a non-ASCII character to test CSV quoting and UTF-8, and the receive time
    // has milliseconds where the measure time has none.
    auto* d = new DmmData;
    d->setDataType(0);
    d->setReceiveTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10)));
    d->setMeasureTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    d->setValueText(QStringLiteral(" 1,5 \"µ\" "));
    d->setUnitPrefix(QStringLiteral("M"));
    return d;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates or truncates the file. It is closed when f goes out of scope, before the caller
    // reads it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Picks an entry of the next context menu that pops up, as a user would with the keyboard.
QString messageText(QWidget* w)
{
    // Returns the text of a QMessageBox, or an empty string for any other modal widget, so a
    // watcher can log or record what it was told.
    auto* box = qobject_cast<QMessageBox*>(w);
    return box ? box->text() : QString();
}

} // namespace

class TestSessionJournal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void journalHoldsEveryListedRecord();
    void sampleLimitKeepsRecordsOutOfTheJournal();
    void reopenShowsWhatTheSessionShowed();
    void reopenAsksBeforeReplacing_data();
    void reopenAsksBeforeReplacing();
    void reopenOwnJournal();
    void damagedJournalSaysWhatWasSkipped();
    void otherFilesRefusedWithReason_data();
    void otherFilesRefusedWithReason();
    void journalWithoutHeaderAccepted();
    void droppedFileIsReopened();
    void tableMenuOpensSession();
    void copyAndSelectAll();
    void csvExportReadBack();
    void copyImage();
    void unwritableJournalToldOnce();
};

void TestSessionJournal::journalHoldsEveryListedRecord()
{
    WindowFixture f;
    feedRun(f);
    f.deliver(oddRecord());
    // Each run writes its own journal under journalDir, in a sessions folder with the session-
    // prefix.
    QVERIFY(f.window->journalFile().startsWith(f.journalDir.filePath("sessions/session-")));
    // Within a second, or at once on a Delete, a disconnect or close; sync does the same.
    f.window->syncJournal();
    const SessionSnapshot shown = SessionSnapshot::of(*f.window);
    // Five resistance rows are the four from feedRun plus oddRecord; the three voltage rows all
    // come from feedRun.
    QCOMPARE(shown.resistanceRows.size(), 5);
    QCOMPARE(shown.voltageRows.size(), 3);
    const SessionSnapshot journal = SessionSnapshot::ofJournal(f.window->journalFile());
    // Zero skipped means every journal line was read back as a record.
    QCOMPARE(journal.skipped, 0);
    QCOMPARE(journal.resistanceRows, shown.resistanceRows);
    QCOMPARE(journal.voltageRows, shown.voltageRows);
}

void TestSessionJournal::sampleLimitKeepsRecordsOutOfTheJournal()
{
    WindowFixture f;
    // With the sample count bounded at 2, only two of the four readings are listed, and the
    // journal holds exactly those two.
    f.window->meter()->setInfinite(false);
    f.window->meter()->setSamplePoints(2);
    for (const char* reading : {"0001", "0002", "0003", "0004"})
        f.feed(FrameBuilder::live(resistanceFrame(reading)));
    f.window->syncJournal();
    const SessionSnapshot journal = SessionSnapshot::ofJournal(f.window->journalFile());
    QCOMPARE(journal.resistanceRows.size(), 2);
    QCOMPARE(journal.resistanceRows, SessionSnapshot::of(*f.window).resistanceRows);
}

void TestSessionJournal::reopenShowsWhatTheSessionShowed()
{
    WindowFixture f;
    feedRun(f);
    // Delete on the voltage page, then more of both kinds.
    ModalWatcher yes([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    f.find<QAction>("actionDelete")->trigger();
    // The last frame of feedRun is a voltage one, so Delete asks once and empties the voltage
    // table.
    QCOMPARE(yes.seen(), 1);
    QCOMPARE(f.window->voltageRecords()->rowCount(), 0);
    f.feed(FrameBuilder::live(voltageFrame("99.9", true)));
    f.feed(FrameBuilder::live(resistanceFrame("0777")));
    const SessionSnapshot shown = SessionSnapshot::of(*f.window);
    // The path is taken before the sync; the checks below read that same file.
    const QString journal = f.window->journalFile();
    f.window->syncJournal();
    QVERIFY(QFile(journal).open(QIODevice::ReadOnly));
    QVERIFY(QFile(journal).size() > 0);
    {
        QFile file(journal);
        file.open(QIODevice::ReadOnly);
        // The journal records the Delete as a line of its own, after the previous line's CRLF.
        QVERIFY(file.readAll().contains("\r\ndelete,voltage,"));
    }

    // A second window with empty tables, so reopening asks nothing and any modal is logged as
    // unexpected.
    WindowFixture g;
    {
        ModalWatcher none([](QWidget* w) { qWarning("unexpected %s", qPrintable(messageText(w))); });
        g.window->openSession(journal);
        QCOMPARE(none.seen(), 0);
    }
    const SessionSnapshot replayed = SessionSnapshot::of(*g.window);
    QCOMPARE(replayed.resistanceRows, shown.resistanceRows);
    QCOMPARE(replayed.voltageRows, shown.voltageRows);
    // The chart points are rebuilt too, not just the tables.
    QCOMPARE(replayed.resistancePoints, shown.resistancePoints);
    QCOMPARE(replayed.voltagePoints, shown.voltagePoints);
    // The page of the last record, as at the end of the session.
    QCOMPARE(g.find<QStackedWidget>("stackedWgtTable")->currentIndex(), 0);
    // The views were detached for the replay: back with their model, widths and selection.
    for (const char* name : {"tv", "tvVolt"}) {
        auto* view = g.find<QTableView>(name);
        auto* fresh = f.find<QTableView>(name);
        // Each fixture owns its models, so the reopened view must point at g's model, not f's.
        QVERIFY(view->model() != fresh->model());
        QCOMPARE(view->model()->rowCount(), fresh->model()->rowCount());
        for (int c = 0; c < fresh->model()->columnCount(); ++c)
            QCOMPARE(view->columnWidth(c), fresh->columnWidth(c));
        QVERIFY(view->selectionModel() && view->selectionModel()->model() == view->model());
    }
    // Reopening again leaves nothing of the detached views behind.
    const int selectionModels = g.window->findChildren<QItemSelectionModel*>().size();
    g.window->openSession(journal);
    QCOMPARE(yes.seen(), 2); // the Delete above, and now whether to replace
    QCOMPARE(g.window->findChildren<QItemSelectionModel*>().size(), selectionModels);
    QCOMPARE(SessionSnapshot::of(*g.window).voltageRows, shown.voltageRows);
    // Reopened records are not this run's readings.
    QVERIFY(g.window->journalFile().isEmpty());
}

void TestSessionJournal::reopenAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("no keeps the tables") << false;
    QTest::newRow("yes replaces them") << true;
}

void TestSessionJournal::reopenAsksBeforeReplacing()
{
    QFETCH(bool, replace);
    WindowFixture other;
    // The other session holds a single voltage reading, which makes its snapshot easy to tell from
    // the feedRun one.
    other.feed(FrameBuilder::live(voltageFrame("42.0", true)));
    other.window->syncJournal();
    const SessionSnapshot session = SessionSnapshot::of(*other.window);

    WindowFixture f;
    feedRun(f);
    const SessionSnapshot before = SessionSnapshot::of(*f.window);
    QString question;
    ModalWatcher answer([&](QWidget* w) {
        question = messageText(w);
        static_cast<QMessageBox*>(w)->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // f's tables hold a run, so opening the other journal asks once whether to replace them.
    f.window->openSession(other.window->journalFile());
    QCOMPARE(answer.seen(), 1);
    QVERIFY(question.startsWith(QStringLiteral("Replace the records on screen")));
    const SessionSnapshot after = SessionSnapshot::of(*f.window);
    const SessionSnapshot expected = replace ? session : before;
    QCOMPARE(after.resistanceRows, expected.resistanceRows);
    QCOMPARE(after.voltageRows, expected.voltageRows);
    QCOMPARE(after.voltagePoints, expected.voltagePoints);

    // This run's journal tells the tables were emptied, and holds none of the replayed records.
    f.window->syncJournal();
    const SessionSnapshot journal = SessionSnapshot::ofJournal(f.window->journalFile());
    // After a Yes, this run's journal replays to empty tables: it records the emptying but not the
    // records brought in from the other file.
    QCOMPARE(journal.resistanceRows, replace ? QStringList() : before.resistanceRows);
    QCOMPARE(journal.voltageRows, replace ? QStringList() : before.voltageRows);
}

// Reopening the journal this run is writing shows what is on screen, and the journal then
// tells that the tables were emptied and holds the same records again only once.
void TestSessionJournal::reopenOwnJournal()
{
    WindowFixture f;
    feedRun(f);
    const SessionSnapshot before = SessionSnapshot::of(*f.window);
    ModalWatcher yes([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    // After matches before below even though there was no sync here, so every record reached the
    // file before it was read.
    f.window->openSession(f.window->journalFile()); // not synced by the test
    QCOMPARE(yes.seen(), 1);
    const SessionSnapshot after = SessionSnapshot::of(*f.window);
    QCOMPARE(after.resistanceRows, before.resistanceRows);
    QCOMPARE(after.voltageRows, before.voltageRows);
    QCOMPARE(after.resistancePoints, before.resistancePoints);
    f.window->syncJournal();
    const SessionSnapshot journal = SessionSnapshot::ofJournal(f.window->journalFile());
    // Replaying this journal ends with the tables emptied, so no rows remain.
    QVERIFY(journal.resistanceRows.isEmpty());
    QVERIFY(journal.voltageRows.isEmpty());
}

void TestSessionJournal::damagedJournalSaysWhatWasSkipped()
{
    WindowFixture source;
    source.feed(FrameBuilder::live(resistanceFrame("0001")));
    source.feed(FrameBuilder::live(resistanceFrame("0002")));
    source.window->syncJournal();
    QFile file(source.window->journalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves each line's '\r' in place; lines[0] is the header, and lines[1] and
    // lines[2] are the two records.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // header, record, garbage, record cut off by a crash
    const QString damaged = source.journalDir.filePath("damaged.csv");
    // The length 11 is passed because the bytes contain a NUL, at which a plain C-string
    // construction would stop. The last record is cut to 40 bytes with no line end, and together
    // with the garbage line it makes the two skipped lines.
    writeFile(damaged, lines[0] + "\n" + lines[1] + "\n" + QByteArray("\x00\xff\x10garbage\n", 11) +
                           lines[2].left(40));

    WindowFixture f;
    QString text;
    ModalWatcher ok([&](QWidget* w) {
        text = messageText(w);
        static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    f.window->openSession(damaged);
    QCOMPARE(text, QStringLiteral("1 records loaded, 2 lines skipped."));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);

    // The watcher overwrites text, so this checks only the message for the missing file.
    f.window->openSession(source.journalDir.filePath("missing.csv"));
    QCOMPARE(text, QStringLiteral("Can not open file."));
}

void TestSessionJournal::otherFilesRefusedWithReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("folder") << "folder"
                            << "a folder, not a file";
    QTest::newRow("empty") << "empty"
                           << "not a session journal";
    QTest::newRow("other CSV") << "csv"
                               << "not a session journal";
    QTest::newRow("binary") << "binary"
                            << "not a session journal";
}

// A file that is not a journal is refused before anything on screen is replaced, with its
// name and the reason, instead of "0 records loaded, 215 lines skipped.".
void TestSessionJournal::otherFilesRefusedWithReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    WindowFixture f;
    f.feed(FrameBuilder::live(resistanceFrame("0001")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);

    // For the "missing" kind nothing is written, so the path does not exist.
    const QString path = f.journalDir.filePath(QStringLiteral("other"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("empty")) {
        writeFile(path, QByteArray());
    } else if (kind == QLatin1String("csv")) {
        // 215 data lines under a header of its own: a CSV that is not a journal.
        QByteArray lines = "name,count\r\n";
        for (int i = 0; i < 215; ++i)
            lines += "item" + QByteArray::number(i) + "," + QByteArray::number(i * 3) + "\r\n";
        writeFile(path, lines);
    } else if (kind == QLatin1String("binary")) {
        // The length is given because the bytes contain NULs.
        writeFile(path, QByteArray("\x7f"
                                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                   20));
    }

    QStringList texts;
    ModalWatcher ok([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts << box->text() << box->informativeText();
            // A box with more than one button is answered No, so even a replace question would
            // leave the table as it is; a single-button box gets Ok.
            box->button(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok)->click();
        }
    });
    f.window->openSession(path);
    // The main text and the informative text are expected in that order, with the path in native
    // separators followed by the reason.
    QCOMPARE(texts, (QStringList{QStringLiteral("Can not open file."),
                                 QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason}));
    // The one reading fed above is still listed, so nothing on screen was replaced.
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 1);
}

// Journal lines whose header line went missing are still a journal.
void TestSessionJournal::journalWithoutHeaderAccepted()
{
    WindowFixture source;
    source.feed(FrameBuilder::live(resistanceFrame("0001")));
    source.feed(FrameBuilder::live(resistanceFrame("0002")));
    source.window->syncJournal();
    QFile file(source.window->journalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray lines = file.readAll();
    // Removes everything up to and including the first '\n', which is the header line.
    lines.remove(0, lines.indexOf('\n') + 1);
    const QString path = source.journalDir.filePath(QStringLiteral("headless.csv"));
    writeFile(path, lines);

    WindowFixture f;
    // Rejects any dialog that appears; seen() staying 0 shows none did.
    ModalWatcher none([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    f.window->openSession(path);
    QCOMPARE(none.seen(), 0);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 2);
}

void TestSessionJournal::droppedFileIsReopened()
{
    WindowFixture source;
    source.feed(FrameBuilder::live(voltageFrame("230.5", false)));
    source.window->syncJournal();

    WindowFixture f;
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    // A drag carrying only text is refused; the one below carries a file URL and is accepted.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(source.window->journalFile())});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    // The drop opens the dropped journal, as seen from the voltage rows matching the source's.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &drop);
    QCOMPARE(SessionSnapshot::of(*f.window).voltageRows, SessionSnapshot::of(*source.window).voltageRows);
}

void TestSessionJournal::tableMenuOpensSession()
{
    WindowFixture source;
    source.feed(FrameBuilder::live(resistanceFrame("0567")));
    source.window->syncJournal();

    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The first modal must be a file dialog. It is accepted with the source journal, and a QVERIFY
    // failure here returns only from the lambda.
    ModalWatcher dialog([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        QVERIFY(fd);
        ModalWatcher::acceptFileDialog(fd, source.window->journalFile());
    });
    // This precedes the emit below, which opens the menu.
    chooseFromNextMenu(QStringLiteral("menuOpenSession"));
    auto* tvVolt = f.find<QTableView>("tvVolt");
    // The menu is asked from the voltage table, yet the resistance rows it is compared on show
    // that a whole session was opened.
    emit tvVolt->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(dialog.seen(), 1);
    QCOMPARE(SessionSnapshot::of(*f.window).resistanceRows,
             SessionSnapshot::of(*source.window).resistanceRows);
}

void TestSessionJournal::copyAndSelectAll()
{
    WindowFixture f;
    feedRun(f);
    auto* tv = f.find<QTableView>("tv");
    const QAbstractItemModel& model = *tv->model();
    // A row of -1 gives the header line. Cells are joined with tabs and end in '\n', the layout
    // the clipboard is expected to hold.
    const auto line = [&](int row) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << (row < 0 ? model.headerData(c, Qt::Horizontal).toString()
                              : model.index(row, c).data().toString());
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QCOMPARE(line(-1), QStringLiteral("NO.\tTime\tValue\tUnit\tVoltage\tType\n"));

    // Rows 3 and 1 are selected in that order, yet the clipboard lists them in model order after
    // the header.
    tv->selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tv->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(tv, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), line(-1) + line(1) + line(3));

    // Ctrl+A selects every row, and the copy then holds the header and all rows.
    QTest::keyClick(tv, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(tv->selectionModel()->selectedRows().size(), model.rowCount());
    QTest::keyClick(tv, Qt::Key_C, Qt::ControlModifier);
    QString all = line(-1);
    for (int r = 0; r < model.rowCount(); ++r)
        all += line(r);
    QCOMPARE(QApplication::clipboard()->text(), all);
}

void TestSessionJournal::csvExportReadBack()
{
    WindowFixture f;
    feedRun(f);
    f.deliver(oddRecord());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The name is given without a suffix; the export adds ".csv".
    const QString path = f.journalDir.filePath("records"); // the suffix is added
    QString result;
    // The file dialog comes first, then the message box that reports the result.
    ModalWatcher answer([&](QWidget* w) {
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            ModalWatcher::acceptFileDialog(fd, path);
            return;
        }
        result = messageText(w);
        static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    chooseFromNextMenu(QStringLiteral("menuExportCsv"));
    auto* tv = f.find<QTableView>("tv");
    emit tv->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(result, QStringLiteral("The records are exported successfully."));
    const QString csv = path + QStringLiteral(".csv");
    QVERIFY(QFileInfo::exists(csv));
    {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with the three UTF-8 byte-order-mark bytes and then the header line's
        // first character.
        QVERIFY(file.read(4) == "\xEF\xBB\xBF" + JournalFormat::headerLine().left(1));
    }

    // Fields are joined with the 0x1f separator, which none of the record texts contain, so values
    // holding commas, quotes or blanks compare exactly.
    QStringList expected = {JournalFormat::columns().join(QLatin1Char('\x1f'))};
    for (int r = 0; r < f.window->resistanceRecords()->rowCount(); ++r)
        expected << JournalFormat::recordFields(*f.window->resistanceRecords()->record(r))
                        .join(QLatin1Char('\x1f'));
    // The last expected row is oddRecord, whose text must come through unchanged.
    QVERIFY(expected.last().contains(QStringLiteral(" 1,5 \"µ\" ")));
    QVERIFY(expected.join(QString()).contains(QStringLiteral("MΩ")));

    // An independent reader: Python's csv module.
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable(), "needs /usr/bin/python3");
    QProcess python;
    // utf-8-sig drops the byte-order mark and strict mode rejects malformed quoting. Each row is
    // printed joined with 0x1f, one row per line.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                        "    for row in csv.reader(f, strict=True):\n"
                        "        sys.stdout.buffer.write(('\\x1f'.join(row) + '\\n').encode('utf-8'))\n"),
         csv});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    // SkipEmptyParts drops the empty piece after the final newline.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             expected);

    // And a spreadsheet: LibreOffice reads it and writes it out again as tab-separated text.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The Python check above has already passed by the time a missing soffice skips the rest.
    if (office.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString out = f.journalDir.filePath("out");
    QProcess soffice;
    // A user profile under journalDir keeps the conversion apart from any profile already on the
    // machine.
    soffice.start(office,
                  {QStringLiteral("-env:UserInstallation=file://") + f.journalDir.filePath("lo"),
                   QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1"),
                   QStringLiteral("--convert-to"), QStringLiteral("txt:Text - txt - csv (StarCalc):9,0,76,1"),
                   QStringLiteral("--outdir"), out, csv});
    QVERIFY(soffice.waitForFinished(300000));
    QFile txt(out + QStringLiteral("/records.txt"));
    // If the output is missing, the failure message shows soffice's stderr.
    QVERIFY2(txt.open(QIODevice::ReadOnly),
             qPrintable(QString::fromLocal8Bit(soffice.readAllStandardError())));
    QStringList sheet = QString::fromUtf8(txt.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Drops the CRs and turns tabs into 0x1f, so sheet rows split like the expected ones.
    for (QString& row : sheet)
        row = row.remove(QLatin1Char('\r')).replace(QLatin1Char('\t'), QLatin1Char('\x1f'));
    QCOMPARE(sheet.size(), expected.size());
    const int value = JournalFormat::columns().indexOf(QStringLiteral("value"));
    const int text = JournalFormat::columns().indexOf(QStringLiteral("value_text"));
    const int unit = JournalFormat::columns().indexOf(QStringLiteral("unit"));
    // Starts at 1 to skip the header row.
    for (int r = 1; r < expected.size(); ++r) {
        const QStringList want = expected[r].split(QLatin1Char('\x1f'));
        const QStringList got = sheet[r].split(QLatin1Char('\x1f'));
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got[unit], want[unit]);
        // Texts stay texts (the sheet may trim blanks); a text that is a number (05.67) becomes it.
        bool numeric = false;
        // A numeric text such as "05.67" is compared as the number 5.67, since the sheet turns it
        // into one.
        const double shown = want[text].toDouble(&numeric);
        if (numeric)
            QCOMPARE(got[text].toDouble(), shown);
        else
            QCOMPARE(got[text].trimmed(), want[text].trimmed());
        QCOMPARE(got[value].toDouble(), want[value].toDouble());
    }
}

void TestSessionJournal::copyImage()
{
    WindowFixture f;
    feedRun(f);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* chartVolt = f.find<DMMChart>("chartVolt");
    // Painting the chart first gives the copied image its content.
    chartVolt->repaint();
    // Clearing first stops a stale clipboard image from passing the isNull check.
    QApplication::clipboard()->clear();
    chooseFromNextMenu(QStringLiteral("menuCopyImage"));
    emit chartVolt->customContextMenuRequested(QPoint(20, 20));
    const QImage copied = QApplication::clipboard()->image();
    QVERIFY(!copied.isNull());
    QTemporaryDir dir;
    QVERIFY(chartVolt->saveImage(dir.filePath("chart.png")));
    const QImage saved(dir.filePath("chart.png"));
    QCOMPARE(copied.size(), chartVolt->size());
    // Both images are converted to RGB32 so that only the pixels are compared, not the storage
    // format.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
}

void TestSessionJournal::unwritableJournalToldOnce()
{
    WindowFixture f;
    // A file where the folder should be: root ignores permission bits, this still fails.
    writeFile(f.journalDir.filePath("sessions"), "x");
    ModalWatcher none([](QWidget* w) { qWarning("unexpected modal %s", qPrintable(messageText(w))); });
    feedRun(f);
    const auto notices = [&]() {
        // The notice is found by its object name, journalNotice.
        return f.window->findChildren<QMessageBox*>(QStringLiteral("journalNotice"));
    };
    QCOMPARE(notices().size(), 1);
    QVERIFY(notices().first()->isVisible());
    // The notice is not modal, which is consistent with the none watcher below counting zero
    // modals.
    QVERIFY(!notices().first()->isModal());
    QVERIFY(notices().first()->text().contains(QStringLiteral("cannot be written")));
    QVERIFY(f.find<QTableView>("tv")->toolTip().contains(QStringLiteral("cannot be written")));
    // Measuring goes on as before, and nobody is told twice.
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 4);
    QCOMPARE(f.window->voltageRecords()->rowCount(), 3);
    f.feed(FrameBuilder::live(resistanceFrame("0999")));
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 5);
    // A further reading after the failure adds its row but no second notice.
    QCOMPARE(notices().size(), 1);
    QCOMPARE(none.seen(), 0);
}

QTEST_MAIN(TestSessionJournal)
#include "tst_sessionjournal.moc"
