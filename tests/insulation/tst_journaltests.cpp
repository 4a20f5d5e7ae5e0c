// The tests of a journal with the lines they came from: the same tests as the finder finds in
// the file, and each test's first and last line with the SHA-256 of the lines between.
#include "journalformat.h"
#include "journaltests.h"
#include "testfinder.h"
#include "teststream.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Span
{
    int first = 0;
    int last = 0;
};

// A session as written: a timed test, the blank display, a test starting over range that a
// Delete ends, a result played back from memory, a voltage reading; damaged lines optional.
// The line numbers each test should span are noted as the lines are added.
struct Session
{
    QByteArrayList lines;
    QVector<Span> spans;

    void add(const QByteArray& line) { lines << line; }
    void addRecords(TestStream& s, bool newSpan)
    {
        const TestStream::Records records = s.take();
        if (newSpan)
            spans.append(Span{lines.size() + 1, 0});
        for (const auto& r : records)
            add(JournalFormat::recordLine(*r).chopped(2));
        if (newSpan)
            spans.last().last = lines.size();
    }
};

Session session(bool damageInside)
{
    Session out;
    out.add(JournalFormat::headerLine().chopped(2));
    TestStream s;
    s.timedTest(0, 0, 30, 800.0, 2.0, 1000);
    out.addRecords(s, true);
    if (damageInside) {
        // Inside the span of the first test: its last reading comes after it.
        const QByteArray last = out.lines.takeLast();
        out.add(QByteArray("\x01\x02 binary", 9));
        out.add(last);
        out.spans.last().last = out.lines.size();
    }
    s.blank(31000);
    out.addRecords(s, false);
    out.add("record,resistance,\"cut");
    for (int t = 0; t < 10; ++t)
        s.live(40000 + 1000 * t, t, t < 2 ? -1.0 : 500.0 + t);
    out.addRecords(s, true);
    out.add(JournalFormat::deleteLine(0, TestStream::base().addSecs(51)).chopped(2));
    s.recallAndStored(60000, 42, 900.0, 130, 240);
    const TestStream::Records recall = s.take();
    out.add(JournalFormat::recordLine(*recall.at(0)).chopped(2));
    out.spans.append(Span{out.lines.size() + 1, out.lines.size() + 1});
    out.add(JournalFormat::recordLine(*recall.at(1)).chopped(2));
    s.voltage(61000);
    out.addRecords(s, false);
    return out;
}

QString describe(const InsulationTest& t)
{
    QStringList samples;
    for (const InsulationTest::Sample& s : t.samples)
        samples
            << QStringLiteral("%1/%2/%3").arg(s.seconds).arg(s.overRange ? -1.0 : s.ohms).arg(s.receiveMs);
    return QStringLiteral("%1 %2 %3 %4: %5")
        .arg(int(t.origin))
        .arg(InsulationTest::endText(t.end))
        .arg(t.startTime.toMSecsSinceEpoch())
        .arg(t.memoryLocation)
        .arg(samples.join(QLatin1Char(' ')));
}

} // namespace

class TestJournalTests : public QObject
{
    Q_OBJECT

private slots:
    void testsAndTheirLines_data();
    void testsAndTheirLines();
    void notAJournal();
};

void TestJournalTests::testsAndTheirLines_data()
{
    QTest::addColumn<bool>("damageInside");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("lastLineCut");
    QTest::newRow("CRLF") << false << QByteArray("\r\n") << false;
    QTest::newRow("LF") << false << QByteArray("\n") << false;
    QTest::newRow("damaged line inside a test") << true << QByteArray("\r\n") << false;
    QTest::newRow("last line without its line end") << false << QByteArray("\r\n") << true;
}

void TestJournalTests::testsAndTheirLines()
{
    QFETCH(bool, damageInside);
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, lastLineCut);
    const Session s = session(damageInside);
    QByteArray bytes = s.lines.join(lineEnd) + lineEnd;
    if (lastLineCut)
        bytes.chop(lineEnd.size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    JournalTests journal;
    QString error;
    QVERIFY2(journal.read(path, &error), qPrintable(error));
    QCOMPARE(journal.tests().size(), s.spans.size());
    QCOMPARE(journal.lines().size(), s.spans.size());

    // The same tests as the finder reads from the file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TestFinder finder;
    QVERIFY(finder.readJournal(&file));
    QCOMPARE(finder.tests().size(), journal.tests().size());
    for (int i = 0; i < finder.tests().size(); ++i)
        QCOMPARE(describe(journal.tests().at(i)), describe(finder.tests().at(i)));
    QCOMPARE(journal.tests().at(1).end, InsulationTest::End::Cleared);
    QVERIFY(journal.tests().at(1).samples.first().overRange);

    const QList<QByteArray> fileLines = bytes.split('\n');
    for (int i = 0; i < s.spans.size(); ++i) {
        const JournalTests::Lines& lines = journal.lines().at(i);
        QCOMPARE(lines.first, s.spans.at(i).first);
        QCOMPARE(lines.last, s.spans.at(i).last);
        QByteArray span;
        for (int n = lines.first; n <= lines.last; ++n)
            span += fileLines.at(n - 1) + '\n';
        QCOMPARE(lines.sha256,
                 QString::fromLatin1(QCryptographicHash::hash(span, QCryptographicHash::Sha256).toHex()));
    }
}

void TestJournalTests::notAJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a,b,c\r\n1,2,3\r\n");
    file.close();
    JournalTests journal;
    QString error;
    QVERIFY(!journal.read(path, &error));
    QCOMPARE(error, QStringLiteral("%1 is not a session journal (2 lines not understood)").arg(path));
}

QTEST_GUILESS_MAIN(TestJournalTests)
#include "tst_journaltests.moc"
