/*
 * Replays each saved fuzz input through its fuzzing entry point as an ordinary Qt test, so saved
 * inputs are rerun without a fuzzer. kTargets pairs a folder name with an entry function.
 * everyTargetHasSeeds requires at least one file in each target's corpus folder. replay adds one
 * row per file under corpus/<name> and regressions/<name>, calls the entry with the file's bytes
 * and expects 0.
 */
#include "fuzzentries.h"

#include <QDir>
#include <QtTest>

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

struct Target
{
    const char* name;
    Entry entry;
};

// The names double as folder names and as parts of the row names.
const Target kTargets[] = {
    {"framing", fuzzFraming},   {"decoders", fuzzDecoders}, {"bridge", fuzzBridgeReports},
    {"settings", fuzzSettings}, {"journal", fuzzJournal},
};

// Full paths, sorted by name; a missing folder gives an empty list and therefore no rows.
QStringList inputsOf(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

// Lets the function pointer type serve as a test data column for QFETCH.
Q_DECLARE_METATYPE(Entry)

class TestCorpusReplay : public QObject
{
    Q_OBJECT
private slots:
    void everyTargetHasSeeds_data();
    void everyTargetHasSeeds();
    void replay_data();
    void replay();
};

void TestCorpusReplay::everyTargetHasSeeds_data()
{
    QTest::addColumn<QString>("folder");
    for (const Target& t : kTargets)
        QTest::newRow(t.name) << QStringLiteral(KX_FUZZ_DIR "/corpus/%1").arg(QLatin1String(t.name));
}

// An empty or misnamed folder would make the replay pass without replaying anything.
void TestCorpusReplay::everyTargetHasSeeds()
{
    QFETCH(QString, folder);
    QVERIFY2(!inputsOf(folder).isEmpty(), qPrintable(folder));
}

void TestCorpusReplay::replay_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("path");
    for (const Target& t : kTargets) {
        // A missing or empty regressions folder just adds no rows; only corpus folders are
        // required to have seeds.
        for (const char* kind : {"corpus", "regressions"}) {
            const QString folder =
                QStringLiteral(KX_FUZZ_DIR "/%1/%2").arg(QLatin1String(kind), QLatin1String(t.name));
            for (const QString& path : inputsOf(folder))
                QTest::addRow("%s/%s/%s", kind, t.name, qPrintable(QFileInfo(path).fileName()))
                    << t.entry << path;
        }
    }
}

// An entry point aborts on a broken invariant, and the sanitizer build stops on a bad access.
void TestCorpusReplay::replay()
{
    QFETCH(Entry, entry);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    // An empty file is passed too, as a zero-length input.
    QCOMPARE(entry(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size())), 0);
}

QTEST_MAIN(TestCorpusReplay)
#include "tst_corpusreplay.moc"
