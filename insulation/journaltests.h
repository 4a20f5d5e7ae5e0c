#pragma once

#include "insulationtest.h"

#include <QString>
#include <QVector>

// The tests of a session journal together with the lines each came from, so that a report
// can name them and their SHA-256. Lines are split at line feeds (journals write no line break
// inside a field); each is read as the journal reader reads it and fed to a TestFinder. A
// test's lines run from the first to the last line that gave it a reading.
class JournalTests
{
public:
    struct Lines
    {
        int first = 0; // 1-based
        int last = 0;
        QString sha256; // hex, of the bytes of those lines with their line ends
    };

    // False with the reason when the file cannot be read or holds no journal entry.
    bool read(const QString& path, QString* error);

    const QVector<InsulationTest>& tests() const { return m_tests; }
    const QVector<Lines>& lines() const { return m_lines; }

private:
    QVector<InsulationTest> m_tests;
    QVector<Lines> m_lines;
};
