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
enum class RecordType : quint16
{
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    Date1904 = 0x0022,
    Font = 0x0031,
    Format = 0x041E,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    ExtSst = 0x00FF,
    Continue = 0x003C,
    ColInfo = 0x007D,
    Dimensions = 0x0200,
    Window2 = 0x023E,
    LabelSst = 0x00FD,
    Number = 0x0203,
    BoolErr = 0x0205,
    Blank = 0x0201,
};

// BOF substream types.
constexpr quint16 kGlobalsSubstream = 0x0005;
constexpr quint16 kWorksheetSubstream = 0x0010;

constexpr int kFirstUserFormat = 164;
constexpr int kStyleXfCount = 15;
constexpr int kDefaultCellXf = 15;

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

// A string as records outside the SST hold it: the character count (one byte in sheet and font
// names, two in number formats), a flag for 8- or 16-bit characters, the characters. Latin-1
// texts go as 8-bit characters, which halves them.
enum class CountWidth
{
    Byte,
    Word
};

void putString(QByteArray& b, const QString& s, CountWidth width)
{
    const bool wide = needsHighBytes(s);
    if (width == CountWidth::Byte)
        put8(b, quint8(s.size()));
    else
        put16(b, quint16(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s.constData(), s.size(), wide);
}

// Record data past kMaxRecordData goes on in CONTINUE records.
void record(QByteArray& out, RecordType type, const QByteArray& data)
{
    int pos = 0;
    RecordType t = type;
    do {
        const int len = std::min(int(data.size()) - pos, BiffWriter::kMaxRecordData);
        put16(out, quint16(t));
        put16(out, quint16(len));
        out.append(data.constData() + pos, len);
        pos += len;
        t = RecordType::Continue;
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
    putString(d, QStringLiteral("Arial"), CountWidth::Byte);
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

// Cells right of the last column cannot be written; refuse rather than drop them.
bool fitsColumns(const WorkbookData& book, QString* error)
{
    for (int s = 0; s < book.sheetCount(); ++s) {
        const SheetData& sheet = book.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            const std::vector<SheetCell>& row = sheet.row(r);
            for (size_t c = BiffWriter::kMaxColumns; c < row.size(); ++c) {
                if (hasContent(row[c])) {
                    if (error)
                        *error = QStringLiteral("sheet \"%1\" has cells right of column IV")
                                     .arg(book.sheetName(s));
                    return false;
                }
            }
        }
    }
    return true;
}

// Number formats: built-in ones by their fixed number, the others from kFirstUserFormat on; one
// cell XF per format in use, shared by all sheets.
struct CellFormats
{
    QVector<QString> userFormats;      // numbered from kFirstUserFormat
    QVector<int> xfFormats;            // format id of each cell XF after the default one
    QVector<QVector<quint16>> sheetXf; // per sheet: the XF of each of its format indices
};

CellFormats collectFormats(const WorkbookData& book)
{
    CellFormats out;
    out.sheetXf.resize(book.sheetCount());
    QHash<QString, int> formatId;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const QStringList& formats = book.sheet(s).formats();
        for (const QString& f : formats) {
            int id = formatId.value(f, -1);
            if (id < 0) {
                id = builtinFormat(f);
                if (id < 0) {
                    id = kFirstUserFormat + out.userFormats.size();
                    out.userFormats << f;
                }
                formatId.insert(f, id);
            }
            int xfIndex = kDefaultCellXf;
            if (id != 0) {
                int k = out.xfFormats.indexOf(id);
                if (k < 0) {
                    k = out.xfFormats.size();
                    out.xfFormats << id;
                }
                xfIndex = kDefaultCellXf + 1 + k;
            }
            out.sheetXf[s] << quint16(xfIndex);
        }
    }
    return out;
}

// Text cells refer to the shared string table by index; each distinct text is stored once, in
// order of first use.
struct SharedStrings
{
    QVector<QString> strings;
    QHash<QString, quint32> index;
    quint32 cellCount = 0; // text cells in the workbook
};

SharedStrings collectStrings(const WorkbookData& book)
{
    SharedStrings out;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const SheetData& sheet = book.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (const SheetCell& c : sheet.row(r)) {
                if (c.type != SheetCell::Text)
                    continue;
                ++out.cellCount;
                if (!out.index.contains(c.text)) {
                    out.index.insert(c.text, quint32(out.strings.size()));
                    out.strings << c.text;
                }
            }
        }
    }
    return out;
}

// One worksheet as the file holds it: a source sheet, or kMaxRows of its rows.
struct SheetPart
{
    int sheet;
    int firstRow; // 0-based row of the source sheet
    int endRow;   // one past the last row of the source sheet in this part
    QString name;
};

// Long sheets are split every kMaxRows rows; the continuations get names no other sheet has.
QVector<SheetPart> splitSheets(const WorkbookData& book)
{
    QVector<SheetPart> parts;
    QStringList usedNames;
    for (int s = 0; s < book.sheetCount(); ++s)
        usedNames << book.sheetName(s).toLower();
    for (int s = 0; s < book.sheetCount(); ++s) {
        const int rows = book.sheet(s).rowCount();
        const int count = std::max(1, (rows + BiffWriter::kMaxRows - 1) / BiffWriter::kMaxRows);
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
            const int firstRow = p * BiffWriter::kMaxRows;
            parts << SheetPart{s, firstRow, std::min(rows, firstRow + BiffWriter::kMaxRows), name};
        }
    }
    return parts;
}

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
        begin(RecordType::Sst);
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
    void begin(RecordType type)
    {
        m_start = m_out.size();
        put16(m_out, quint16(type));
        put16(m_out, 0);
    }
    void finish() { patch16(m_out, m_start + 2, quint16(m_out.size() - m_start - 4)); }
    void next()
    {
        finish();
        begin(RecordType::Continue);
    }

    QByteArray& m_out;
    int m_start = 0;
};

// Globals step: the workbook-wide settings.
void writeWorkbookSettings(QByteArray& out)
{
    QByteArray codePage;
    put16(codePage, 1200); // texts are UTF-16
    record(out, RecordType::CodePage, codePage);

    QByteArray window;
    put16(window, 0);
    put16(window, 0);
    put16(window, 0x3000);
    put16(window, 0x1E00);
    put16(window, 0x0038); // scroll bars and sheet tabs shown
    put16(window, 0);      // first sheet active
    put16(window, 0);
    put16(window, 1); // one sheet selected
    put16(window, 600);
    record(out, RecordType::Window1, window);

    QByteArray dateSystem;
    put16(dateSystem, 0); // 1900 date system
    record(out, RecordType::Date1904, dateSystem);

    // Five fonts; by tradition there is no font 4, so index 4 is never referenced.
    for (quint16 weight : {400, 700, 400, 700, 400})
        record(out, RecordType::Font, font(weight));
}

// Globals step: the user number formats, the XFs and the Normal style.
void writeFormatsAndXfs(QByteArray& out, const CellFormats& formats)
{
    for (int i = 0; i < formats.userFormats.size(); ++i) {
        QByteArray d;
        put16(d, quint16(kFirstUserFormat + i));
        putString(d, formats.userFormats.at(i), CountWidth::Word);
        record(out, RecordType::Format, d);
    }
    // 15 style XFs (Normal and the built-in placeholders), the default cell XF, then ours.
    record(out, RecordType::Xf, xf(0, 0, true, 0x00));
    for (int i = 1; i < kStyleXfCount; ++i)
        record(out, RecordType::Xf, xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4));
    record(out, RecordType::Xf, xf(0, 0, false, 0x00));
    for (int id : formats.xfFormats)
        record(out, RecordType::Xf, xf(0, quint16(id), false, 0x04)); // number format set here

    QByteArray style;
    put16(style, 0x8000); // built-in style on XF 0
    put8(style, 0);       // Normal
    put8(style, 0xFF);
    record(out, RecordType::Style, style);
}

// Globals step: one BOUNDSHEET per worksheet. Returns where each record holds its worksheet's
// stream offset, which is known only once the worksheet is written.
QVector<int> writeSheetList(QByteArray& out, const QVector<SheetPart>& parts)
{
    QVector<int> offsetAt;
    for (const SheetPart& part : parts) {
        QByteArray d;
        put32(d, 0); // patched when the worksheet is written
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        putString(d, part.name, CountWidth::Byte);
        offsetAt << out.size() + 4;
        record(out, RecordType::BoundSheet, d);
    }
    return offsetAt;
}

// Globals step: the shared string table and its index for readers that seek.
void writeSharedStrings(QByteArray& out, const SharedStrings& strings)
{
    QByteArray extSst;
    SstWriter(out).write(strings.strings, strings.cellCount, &extSst);
    record(out, RecordType::ExtSst, extSst);
}

// The globals substream; returns the offsets to patch as writeSheetList does.
QVector<int> writeGlobals(QByteArray& out, const CellFormats& formats, const SharedStrings& strings,
                          const QVector<SheetPart>& parts)
{
    record(out, RecordType::Bof, bof(kGlobalsSubstream));
    writeWorkbookSettings(out);
    writeFormatsAndXfs(out, formats);
    const QVector<int> sheetOffsetAt = writeSheetList(out, parts);
    writeSharedStrings(out, strings);
    record(out, RecordType::Eof, QByteArray());
    return sheetOffsetAt;
}

// The cells of a worksheet in use, and the width its date columns need.
struct SheetExtent
{
    int rowMin = -1; // -1: no cell in use
    int rowMax = -1;
    int colMin = BiffWriter::kMaxColumns;
    int colMax = -1;
    QVector<int> dateColumnWidth = QVector<int>(BiffWriter::kMaxColumns, 0); // 0: not a date column
};

SheetExtent measure(const SheetData& sheet, const SheetPart& part)
{
    SheetExtent e;
    for (int r = part.firstRow; r < part.endRow; ++r) {
        const std::vector<SheetCell>& row = sheet.row(r);
        const int n = std::min(int(row.size()), BiffWriter::kMaxColumns);
        for (int c = 0; c < n; ++c) {
            const SheetCell& cell = row[size_t(c)];
            if (!hasContent(cell))
                continue;
            if (e.rowMin < 0)
                e.rowMin = r - part.firstRow;
            e.rowMax = r - part.firstRow;
            e.colMin = std::min(e.colMin, c);
            e.colMax = std::max(e.colMax, c);
            if (cell.type == SheetCell::Number) {
                const QString f = sheet.format(cell.format);
                // Like the spreadsheet, widen a column so that its dates do not show as ####.
                if (isDateFormat(f))
                    e.dateColumnWidth[c] = std::max(e.dateColumnWidth[c], std::max(int(f.size()), 16) + 2);
            }
        }
    }
    return e;
}

// Worksheet step: column widths and the used range.
void writeExtent(QByteArray& out, const SheetExtent& e)
{
    for (int c = 0; c < BiffWriter::kMaxColumns; ++c) {
        if (e.dateColumnWidth[c] == 0)
            continue;
        QByteArray d;
        put16(d, quint16(c));
        put16(d, quint16(c));
        put16(d, quint16(std::min(e.dateColumnWidth[c], 255) * 256));
        put16(d, kDefaultCellXf);
        put16(d, 0);
        put16(d, 0);
        record(out, RecordType::ColInfo, d);
    }
    const bool empty = e.rowMin < 0;
    QByteArray d;
    put32(d, empty ? 0 : quint32(e.rowMin));
    put32(d, empty ? 0 : quint32(e.rowMax + 1));
    put16(d, empty ? 0 : quint16(e.colMin));
    put16(d, empty ? 0 : quint16(e.colMax + 1));
    put16(d, 0);
    record(out, RecordType::Dimensions, d);
}

// Worksheet step: one record per cell in use, row by row.
void writeCells(QByteArray& out, const SheetData& sheet, const SheetPart& part, const QVector<quint16>& xfOf,
                const SharedStrings& strings)
{
    QByteArray d;
    for (int r = part.firstRow; r < part.endRow; ++r) {
        const std::vector<SheetCell>& row = sheet.row(r);
        const int n = std::min(int(row.size()), BiffWriter::kMaxColumns);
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
                put32(d, strings.index.value(cell.text));
                record(out, RecordType::LabelSst, d);
                break;
            case SheetCell::Number:
                putDouble(d, cell.number);
                record(out, RecordType::Number, d);
                break;
            case SheetCell::Boolean:
                put8(d, cell.number != 0 ? 1 : 0);
                put8(d, 0); // a truth value, not an error
                record(out, RecordType::BoolErr, d);
                break;
            case SheetCell::Empty:
                record(out, RecordType::Blank, d);
                break;
            }
        }
    }
}

// Worksheet step: how the sheet shows; the first sheet is the selected one on show.
void writeSheetWindow(QByteArray& out, bool selected)
{
    QByteArray d;
    // grid, headers, zeros, automatic grid colour, outline symbols, and when selected, the
    // selected and shown flags
    put16(d, selected ? 0x06B6 : 0x00B6);
    put16(d, 0);
    put16(d, 0);
    put16(d, 64); // automatic header colour
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    record(out, RecordType::Window2, d);
}

// One worksheet substream.
void writeWorksheet(QByteArray& out, const SheetData& sheet, const SheetPart& part,
                    const QVector<quint16>& xfOf, const SharedStrings& strings, bool selected)
{
    record(out, RecordType::Bof, bof(kWorksheetSubstream));
    writeExtent(out, measure(sheet, part));
    writeCells(out, sheet, part, xfOf, strings);
    writeSheetWindow(out, selected);
    record(out, RecordType::Eof, QByteArray());
}
} // namespace

QByteArray BiffWriter::workbookStream(const WorkbookData& book, QString* error)
{
    if (!fitsColumns(book, error))
        return QByteArray();

    const CellFormats formats = collectFormats(book);
    const SharedStrings strings = collectStrings(book);
    const QVector<SheetPart> parts = splitSheets(book);

    QByteArray out;
    out.reserve(1 << 16);
    const QVector<int> sheetOffsetAt = writeGlobals(out, formats, strings, parts);
    for (int p = 0; p < parts.size(); ++p) {
        const SheetPart& part = parts.at(p);
        patch32(out, sheetOffsetAt.at(p), quint32(out.size()));
        writeWorksheet(out, book.sheet(part.sheet), part, formats.sheetXf.at(part.sheet), strings, p == 0);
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
