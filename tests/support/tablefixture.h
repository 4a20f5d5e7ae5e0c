#pragma once

#include <QStringList>

#include <memory>

class DataModel;
class DataModelVolt;
class QAbstractItemModel;

// Record tables as the export sees them, filled with varied rows: live and stored readings,
// a few with an unknown data type (empty time and type cells), values with trailing zeros and
// non-ASCII text.
class TableFixture
{
public:
    static std::unique_ptr<DataModel> resistance(int rows);
    static std::unique_ptr<DataModelVolt> voltage(int rows);

    static QStringList resistanceHeaders();
    static QStringList voltageHeaders();

    // Either kind, for tests that run over both.
    static std::unique_ptr<QAbstractItemModel> table(bool resistance, int rows);
    static QStringList headers(bool resistance);
};
