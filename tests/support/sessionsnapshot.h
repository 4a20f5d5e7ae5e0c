/*
 * of() reads a live Widget's two record models and the first line of its two named charts.
 * ofJournal() replays a journal file into fresh DataModel and DataModelVolt objects and reads
 * their rows the same way, so the row lists of both snapshots compare line by line. A row is its
 * cells joined by '|', and a point is time, value and label. A journal snapshot leaves both point
 * lists empty. skipped holds the reader's count of skipped entries, or -1 when the file cannot be
 * opened.
 */
#pragma once

// What a window's tables and charts show, cell by cell and point by point, and what a session
// journal says they held: two snapshots to compare after a run, a replay or a reopen.
#include "chartline.h"
#include "chartpoint.h"
#include "datamodel.h"
#include "datamodelvolt.h"
#include "dmmchart.h"
#include "journalentry.h"
#include "journalreader.h"
#include "widget.h"

#include <QFile>
#include <QStackedWidget>
#include <QStringList>

struct SessionSnapshot
{
    QStringList resistanceRows;
    QStringList voltageRows;
    QStringList resistancePoints;
    QStringList voltagePoints;
    int skipped = 0;

    // Only the model's top-level rows are read, each cell through data()'s default display role.
    static QStringList rows(const QAbstractItemModel& model)
    {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    static QStringList points(const DMMChart* chart)
    {
        QStringList points;
        // Only the chart's first line is read; a chart with no lines gives an empty list.
        const ChartLine* line = chart->lineCount() > 0 ? chart->line(0) : nullptr;
        if (!line)
            return points;
        // The time keeps its milliseconds, and 17 significant digits print every distinct double
        // differently, so values one bit apart do not compare equal as text.
        for (const ChartPoint* p : line->points())
            points << QStringLiteral("%1|%2|%3")
                          .arg(p->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                          .arg(p->value, 0, 'g', 17)
                          .arg(p->label.toString());
        return points;
    }

    static SessionSnapshot of(const Widget& w)
    {
        SessionSnapshot s;
        s.resistanceRows = rows(*w.resistanceRecords());
        s.voltageRows = rows(*w.voltageRecords());
        s.resistancePoints = points(w.findChild<DMMChart*>(QStringLiteral("chart")));
        s.voltagePoints = points(w.findChild<DMMChart*>(QStringLiteral("chartVolt")));
        return s;
    }

    // The rows a journal says the tables held at its end, through models of the tables' own.
    static SessionSnapshot ofJournal(const QString& path)
    {
        SessionSnapshot s;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // -1 tells an unreadable file apart from a journal with nothing skipped.
            s.skipped = -1;
            return s;
        }
        DataModel resistance;
        DataModelVolt voltage;
        JournalReader reader(&file);
        JournalEntry entry;
        while (reader.next(&entry)) {
            // A Delete entry empties the table of its mode: mode 1 is the voltage table, and any
            // other mode is the resistance table.
            if (entry.type == JournalEntry::Type::Delete) {
                if (entry.mode == 1)
                    voltage.clearData();
                else
                    resistance.clearData();
            } else if (entry.mode == 1) {
                // The entry gives up its record to the model here.
                voltage.addData(entry.record.release());
            } else {
                resistance.addData(entry.record.release());
            }
        }
        s.resistanceRows = rows(resistance);
        s.voltageRows = rows(voltage);
        // Read only after the loop, once the reader has reached the end of the file.
        s.skipped = reader.skipped();
        return s;
    }
};
