/*
 * Builds deterministic test tables in which each row's fields come from its index through small
 * moduli, so the same row count always yields the same cells. resistance() and voltage() fill the
 * two concrete models with DmmData records. table() and headers() choose between the two kinds by
 * one flag, so a test can run over both and get matching column titles.
 */
#include "tablefixture.h"

#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmdata.h"

#include <QDateTime>

namespace {
const QDateTime start(QDate(2024, 4, 1), QTime(13, 5, 9));
const QDateTime stored(QDate(2023, 12, 31), QTime(23, 59, 59));

QString valueText(int i)
{
    switch (i % 5) {
    case 0:
        // With i = 25 this gives 10 + 2.5 = 12.5, printed with two decimals as "12.50".
        return QString::number(10 + (i % 900) * 0.1, 'f', 2); // "12.30": the zero must stay
    case 1:
        return QStringLiteral("0.5\u00B5");
    case 2:
        return QStringLiteral(">%1").arg(100 + i % 50);
    case 3:
        return QStringLiteral("1e5");
    default:
        return QString::number(i);
    }
}
} // namespace

std::unique_ptr<DataModel> TableFixture::resistance(int rows)
{
    static const char* const prefixes[] = {"M", "G", "k", ""};
    auto model = std::make_unique<DataModel>();
    for (int i = 0; i < rows; ++i) {
        auto* r = new DmmData;
        r->setReceiveTime(start.addSecs(i));
        r->setMeasureTime(stored.addSecs(-i));
        // The i % 7 test is checked first: i = 38 gives 0 although 38 % 11 == 5, and i = 16 gives
        // 2.
        r->setDataType(i % 7 == 3 ? 0 : i % 11 == 5 ? 2 : 1);
        r->setValueText(valueText(i));
        r->setUnitPrefix(QString::fromLatin1(prefixes[i % 4]));
        r->setOutputVoltage(i % 2 ? 1000 : 500);
        model->addData(r);
    }
    return model;
}

std::unique_ptr<DataModelVolt> TableFixture::voltage(int rows)
{
    auto model = std::make_unique<DataModelVolt>();
    for (int i = 0; i < rows; ++i) {
        auto* r = new DmmData;
        r->setMode(1);
        r->setReceiveTime(start.addSecs(60 * i));
        // Rows 0, 3, 6 and so on read "-12.0"; the other rows read 230 to 239.
        r->setValueText(i % 3 ? QString::number(230 + i % 10) : QStringLiteral("-12.0"));
        r->setDC(i % 2 == 0);
        model->addData(r);
    }
    return model;
}

QStringList TableFixture::resistanceHeaders()
{
    return {QStringLiteral("No."),  QStringLiteral("Time"),    QStringLiteral("Value"),
            QStringLiteral("Unit"), QStringLiteral("Voltage"), QStringLiteral("Type")};
}

QStringList TableFixture::voltageHeaders()
{
    return {QStringLiteral("No."), QStringLiteral("Time"), QStringLiteral("Value"), QStringLiteral("Unit")};
}

std::unique_ptr<QAbstractItemModel> TableFixture::table(bool resistance, int rows)
{
    if (resistance)
        return TableFixture::resistance(rows);
    return TableFixture::voltage(rows);
}

QStringList TableFixture::headers(bool resistance)
{
    return resistance ? resistanceHeaders() : voltageHeaders();
}
