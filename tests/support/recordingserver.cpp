/*
 * Each RecordingServer appends every call, property write and query it gets to a RecordingLog that
 * it shares with other servers, then adds its own release line when destroyed. A query hands out a
 * new server on the same log, so one entries list holds the whole conversation in order. The log
 * also decides the answers: SaveAs's result or refusal, and which numbered query of a name returns
 * null.
 */
#include "recordingserver.h"

RecordingServer::RecordingServer(std::shared_ptr<RecordingLog> log, const QString& label)
    : m_log(std::move(log)), m_label(label)
{
}

RecordingServer::~RecordingServer()
{
    // Shared ownership keeps the log alive past this object, so this line comes whenever the last
    // holder drops the server.
    m_log->entries << QStringLiteral("release %1").arg(m_label);
}

QString RecordingServer::describe(const QVariant& v)
{
    if (v.userType() == QMetaType::QVariantList) {
        const QVariantList rows = v.toList();
        // The column count comes from the first row only: 3 rows of 2 give "list[3x2]", and an
        // empty list gives "list[0x0]".
        const int columns = rows.isEmpty() ? 0 : rows.first().toList().size();
        return QStringLiteral("list[%1x%2]").arg(rows.size()).arg(columns);
    }
    if (v.userType() == QMetaType::QString)
        return QStringLiteral("QString:\"%1\"").arg(v.toString());
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
}

QString RecordingServer::describe(const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& a : args)
        parts << describe(a);
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

QVariant RecordingServer::invoke(const QByteArray& function, const QVariantList& args, bool* ok)
{
    m_log->entries
        << QStringLiteral("%1 call %2 %3").arg(m_label, QString::fromLatin1(function), describe(args));
    *ok = true;
    if (isMember(function, "SaveAs")) {
        *ok = !m_log->refuseSaveAs;
        return m_log->refuseSaveAs ? QVariant() : m_log->saveAsResult;
    }
    return QVariant();
}

bool RecordingServer::put(const QByteArray& property, const QVariant& value)
{
    m_log->entries << QStringLiteral("%1 put %2 %3")
                          .arg(m_label, QString::fromLatin1(property), describe(QVariantList{value}));
    if (value.userType() == QMetaType::QVariantList)
        m_log->lastMatrix = value;
    return true;
}

std::shared_ptr<AxDispatch> RecordingServer::query(const QByteArray& function, const QVariantList& args)
{
    const QString name = QString::fromLatin1(function);
    // The count rises before the failure check, so "Workbooks#2" fails the second query. A failed
    // query still counts, but it uses no id, so the next object handed out keeps the next number.
    const int count = ++m_log->queryCounts[name];
    QString entry = QStringLiteral("%1 query %2 %3 -> ").arg(m_label, name, describe(args));
    if (m_log->failingQueries.contains(QStringLiteral("%1#%2").arg(name).arg(count))) {
        m_log->entries << entry + QStringLiteral("null");
        return nullptr;
    }
    const QString child = QStringLiteral("o%1").arg(++m_log->nextId);
    m_log->entries << entry + child;
    return std::make_shared<RecordingServer>(m_log, child);
}
