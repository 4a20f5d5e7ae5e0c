#include "deviceselector.h"
#include "dmmdata.h"
#include "framelayout.h"
#include "fuzzcheck.h"
#include "fuzzentries.h"
#include "hidbackend.h"
#include "mydmm.h"

#include <QLoggingCategory>
#include <QVector>
#include <memory>

namespace {

namespace Live = FrameLayout::Live;
namespace Stored = FrameLayout::Stored;
constexpr int kStoredSize = Stored::kSize;
constexpr int kLiveSize = Live::kSize;
// takeFrame empties a buffer that has grown past two live frames without a frame to cut.
constexpr int kMaxUnframedBytes = 2 * kLiveSize;
constexpr int kMaxCutLengths = 16;
constexpr int kMaxChunk = 64;

class NoBridge : public HidBackend
{
public:
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override { return nullptr; }
};

// Checks every frame the meter connection cuts before the real handling sees it.
class WatchedMeter : public MyDmm
{
public:
    using MyDmm::MyDmm;
    int frames = 0;

    void parseFrame(const QByteArray& frame) override
    {
        const bool stored =
            frame.size() == kStoredSize && frame.at(0) == Stored::kHeader0 && frame.at(1) == Stored::kHeader1;
        const bool live =
            frame.size() == kLiveSize && frame.at(0) == Live::kHeader0 && frame.at(1) == Live::kHeader1;
        KX_FUZZ_CHECK(stored || live);
        ++frames;
        MyDmm::parseFrame(frame);
    }
};

} // namespace

int fuzzFraming(const std::uint8_t* data, std::size_t size)
{
    // The meter connection's hex trace of every chunk would be most of the run time.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const int cuts = std::min<int>(data[0] % kMaxCutLengths, int(size) - 1);
    QVector<int> lengths;
    for (int i = 0; i < cuts; ++i)
        lengths << 1 + data[1 + i] % kMaxChunk;
    if (lengths.isEmpty())
        lengths << kMaxChunk;
    const std::uint8_t* stream = data + 1 + cuts;
    const int streamSize = int(size) - 1 - cuts;

    DeviceSelector device(std::make_shared<NoBridge>());
    WatchedMeter meter(&device);
    meter.setSampleRate(0);

    // Every record handed over is kept until the chunk is done, then deleted here, once.
    std::vector<std::unique_ptr<DmmData>> received;
    int emitted = 0;
    int deleted = 0;
    QObject::connect(&meter, &Dmm::display, [&](DmmData* record) {
        KX_FUZZ_CHECK(record != nullptr);
        for (const auto& held : received)
            KX_FUZZ_CHECK(held.get() != record);
        KX_FUZZ_CHECK(record->dataType() == 0 || record->dataType() == 1);
        received.emplace_back(record);
        ++emitted;
    });

    for (int at = 0, n = 0; at < streamSize; ++n) {
        const int len = std::min(lengths.at(n % lengths.size()), streamSize - at);
        meter.slotSerialDevRead(stream + at, len);
        at += len;

        KX_FUZZ_CHECK(meter.receiveBuffer().size() <= kMaxUnframedBytes + len);
        KX_FUZZ_CHECK(meter.pendingRecord() == nullptr);
        // Sampling off: every frame cut is one record handed over at once.
        KX_FUZZ_CHECK(emitted == meter.frames);
        deleted += int(received.size());
        received.clear();
        KX_FUZZ_CHECK(deleted == emitted);
    }
    return 0;
}
