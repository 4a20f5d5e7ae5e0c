// What a user waits for in the History window: choosing a test point with 1,000 tests fills
// its table and draws its trend. Prints the median and worst of choosing it again and painting
// the trend into an image, on an SQLite file; never fails.
#include "historyaccess.h"
#include "historydatabase.h"
#include "historywindow.h"
#include "trendchart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTests = 1000;
constexpr int kRuns = 20;

HistoryTest test(int n)
{
    HistoryTest t;
    t.start = QDateTime(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 86400 * 7);
    t.end = t.start.addSecs(600);
    t.durationSeconds = 600;
    t.presetVoltage = 1000;
    t.conditions.insulationTemperatureC = 20 + n % 15;
    t.conditions.thermalClass = "F";
    t.r60 = HistoryMark::value(2e9 * (1.0 - 0.0005 * n));
    t.pi = 2.4 - 0.0008 * n; // falls below the class's 2.0 late on: flagged tests too
    t.r60CorrectedOhm = 0.7e9 * (1.0 - 0.0005 * n);
    t.verdict = "pass";
    t.criterionMinimumOhm = 100e6;
    t.criterionMinimumPi = 2;
    t.journalFile = "session.csv";
    t.journalSha256 = QString::number(n).rightJustified(64, '0');
    t.readings.append({60.0, 2e9, false});
    return t;
}

void print(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %7.1f ms  worst %7.1f ms  (goal < 50 ms)\n", what, ms[ms.size() / 2],
                ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath("history.sqlite");
    const HistoryPath where{"Plant", "Motor 4", "V-E"};
    const HistoryPath other{"Plant", "Motor 5", "U-E"};
    {
        HistoryConnection c;
        HistoryConnection::parse("sqlite:" + file, &c, nullptr);
        HistoryDatabase db;
        db.open(c);
        for (int i = 0; i < kTests; ++i)
            db.save(where, test(i));
        db.save(other, test(kTests));
    }
    const QString settings = dir.filePath("view.ini");
    QString error;
    HistoryAccess(settings).setSetting("sqlite:" + file, &error);
    HistoryWindow window(settings);
    window.resize(1280, 800);
    window.reload();

    std::vector<double> choose;
    std::vector<double> paint;
    std::vector<double> both;
    QImage image(window.trend()->size().expandedTo(QSize(640, 400)), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kRuns; ++i) {
        window.selectPoint(other); // away and back: the point is read from the database again
        QElapsedTimer t;
        t.start();
        window.selectPoint(where);
        choose.push_back(t.nsecsElapsed() / 1e6);
        if (window.tests().size() != kTests)
            std::printf("only %d tests shown\n", int(window.tests().size()));

        t.restart();
        QPainter p(&image);
        TrendChart::paint(p, image.rect(), window.trend()->data());
        p.end();
        paint.push_back(t.nsecsElapsed() / 1e6);
        both.push_back(choose.back() + paint.back());
    }
    print("choose a point of 1,000 tests (query, flags, table, trend)", choose);
    print("paint its trend", paint);
    print("both", both);
    return 0;
}
