#include "dmmdata.h"
#include "framelayout.h"
#include "fuzzcheck.h"
#include "fuzzentries.h"
#include "mydmm.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <memory>

namespace {

constexpr int kStoredSize = FrameLayout::Stored::kSize;
constexpr int kLiveSize = FrameLayout::Live::kSize;

// The tester's clock as the frame carries it, twelve digits from first on.
QString clockText(const QByteArray& frame, int size, int first)
{
    const QByteArray f = frame.leftJustified(size, '\0', true);
    auto pair = [&](int n) { return 10 * quint8(f.at(first + 2 * n)) + quint8(f.at(first + 2 * n + 1)); };
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + pair(0), pair(1), pair(2), pair(3),
                             pair(4), pair(5));
}

// Twelve digit bytes that make a real date and time.
bool clockIsReal(const QByteArray& frame, int size, int first)
{
    const QByteArray f = frame.leftJustified(size, '\0', true);
    for (int i = first; i < first + FrameLayout::kClockLength; ++i) {
        if (quint8(f.at(i)) > 9)
            return false;
    }
    const QString text = clockText(frame, size, first);
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid() &&
           QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")).isValid();
}

void checkRecord(const DmmData& d, const QByteArray& frame, int size, int clockAt)
{
    KX_FUZZ_CHECK(d.mode() == 0 || d.mode() == 1);
    KX_FUZZ_CHECK(d.overload() >= -1 && d.overload() <= 1);
    KX_FUZZ_CHECK(d.receiveTime().isValid());
    // A real clock always gives a time, also in an hour the local clocks skip.
    if (clockIsReal(frame, size, clockAt))
        KX_FUZZ_CHECK(d.measureTime().isValid());
    // A clock that decodes at all shows exactly the digits the tester sent.
    if (d.measureTime().isValid())
        KX_FUZZ_CHECK(d.measureTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) ==
                      clockText(frame, size, clockAt));
    KX_FUZZ_CHECK(d.valueText().size() <= 16 && d.currentText().size() <= 16);
}

} // namespace

int fuzzDecoders(const std::uint8_t* data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), int(size));

    std::unique_ptr<DmmData> live(MyDmm::decodeLive(raw));
    KX_FUZZ_CHECK(live && live->dataType() == 1);
    checkRecord(*live, raw, kLiveSize, FrameLayout::Live::kClock.first);

    std::unique_ptr<DmmData> stored(MyDmm::decodeStored(raw));
    KX_FUZZ_CHECK(stored && stored->dataType() == 0 && stored->mode() == 0);
    checkRecord(*stored, raw, kStoredSize, FrameLayout::Stored::kClock.first);
    return 0;
}
