#include "mydmm.h"

#include "ccharacter.h"
#include "dmmdata.h"
#include "framelayout.h"
#include "internpool.h"
#include "localtimecache.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QStringList>
#include <QTime>
#include <QTimerEvent>
#include <QVector>
#include <algorithm>
#include <iterator>

namespace {

namespace Live = FrameLayout::Live;
namespace Stored = FrameLayout::Stored;
using FrameLayout::Field;

constexpr int kStoredFrameSize = Stored::kSize;
constexpr int kLiveFrameSize = Live::kSize;
constexpr int kLiveRatiosOffset = Live::kAbsorptionRatio; // absorption ratio, then polarization index
// With this many bytes and no frame to cut, what is buffered is junk or a torn frame.
constexpr int kMaxUnframedBytes = 2 * kLiveFrameSize;
constexpr char kStoredHeader0 = Stored::kHeader0;
constexpr char kStoredHeader1 = Stored::kHeader1;
constexpr char kLiveHeader0 = Live::kHeader0;
constexpr char kLiveHeader1 = Live::kHeader1;
constexpr int kBlankDigit = FrameLayout::kBlankDigit;
constexpr int kShortLayoutMarker = Live::kShortLayout;

// Plausibility of a frame cut from a noisy line: the bytes every real frame carries in a known
// form. Digit bytes are 0..9 or blank (0x0A), with or without the decimal-point mark; the date and
// time bytes are plain digits; the resistance range is M, G or T. Everything else in a frame may
// take any value.
bool isDigitByte(quint8 b)
{
    const int high = b >> 4;
    return (b & 0x0F) <= kBlankDigit && (high == 0 || high == FrameLayout::kPointMark >> 4);
}

struct FieldRule
{
    int first;
    int last;
    enum Kind
    {
        Digits,
        ClockDigits,
        Range
    } kind;
};

constexpr FieldRule rule(const Field& field, FieldRule::Kind kind)
{
    return {field.first, field.last(), kind};
}

// The marker byte is the last preset digit or the short-layout marker; either way the bytes from
// the voltage reading up to it are digits.
const FieldRule kLiveRules[] = {rule(Live::kOutputVoltage, FieldRule::Digits),
                                rule(Live::kReading, FieldRule::Digits),
                                {Live::kRange, Live::kRange, FieldRule::Range},
                                rule(Live::kClock, FieldRule::ClockDigits),
                                rule(Live::kCurrent, FieldRule::Digits),
                                {Live::kVoltageReading.first, Live::kLayoutMarker - 1, FieldRule::Digits}};
const FieldRule kStoredRules[] = {rule(Stored::kReading, FieldRule::Digits),
                                  {Stored::kRange, Stored::kRange, FieldRule::Range},
                                  rule(Stored::kClock, FieldRule::ClockDigits)};
constexpr int kMaxRange = 2;
// Where the reading ends: a live candidate whose bytes up to here pass and later ones fail is the
// head of a real frame with something else behind it; one that fails earlier is cut as ever. A
// stored candidate that fails anywhere is taken for a torn frame.
constexpr int kLiveReadingEnd = Live::kRange + 1;
constexpr int kStoredReadingEnd = 0;

// The first of the available bytes of a frame of length bytes at data that no real frame carries,
// or -1 when all of them could come from the tester.
int firstImpossibleByte(const char* data, int length, int available)
{
    const bool live = length == kLiveFrameSize;
    int first = -1;
    const auto note = [&first](int i) {
        if (first < 0 || i < first)
            first = i;
    };
    const FieldRule* begin = live ? std::begin(kLiveRules) : std::begin(kStoredRules);
    const FieldRule* end = live ? std::end(kLiveRules) : std::end(kStoredRules);
    for (const FieldRule* rule = begin; rule != end; ++rule) {
        for (int i = rule->first; i <= rule->last && i < available; ++i) {
            const quint8 b = static_cast<quint8>(data[i]);
            const bool ok = rule->kind == FieldRule::Digits        ? isDigitByte(b)
                            : rule->kind == FieldRule::ClockDigits ? b <= 9
                                                                   : b <= kMaxRange;
            if (!ok) {
                note(i);
                break;
            }
        }
    }
    if (live && available == kLiveFrameSize) {
        const quint8 marker = static_cast<quint8>(data[Live::kLayoutMarker]);
        if (marker != kShortLayoutMarker && !isDigitByte(marker))
            note(Live::kLayoutMarker);
    }
    return first;
}

bool plausibleFrame(const char* data, int length, int available)
{
    return firstImpossibleByte(data, length, available) < 0;
}

bool debugEnabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

// "AB CD 01 ": two upper-case hex digits and a blank per byte.
QString hexDump(const char* data, int len)
{
    QString text;
    text.reserve(3 * len);
    for (int i = 0; i < len; ++i)
        text += QString::asprintf("%02x ", static_cast<unsigned>(static_cast<quint8>(data[i])));
    return text.toUpper();
}

void traceBytes(const QString& label, const char* data, int len)
{
    if (debugEnabled())
        qDebug().noquote() << label + hexDump(data, len);
}

// The frame as unsigned bytes; a short frame reads as if padded with zeros.
class FrameBytes
{
public:
    FrameBytes(const QByteArray& frame, int size) : m_bytes(frame.leftJustified(size, '\0', true)) {}
    int operator[](int i) const { return static_cast<quint8>(m_bytes.at(i)); }
    int signedAt(int i) const { return static_cast<qint8>(m_bytes.at(i)); }

    // One character per digit byte: '0' plus the low nibble, then '.' when the high nibble is 5.
    QString digits(const Field& field, bool withPoints) const
    {
        QString text;
        for (int i = field.first; i <= field.last(); ++i) {
            const int b = (*this)[i];
            text += QChar(0x30 + (b & 0x0F));
            if (withPoints && (b >> 4) == FrameLayout::kPointMark >> 4)
                text += QLatin1Char('.');
        }
        return text;
    }

    bool allBlank(const Field& field) const
    {
        for (int i = field.first; i <= field.last(); ++i) {
            if ((*this)[i] != kBlankDigit)
                return false;
        }
        return true;
    }

    // Twelve one-digit bytes: year, month, day, hour, minute, second, tens first.
    QDateTime dateTime(const Field& clock) const
    {
        const int first = clock.first;
        auto pair = [this, first](int n) { return 10 * (*this)[first + 2 * n] + (*this)[first + 2 * n + 1]; };
        const QDate date(2000 + pair(0), pair(1), pair(2));
        const QTime time(pair(3), pair(4), pair(5), 0);
        // QDateTime would quietly turn a bad time into midnight.
        if (!date.isValid() || !time.isValid())
            return QDateTime();
        const QDateTime local(date, time, Qt::LocalTime);
        if (local.isValid())
            return local;
        // The tester's clock knows no time zone: a wall time the local zone skips (the hour
        // clocks spring forward) is kept as shown, with the offset in force before the jump.
        const int offset = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }

    // An indicator block: the on/off byte, then the values. Readings repeat their indicators,
    // so equal value lists are one shared list.
    void fill(DmmParam& param, const Field& block) const
    {
        param.enabled = (*this)[block.first] != 0;
        quint64 key = quint64(block.last() - block.first);
        for (int i = block.first + 1; i <= block.last(); ++i)
            key = key << 8 | quint64((*this)[i]);
        thread_local InternPool<quint64, QVariantList> lists;
        param.values = lists.get(key, [&] {
            QVariantList values;
            for (int i = block.first + 1; i <= block.last(); ++i)
                values << QVariant((*this)[i]);
            return values;
        });
    }

    int voltageCode(int i) const { return std::clamp(signedAt(i), 1, 6); }

private:
    QByteArray m_bytes;
};

QString stripZeros(const QString& text)
{
    return QString::fromStdString(CCharacter::remove_pre_char(text.toStdString(), '0'));
}

// A reading's texts repeat from frame to frame: one shared copy of each. An empty text is
// left as it is, null or not.
QString shared(const QString& text)
{
    if (text.isEmpty())
        return text;
    thread_local InternPool<QString, QString> texts;
    return texts.get(text, [&] { return text; });
}

// QString's conversions ignore the locale: '.' is the decimal point, no group separators.
double toDouble(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

int toInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// The unit prefix a range or unit byte selects; any other byte gives otherwise. A resistance
// range outside the table leaves the prefix null, a current unit outside it makes it empty.
QString prefixFor(int code, const QStringList& prefixes, const QString& otherwise)
{
    return code >= 0 && code < prefixes.size() ? prefixes.at(code) : otherwise;
}

QString rangePrefix(int range)
{
    return prefixFor(range, {QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("T")}, QString());
}

QString currentPrefix(int unit)
{
    return prefixFor(unit, {QStringLiteral("m"), QStringLiteral("u"), QStringLiteral("n")},
                     QStringLiteral(""));
}

// The four reading digits and the range byte, as both frame kinds carry them. The blank test
// comes before over range: a blank display reads " --- ".
void setResistanceReading(DmmData* d, const FrameBytes& f, const Field& reading, int rangeAt, bool strip)
{
    const bool valid = !f.allBlank(reading);
    d->setValid(valid);
    if (!valid) {
        d->setValueText(QStringLiteral(" --- "));
        d->setValue(0.0);
    } else if (d->overload() == 1) {
        d->setValueText(QStringLiteral(" OL "));
        d->setValue(0.0);
    } else {
        const QString digits = f.digits(reading, true);
        const QString text = strip ? stripZeros(digits) : digits;
        d->setValueText(shared(text));
        d->setValue(toDouble(text));
    }
    const int range = f[rangeAt];
    d->setUnitIndex(range);
    d->setUnitPrefix(rangePrefix(range));
}

} // namespace

MyDmm::MyDmm(DeviceSelector* device, QObject* parent) : Dmm(device, parent)
{
    setSampleRate(m_sampleRate);
}

MyDmm::~MyDmm() = default;

bool MyDmm::open()
{
    rxBuffer.clear();
    frame.clear();
    return Dmm::open();
}

void MyDmm::close()
{
    Dmm::close();
}

void MyDmm::slotUSBRemoved()
{
    close();
}

void MyDmm::setSampleRate(int ms)
{
    m_sampleRate = ms;
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
    if (ms > 0)
        timerId = startTimer(ms, Qt::CoarseTimer);
}

void MyDmm::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId || timerId == 0) {
        Dmm::timerEvent(event);
        return;
    }
    if (!pendingData)
        return;
    if (isOpen())
        emit display(pendingData.release());
    else
        pendingData.reset();
}

void MyDmm::slotSerialDevRead(const uint8_t* data, int len)
{
    const bool haveBytes = data && len > 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    traceBytes(QStringLiteral("MyDmm::slotSerialDevRead "), bytes, haveBytes ? len : 0);
    if (haveBytes)
        rxBuffer.append(bytes, len);
    while (takeFrame()) {
        traceBytes(QStringLiteral("ok: "), frame.constData(), frame.size());
        parseFrame(frame);
    }
}

int MyDmm::findFrame(char first, char second, int length, int from) const
{
    const char* buf = rxBuffer.constData();
    for (int i = from; i + length <= rxBuffer.size(); ++i) {
        if (buf[i] == first && buf[i + 1] == second)
            return i;
    }
    return -1;
}

bool MyDmm::takeFrame()
{
    if (rxBuffer.size() < kStoredFrameSize)
        return false;
    int waitingAt = -1;
    for (;;) {
        // A complete stored record goes first, even when a live reading lies ahead of it.
        int at = findFrame(kStoredHeader0, kStoredHeader1, kStoredFrameSize);
        while (at >= 0 && insideLiveRatios(at))
            at = findFrame(kStoredHeader0, kStoredHeader1, kStoredFrameSize, at + 1);
        int length = kStoredFrameSize;
        if (at < 0 && rxBuffer.size() >= kLiveFrameSize) {
            at = findFrame(kLiveHeader0, kLiveHeader1, kLiveFrameSize);
            length = kLiveFrameSize;
        }
        if (at < 0)
            break;
        int inner = -1;
        const Candidate verdict = judge(at, length, &inner);
        if (verdict == Candidate::Torn) {
            // The header of a frame torn off, with noise or the next frame behind it: search on
            // from the next header inside it.
            rxBuffer.remove(at, inner - at);
            continue;
        }
        if (verdict == Candidate::Wait) {
            waitingAt = inner;
            break;
        }
        frame = rxBuffer.mid(at, length);
        rxBuffer.remove(at, length);
        return true;
    }
    if (rxBuffer.size() > kMaxUnframedBytes) {
        // Keep a frame that is still arriving behind a torn one; everything in front of it goes.
        if (waitingAt >= 0)
            rxBuffer.remove(0, waitingAt);
        else
            rxBuffer.clear();
    }
    return false;
}

// A torn frame's header followed by the next frame, or by noise, reads as a frame of its own.
// - A frame that could be real starting inside a candidate (or with its header on the candidate's
//   last byte) wins over it: the candidate is dropped once that frame is complete, and waited on
//   while it is still arriving. A stored header in the ratio bytes of a live frame is left alone
//   (see insideLiveRatios).
// - A candidate whose reading passes the checks and whose later bytes cannot be real is a torn
//   frame with noise behind it: dropped up to the next header once one turns up, held until then.
// Anything else is cut as ever, implausible or not.
MyDmm::Candidate MyDmm::judge(int at, int length, int* inner) const
{
    const char* buf = rxBuffer.constData();
    const int size = rxBuffer.size();
    const int impossible = firstImpossibleByte(buf + at, length, length);
    const auto headerLength = [buf, size](int j) {
        if (j + 1 >= size)
            return 0;
        if (buf[j] == kLiveHeader0 && buf[j + 1] == kLiveHeader1)
            return kLiveFrameSize;
        if (buf[j] == kStoredHeader0 && buf[j + 1] == kStoredHeader1)
            return kStoredFrameSize;
        return 0;
    };
    for (int j = at + 2; j < at + length; ++j) {
        const int innerLength = headerLength(j);
        if (innerLength == 0)
            continue;
        if (innerLength == kStoredFrameSize && length == kLiveFrameSize && j - at == kLiveRatiosOffset)
            continue;
        const int available = std::min(innerLength, size - j);
        if (!plausibleFrame(buf + j, innerLength, available))
            continue;
        *inner = j;
        return available == innerLength ? Candidate::Torn : Candidate::Wait;
    }
    const int readingEnd = length == kLiveFrameSize ? kLiveReadingEnd : kStoredReadingEnd;
    if (impossible < readingEnd)
        return Candidate::Frame;
    for (int j = at + length; j < size; ++j) {
        if (headerLength(j) != 0) {
            *inner = j;
            return Candidate::Torn;
        }
    }
    return Candidate::Wait;
}

// Bytes 45 and 46 of a live frame, its absorption ratio and polarization index, are the only
// ones that can read 0xCC 0xDD (2.04 and 2.21). Taken for a stored header they would turn every
// frame of such a reading into a false stored record and a live reading spliced from two frames.
bool MyDmm::insideLiveRatios(int at) const
{
    const int live = at - kLiveRatiosOffset;
    return live >= 0 && live + kLiveFrameSize <= rxBuffer.size() && rxBuffer.at(live) == kLiveHeader0 &&
           rxBuffer.at(live + 1) == kLiveHeader1;
}

void MyDmm::parseFrame(const QByteArray& frame)
{
    if (frame.size() < 2)
        return;
    const quint8 b0 = static_cast<quint8>(frame.at(0));
    const quint8 b1 = static_cast<quint8>(frame.at(1));
    if (b0 == 0xCC || b1 == 0xDD) {
        traceBytes(QStringLiteral("store data: "), frame.constData(), frame.size());
        emit display(decodeStored(frame));
    } else if (b0 == 0xAB || b1 == 0xCD) {
        // A newer reading supersedes one the sampling timer has not shown yet.
        std::unique_ptr<DmmData> data(decodeLive(frame));
        pendingData.reset();
        // Without a sampling timer nothing would ever show a pending reading.
        if (m_sampleRate <= 0)
            emit display(data.release());
        else
            pendingData = std::move(data);
    }
}

DmmData* MyDmm::decodeLive(const QByteArray& frame)
{
    const FrameBytes f(frame, kLiveFrameSize);
    auto* d = new DmmData;
    d->setDataType(1);
    d->setMode(f[Live::kFunction] == 1 ? 1 : 0);
    d->setMeasureTime(f.dateTime(Live::kClock));
    d->setReceiveTime(LocalTimeCache::now());
    d->setOverload(f[Live::kOverRange] != 0 ? 1 : 0);
    const bool shortLayout = f[Live::kLayoutMarker] == kShortLayoutMarker;

    if (d->mode() == 1) {
        const bool dc = f[Live::kAcDc] == 0;
        const bool negative = f[Live::kPolarity] == 1;
        d->setDC(dc);
        d->setNegative(negative);
        if (d->overload() == 1 && dc && negative)
            d->setOverload(-1);
        if (d->overload() == -1) {
            d->setValueText(QStringLiteral(" -OL "));
            d->setValue(0.0);
        } else if (d->overload() == 1) {
            d->setValueText(QStringLiteral(" OL "));
            d->setValue(0.0);
        } else {
            QString text =
                stripZeros(f.digits(shortLayout ? Live::kVoltageReadingShort : Live::kVoltageReading, true));
            if (dc && negative)
                text.prepend(QLatin1Char('-'));
            d->setValueText(shared(text));
            d->setValue(toDouble(text));
        }
        d->setUnitPrefix(QStringLiteral(""));
        return d;
    }

    d->setNominalVoltageCode(f.voltageCode(Live::kVoltageCode));
    d->setPresetVoltage(
        toInt(f.digits(shortLayout ? Live::kPresetVoltageShort : Live::kPresetVoltage, false)));
    const QString output = stripZeros(f.digits(Live::kOutputVoltage, false));
    d->setOutputVoltageText(shared(output));
    d->setOutputVoltage(toInt(output));

    setResistanceReading(d, f, Live::kReading, Live::kRange, true);

    f.fill(d->store(), Live::kStore);
    f.fill(d->load(), Live::kLoad);
    f.fill(d->timing(), Live::kTiming);
    f.fill(d->compare(), Live::kCompare);
    d->setAbsorptionRatio(f[Live::kAbsorptionRatio]);
    d->setPolarizationIndex(f[Live::kPolarizationIndex]);
    d->setCurrentUnitPrefix(currentPrefix(f[Live::kCurrentUnit]));
    // The test current counts as over range whenever the resistance reading does.
    if (d->overload() != 0) {
        d->setCurrentText(QStringLiteral(" OL "));
        d->setCurrent(0.0);
    } else {
        const QString text = stripZeros(f.digits(Live::kCurrent, true));
        d->setCurrentText(shared(text));
        d->setCurrent(toDouble(text));
    }
    return d;
}

DmmData* MyDmm::decodeStored(const QByteArray& frame)
{
    const FrameBytes f(frame, kStoredFrameSize);
    auto* d = new DmmData;
    d->setMode(0);
    d->setDataType(0);
    d->setNominalVoltageCode(f.voltageCode(Stored::kVoltageCode));
    d->setOverload(f[Stored::kOverRange] != 0 ? 1 : 0);
    // Stored readings keep their leading zeros.
    setResistanceReading(d, f, Stored::kReading, Stored::kRange, false);
    d->setMeasureTime(f.dateTime(Stored::kClock));
    d->setReceiveTime(LocalTimeCache::now());
    d->setAbsorptionRatio(f[Stored::kAbsorptionRatio]);
    d->setPolarizationIndex(f[Stored::kPolarizationIndex]);
    return d;
}
