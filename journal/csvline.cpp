#include "csvline.h"

namespace {

bool needsQuotes(const QString& field)
{
    if (field.isEmpty())
        return false;
    if (field.front().isSpace() || field.back().isSpace())
        return true;
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

QByteArray CsvLine::join(const QStringList& fields)
{
    QByteArray line;
    line.reserve(256);
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const QString& field = fields.at(i);
        if (needsQuotes(field)) {
            QString quoted = field;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += '"';
            line += quoted.toUtf8();
            line += '"';
        } else {
            line += field.toUtf8();
        }
    }
    line += "\r\n";
    return line;
}

bool CsvLine::split(const QByteArray& record, QStringList* fields)
{
    fields->clear();
    QByteArray field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field's closing quote has been seen
    const int n = record.size();
    for (int i = 0; i < n; ++i) {
        const char c = record.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && record.at(i + 1) == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == ',') {
            fields->append(QString::fromUtf8(field));
            field.clear();
            wasQuoted = false;
        } else if (wasQuoted) {
            return false;
        } else if (c == '"') {
            if (!field.isEmpty())
                return false;
            quoted = true;
        } else {
            field += c;
        }
    }
    if (quoted)
        return false;
    fields->append(QString::fromUtf8(field));
    return true;
}
