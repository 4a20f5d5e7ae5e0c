/*
 * Builds one report point for a test: its metrics are computed from the test, then judged together
 * with them under the given conditions.
 */
#include "reportdata.h"

ReportData::Point ReportData::point(const InsulationTest& test, int testNumber, const QString& name,
                                    const InsulationCriteria::Conditions& conditions)
{
    Point p;
    p.name = name;
    p.testNumber = testNumber;
    p.test = test;
    p.metrics = TestMetrics::compute(test);
    p.verdict = InsulationCriteria::judge(test, p.metrics, conditions);
    return p;
}
