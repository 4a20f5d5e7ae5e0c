#include "datamodel.h"
#include "datamodelvolt.h"
#include "excelapplication.h"
#include "sheetexporter.h"
#include "tablefixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The bytes of an exported workbook are part of the contract with the spreadsheet programs
// that open it: a refactoring of the writer must not change a single one. The digests were
// taken from the writer as it stood when these tables were first exported.
class TestXlsGolden : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ExcelApplication::registerServer(); }
    void digest_data()
    {
        QTest::addColumn<bool>("resistance");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("sha256");
        QTest::addRow("resistance, 40 rows")
            << true << 40 << QByteArray("2bf9f0dbe60327189c62aabb04537af0d1b966df9b56eab2ae53ef6e5c95aa4f");
        QTest::addRow("voltage, 12 rows")
            << false << 12 << QByteArray("2dd0af61ddedfbfc7b9fd5efbb0333b99ba5c1573bc141408be0b32bb713abc5");
        QTest::addRow("resistance, 100000 rows (two sheets, DIFAT)")
            << true << 100000
            << QByteArray("bebeabe68607b073d612b430d26999d4a6621fb78ad0155c63610526b82ea19f");
    }
    void digest()
    {
        QFETCH(bool, resistance);
        QFETCH(int, rows);
        QFETCH(QByteArray, sha256);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("golden.xls"));
        const auto model = TableFixture::table(resistance, rows);
        const QStringList headers = TableFixture::headers(resistance);
        QCOMPARE(SheetExporter::exportTable(*model, headers, path), SheetExporter::Saved);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray got = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        QCOMPARE(got, sha256);
    }
};

QTEST_GUILESS_MAIN(TestXlsGolden)
#include "tst_xlsgolden.moc"
