#include "chartpoint.h"
#include "dmmdata.h"
#include "slabpool.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Object
{
    std::uint64_t words[4];
};

void fill(void* slot, std::uint64_t mark)
{
    auto* o = static_cast<Object*>(slot);
    std::fill(std::begin(o->words), std::end(o->words), mark);
}

bool holds(const void* slot, std::uint64_t mark)
{
    const auto* o = static_cast<const Object*>(slot);
    return std::all_of(std::begin(o->words), std::end(o->words),
                       [mark](std::uint64_t w) { return w == mark; });
}

} // namespace

class TestSlabPool : public QObject
{
    Q_OBJECT
private slots:
    void slotsKeepTheirContents_data();
    void slotsKeepTheirContents();
    void emptyRegionsGoBack();
    void pointsComeFromThePool();
    void recordsComeFromThePool();
    void threadsShareThePool();
};

void TestSlabPool::slotsKeepTheirContents_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("releaseEvery"); // released before the second round: every n-th
    QTest::addRow("within one slab") << 100 << 2;
    QTest::addRow("several slabs, every other released") << 10000 << 2;
    QTest::addRow("several slabs, all released") << 10000 << 1;
    QTest::addRow("several slabs, a few released") << 10000 << 97;
}

// Slots never overlap each other or the slabs' own bookkeeping, before and after slots are
// released and taken again.
void TestSlabPool::slotsKeepTheirContents()
{
    QFETCH(int, count);
    QFETCH(int, releaseEvery);
    SlabPool pool(sizeof(Object));
    std::vector<void*> taken;
    for (int i = 0; i < count; ++i) {
        void* p = pool.allocate();
        QCOMPARE(reinterpret_cast<std::uintptr_t>(p) % alignof(Object), std::uintptr_t(0));
        fill(p, std::uint64_t(i) * 2654435761u + 1);
        taken.push_back(p);
    }
    QCOMPARE(pool.liveCount(), qint64(count));
    for (int i = 0; i < count; i += releaseEvery) {
        pool.release(taken[size_t(i)]);
        taken[size_t(i)] = nullptr;
    }
    // Taken again: the released taken are reused before any new region is made.
    const int regions = pool.regionCount();
    for (int i = 0; i < count; i += releaseEvery) {
        taken[size_t(i)] = pool.allocate();
        fill(taken[size_t(i)], std::uint64_t(i) * 2654435761u + 1);
    }
    QCOMPARE(pool.regionCount(), regions);
    std::vector<void*> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    for (int i = 0; i < count; ++i)
        QVERIFY2(holds(taken[size_t(i)], std::uint64_t(i) * 2654435761u + 1), qPrintable(QString::number(i)));
    for (void* p : taken)
        pool.release(p);
    QCOMPARE(pool.liveCount(), qint64(0));
}

// A chart cleared of a million points gives their memory back, apart from one region kept for
// the next points; regions still in use stay however few of their taken are.
void TestSlabPool::emptyRegionsGoBack()
{
    SlabPool pool(sizeof(Object));
    const int perRegion = pool.slotsPerSlab() * SlabPool::kSlabsPerRegion;
    std::vector<void*> taken;
    for (int i = 0; i < 4 * perRegion; ++i)
        taken.push_back(pool.allocate());
    QCOMPARE(pool.regionCount(), 4);
    // One slot left in each region: none can go.
    for (size_t i = 0; i < taken.size(); ++i) {
        if (i % size_t(perRegion) != 0)
            pool.release(taken[i]);
    }
    QCOMPARE(pool.regionCount(), 4);
    for (size_t i = 0; i < taken.size(); i += size_t(perRegion))
        pool.release(taken[i]);
    QCOMPARE(pool.regionCount(), 1);
    QCOMPARE(pool.liveCount(), qint64(0));
    // The region kept serves the next taken.
    taken.clear();
    for (int i = 0; i < perRegion; ++i)
        taken.push_back(pool.allocate());
    QCOMPARE(pool.regionCount(), 1);
    for (void* p : taken)
        pool.release(p);
}

void TestSlabPool::pointsComeFromThePool()
{
    SlabPool& pool = ChartPoint::pool();
    const qint64 before = pool.liveCount();
    std::vector<ChartPoint*> points;
    for (int i = 0; i < 3; ++i) {
        auto* p = new ChartPoint;
        p->time = QDateTime(QDate(2024, 4, 1), QTime(13, 0, i));
        p->value = i;
        p->label = QStringLiteral("%1 V").arg(i);
        points.push_back(p);
    }
    QCOMPARE(pool.liveCount(), before + 3);
    // Made in a row, they lie in a row: a series is read in the order its points came.
    QCOMPARE(reinterpret_cast<char*>(points[1]) - reinterpret_cast<char*>(points[0]),
             std::ptrdiff_t(sizeof(ChartPoint)));
    QCOMPARE(points[2]->label.toString(), QStringLiteral("2 V"));
    QCOMPARE(points[2]->time, QDateTime(QDate(2024, 4, 1), QTime(13, 0, 2)));
    // A larger type built on a point does not fit a slot: it goes to the heap.
    struct Larger : ChartPoint
    {
        double extra = 0.0;
    };
    auto* larger = new Larger;
    QCOMPARE(pool.liveCount(), before + 3);
    delete larger;
    for (ChartPoint* p : points)
        delete p;
    QCOMPARE(pool.liveCount(), before);
}

// A reopened session's records are made on the reading thread and deleted on the GUI thread,
// through a pointer to QObject as often as to the record.
void TestSlabPool::recordsComeFromThePool()
{
    std::vector<DmmData*> made;
    std::thread reader([&made] {
        for (int i = 0; i < 5000; ++i) {
            auto* r = new DmmData;
            r->setValue(i);
            r->setValueText(QString::number(i));
            r->setReceiveTime(QDateTime::fromMSecsSinceEpoch(i, Qt::OffsetFromUTC, 3600));
            made.push_back(r);
        }
    });
    reader.join();
    for (int i = 0; i < int(made.size()); ++i) {
        QCOMPARE(made[i]->value(), double(i));
        QCOMPARE(made[i]->valueText(), QString::number(i));
        QCOMPARE(made[i]->receiveTime(), QDateTime::fromMSecsSinceEpoch(i, Qt::OffsetFromUTC, 3600));
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Without a heap header between them (the sanitizer build keeps records on the heap).
    QCOMPARE(reinterpret_cast<char*>(made[1]) - reinterpret_cast<char*>(made[0]),
             std::ptrdiff_t(sizeof(DmmData)));
#endif
    struct Larger : DmmData
    {
        double extra = 1.0;
    };
    QObject* larger = new Larger;
    delete larger;
    for (DmmData* r : made)
        delete static_cast<QObject*>(r);
}

void TestSlabPool::threadsShareThePool()
{
    SlabPool pool(sizeof(Object));
    auto work = [&pool](std::uint64_t mark, bool* intact) {
        std::vector<void*> taken;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 2000; ++i) {
                taken.push_back(pool.allocate());
                fill(taken.back(), mark);
            }
            for (void* p : taken)
                *intact = *intact && holds(p, mark);
            for (void* p : taken)
                pool.release(p);
            taken.clear();
        }
    };
    bool intactA = true;
    bool intactB = true;
    std::thread a(work, 0xAAAAAAAAAAAAAAAAull, &intactA);
    std::thread b(work, 0x5555555555555555ull, &intactB);
    a.join();
    b.join();
    QVERIFY(intactA);
    QVERIFY(intactB);
    QCOMPARE(pool.liveCount(), qint64(0));
}

QTEST_APPLESS_MAIN(TestSlabPool)
#include "tst_slabpool.moc"
