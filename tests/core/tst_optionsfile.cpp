// options.xml as a value: written byte for byte as before, read as before, without a window.
#include "optionsfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, which sameBytesAsBefore catches with its
// isEmpty check.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Captures the text of the first <name>…</name> with no markup inside, and returns empty when
// nothing matches. The golden files hold Geometry and State as hex, which the caller decodes.
QByteArray element(const QByteArray& xml, const char* name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    return re.match(QString::fromUtf8(xml)).captured(1).toLatin1();
}

// Sets every field, so a write emits all elements, as the golden files have them.
Options fullOptions(const QByteArray& geometry, const QByteArray& state, const SamplingOptions& s)
{
    Options o;
    o.geometry = geometry;
    o.state = state;
    o.setSampling(s);
    return o;
}

// Which fields a read gave, as one text: "-" for a field the file did not give.
QString describe(const Options& o)
{
    auto flag = [](const std::optional<bool>& b) {
        return b ? QString::number(*b ? 1 : 0) : QStringLiteral("-");
    };
    auto number = [](const std::optional<int>& n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    auto blob = [](const std::optional<QByteArray>& b) {
        return b ? QString::fromLatin1(b->toHex()) : QStringLiteral("-");
    };
    // The fields come in the order geometry, state, points, infinite, rate, skip, matching the
    // fields column of read_data. For example, geometry bytes 01 02 print as "0102".
    return QStringList{blob(o.geometry), blob(o.state),        number(o.samplePoints),
                       flag(o.infinite), number(o.sampleRate), flag(o.skipRepeat)}
        .join(QLatin1Char(' '));
}

} // namespace

// SamplingOptions is registered so it can be a data column.
Q_DECLARE_METATYPE(SamplingOptions)

class TestOptionsFile : public QObject
{
    Q_OBJECT
private slots:
    void sameBytesAsBefore_data();
    void sameBytesAsBefore();
    void read_data();
    void read();
    void samplingOverDefaults();
    void saveAndLoad();
    void saveFailsWithReason_data();
    void saveFailsWithReason();
    void loadOnlyRegularFiles();
};

// The golden files were written by the window before options.xml had a module of its own.
void TestOptionsFile::sameBytesAsBefore_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<SamplingOptions>("sampling");
    QTest::newRow("defaults") << "options-defaults.xml" << SamplingOptions();
    QTest::newRow("changed") << "options-custom.xml" << SamplingOptions{37, false, 250, true};
}

void TestOptionsFile::sameBytesAsBefore()
{
    QFETCH(QString, golden);
    QFETCH(SamplingOptions, sampling);
    // The golden file is read from the directory given by KX_CORE_TEST_DATA.
    const QByteArray before = readFile(QStringLiteral(KX_CORE_TEST_DATA "/") + golden);
    QVERIFY(!before.isEmpty());
    // Geometry and state are taken from the golden file itself, so only the writing is under test,
    // and the sampling values come from the row.
    const Options o = fullOptions(QByteArray::fromHex(element(before, "Geometry")),
                                  QByteArray::fromHex(element(before, "State")), sampling);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Writing to a device and saving to a path must both reproduce the golden bytes exactly.
    QVERIFY(OptionsFile::write(&buffer, o));
    QCOMPARE(buffer.data(), before);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.xml"));
    QVERIFY(OptionsFile::save(path, o));
    QCOMPARE(readFile(path), before);
}

void TestOptionsFile::read_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("fields"); // geometry state points infinite rate skip

    QTest::newRow("as written") << QByteArray("<?xml version=\"1.0\"?><options><Geometry>0102</Geometry>"
                                              "<State>ff</State><SamplePoints>5</SamplePoints>"
                                              "<Infinite>1</Infinite><SampleRate>250</SampleRate>"
                                              "<SkipRepeat>0</SkipRepeat></options>")
                                << "0102 ff 5 1 250 0";
    QTest::newRow("nested under another root")
        << QByteArray("<root><a><b><SampleRate>250</SampleRate></b></a><x><Infinite>1</Infinite></x></root>")
        << "- - - 1 250 -";
    // With two SampleRate elements, the later value 200 replaces 100.
    QTest::newRow("repeated, last wins")
        << QByteArray("<options><SampleRate>100</SampleRate><SampleRate>200</SampleRate></options>")
        << "- - - - 200 -";
    QTest::newRow("empty elements give nothing")
        << QByteArray("<options><SampleRate></SampleRate><SamplePoints/><Infinite>  \n </Infinite></options>")
        << "- - - - - -";
    // Text that is not a number still gives the field, as 0, rather than leaving it absent.
    QTest::newRow("abc counts as 0") << QByteArray("<options><SampleRate>abc</SampleRate><SkipRepeat>x"
                                                   "</SkipRepeat></options>")
                                     << "- - - - 0 0";
    QTest::newRow("flags on for anything but 0")
        << QByteArray("<options><Infinite>-1</Infinite><SkipRepeat>2</SkipRepeat></options>")
        << "- - - 1 - 1";
    QTest::newRow("names are case-sensitive")
        << QByteArray("<options><samplerate>5</samplerate><SKIPREPEAT>0</SKIPREPEAT></options>")
        << "- - - - - -";
    // The comment splits the text, and only the part before it, 7, is taken.
    QTest::newRow("only the first run of text")
        << QByteArray("<options><SampleRate>7<!-- note -->8</SampleRate></options>") << "- - - - 7 -";
    // Fields read before the bad markup are kept, and everything after it is lost.
    QTest::newRow("malformed part-way")
        << QByteArray(
               "<options><SamplePoints>5</SamplePoints><Infinite>1</Infinite><<SampleRate>7</SampleRate>")
        << "- - 5 1 - -";
    QTest::newRow("not XML") << QByteArray("SampleRate=7") << "- - - - - -";
    QTest::newRow("empty") << QByteArray() << "- - - - - -";
    QTest::newRow("blob that does not decode")
        << QByteArray("<options><Geometry>zz0102</Geometry></options>") << "0102 - - - - -";
}

void TestOptionsFile::read()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, fields);
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(describe(OptionsFile::read(&buffer)), fields);
}

void TestOptionsFile::samplingOverDefaults()
{
    Options o;
    o.sampleRate = 0;
    // Only absent fields come from the defaults: the rate set to 0 is kept over the default 500.
    const SamplingOptions s = o.sampling(SamplingOptions{42, false, 500, true});
    QCOMPARE(s.samplePoints, 42);
    QCOMPARE(s.infinite, false);
    QCOMPARE(s.sampleRate, 0);
    QCOMPARE(s.skipRepeat, true);
}

void TestOptionsFile::saveAndLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.xml"));
    // An existing file is placed there first, so the save has to replace it.
    QVERIFY(writeFile(path, "old"));
    const Options written =
        fullOptions("\x01\x02", QByteArray(300, '\xee'), SamplingOptions{9, false, 0, true});
    QVERIFY(OptionsFile::save(path, written));
    Options read;
    QVERIFY(OptionsFile::load(path, &read));
    QCOMPARE(describe(read), describe(written));
    // Hidden entries are listed too, so a leftover temporary or backup file, even a dot file,
    // would fail the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"options.xml"});
}

void TestOptionsFile::saveFailsWithReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory does not exist") << "missing";
    QTest::newRow("options.xml is a directory") << "dir";
    QTest::newRow("dangling link") << "link";
}

void TestOptionsFile::saveFailsWithReason()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("options.xml"));
    // Each kind is a path that save must refuse: a missing parent directory, a directory in the
    // file's place, or a link to a file that does not exist.
    if (kind == QLatin1String("missing"))
        path = dir.filePath(QStringLiteral("nowhere/options.xml"));
    else if (kind == QLatin1String("dir"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("options.xml")));
    else
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));

    QString reason;
    // On failure, save must fill the reason it was passed.
    QVERIFY(!OptionsFile::save(path, fullOptions("", "", SamplingOptions()), &reason));
    QVERIFY(!reason.isEmpty());
    // Nothing replaced, nothing left behind.
    QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("dir"));
    QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("link"));
    // The missing-directory case leaves the temporary directory empty, and the other two leave
    // exactly the one entry they created.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                 .size(),
             kind == QLatin1String("missing") ? 0 : 1);
}

void TestOptionsFile::loadOnlyRegularFiles()
{
    QTemporaryDir dir;
    Options o;
    o.sampleRate = 5;
    QVERIFY(!OptionsFile::load(dir.filePath(QStringLiteral("none.xml")), &o));
    // Failed loads leave the options untouched: the rate of 5 set above survives both.
    QVERIFY(!OptionsFile::load(dir.path(), &o));
    QCOMPARE(describe(o), QStringLiteral("- - - - 5 -"));
    const QString target = dir.filePath(QStringLiteral("real.xml"));
    QVERIFY(writeFile(target, "<options><SampleRate>3</SampleRate></options>"));
    const QString link = dir.filePath(QStringLiteral("options.xml"));
    QVERIFY(QFile::link(target, link));
    // A link to a regular file is followed, and the rate 3 is read from its target.
    QVERIFY(OptionsFile::load(link, &o));
    QCOMPARE(*o.sampleRate, 3);
}

QTEST_GUILESS_MAIN(TestOptionsFile)
#include "tst_optionsfile.moc"
