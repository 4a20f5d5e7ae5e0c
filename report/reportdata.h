#pragma once

#include "insulationcriteria.h"
#include "insulationtest.h"
#include "testmetrics.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <limits>

// What one report says: the asset, who tested it with what, under which conditions, and one
// test point per test with its metrics, verdict and the journal lines it came from. Plain data
// that ReportWriter prints; the window and kx740r-tests fill it.
struct ReportData
{
    struct Point
    {
        QString name;       // U–E, V–E, …; the test's number when empty
        int testNumber = 0; // 1-based among the journal's tests
        InsulationTest test;
        TestMetrics metrics;
        InsulationCriteria::Verdict verdict;
        // SHA-256 (hex) of the journal's lines firstLine..lastLine (1-based, as read by
        // `sed -n FIRST,LASTp FILE | sha256sum`): from the first to the last line that gave the
        // test a reading. Empty when the test did not come from a journal.
        QString journalSha256;
        int firstLine = 0;
        int lastLine = 0;
    };

    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    QString asset;
    QString location;
    QString operatorName;
    QString instrumentModel = QStringLiteral("KX740R");
    QString instrumentSerial; // serial number or asset tag
    QString notes;
    QDateTime date; // of the report; the first test's start when invalid
    QString journalFileName;
    double ambientCelsius = kUnknown;
    double humidityPercent = kUnknown;
    InsulationCriteria::Conditions conditions;
    QVector<Point> points;

    // A point of test computed under conditions.
    static Point point(const InsulationTest& test, int testNumber, const QString& name,
                       const InsulationCriteria::Conditions& conditions);
};
