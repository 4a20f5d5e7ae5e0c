#include "biffwriter.h"

#include "compoundfilewriter.h"
#include "workbookdata.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
enum RecordType : quint16
{
    rtBof = 0x0809,
    rtEof = 0x000A,
    rtCodePage = 0x0042,
    rtWindow1 = 0x003D,
    rtDate1904 = 0x0022,
    rtFont = 0x0031,
    rtFormat = 0x041E,
    rtXf = 0x00E0,
    rtStyle = 0x0293,
    rtBoundSheet = 0x0085,
    rtSst = 0x00FC,
    rtExtSst = 0x00FF,
    rtContinue = 0x003C,
    rtColInfo = 0x007D,
    rtDimensions = 0x0200,
    rtWindow2 = 0x023E,
    rtLabelSst = 0x00FD,
    rtNumber = 0x0203,
    rtBoolErr = 0x0205,
    rtBlank = 0x0201,
};

const int kFirstUserFormat = 164;
const int kStyleXfCount = 15;
const int kDefaultCellXf = 15;

void put8(QByteArray& b, quint8 v)
{
    b.append(char(v));
}

void put16(QByteArray& b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void putDouble(QByteArray& b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char raw[8];
    qToLittleEndian(bits, raw);
    b.append(raw, 8);
}

void patch16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void patch32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

bool needsHighBytes(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

void putChars(QByteArray& b, const QChar* chars, int count, bool wide)
{
    for (int i = 0; i < count; ++i) {
        if (wide)
            put16(b, chars[i].unicode());
        else
            put8(b, quint8(chars[i].unicode()));
    }
}

// Record data past kMaxRecordData goes on in CONTINUE records.
void record(QByteArray& out, quint16 type, const QByteArray& data)
{
    int pos = 0;
    quint16 t = type;
    do {
        const int len = std::min(int(data.size()) - pos, BiffWriter::kMaxRecordData);
        put16(out, t);
        put16(out, quint16(len));
        out.append(data.constData() + pos, len);
        pos += len;
        t = rtContinue;
    } while (pos < data.size());
}

QByteArray bof(quint16 substream)
{
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, substream);
    put16(d, 0x0DBB); // build
    put16(d, 0x07CC); // year
    put32(d, 0);
    put32(d, 0x00000006); // lowest BIFF version that reads this file
    return d;
}

QByteArray font(quint16 weight)
{
    QByteArray d;
    put16(d, 200);    // 10 pt in twips
    put16(d, 0);      // no italic, strike-out, ...
    put16(d, 0x7FFF); // automatic colour
    put16(d, weight);
    put16(d, 0); // no super/subscript
    put8(d, 0);  // no underline
    put8(d, 0);  // family
    put8(d, 0);  // character set
    put8(d, 0);
    const QString name = QStringLiteral("Arial");
    put8(d, quint8(name.size()));
    put8(d, 0);
    putChars(d, name.constData(), name.size(), false);
    return d;
}

QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes)
{
    QByteArray d;
    put16(d, fontIndex);
    put16(d, formatIndex);
    // locked; a style has no parent (0xFFF), a cell format inherits from the Normal style (0)
    put16(d, style ? 0xFFF5 : 0x0001);
    put8(d, 0x20); // general alignment, bottom
    put8(d, 0);    // no rotation
    put8(d, 0);    // no indent, no shrink
    put8(d, usedAttributes);
    put32(d, 0);      // no borders
    put32(d, 0);      // no diagonal, no pattern
    put16(d, 0x20C0); // pattern colours: automatic foreground and background
    return d;
}

QByteArray shortString(const QString& s)
{
    QByteArray d;
    const bool wide = needsHighBytes(s);
    put8(d, quint8(s.size()));
    put8(d, wide ? 1 : 0);
    putChars(d, s.constData(), s.size(), wide);
    return d;
}

QByteArray longString(const QString& s)
{
    QByteArray d;
    const bool wide = needsHighBytes(s);
    put16(d, quint16(s.size()));
    put8(d, wide ? 1 : 0);
    putChars(d, s.constData(), s.size(), wide);
    return d;
}

int builtinFormat(const QString& format)
{
    static const QHash<QString, int> builtin{
        {QStringLiteral("General"), 0},   {QStringLiteral("0"), 1},
        {QStringLiteral("0.00"), 2},      {QStringLiteral("#,##0"), 3},
        {QStringLiteral("#,##0.00"), 4},  {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10},    {QStringLiteral("0.00E+00"), 11},
        {QStringLiteral("m/d/yyyy"), 14}, {QStringLiteral("h:mm"), 20},
        {QStringLiteral("h:mm:ss"), 21},  {QStringLiteral("m/d/yyyy h:mm"), 22},
        {QStringLiteral("@"), 49},
    };
    return builtin.value(format, -1);
}

// True for formats that show numbers as dates or times: y, d, h or s outside quoted or escaped
// text and outside bracketed colour/condition sections.
bool isDateFormat(const QString& format)
{
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            const char l = c.toLower().toLatin1();
            if (l == 'y' || l == 'd' || l == 'h' || l == 's')
                return true;
        }
    }
    return false;
}

bool hasContent(const SheetCell& c)
{
    return c.type != SheetCell::Empty || c.format != 0;
}

struct SheetPart
{
    int sheet;
    int firstRow; // 0-based row of the source sheet
    QString name;
};

// Shared strings in BIFF8: a string's header never splits; its characters may, and each
// continuation starts with a byte that says whether the characters that follow are 8 or 16 bit.
class SstWriter
{
public:
    explicit SstWriter(QByteArray& out) : m_out(out) {}

    void write(const QVector<QString>& strings, quint32 total, QByteArray* extSst)
    {
        const int perBucket = std::max(8, int((strings.size() + 127) / 128));
        QByteArray buckets;
        begin(rtSst);
        put32(m_out, total);
        put32(m_out, quint32(strings.size()));
        for (int i = 0; i < strings.size(); ++i) {
            const QString& s = strings.at(i);
            const bool wide = needsHighBytes(s);
            const int charSize = wide ? 2 : 1;
            if (room() < 3 + (s.isEmpty() ? 0 : charSize))
                next();
            if (i % perBucket == 0) {
                put32(buckets, quint32(m_out.size()));
                put16(buckets, quint16(m_out.size() - m_start));
                put16(buckets, 0);
            }
            put16(m_out, quint16(s.size()));
            put8(m_out, wide ? 1 : 0);
            int pos = 0;
            while (pos < s.size()) {
                const int fit = room() / charSize;
                if (fit == 0) {
                    next();
                    put8(m_out, wide ? 1 : 0);
                    continue;
                }
                const int take = std::min(fit, int(s.size()) - pos);
                putChars(m_out, s.constData() + pos, take, wide);
                pos += take;
                if (pos < s.size()) {
                    next();
                    put8(m_out, wide ? 1 : 0);
                }
            }
        }
        finish();
        extSst->clear();
        put16(*extSst, quint16(perBucket));
        extSst->append(buckets);
    }

private:
    int room() const { return BiffWriter::kMaxRecordData - (m_out.size() - m_start - 4); }
    void begin(quint16 type)
    {
        m_start = m_out.size();
        put16(m_out, type);
        put16(m_out, 0);
    }
    void finish() { patch16(m_out, m_start + 2, quint16(m_out.size() - m_start - 4)); }
    void next()
    {
        finish();
        begin(rtContinue);
    }

    QByteArray& m_out;
    int m_start = 0;
};
} // namespace

QByteArray BiffWriter::workbookStream(const WorkbookData& book, QString* error)
{
    // Cells right of the last column cannot be written; refuse rather than drop them.
    for (int s = 0; s < book.sheetCount(); ++s) {
        const SheetData& sheet = book.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            const std::vector<SheetCell>& row = sheet.row(r);
            for (size_t c = kMaxColumns; c < row.size(); ++c) {
                if (hasContent(row[c])) {
                    if (error)
                        *error = QStringLiteral("sheet \"%1\" has cells right of column IV")
                                     .arg(book.sheetName(s));
                    return QByteArray();
                }
            }
        }
    }

    // Number formats: built-in ones by their fixed number, the others from 164 on; one cell XF
    // per format in use.
    QHash<QString, int> formatId;
    QVector<QString> userFormats;
    QVector<int> xfFormats; // format id of each cell XF after the default one
    QVector<QVector<quint16>> sheetXf(book.sheetCount());
    for (int s = 0; s < book.sheetCount(); ++s) {
        const QStringList& formats = book.sheet(s).formats();
        for (const QString& f : formats) {
            int id = formatId.value(f, -1);
            if (id < 0) {
                id = builtinFormat(f);
                if (id < 0) {
                    id = kFirstUserFormat + userFormats.size();
                    userFormats << f;
                }
                formatId.insert(f, id);
            }
            int xfIndex = kDefaultCellXf;
            if (id != 0) {
                int k = xfFormats.indexOf(id);
                if (k < 0) {
                    k = xfFormats.size();
                    xfFormats << id;
                }
                xfIndex = kDefaultCellXf + 1 + k;
            }
            sheetXf[s] << quint16(xfIndex);
        }
    }

    // Shared strings, in order of first use.
    QHash<QString, quint32> stringIndex;
    QVector<QString> strings;
    quint32 stringCells = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const SheetData& sheet = book.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (const SheetCell& c : sheet.row(r)) {
                if (c.type != SheetCell::Text)
                    continue;
                ++stringCells;
                if (!stringIndex.contains(c.text)) {
                    stringIndex.insert(c.text, quint32(strings.size()));
                    strings << c.text;
                }
            }
        }
    }

    // Worksheets as the file holds them, long sheets split every kMaxRows rows.
    QVector<SheetPart> parts;
    QStringList usedNames;
    for (int s = 0; s < book.sheetCount(); ++s)
        usedNames << book.sheetName(s).toLower();
    for (int s = 0; s < book.sheetCount(); ++s) {
        const int rows = book.sheet(s).rowCount();
        const int count = std::max(1, (rows + kMaxRows - 1) / kMaxRows);
        for (int p = 0; p < count; ++p) {
            QString name = book.sheetName(s);
            for (int n = p + 1; p > 0; ++n) {
                const QString suffix = QStringLiteral(" (%1)").arg(n);
                name = book.sheetName(s).left(WorkbookData::kMaxSheetNameLength - suffix.size()) + suffix;
                if (!usedNames.contains(name.toLower()))
                    break;
            }
            if (p > 0)
                usedNames << name.toLower();
            parts << SheetPart{s, p * kMaxRows, name};
        }
    }

    // Globals.
    QByteArray out;
    out.reserve(1 << 16);
    record(out, rtBof, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200); // texts are UTF-16
        record(out, rtCodePage, d);
    }
    {
        QByteArray d;
        put16(d, 0);
        put16(d, 0);
        put16(d, 0x3000);
        put16(d, 0x1E00);
        put16(d, 0x0038); // scroll bars and sheet tabs shown
        put16(d, 0);      // first sheet active
        put16(d, 0);
        put16(d, 1); // one sheet selected
        put16(d, 600);
        record(out, rtWindow1, d);
    }
    {
        QByteArray d;
        put16(d, 0); // 1900 date system
        record(out, rtDate1904, d);
    }
    // Five fonts; by tradition there is no font 4, so index 4 is never referenced.
    record(out, rtFont, font(400));
    record(out, rtFont, font(700));
    record(out, rtFont, font(400));
    record(out, rtFont, font(700));
    record(out, rtFont, font(400));
    for (int i = 0; i < userFormats.size(); ++i) {
        QByteArray d;
        put16(d, quint16(kFirstUserFormat + i));
        d.append(longString(userFormats.at(i)));
        record(out, rtFormat, d);
    }
    // 15 style XFs (Normal and the built-in placeholders), the default cell XF, then ours.
    record(out, rtXf, xf(0, 0, true, 0x00));
    for (int i = 1; i < kStyleXfCount; ++i)
        record(out, rtXf, xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4));
    record(out, rtXf, xf(0, 0, false, 0x00));
    for (int id : xfFormats)
        record(out, rtXf, xf(0, quint16(id), false, 0x04)); // number format set here
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style on XF 0
        put8(d, 0);       // Normal
        put8(d, 0xFF);
        record(out, rtStyle, d);
    }
    QVector<int> sheetOffsetAt;
    for (const SheetPart& part : parts) {
        QByteArray d;
        put32(d, 0); // patched below
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        d.append(shortString(part.name));
        sheetOffsetAt << out.size() + 4;
        record(out, rtBoundSheet, d);
    }
    QByteArray extSst;
    SstWriter(out).write(strings, stringCells, &extSst);
    record(out, rtExtSst, extSst);
    record(out, rtEof, QByteArray());

    // Worksheets.
    for (int p = 0; p < parts.size(); ++p) {
        const SheetPart& part = parts.at(p);
        const SheetData& sheet = book.sheet(part.sheet);
        const QVector<quint16>& xfOf = sheetXf.at(part.sheet);
        const int endRow = std::min(sheet.rowCount(), part.firstRow + kMaxRows);
        patch32(out, sheetOffsetAt.at(p), quint32(out.size()));
        record(out, rtBof, bof(0x0010));

        int rowMin = -1, rowMax = -1, colMin = kMaxColumns, colMax = -1;
        QVector<int> dateColumnWidth(kMaxColumns, 0);
        for (int r = part.firstRow; r < endRow; ++r) {
            const std::vector<SheetCell>& row = sheet.row(r);
            const int n = std::min(int(row.size()), kMaxColumns);
            for (int c = 0; c < n; ++c) {
                const SheetCell& cell = row[size_t(c)];
                if (!hasContent(cell))
                    continue;
                if (rowMin < 0)
                    rowMin = r - part.firstRow;
                rowMax = r - part.firstRow;
                colMin = std::min(colMin, c);
                colMax = std::max(colMax, c);
                if (cell.type == SheetCell::Number) {
                    const QString f = sheet.format(cell.format);
                    // Like the spreadsheet, widen a column so that its dates do not show as ####.
                    if (isDateFormat(f))
                        dateColumnWidth[c] = std::max(dateColumnWidth[c], std::max(int(f.size()), 16) + 2);
                }
            }
        }
        for (int c = 0; c < kMaxColumns; ++c) {
            if (dateColumnWidth[c] == 0)
                continue;
            QByteArray d;
            put16(d, quint16(c));
            put16(d, quint16(c));
            put16(d, quint16(std::min(dateColumnWidth[c], 255) * 256));
            put16(d, kDefaultCellXf);
            put16(d, 0);
            put16(d, 0);
            record(out, rtColInfo, d);
        }
        {
            QByteArray d;
            put32(d, rowMin < 0 ? 0 : quint32(rowMin));
            put32(d, rowMin < 0 ? 0 : quint32(rowMax + 1));
            put16(d, rowMin < 0 ? 0 : quint16(colMin));
            put16(d, rowMin < 0 ? 0 : quint16(colMax + 1));
            put16(d, 0);
            record(out, rtDimensions, d);
        }
        QByteArray d;
        for (int r = part.firstRow; r < endRow; ++r) {
            const std::vector<SheetCell>& row = sheet.row(r);
            const int n = std::min(int(row.size()), kMaxColumns);
            const quint16 rw = quint16(r - part.firstRow);
            for (int c = 0; c < n; ++c) {
                const SheetCell& cell = row[size_t(c)];
                if (!hasContent(cell))
                    continue;
                d.clear();
                put16(d, rw);
                put16(d, quint16(c));
                put16(d, xfOf.at(cell.format));
                switch (cell.type) {
                case SheetCell::Text:
                    put32(d, stringIndex.value(cell.text));
                    record(out, rtLabelSst, d);
                    break;
                case SheetCell::Number:
                    putDouble(d, cell.number);
                    record(out, rtNumber, d);
                    break;
                case SheetCell::Boolean:
                    put8(d, cell.number != 0 ? 1 : 0);
                    put8(d, 0); // a truth value, not an error
                    record(out, rtBoolErr, d);
                    break;
                case SheetCell::Empty:
                    record(out, rtBlank, d);
                    break;
                }
            }
        }
        {
            QByteArray w;
            // grid, headers, zeros, automatic grid colour, outline symbols; the first sheet is
            // the selected one on show
            put16(w, p == 0 ? 0x06B6 : 0x00B6);
            put16(w, 0);
            put16(w, 0);
            put16(w, 64); // automatic header colour
            put16(w, 0);
            put16(w, 0);
            put16(w, 0);
            put16(w, 0);
            put16(w, 0);
            record(out, rtWindow2, w);
        }
        record(out, rtEof, QByteArray());
    }

    // Readers stop at the last EOF; the zeros only keep the stream out of the mini stream.
    if (out.size() < kMinStreamSize)
        out.append(QByteArray(kMinStreamSize - out.size(), '\0'));
    return out;
}

bool BiffWriter::saveWorkbook(const WorkbookData& book, const QString& path, QString* error)
{
    QString why;
    const QByteArray stream = workbookStream(book, &why);
    if (stream.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const QByteArray file = CompoundFileWriter::build(QStringLiteral("Workbook"), stream);
    if (QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("%1 is a directory").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // QSaveFile writes beside the target and renames on commit: a failed write (full disk, no
    // permission) leaves no half-written workbook behind.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}
