#pragma once

#include "axdispatch.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <memory>

// What a recording automation server saw, and how it should answer.
struct RecordingLog
{
    QStringList entries;
    QVariant saveAsResult = true;
    // SaveAs is refused as an unknown or failing member (an exception, in COM terms).
    bool refuseSaveAs = false;
    // "Workbooks#1" makes the first query of "Workbooks" hand out no object.
    QSet<QString> failingQueries;
    // The last list written to a Value property.
    QVariant lastMatrix;

    int nextId = 0;
    QHash<QString, int> queryCounts;
};

// An automation object that accepts every call and logs it as
// "<object> call|put|query <function> (<type:value>, ...)[ -> <new object>]", and its release as
// "release <object>". The application is "app", objects it hands out "o1", "o2", ...
class RecordingServer : public AxDispatch
{
public:
    RecordingServer(std::shared_ptr<RecordingLog> log, const QString& label);
    ~RecordingServer() override;

    QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) override;
    bool put(const QByteArray& property, const QVariant& value) override;
    std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) override;

    static QString describe(const QVariant& v);
    static QString describe(const QVariantList& args);

private:
    std::shared_ptr<RecordingLog> m_log;
    QString m_label;
};
