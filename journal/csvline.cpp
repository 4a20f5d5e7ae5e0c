/*
 * Writes and splits single CSV records. join quotes only fields that need it and doubles their
 * quotes; split reads the bytes once and writes into the caller's list in place, overwriting and
 * then trimming entries rather than clearing them.
 */
#include "csvline.h"

namespace {

bool needsQuotes(const QString& field)
{
    // Empty fields are written unquoted, so an empty and a null string both come out as nothing
    // between commas.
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

// {"a,b", "x"} becomes "a,b" in quotes followed by ,x and CRLF; a field say "hi" becomes "say
// ""hi""" inside outer quotes.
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

namespace {

// As QString::fromUtf8(QByteArray) makes it: null when empty, cut at a NUL byte.
QString fieldText(const char* begin, int size)
{
    return size == 0 ? QString() : QString::fromUtf8(begin, int(qstrnlen(begin, uint(size))));
}

void setField(QStringList* fields, int index, QString text)
{
    // Existing entries are overwritten in place and the list grows only past its current size.
    if (index < fields->size())
        (*fields)[index] = std::move(text);
    else
        fields->append(std::move(text));
}

} // namespace

bool CsvLine::split(const QByteArray& record, QStringList* fields)
{
    // The list's storage is kept from record to record: a journal is split a million times.
    int count = 0;
    const char* const data = record.constData();
    const int n = record.size();
    int i = 0;
    for (;;) {
        // A quote opens a quoted field only as the field's first byte.
        if (i < n && data[i] == '"') {
            // Quoted: quotes doubled inside, nothing but a comma or the end after the closing one.
            QByteArray field;
            bool closed = false;
            for (++i; i < n; ++i) {
                if (data[i] != '"') {
                    field += data[i];
                } else if (i + 1 < n && data[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            // An unclosed quote, or text after the closing one such as "ab"c, rejects the whole
            // record.
            if (!closed || (i < n && data[i] != ','))
                return false;
            setField(fields, count++, QString::fromUtf8(field));
        } else {
            const int start = i;
            while (i < n && data[i] != ',' && data[i] != '"')
                ++i;
            if (i < n && data[i] == '"')
                return false;
            setField(fields, count++, fieldText(data + start, i - start));
        }
        // A trailing comma gives one more, empty field: a, splits into "a" and a null string, and
        // an empty record into one null field.
        if (i >= n)
            break;
        ++i; // the comma
    }
    // Entries left over from a longer earlier record are removed here, so the list ends with
    // exactly this record's fields.
    fields->erase(fields->begin() + count, fields->end());
    return true;
}
