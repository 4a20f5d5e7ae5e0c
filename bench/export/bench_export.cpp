// Times the spreadsheet export of a large resistance table through the in-process server and
// reports the figures; it never fails on a slow machine.
//
// Usage: bench_export [rows (default 100000)] [runs (default 3)] [keep-path]

#include "datamodel.h"
#include "dmmdata.h"
#include "excelapplication.h"
#include "sheetexporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Registered before the first export so that the in-process server can answer the exporter's
    // "Excel.Application" calls on this machine.
    ExcelApplication::registerServer();
    const QStringList args = app.arguments();
    // A missing or non-numeric argument reads as 0 through toInt, so rows falls to 0 and runs to
    // 1; runs is kept at 1 or more so that times is never empty when it is sorted and indexed
    // below.
    const int rows = args.size() > 1 ? std::max(0, args.at(1).toInt()) : 100000;
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 3;
    const QString keep = args.size() > 3 ? args.at(3) : QString();
    QTextStream out(stdout);

    QElapsedTimer timer;
    timer.start();
    DataModel model;
    // Row i is received i seconds after the start, its value cycles through 1,000 texts from 100.0
    // to 199.9, and its voltage alternates. For example, i = 1234 gives "123.4" at 500 V because
    // 1234 is even.
    const QDateTime start(QDate(2024, 4, 1), QTime(8, 0, 0));
    for (int i = 0; i < rows; ++i) {
        auto* r = new DmmData;
        r->setReceiveTime(start.addSecs(i));
        r->setDataType(1);
        r->setValueText(QString::number(100 + (i % 1000) * 0.1, 'f', 1));
        r->setUnitPrefix(QStringLiteral("M"));
        r->setOutputVoltage(i % 2 ? 1000 : 500);
        model.addData(r);
    }
    out << "rows: " << rows << ", table built in " << timer.elapsed() << " ms" << Qt::endl;

    QTemporaryDir dir;
    // Without a keep-path the workbook goes into the temporary directory, which is deleted with
    // dir when main returns. A keep-path leaves the file in place to open afterwards.
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.xls")) : keep;
    const QStringList headers{QStringLiteral("No."),  QStringLiteral("Time"),    QStringLiteral("Value"),
                              QStringLiteral("Unit"), QStringLiteral("Voltage"), QStringLiteral("Type")};
    std::vector<qint64> times;
    // Every run writes to the same path, so the size printed at the end is that of the last run's
    // file.
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        const SheetExporter::Result result = SheetExporter::exportTable(model, headers, path);
        times.push_back(timer.elapsed());
        out << "run " << run + 1 << ": " << times.back() << " ms, result "
            << (result == SheetExporter::Saved    ? "saved"
                : result == SheetExporter::Failed ? "failed"
                                                  : "no server")
            << Qt::endl;
    }
    std::sort(times.begin(), times.end());
    const qint64 best = times.front();
    // On the sorted times, three runs give times[1]. An even count takes the upper middle, so two
    // runs report the slower one.
    const qint64 median = times[times.size() / 2];
    out << "export: best " << best << " ms, median " << median << " ms";
    // A best time of 0 ms would divide by zero. The qint64 keeps rows * 1000 from overflowing int.
    // For example, 100,000 rows in 2,500 ms prints 40000 rows/s.
    if (best > 0)
        out << ", " << qint64(rows) * 1000 / best << " rows/s";
    out << Qt::endl;
    // QFileInfo reports 0 bytes when no file was written.
    out << "file: " << QFileInfo(path).size() << " bytes" << Qt::endl;
    return 0;
}
