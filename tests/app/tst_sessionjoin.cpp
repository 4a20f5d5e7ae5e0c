// A session opened beside a live run: asked first while connected, named where its records
// are, and not joined to the live curve that follows.
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "dmmchart.h"
#include "modalwatcher.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableView>

class TestSessionJoin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void askedWhileConnected_data();
    void askedWhileConnected();
    void namedAndNotJoined();

private:
    // A journal of three resistance readings, written by a window of its own.
    QString makeJournal(WindowFixture& source);
};

QString TestSessionJoin::makeJournal(WindowFixture& source)
{
    for (const char* r : {"0111", "0222", "0333"})
        source.feed(FrameBuilder::live(resistanceFrame(QString::fromLatin1(r))));
    source.window->syncJournal();
    return source.window->journalFile();
}

void TestSessionJoin::askedWhileConnected_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<int>("rows");
    QTest::newRow("cancel keeps the run") << "Cancel" << true << 0;
    QTest::newRow("disconnect opens the session") << "Disconnect" << false << 3;
}

void TestSessionJoin::askedWhileConnected()
{
    QFETCH(QString, answer);
    QFETCH(bool, stillOpen);
    QFETCH(int, rows);

    WindowFixture source;
    const QString journal = makeJournal(source);
    WindowFixture f;
    f.bridge->setPresent(true);
    QVERIFY(f.window->meter()->open());

    QStringList asked;
    ModalWatcher watcher([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        asked << box->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == answer)
                b->click();
        }
    });
    f.window->openSession(journal);
    QCOMPARE(asked,
             QStringList{QStringLiteral("The tester is connected. Disconnect it to open the session?")});
    QCOMPARE(f.window->meter()->isOpen(), stillOpen);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), rows);
}

void TestSessionJoin::namedAndNotJoined()
{
    WindowFixture source;
    const QString journal = makeJournal(source);
    WindowFixture f;
    f.window->openSession(journal);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 3);
    const QString name = QFileInfo(journal).fileName();
    QVERIFY(f.find<QTableView>("tv")->toolTip().contains(name));
    QVERIFY(f.find<QTableView>("tvVolt")->toolTip().contains(name));

    // The live reading that follows starts a curve of its own: a gap stands between the runs.
    f.feed(FrameBuilder::live(resistanceFrame("0444")));
    const QList<ChartPoint*> points = f.find<DMMChart>("chart")->line(0)->points();
    QCOMPARE(points.size(), 5);
    QVERIFY(!qIsNaN(points.at(2)->value));
    QVERIFY(qIsNaN(points.at(3)->value));
    QCOMPARE(points.at(4)->value, 444.0);
    QCOMPARE(f.window->resistanceRecords()->rowCount(), 4);

    // Only once: the next reading continues that curve.
    f.feed(FrameBuilder::live(resistanceFrame("0555")));
    QCOMPARE(f.find<DMMChart>("chart")->line(0)->points().size(), 6);
}

QTEST_MAIN(TestSessionJoin)
#include "tst_sessionjoin.moc"
