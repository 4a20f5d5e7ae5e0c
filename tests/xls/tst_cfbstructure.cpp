/*
 * Checks the compound-file container of exported and directly built workbooks by running an
 * external checker script, which returns a JSON summary and an error text. All three test groups
 * share check(). They cover exported tables of both kinds, streams sized at the exact points where
 * the FAT and DIFAT grow, and one sound file damaged by applyFault in eleven ways, each of which
 * the checker must name. Header and sector fields are read and written little-endian, as the
 * compound-file format stores them.
 */
#include "compoundfilewriter.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "excelapplication.h"
#include "sheetexporter.h"
#include "tablefixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

// The compound-file container of the written workbooks, checked field by field and chain by chain
// by an independent reader (checkcfb.py through /usr/bin/python3, with olefile as a second
// opinion). Spreadsheet programs forgive a wrong count in the header, so opening the file in one
// proves little; a reader that forgives less may refuse it.
class TestCfbStructure : public QObject
{
    Q_OBJECT

public:
    // Each value names one kind of damage made by applyFault; faultIsFound_data pairs it with the
    // text the checker must report.
    enum Fault
    {
        DifatCountPlusOne,
        DifatCountZero,
        FirstDifatSectorMissing,
        FatCountMinusOne,
        FatSectorNotMarked,
        DifatSectorNotMarked,
        DifatChainLoops,
        StreamChainLoops,
        StreamSizePastChain,
        MiniStreamCutoff,
        ByteOrder,
    };
    // Registers Fault with the meta-object system, so it can serve as a QTest data column and be
    // read with QFETCH.
    Q_ENUM(Fault)

private slots:
    void initTestCase();

    void exportedWorkbook_data();
    void exportedWorkbook();
    void sectorCountBoundaries_data();
    void sectorCountBoundaries();
    void faultIsFound_data();
    void faultIsFound();

private:
    bool check(const QString& path, QJsonObject* summary, QString* problems) const;
    QString writeFile(const QString& name, const QByteArray& bytes) const;

    // Holds every file the tests write; boundary.cfb and fault.cfb are overwritten by each data
    // row.
    QTemporaryDir m_dir;
};

namespace {
// The boundary rows assume kSector / 4 == 128 FAT entries per sector, and the 109 header DIFAT
// entries starting at 0x4C end exactly at 0x200.
constexpr int kSector = CompoundFileWriter::kSectorSize;
const QString kStreamName = QStringLiteral("Workbook");

// A stream whose sectors all differ, so that a chain in the wrong order reads differently.
QByteArray patternStream(int size)
{
    QByteArray s(size, '\0');
    // Byte i is i plus seven times its sector index, truncated to a char, so neighbouring sectors
    // differ at each offset by 7 + kSector modulo 256.
    for (int i = 0; i < size; ++i)
        s[i] = char((i / kSector) * 7 + i);
    return s;
}

quint32 get32(const QByteArray& f, int at)
{
    return qFromLittleEndian<quint32>(f.constData() + at);
}

void set32(QByteArray& f, int at, quint32 v)
{
    qToLittleEndian(v, f.data() + at);
}

int sectorAt(quint32 sector)
{
    // The header fills the first kSector bytes, so sector 0 starts at kSector and sector n starts
    // at (n + 1) * kSector.
    return kSector * int(sector + 1);
}

// The k-th FAT sector: the header lists the first 109, each DIFAT sector the next 127.
quint32 fatSector(const QByteArray& f, int k)
{
    if (k < 109)
        return get32(f, 0x4C + 4 * k);
    k -= 109;
    quint32 difat = get32(f, 0x44);
    // Each DIFAT sector holds kSector / 4 - 1 entries and links to the next one in its last four
    // bytes. For k = 236: 236 - 109 = 127, so one hop leads to the second DIFAT sector, then to
    // its entry 0.
    for (; k >= kSector / 4 - 1; k -= kSector / 4 - 1)
        difat = get32(f, sectorAt(difat) + kSector - 4);
    return get32(f, sectorAt(difat) + 4 * k);
}

int fatEntryAt(const QByteArray& f, quint32 sector)
{
    // The entry for sector s lies in FAT sector s / (kSector / 4), at byte 4 * (s % (kSector /
    // 4)); for s = 5 that is byte 20 of the first FAT sector.
    return sectorAt(fatSector(f, int(sector) / (kSector / 4))) + 4 * int(sector % (kSector / 4));
}

void applyFault(QByteArray& f, TestCfbStructure::Fault fault)
{
    const quint32 firstDifat = get32(f, 0x44);
    // The header field 0x30 gives the first directory sector, whose entries are 128 bytes long;
    // the entry after the root is the stream's, and its size field is at byte 120.
    const int streamEntry = sectorAt(get32(f, 0x30)) + 128;
    switch (fault) {
    case TestCfbStructure::DifatCountPlusOne:
        // Header field 0x48 counts DIFAT sectors; the sound file has two, so this claims three.
        set32(f, 0x48, get32(f, 0x48) + 1);
        break;
    case TestCfbStructure::DifatCountZero:
        set32(f, 0x48, 0);
        break;
    case TestCfbStructure::FirstDifatSectorMissing:
        set32(f, 0x44, 0xFFFFFFFE);
        break;
    case TestCfbStructure::FatCountMinusOne:
        // Header field 0x2C counts FAT sectors; one fewer cannot cover every sector of the file.
        set32(f, 0x2C, get32(f, 0x2C) - 1);
        break;
    case TestCfbStructure::FatSectorNotMarked:
        // The first FAT sector's own FAT entry is set to the free mark instead of its FAT-sector
        // mark.
        set32(f, fatEntryAt(f, fatSector(f, 0)), 0xFFFFFFFF);
        break;
    case TestCfbStructure::DifatSectorNotMarked:
        set32(f, fatEntryAt(f, firstDifat), 0xFFFFFFFF);
        break;
    case TestCfbStructure::DifatChainLoops:
        // The first DIFAT sector's link now points back to itself.
        set32(f, sectorAt(firstDifat) + kSector - 4, firstDifat);
        break;
    case TestCfbStructure::StreamChainLoops:
        // Sector 5's FAT entry is sent back to sector 2; the expected report places the resulting
        // loop in the stream's chain.
        set32(f, fatEntryAt(f, 5), 2);
        break;
    case TestCfbStructure::StreamSizePastChain:
        // The directory now claims one sector more than the stream's chain holds.
        set32(f, streamEntry + 120, get32(f, streamEntry + 120) + kSector);
        break;
    case TestCfbStructure::MiniStreamCutoff:
        // The standard fixes the mini-stream cutoff at 4096; this sets 2048.
        set32(f, 0x38, 0x800);
        break;
    case TestCfbStructure::ByteOrder:
        // the mark of a big-endian file
        f[0x1C] = char(0xFF);
        f[0x1D] = char(0xFE);
        break;
    }
}
} // namespace

void TestCfbStructure::initTestCase()
{
    // Fails the whole case at once when the interpreter is missing, instead of failing every row
    // inside check().
    ExcelApplication::registerServer();
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable(),
             "needs /usr/bin/python3 with olefile (python3-olefile)");
}

// True when the checker found nothing; otherwise its list of problems.
bool TestCfbStructure::check(const QString& path, QJsonObject* summary, QString* problems) const
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_CHECKCFB_SCRIPT), path, kStreamName});
    // Waits up to five minutes; a timeout or a crash fails with a fixed message instead of the
    // script's output.
    if (!python.waitForFinished(300000) || python.exitStatus() != QProcess::NormalExit) {
        *problems = QStringLiteral("checkcfb.py did not finish");
        return false;
    }
    *problems = QString::fromLocal8Bit(python.readAllStandardError());
    if (python.exitCode() != 0)
        return false;
    *summary = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // A zero exit with empty or unparsable output still counts as a failure.
    return !summary->isEmpty();
}

QString TestCfbStructure::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestCfbStructure::exportedWorkbook_data()
{
    QTest::addColumn<bool>("resistance");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("usesDifat");
    QTest::addRow("resistance, empty table") << true << 0 << false;
    QTest::addRow("voltage, 12 rows") << false << 12 << false;
    QTest::addRow("resistance, 40 rows") << true << 40 << false;
    // about 14 MB: more FAT sectors than the header can list
    QTest::addRow("resistance, 100000 rows") << true << 100000 << true;
}

void TestCfbStructure::exportedWorkbook()
{
    QFETCH(bool, resistance);
    QFETCH(int, rows);
    QFETCH(bool, usesDifat);
    // The data tag gives each row its own file.
    const QString path = m_dir.filePath(QStringLiteral("export-%1.xls").arg(QTest::currentDataTag()));
    const auto model = TableFixture::table(resistance, rows);
    const QStringList headers = TableFixture::headers(resistance);
    QCOMPARE(SheetExporter::exportTable(*model, headers, path), SheetExporter::Saved);

    QJsonObject summary;
    QString problems;
    QVERIFY2(check(path, &summary, &problems), qPrintable(problems));
    // Only the 100000-row export may need DIFAT sectors; the smaller exports must not have any.
    QCOMPARE(summary.value(QStringLiteral("difatSectors")).toInt() > 0, usesDifat);
    QVERIFY(summary.value(QStringLiteral("biff8Bof")).toBool());
}

// Where the FAT has to grow to cover its own sectors, and where the DIFAT starts and grows.
void TestCfbStructure::sectorCountBoundaries_data()
{
    QTest::addColumn<int>("streamSize");
    QTest::addColumn<int>("fatSectors");
    QTest::addColumn<int>("difatSectors");
    // 4096 bytes is the standard mini-stream cutoff, so a stream of this size goes to regular
    // sectors: 8 stream sectors, one directory sector and one FAT sector.
    QTest::addRow("smallest stream") << 4096 << 1 << 0;
    // stream, directory and FAT fill the 128 entries of one FAT sector
    QTest::addRow("one FAT sector, full") << 126 * kSector << 1 << 0;
    // 127 stream sectors (the last one 5 bytes short), one directory sector and one FAT sector
    // make 129 entries, so a second FAT sector is needed.
    QTest::addRow("one sector more") << 127 * kSector - 5 << 2 << 0;
    // 109 FAT sectors, all listed in the header
    QTest::addRow("header DIFAT, full") << 13842 * kSector << 109 << 0;
    // One byte more needs a 13843rd stream sector, and so a 110th FAT sector and a DIFAT sector to
    // list it.
    QTest::addRow("first DIFAT sector") << 13842 * kSector + 1 << 110 << 1;
    // 236 FAT sectors: 109 in the header, 127 in the first DIFAT sector
    QTest::addRow("first DIFAT sector, full") << 29970 * kSector << 236 << 1;
    // One byte more needs a 237th FAT sector, which the 127 entries of the first DIFAT sector
    // cannot list.
    QTest::addRow("second DIFAT sector") << 29970 * kSector + 1 << 237 << 2;
}

void TestCfbStructure::sectorCountBoundaries()
{
    QFETCH(int, streamSize);
    QFETCH(int, fatSectors);
    QFETCH(int, difatSectors);
    const QByteArray stream = patternStream(streamSize);
    // Built directly with CompoundFileWriter, without an export, so the stream size is exact.
    const QString path =
        writeFile(QStringLiteral("boundary.cfb"), CompoundFileWriter::build(kStreamName, stream));
    QVERIFY(!path.isEmpty());

    QJsonObject summary;
    QString problems;
    QVERIFY2(check(path, &summary, &problems), qPrintable(problems));
    QCOMPARE(summary.value(QStringLiteral("fatSectors")).toInt(), fatSectors);
    QCOMPARE(summary.value(QStringLiteral("difatSectors")).toInt(), difatSectors);
    QCOMPARE(summary.value(QStringLiteral("streamSize")).toInt(), streamSize);
    // Together with the size, the hash shows the checker read the chain in order; a misordered
    // chain gives a different hash.
    QCOMPARE(summary.value(QStringLiteral("streamSha256")).toString().toLatin1(),
             QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex());
}

// The checker itself: each fault put into a sound file (two DIFAT sectors) is reported.
void TestCfbStructure::faultIsFound_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reported");
    QTest::addRow("DIFAT count one too high") << DifatCountPlusOne << QStringLiteral("DIFAT sector count");
    QTest::addRow("DIFAT count zero") << DifatCountZero << QStringLiteral("DIFAT sector count");
    QTest::addRow("first DIFAT sector missing")
        << FirstDifatSectorMissing << QStringLiteral("DIFAT: chain has 0 sectors");
    QTest::addRow("FAT count one too low") << FatCountMinusOne << QStringLiteral("FAT sectors need");
    QTest::addRow("FAT sector not marked") << FatSectorNotMarked << QStringLiteral("marked FATSECT");
    QTest::addRow("DIFAT sector not marked") << DifatSectorNotMarked << QStringLiteral("marked DIFSECT");
    QTest::addRow("DIFAT chain loops") << DifatChainLoops << QStringLiteral("DIFAT: chain loops");
    QTest::addRow("stream chain loops") << StreamChainLoops << QStringLiteral("stream: chain loops");
    QTest::addRow("stream size past its chain")
        << StreamSizePastChain << QStringLiteral("the directory's size");
    QTest::addRow("mini stream cutoff") << MiniStreamCutoff << QStringLiteral("miniCutoff");
    QTest::addRow("byte order") << ByteOrder << QStringLiteral("byteOrder");
}

void TestCfbStructure::faultIsFound()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reported);
    // Built once (two DIFAT sectors) and shared by all rows; each row then damages only its own
    // copy.
    static const QByteArray sound =
        CompoundFileWriter::build(kStreamName, patternStream(29970 * kSector + 1));
    QByteArray file = sound;
    applyFault(file, fault);
    const QString path = writeFile(QStringLiteral("fault.cfb"), file);
    QVERIFY(!path.isEmpty());

    QJsonObject summary;
    QString problems;
    // check() must fail, and its stderr must name the expected problem.
    QVERIFY2(!check(path, &summary, &problems), "a file with the fault passed");
    QVERIFY2(problems.contains(reported), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestCfbStructure)
#include "tst_cfbstructure.moc"
