// The journal writer and the session journal on real files: when lines reach the file, what a
// crash or a full disk leaves behind, and what happens when the folder cannot be written.
#include "dmmdata.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journalreader.h"
#include "journalwriter.h"
#include "sessionjournal.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray line(int n)
{
    DmmData d;
    d.setReceiveTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)).addMSecs(n));
    d.setValueText(QString::number(n));
    d.setValue(n);
    d.setUnitPrefix(QStringLiteral("M"));
    return JournalFormat::recordLine(d);
}

// Every entry of a journal file; -1 when a line is damaged.
int entriesIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    JournalReader reader(&f);
    JournalEntry entry;
    int n = 0;
    while (reader.next(&entry))
        ++n;
    return reader.skipped() == 0 ? n : -1;
}

} // namespace

class TestJournalWriter : public QObject
{
    Q_OBJECT
private slots:
    void linesReachTheFileWithinHalfASecond();
    void syncWritesAtOnce();
    void reopeningCutsAHalfLine();
    void fullDiskLeavesOnlyWholeLines();
    void sessionFileNamedByStart();
    void writersStartedTogetherKeepApart();
    void nameTakenBetweenCheckAndOpen();
    void deleteBeforeFirstRecordWritesNothing();
    void unwritableFolder_data();
    void unwritableFolder();
};

void TestJournalWriter::linesReachTheFileWithinHalfASecond()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.csv");
    JournalWriter writer;
    QVERIFY(writer.open(path, "head\r\n"));
    QCOMPARE(readAll(path), QByteArray("head\r\n"));
    writer.append(line(1));
    writer.append(line(2));
    // Buffered, with the flush at most half a second away.
    QCOMPARE(readAll(path), QByteArray("head\r\n"));
    auto* timer = writer.findChild<QTimer*>(QStringLiteral("flushTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->interval() <= 500);
    timer->setInterval(0);
    timer->start();
    QTRY_COMPARE(readAll(path), QByteArray("head\r\n") + line(1) + line(2));
}

void TestJournalWriter::syncWritesAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.csv");
    JournalWriter writer;
    QVERIFY(writer.open(path, "head\r\n"));
    writer.append(line(1));
    QVERIFY(writer.sync());
    QCOMPARE(readAll(path), QByteArray("head\r\n") + line(1));
}

void TestJournalWriter::reopeningCutsAHalfLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.csv");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("head\r\n" + line(1) + line(2).left(20));
    }
    JournalWriter writer;
    QVERIFY(writer.open(path, "head\r\n"));
    writer.append(line(3));
    QVERIFY(writer.sync());
    // No second header, no half line glued to the next one.
    QCOMPARE(readAll(path), QByteArray("head\r\n") + line(1) + line(3));
}

void TestJournalWriter::fullDiskLeavesOnlyWholeLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.csv");
    constexpr rlim_t kLimit = 8192;
    fflush(nullptr);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The file-size limit stands in for a full disk; its signal would kill the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        JournalWriter writer;
        int failures = 0;
        QString reason;
        QObject::connect(&writer, &JournalWriter::failed, [&](const QString& why) {
            ++failures;
            reason = why;
        });
        if (!writer.open(path, JournalFormat::headerLine()))
            _exit(2);
        for (int i = 0; i < 500; ++i) {
            writer.append(line(i));
            if (i % 7 == 6)
                writer.flush();
        }
        writer.sync();
        if (failures != 1 || writer.isOpen())
            _exit(3);
        // The system's reason, not "Unknown error" from the short write before it.
        _exit(reason == QString::fromLocal8Bit(strerror(EFBIG)) && writer.errorString() == reason ? 0 : 4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QByteArray content = readAll(path);
    QVERIFY(content.size() > 1000);
    QVERIFY(content.size() <= qint64(kLimit));
    QVERIFY(content.endsWith("\r\n"));
    QVERIFY(entriesIn(path) > 0);
}

void TestJournalWriter::sessionFileNamedByStart()
{
    QTemporaryDir dir;
    const QDateTime start(QDate(2024, 4, 1), QTime(13, 5, 9));
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        SessionJournal journal;
        journal.setDirectory(dir.filePath("sessions"));
        journal.setStartTime(start);
        QVERIFY(journal.filePath().isEmpty());
        DmmData d;
        d.setValueText(QStringLiteral("1"));
        journal.appendRecord(d);
        journal.sync();
        paths << journal.filePath();
        QCOMPARE(entriesIn(journal.filePath()), 1);
    }
    // Two runs started in the same second keep apart.
    QCOMPARE(QFileInfo(paths[0]).fileName(), QStringLiteral("session-2024-04-01_13-05-09.csv"));
    QCOMPARE(QFileInfo(paths[1]).fileName(), QStringLiteral("session-2024-04-01_13-05-09-2.csv"));
}

// Several programs started in the same second all choose the same name first; each must end up
// with a file of its own holding only its own lines.
void TestJournalWriter::writersStartedTogetherKeepApart()
{
    QTemporaryDir dir;
    constexpr int kWriters = 8;
    constexpr int kLines = 40;
    int gate[2];
    QCOMPARE(pipe(gate), 0);
    fflush(nullptr);
    QVector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(gate[1]);
            char go = 0;
            // Everyone waits until the parent closes the pipe, then races for the name.
            while (read(gate[0], &go, 1) > 0) {
            }
            SessionJournal journal;
            journal.setDirectory(dir.path());
            journal.setStartTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
            DmmData d;
            d.setUnitPrefix(QStringLiteral("M"));
            for (int i = 0; i < kLines; ++i) {
                d.setValueText(QString::number(w + 1));
                journal.appendRecord(d);
                journal.sync();
            }
            _exit(journal.isFailed() ? 1 : 0);
        }
        children << child;
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t child : children) {
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("session-*.csv")}, QDir::Files);
    QCOMPARE(files.size(), kWriters);
    QSet<QString> owners;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        JournalReader reader(&f);
        JournalEntry entry;
        QSet<QString> texts;
        int n = 0;
        while (reader.next(&entry)) {
            texts << entry.record->valueText();
            ++n;
        }
        QCOMPARE(reader.skipped(), 0);
        QCOMPARE(n, kLines);
        QCOMPARE(texts.size(), 1);
        owners += texts;
    }
    QCOMPARE(owners.size(), kWriters);
}

// The race above, made certain: a dangling link answers "no such file" to a look before the
// open, yet the name is taken. The exclusive create refuses it and moves on to the next name.
void TestJournalWriter::nameTakenBetweenCheckAndOpen()
{
    QTemporaryDir dir;
    const QString taken = dir.filePath("session-2024-04-01_13-05-09.csv");
    QVERIFY(QFile::link(dir.filePath("elsewhere.csv"), taken));
    QVERIFY(!QFileInfo::exists(taken));
    SessionJournal journal;
    journal.setDirectory(dir.path());
    journal.setStartTime(QDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)));
    DmmData d;
    d.setValueText(QStringLiteral("1"));
    journal.appendRecord(d);
    journal.sync();
    QVERIFY(!journal.isFailed());
    QCOMPARE(QFileInfo(journal.filePath()).fileName(), QStringLiteral("session-2024-04-01_13-05-09-2.csv"));
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere.csv")));
    QCOMPARE(entriesIn(journal.filePath()), 1);
}

void TestJournalWriter::deleteBeforeFirstRecordWritesNothing()
{
    QTemporaryDir dir;
    SessionJournal journal;
    journal.setDirectory(dir.filePath("sessions"));
    journal.appendDelete(0);
    QVERIFY(journal.filePath().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("sessions")));
}

void TestJournalWriter::unwritableFolder_data()
{
    QTest::addColumn<QString>("blocker");
    // Tests run as root, so permission bits would not stop a write.
    QTest::newRow("a file where the folder should be") << "sessions";
    QTest::newRow("a file where a parent folder should be") << "data";
}

void TestJournalWriter::unwritableFolder()
{
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    SessionJournal journal;
    journal.setDirectory(blocker == "data" ? dir.filePath("data/sessions") : dir.filePath("sessions"));
    QSignalSpy failed(&journal, &SessionJournal::failed);
    DmmData d;
    d.setValueText(QStringLiteral("1"));
    for (int i = 0; i < 5; ++i)
        journal.appendRecord(d);
    journal.appendDelete(0);
    journal.sync();
    QCOMPARE(failed.count(), 1);
    QVERIFY(journal.isFailed());
    QVERIFY(!journal.errorString().isEmpty());

    // The next session tries again: still blocked, told again once; then free, written.
    journal.retry();
    journal.appendRecord(d);
    journal.appendRecord(d);
    QCOMPARE(failed.count(), 2);
    QVERIFY(QFile::remove(dir.filePath(blocker)));
    journal.retry();
    journal.appendRecord(d);
    journal.sync();
    QCOMPARE(failed.count(), 2);
    QCOMPARE(entriesIn(journal.filePath()), 1);
}

QTEST_GUILESS_MAIN(TestJournalWriter)
#include "tst_journalwriter.moc"
