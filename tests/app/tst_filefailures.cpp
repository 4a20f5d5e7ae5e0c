// "Can not open file." says why, under its unchanged text.
#include "modalwatcher.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>

class TestFileFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    void reasonShown_data();
    void reasonShown();
};

void TestFileFailures::reasonShown_data()
{
    QTest::addColumn<QString>("action"); // "options" writes options.xml, "session" opens a journal
    QTest::addColumn<QString>("target"); // relative to a fresh directory
    QTest::addColumn<QString>("reason");

    // A program folder that cannot be written sends options.xml to the user's folder instead;
    // tst_settings covers the case where neither can be written.
    QTest::newRow("options.xml is a directory") << "options"
                                                << "."
                                                << "is not a regular file";
    QTest::newRow("missing session") << "session"
                                     << "missing.csv"
                                     << "No such file or directory";
    QTest::newRow("session is a directory") << "session"
                                            << "."
                                            << "a folder, not a file";
}

void TestFileFailures::reasonShown()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    WindowFixture f;
    QStringList texts;
    QStringList informative;
    ModalWatcher ok([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts << box->text();
            informative << box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    });
    if (action == QLatin1String("options")) {
        if (target == QLatin1String("."))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("options.xml")));
        f.window->setSettingsDirectory(path);
        QVERIFY(QMetaObject::invokeMethod(f.window.get(), "saveSettings"));
    } else {
        f.window->openSession(path);
    }
    QCOMPARE(texts, QStringList{QStringLiteral("Can not open file.")});
    QVERIFY2(informative.first().contains(reason), qPrintable(informative.first()));
}

QTEST_MAIN(TestFileFailures)
#include "tst_filefailures.moc"
