// SITE/ASSET/POINT as typed on a command line or in a dialog: only the site may hold '/'.
#include "historypath.h"

#include <QtTest>

class TstHistoryPath : public QObject
{
    Q_OBJECT

private slots:
    void parsePoint_data();
    void parsePoint();
    void parseAsset_data();
    void parseAsset();
};

// Three parts are split from the right, so only the site may keep '/'. Each part must be
// non-empty.
void TstHistoryPath::parsePoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("point");
    QTest::addRow("plain") << "Plant/Motor 3/U-E" << true << "Plant"
                           << "Motor 3"
                           << "U-E";
    // The last two slashes separate asset and point; everything before them is the site.
    QTest::addRow("site holds slashes") << "Plant/North hall/B/Motor 3/U–E" << true << "Plant/North hall/B"
                                        << "Motor 3"
                                        << "U–E";
    // Quotes, semicolons, SQL-like text and non-ASCII characters stay verbatim in each part, with
    // no escaping or rejection here.
    QTest::addRow("quotes, semicolons, Unicode")
        << "Zürich \"Werk\"; 2/Pumpe 'ß'; DROP TABLE tests;--/V–E ⚡" << true << "Zürich \"Werk\"; 2"
        << "Pumpe 'ß'; DROP TABLE tests;--"
        << "V–E ⚡";
    // No trimming: the spaces around each part are kept.
    QTest::addRow("spaces kept") << " S / A / P " << true << " S "
                                 << " A "
                                 << " P ";
    // Fewer than three non-empty parts must fail.
    QTest::addRow("two parts") << "Motor 3/U-E" << false << ""
                               << ""
                               << "";
    QTest::addRow("one part") << "Motor 3" << false << ""
                              << ""
                              << "";
    QTest::addRow("empty site") << "/Motor/U-E" << false << ""
                                << ""
                                << "";
    QTest::addRow("empty asset") << "Plant//U-E" << false << ""
                                 << ""
                                 << "";
    QTest::addRow("empty point") << "Plant/Motor/" << false << ""
                                 << ""
                                 << "";
    QTest::addRow("empty") << "" << false << ""
                           << ""
                           << "";
}

// On failure, only the error text is checked. On success, the parts are compared and toString must
// give back the input exactly, spaces included.
void TstHistoryPath::parsePoint()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    HistoryPath path;
    QString error;
    QCOMPARE(HistoryPath::parsePoint(text, &path, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // These columns are fetched only on the success path; failing rows hold empty values for them.
    QFETCH(QString, site);
    QFETCH(QString, asset);
    QFETCH(QString, point);
    QCOMPARE(path.site, site);
    QCOMPARE(path.asset, asset);
    QCOMPARE(path.point, point);
    QCOMPARE(path.toString(), text);
}

// Two parts, split at the last '/'; the site may hold further slashes, e.g. "a/b/c" gives site
// "a/b" and asset "c".
void TstHistoryPath::parseAsset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("asset");
    QTest::addRow("plain") << "Plant/Motor 3" << true << "Plant"
                           << "Motor 3";
    QTest::addRow("site holds slashes") << "a/b/c" << true << "a/b"
                                        << "c";
    QTest::addRow("Unicode and quotes") << "Café \"Nord\"/Motor ';'" << true << "Café \"Nord\""
                                        << "Motor ';'";
    // No slash at all, or an empty side of the last slash, must fail.
    QTest::addRow("no slash") << "Motor 3" << false << ""
                              << "";
    QTest::addRow("empty asset") << "Plant/" << false << ""
                                 << "";
    QTest::addRow("empty site") << "/Motor" << false << ""
                                << "";
}

void TstHistoryPath::parseAsset()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, site);
    QFETCH(QString, asset);
    HistoryPath path;
    QString error;
    // As with parsePoint, success and an empty error must always agree.
    QCOMPARE(HistoryPath::parseAsset(text, &path, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(path.site, site);
        QCOMPARE(path.asset, asset);
    }
}

QTEST_GUILESS_MAIN(TstHistoryPath)
#include "tst_historypath.moc"
