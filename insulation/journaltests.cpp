/*
 * Reads a session journal line by line, turns each line into a journal entry and feeds its
 * resistance records to a TestFinder. For each test it notes the first and last line, and the byte
 * range, of the lines that gave it readings. After the finder finishes, each test's byte range is
 * hashed with SHA-256, line ends included.
 */
#include "journaltests.h"

#include "csvline.h"
#include "journalentry.h"
#include "journalformat.h"
#include "journallineparser.h"
#include "testfinder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

bool JournalTests::read(const QString& path, QString* error)
{
    // Cleared first, so every failing return leaves both lists empty.
    m_tests.clear();
    m_lines.clear();
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("cannot read %1: it is a folder").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    // A read error after a successful open still fails the call instead of parsing whatever bytes
    // came back.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }

    struct Span
    {
        int first = 0;
        int last = 0;
        int begin = 0; // byte offsets
        int end = 0;
    };
    QVector<Span> spans;
    TestFinder finder;
    int entries = 0;
    int skipped = 0;
    int lineNumber = 0;
    int pos = 0;
    JournalLineParser lineParser;
    QStringList fields;
    while (pos < data.size()) {
        const int nl = data.indexOf('\n', pos);
        // end lies past the line feed, so a test's byte range keeps its line ends for the hash;
        // text and length leave the feed out.
        const int end = nl < 0 ? data.size() : nl + 1;
        const char* const text = data.constData() + pos;
        int length = (nl < 0 ? data.size() : nl) - pos;
        const int begin = pos;
        pos = end;
        ++lineNumber;
        // A CR before the feed is dropped so that CRLF journals parse like LF ones; the hashed
        // bytes still hold it.
        if (length > 0 && text[length - 1] == '\r')
            --length;
        if (length == 0)
            continue;
        JournalEntry entry;
        // The common line straight from the bytes; the others as CSV fields.
        if (nl < 0 || !lineParser.parse(text, length, &entry)) {
            const QByteArray line = QByteArray::fromRawData(text, length);
            if (!CsvLine::split(line, &fields) || line.contains('\0')) {
                ++skipped;
                continue;
            }
            if (lineNumber == 1 && fields == JournalFormat::columns())
                continue;
            if (nl < 0 || !JournalFormat::parse(fields, &entry)) {
                ++skipped; // a last line without its line end was cut off while written
                continue;
            }
        }
        ++entries;
        // A deletion counts as an entry and tells the finder that the records of that mode were
        // cleared.
        if (entry.type == JournalEntry::Type::Delete) {
            finder.cleared(entry.mode);
            continue;
        }
        if (!entry.record)
            continue;
        // A record fed a test either when the test count grew (the new test is last) or when the
        // test running before gained samples; records the finder ignored give no span.
        const int count = finder.tests().size();
        const int running = finder.runningIndex();
        const int before = running >= 0 ? finder.tests().at(running).samples.size() : 0;
        finder.addRecord(*entry.record);
        int got = -1;
        if (finder.tests().size() > count)
            got = finder.tests().size() - 1;
        else if (running >= 0 && finder.tests().at(running).samples.size() > before)
            got = running;
        if (got < 0)
            continue;
        spans.resize(finder.tests().size());
        Span& s = spans[got];
        // first is 0 until set, since line numbers start at 1.
        if (s.first == 0) {
            s.first = lineNumber;
            s.begin = begin;
        }
        s.last = lineNumber;
        s.end = end;
    }
    finder.finish();
    // Only a file with lines but none understood is rejected; an empty file succeeds with no
    // tests.
    if (entries == 0 && skipped > 0) {
        *error =
            QStringLiteral("%1 is not a session journal (%2 lines not understood)").arg(path).arg(skipped);
        return false;
    }
    m_tests = finder.tests();
    spans.resize(m_tests.size());
    for (const Span& s : spans) {
        Lines l;
        l.first = s.first;
        l.last = s.last;
        l.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(data.mid(s.begin, s.end - s.begin), QCryptographicHash::Sha256).toHex());
        m_lines << l;
    }
    return true;
}
