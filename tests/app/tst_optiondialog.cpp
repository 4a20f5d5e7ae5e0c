/*
 * Qt Test suite for OptionDialog that reads its public widget members directly: labels, spin box
 * ranges and suffixes, the grid layout checked row by row from a data table, the Infinite box
 * switching the sample points box off, clamping of out-of-range values, and how Ok, Cancel, a
 * direct slot call and Escape end the dialog. Each test builds its own dialog, so no state passes
 * from one test to the next.
 */
#include "optiondialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>
#include <limits>

class TestOptionDialog : public QObject
{
    Q_OBJECT
private slots:
    void controls();
    void layout_data();
    void layout();
    void infiniteTogglesSamplePoints();
    void spinBoxesClampOutOfRange_data();
    void spinBoxesClampOutOfRange();
    void buttonsEndTheDialog_data();
    void buttonsEndTheDialog();
    void otherSenderRejects();
};

void TestOptionDialog::controls()
{
    OptionDialog dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dlg.samplePoints->minimum(), 1);
    QCOMPARE(dlg.samplePoints->maximum(), std::numeric_limits<int>::max());
    QCOMPARE(dlg.samplePoints->singleStep(), 1);
    QCOMPARE(dlg.samplePoints->suffix(), QString());
    // sampleRate may be 0 while samplePoints starts at 1; the clamp cases below rely on these two
    // minimums.
    QCOMPARE(dlg.sampleRate->minimum(), 0);
    QCOMPARE(dlg.sampleRate->maximum(), std::numeric_limits<int>::max());
    QCOMPARE(dlg.sampleRate->singleStep(), 1);
    QCOMPARE(dlg.sampleRate->suffix(), QStringLiteral("ms"));
    // The check box carries no text of its own; its wording is the column-0 label of grid row 2.
    QCOMPARE(dlg.skipRepeat->text(), QString());
    QCOMPARE(dlg.infinite->text(), QStringLiteral("Infinite"));
    QCOMPARE(dlg.btnOk->text(), QStringLiteral("Ok"));
    QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Cancel"));
    // Nothing is filled in by the dialog itself.
    QVERIFY(!dlg.infinite->isChecked());
    QVERIFY(!dlg.skipRepeat->isChecked());
}

void TestOptionDialog::layout_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("column1");
    QTest::addColumn<QString>("column2");

    // Each row gives the grid row, the text of the label in column 0, and the objectName of the
    // widget in column 1 and in column 2, "" when column 2 is empty.
    QTest::newRow("sample points") << 0 << "Sample points"
                                   << "samplePoints"
                                   << "infinite";
    QTest::newRow("sample rate") << 1 << "Sample rate"
                                 << "sampleRate"
                                 << "";
    QTest::newRow("skip repeat") << 2 << "Skip repeat reading"
                                 << "skipRepeat"
                                 << "";
}

void TestOptionDialog::layout()
{
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(QString, column1);
    QFETCH(QString, column2);

    OptionDialog dlg;
    // findChild returns the first QGridLayout under the dialog, so the rows are expected in that
    // one grid.
    auto* grid = dlg.findChild<QGridLayout*>();
    QVERIFY(grid);

    // Columns 0 and 1 must be filled in every row, because their layout items are used without a
    // null check.
    auto* lbl = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    QVERIFY(lbl);
    QCOMPARE(lbl->text(), label);
    // Tested as a flag so that other alignment bits, such as a vertical one, may be set as well.
    QVERIFY(lbl->alignment() & Qt::AlignRight);
    QCOMPARE(grid->itemAtPosition(row, 1)->widget()->objectName(), column1);
    QLayoutItem* third = grid->itemAtPosition(row, 2);
    // itemAtPosition gives null for an empty cell, which maps to an empty name and so matches the
    // "" in the data.
    QCOMPARE(third ? third->widget()->objectName() : QString(), column2);
}

void TestOptionDialog::infiniteTogglesSamplePoints()
{
    OptionDialog dlg;
    // A programmatic setChecked already disables the spin box, so the link does not depend on a
    // user click.
    dlg.infinite->setChecked(true);
    QVERIFY(!dlg.samplePoints->isEnabled());
    dlg.infinite->setChecked(false);
    QVERIFY(dlg.samplePoints->isEnabled());
    // Starting from unchecked, a real mouse click must toggle the box and disable the spin box the
    // same way.
    QTest::mouseClick(dlg.infinite, Qt::LeftButton);
    QVERIFY(dlg.infinite->isChecked());
    QVERIFY(!dlg.samplePoints->isEnabled());
}

void TestOptionDialog::spinBoxesClampOutOfRange_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("shownPoints");
    QTest::addColumn<int>("shownRate");

    QTest::newRow("in range") << 1000 << 1000 << 1000 << 1000;
    // QSpinBox::setValue clamps to the range: 0 points becomes the minimum 1, while rate 0 is
    // already allowed.
    QTest::newRow("zero points, zero rate") << 0 << 0 << 1 << 0;
    // -5 points clamps to 1 and -1 rate clamps to 0.
    QTest::newRow("negative") << -5 << -1 << 1 << 0;
    // The largest int lies inside both ranges, so it is kept unchanged.
    QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                             << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
}

void TestOptionDialog::spinBoxesClampOutOfRange()
{
    QFETCH(int, points);
    QFETCH(int, rate);
    QFETCH(int, shownPoints);
    QFETCH(int, shownRate);

    OptionDialog dlg;
    dlg.samplePoints->setValue(points);
    dlg.sampleRate->setValue(rate);
    QCOMPARE(dlg.samplePoints->value(), shownPoints);
    QCOMPARE(dlg.sampleRate->value(), shownRate);
}

void TestOptionDialog::buttonsEndTheDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");

    QTest::newRow("Ok") << "btnOk" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "btnCancel" << int(QDialog::Rejected);
}

void TestOptionDialog::buttonsEndTheDialog()
{
    QFETCH(QString, button);
    QFETCH(int, result);

    OptionDialog dlg;
    // QDialog::finished carries the result code as its one argument, read back below.
    QSignalSpy finished(&dlg, &QDialog::finished);
    // Shown first, so that a hidden dialog afterwards proves the click closed it.
    dlg.show();
    // Buttons are found by objectName, so "btnOk" and "btnCancel" must be set as their object
    // names.
    QTest::mouseClick(dlg.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QCOMPARE(dlg.result(), result);
    QVERIFY(!dlg.isVisible());
}

void TestOptionDialog::otherSenderRejects()
{
    OptionDialog dlg;
    dlg.show();
    // Set to Accepted first, so a Rejected result proves the call overwrote it.
    dlg.setResult(QDialog::Accepted);
    // Called directly there is no sender: only the Ok button accepts.
    dlg.slotBtnClicked();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());

    dlg.show();
    dlg.setResult(QDialog::Accepted);
    // QDialog handles Escape by calling reject(), which must also yield Rejected and hide the
    // dialog.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
}

// QTEST_MAIN creates the application and runs every private slot; the .moc include is needed
// because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestOptionDialog)
#include "tst_optiondialog.moc"
