// Handles: bit layout, slot choice, check counters, validation and release.
#include "support/handle.h"

#include "support/tracked_memory.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A record as the graph and surface kinds lay it out.
struct TestRecord {
    HandleRecordHeader header;
    int32_t payload;
};

// A table with its own slot array, released when the test ends.
class OwnedTable {
public:
    explicit OwnedTable(int32_t kind, int32_t counterOffset = 0)
        : slots_(static_cast<size_t>(HandleSlotCount(kind)), nullptr) {
        EXPECT_EQ(
            InitHandleTable(&table, kind, slots_.data(), HandleSlotCount(kind), counterOffset), 0);
    }
    // Walks up to slotCount, not nextSlot or count, so records placed at a chosen slot are found
    // whatever gaps lie below them. The slot array is still alive, because members are destroyed
    // after this body.
    ~OwnedTable() {
        for (int32_t slot = 0; slot < table.slotCount; ++slot) {
            if (table.slots[slot] != nullptr) ReleaseHandleSlot(&table, slot, table.slots[slot]);
        }
    }
    // Allocates the record first, then offers it to the table. On -1 the record is still the
    // caller's and is freed here, so tests can run into a full table without leaking a block.
    Handle Create() {
        void* record = AllocateHandleRecord(sizeof(TestRecord));
        const Handle handle = AllocateHandleSlot(&table, record);
        if (handle == -1) TrackedFree(record);
        return handle;
    }
    // Goes through LookupHandle, so a stale handle gives -1 and never reaches the release. The
    // record found is passed on because ReleaseHandleSlot refuses a pointer that is not the one in
    // the slot.
    int32_t Delete(Handle handle) {
        void* record = LookupHandle(&table, handle);
        if (record == nullptr) return -1;
        return ReleaseHandleSlot(&table, HandleSlot(handle), record);
    }

    HandleTable table{};

private:
    std::vector<void*> slots_;
};

// The slot fills the low 16 bits, the check counter the 11 bits above, and the kind starts at bit
// 27. Graph is kind 1, so 1 << 27 gives 0x08000000. For music, 11 << 27 is 0x58000000, 2047 << 16
// adds 0x07FF0000 and the slot 0xFFFF, together 0x5FFFFFFF.
TEST(Handle, BitLayout) {
    EXPECT_EQ(MakeHandle(HANDLE_KIND_GRAPH, 0, 0), 0x08000000);
    EXPECT_EQ(MakeHandle(HANDLE_KIND_MUSIC, 2047, 0xFFFF), 0x5FFFFFFF);
    EXPECT_EQ(MakeHandle(HANDLE_KIND_FONT, 5, 3), (5 | (HANDLE_KIND_FONT << 11)) << 16 | 3);
    EXPECT_EQ(HandleSlot(MakeHandle(HANDLE_KIND_SURFACE_3D, 7, 0xBEEF)), 0xBEEF);
}

// Kinds run from 1 to 11, so 0 and 12 lie just outside, and 39 is one slot short for fonts. The
// local array is never filled here, so the last lookup also shows that a fresh table does not take
// leftover stack values for records.
TEST(Handle, InitRejectsWrongKindsAndSizes) {
    HandleTable table{};
    void* slots[40];
    EXPECT_EQ(InitHandleTable(&table, 0, slots, 40), -1);
    EXPECT_EQ(InitHandleTable(&table, 12, slots, 40), -1);
    EXPECT_EQ(InitHandleTable(&table, HANDLE_KIND_FONT, slots, 39), -1);
    EXPECT_EQ(InitHandleTable(&table, HANDLE_KIND_FONT, nullptr, 40), -1);
    EXPECT_EQ(InitHandleTable(&table, HANDLE_KIND_FONT, slots, 40), 0);
    EXPECT_EQ(LookupHandle(&table, MakeHandle(HANDLE_KIND_FONT, 0, 0)), nullptr);
}

// The check counter belongs to the table, not to the slot: it steps once per creation, so slot 1
// gets counter 1 and slot 2 counter 2. The number is also stored in the record, for lookups to
// compare.
TEST(Handle, FirstObjectsAndCountersInOrder) {
    OwnedTable graphs(HANDLE_KIND_GRAPH);
    EXPECT_EQ(graphs.Create(), 0x08000000);
    EXPECT_EQ(graphs.Create(), MakeHandle(HANDLE_KIND_GRAPH, 1, 1));
    EXPECT_EQ(graphs.Create(), MakeHandle(HANDLE_KIND_GRAPH, 2, 2));
    EXPECT_EQ(graphs.table.count, 3);
    EXPECT_EQ(graphs.table.nextSlot, 3);
    const auto* record = static_cast<const TestRecord*>(
        LookupHandle(&graphs.table, MakeHandle(HANDLE_KIND_GRAPH, 1, 1)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->header.checkCounter, 1);
}

// Four creations put the mark at 4, and a fifth at 5. Deleting at the top walks it down over free
// slots: to 4, to 3, then past the empty slots 2 and 1 until it rests just above live slot 0.
TEST(Handle, HighWaterMarkRules) {
    OwnedTable graphs(HANDLE_KIND_GRAPH);
    Handle h[4];
    for (Handle& handle : h) handle = graphs.Create();

    // Deleting below the mark leaves the mark; the next object still goes to the mark.
    ASSERT_EQ(graphs.Delete(h[1]), 0);
    EXPECT_EQ(LookupHandle(&graphs.table, h[1]), nullptr);  // invalid at once
    EXPECT_EQ(graphs.table.nextSlot, 4);
    const Handle atMark = graphs.Create();
    EXPECT_EQ(HandleSlot(atMark), 4);

    // Deleting the topmost lowers the mark to one past the next live slot below it.
    ASSERT_EQ(graphs.Delete(atMark), 0);
    EXPECT_EQ(graphs.table.nextSlot, 4);
    ASSERT_EQ(graphs.Delete(h[3]), 0);
    ASSERT_EQ(graphs.Delete(h[2]), 0);
    EXPECT_EQ(graphs.table.nextSlot, 1);  // slot 1 was already free

    // Deleting the last object resets the mark: the next object takes slot 0.
    ASSERT_EQ(graphs.Delete(h[0]), 0);
    EXPECT_EQ(graphs.table.count, 0);
    EXPECT_EQ(graphs.table.nextSlot, 0);
    EXPECT_EQ(HandleSlot(graphs.Create()), 0);
}

TEST(Handle, FullHighWaterTableReusesTheLowestFreeSlot) {
    OwnedTable surfaces(HANDLE_KIND_SURFACE_2D);
    std::vector<Handle> handles;
    for (int32_t i = 0; i < HandleSlotCount(HANDLE_KIND_SURFACE_2D); ++i)
        handles.push_back(surfaces.Create());
    EXPECT_EQ(HandleSlot(handles.back()), 32767);
    EXPECT_EQ(HandleTableFull(&surfaces.table), 1);
    EXPECT_EQ(surfaces.Create(), -1);

    // Freed as 200 and then 100, so a table that handed slots out in the order they were freed
    // would fail the checks below.
    ASSERT_EQ(surfaces.Delete(handles[200]), 0);
    ASSERT_EQ(surfaces.Delete(handles[100]), 0);
    EXPECT_EQ(surfaces.table.nextSlot, 32768);  // the mark stays at the end
    EXPECT_EQ(HandleTableFull(&surfaces.table), 0);
    EXPECT_EQ(HandleSlot(surfaces.Create()), 100);
    EXPECT_EQ(HandleSlot(surfaces.Create()), 200);
    EXPECT_EQ(surfaces.table.nextSlot, 32768);
}

TEST(Handle, LowestFreeKindsAndTheFullTable) {
    OwnedTable fonts(HANDLE_KIND_FONT);
    std::vector<Handle> handles;
    for (int32_t i = 0; i < 40; ++i) handles.push_back(fonts.Create());
    EXPECT_EQ(HandleTableFull(&fonts.table), 1);
    EXPECT_EQ(fonts.Create(), -1);
    EXPECT_EQ(fonts.table.count, 40);
    ASSERT_EQ(fonts.Delete(handles[5]), 0);
    ASSERT_EQ(fonts.Delete(handles[2]), 0);
    EXPECT_EQ(HandleSlot(fonts.Create()), 2);
    EXPECT_EQ(HandleSlot(fonts.Create()), 5);
}

TEST(Handle, ReusedSlotGetsTheNextCounterUntilItWraps) {
    OwnedTable movies(HANDLE_KIND_MOVIE);
    const Handle first = movies.Create();
    ASSERT_EQ(movies.Delete(first), 0);
    const Handle second = movies.Create();
    EXPECT_EQ(HandleSlot(second), HandleSlot(first));
    EXPECT_EQ(LookupHandle(&movies.table, first), nullptr);  // fails on the counter
    EXPECT_NE(LookupHandle(&movies.table, second), nullptr);

    // After exactly 2048 creations the same slot and counter come round again.
    Handle current = second;
    // Starts at 2 because the creations above used counters 0 and 1. The loop uses 2 to 2047, each
    // time in slot 0; the 11-bit counter then wraps, so the next creation gets counter 0 in slot 0
    // again, the same value as first.
    for (int i = 2; i < 2048; ++i) {
        ASSERT_EQ(movies.Delete(current), 0);
        current = movies.Create();
        ASSERT_NE(current, first);
    }
    ASSERT_EQ(movies.Delete(current), 0);
    EXPECT_EQ(movies.Create(), first);
    EXPECT_NE(LookupHandle(&movies.table, first), nullptr);
}

TEST(Handle, InvalidValuesForEveryKind) {
    for (int32_t kind = HANDLE_KIND_GRAPH; kind <= HANDLE_KIND_MUSIC; ++kind) {
        if (kind == HANDLE_KIND_BUFFER || kind == HANDLE_KIND_KEY_INPUT)
            continue;  // static records
        OwnedTable table(kind);
        const Handle valid = table.Create();
        ASSERT_NE(valid, -1) << kind;
        EXPECT_NE(LookupHandle(&table.table, valid), nullptr) << kind;
        // All four are negative. The last keeps the right kind, counter and slot and differs from
        // valid in the top bit alone, so only that bit can make the lookup refuse it.
        for (Handle bad :
             {-1, -2, -4, static_cast<Handle>(static_cast<uint32_t>(valid) | 0x80000000u)}) {
            EXPECT_EQ(LookupHandle(&table.table, bad), nullptr) << kind << " " << bad;
        }
        // Same slot and counter, another kind.
        const int32_t other = kind == HANDLE_KIND_GRAPH ? HANDLE_KIND_FONT : HANDLE_KIND_GRAPH;
        // valid came from this table's first creation, so its counter is 0 as well, and only the
        // kind is wrong here.
        EXPECT_EQ(LookupHandle(&table.table, MakeHandle(other, 0, HandleSlot(valid))), nullptr)
            << kind;
        // A free slot.
        EXPECT_EQ(LookupHandle(&table.table, MakeHandle(kind, 0, 1)), nullptr) << kind;
    }
}

// Slot 0x8000 is 32768, the first that needs bit 15. A graph table refuses it in lookup and
// allocation, while the two surface kinds accept it. A refused record is not taken over, so the
// test frees it.
TEST(Handle, SlotBitFifteen) {
    OwnedTable graphs(HANDLE_KIND_GRAPH);
    EXPECT_EQ(LookupHandle(&graphs.table, MakeHandle(HANDLE_KIND_GRAPH, 0, 0x8000)), nullptr);
    void* refused = AllocateHandleRecord(sizeof(TestRecord));
    EXPECT_EQ(AllocateHandleSlotAt(&graphs.table, 0x8000, 0, refused), -1);
    TrackedFree(refused);

    for (int32_t kind : {HANDLE_KIND_SURFACE_3D, HANDLE_KIND_SURFACE_DATA}) {
        OwnedTable surfaces(kind);
        void* record = AllocateHandleRecord(sizeof(TestRecord));
        // A counter of -1 asks for the table's next one. That is 0 here and moves the table on to
        // 1; the mark jumps to one past the chosen slot though everything below it is free.
        const Handle high = AllocateHandleSlotAt(&surfaces.table, 0x8000, -1, record);
        ASSERT_EQ(high, MakeHandle(kind, 0, 0x8000));
        EXPECT_EQ(LookupHandle(&surfaces.table, high), record);
        EXPECT_EQ(LookupHandle(&surfaces.table, MakeHandle(kind, 0, 0xFFFF)), nullptr);
        EXPECT_EQ(surfaces.table.nextSlot, 0x8001);
        EXPECT_EQ(surfaces.table.checkCounter, 1);
    }
}

// The font is the second creation, so its handle is slot 1 with counter 1. Giving both again for a
// new record yields the same value, and handles already held stay usable.
TEST(Handle, RecreatingInAGivenSlotKeepsTheHandle) {
    OwnedTable fonts(HANDLE_KIND_FONT);
    fonts.Create();
    const Handle font = fonts.Create();
    const int32_t counterAfter = fonts.table.checkCounter;
    ASSERT_EQ(fonts.Delete(font), 0);
    void* rebuilt = AllocateHandleRecord(sizeof(TestRecord));
    EXPECT_EQ(AllocateHandleSlotAt(&fonts.table, HandleSlot(font), 1, rebuilt), font);
    EXPECT_EQ(fonts.table.checkCounter, counterAfter);  // the table's counter does not move
    EXPECT_EQ(LookupHandle(&fonts.table, font), rebuilt);

    void* other = AllocateHandleRecord(sizeof(TestRecord));
    EXPECT_EQ(AllocateHandleSlotAt(&fonts.table, HandleSlot(font), 1, other), -1);  // occupied
    // Slot 7 is free, so only the counter can be at fault: 2048 is one more than 11 bits hold.
    EXPECT_EQ(AllocateHandleSlotAt(&fonts.table, 7, 2048, other), -1);              // bad counter
    TrackedFree(other);
}

// Slot 4096 lies above the range of ordinary creation and is reached only by naming it. The
// listener goes there first, yet connections still start at slot 0, and the table counts as full
// after 4095.
TEST(Handle, NetworkSlotBound) {
    OwnedTable network(HANDLE_KIND_NETWORK);
    EXPECT_EQ(LookupHandle(&network.table, MakeHandle(HANDLE_KIND_NETWORK, 0, 4096)), nullptr);
    void* listener = AllocateHandleRecord(sizeof(TestRecord));
    const Handle listening = AllocateHandleSlotAt(&network.table, 4096, -1, listener);
    ASSERT_EQ(listening, MakeHandle(HANDLE_KIND_NETWORK, 0, 4096));
    EXPECT_EQ(LookupHandle(&network.table, listening), listener);
    EXPECT_EQ(LookupHandle(&network.table, MakeHandle(HANDLE_KIND_NETWORK, 0, 4097)), nullptr);

    // Connections take the slots below 4096 only.
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(HandleSlot(network.Create()), i);
    EXPECT_EQ(HandleTableFull(&network.table), 1);
    EXPECT_EQ(network.Create(), -1);
}

TEST(Handle, CounterFurtherInsideTheRecord) {
    struct Connection {
        int64_t socket;
        int32_t checkCounter;
    };
    OwnedTable network(HANDLE_KIND_NETWORK,
                       static_cast<int32_t>(offsetof(Connection, checkCounter)));
    // Uses up counter 0. The record below then gets 1, which cannot be mistaken for the zeros a
    // fresh record starts with.
    network.Create();
    void* record = AllocateHandleRecord(sizeof(Connection));
    const Handle handle = AllocateHandleSlot(&network.table, record);
    ASSERT_EQ(handle, MakeHandle(HANDLE_KIND_NETWORK, 1, 1));
    EXPECT_EQ(static_cast<Connection*>(record)->checkCounter, 1);
    EXPECT_EQ(static_cast<Connection*>(record)->socket, 0);
    EXPECT_EQ(LookupHandle(&network.table, handle), record);
}

// lostFlag points at a variable outside the record, which the release sets to 1, so a holder can
// learn of the loss without a lookup. A refused release must leave flag, count and record alone.
TEST(Handle, ReleaseSetsTheLostFlagAndFreesTheRecord) {
    OwnedTable graphs(HANDLE_KIND_GRAPH);
    const int32_t blocks = GetTrackedBlockCount();
    const Handle handle = graphs.Create();
    int32_t lost = 0;
    static_cast<TestRecord*>(LookupHandle(&graphs.table, handle))->header.lostFlag = &lost;
    EXPECT_EQ(GetTrackedBlockCount(), blocks + 1);

    void* stranger = AllocateHandleRecord(sizeof(TestRecord));
    EXPECT_EQ(ReleaseHandleSlot(&graphs.table, HandleSlot(handle), stranger),
              -1);  // not this slot's record
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(graphs.table.count, 1);
    TrackedFree(stranger);

    ASSERT_EQ(graphs.Delete(handle), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(graphs.table.slots[HandleSlot(handle)], nullptr);
}

// The release callback gets only a handle, so its table is passed through this variable. Set it
// before ReleaseAllOfKind; the table is local to the loop, so the pointer is of no use afterwards.
OwnedTable* releaseTarget = nullptr;
std::vector<Handle> released;

int32_t DeleteForRelease(Handle handle) {
    released.push_back(handle);
    return releaseTarget->Delete(handle);
}

// Expects the four remaining handles in slot order, with gaps at 1 and 4. Each callback deletes
// its record, so the walk has to cope with slots emptying under it.
TEST(Handle, ReleaseAllPassesEveryLiveHandle) {
    for (int32_t kind : {HANDLE_KIND_GRAPH, HANDLE_KIND_SOUND, HANDLE_KIND_SURFACE_DATA}) {
        OwnedTable table(kind);
        std::vector<Handle> live;
        for (int i = 0; i < 6; ++i) live.push_back(table.Create());
        table.Delete(live[1]);
        table.Delete(live[4]);
        // Erases the higher index first; the other way round, element 4 would already have moved
        // to 3.
        live.erase(live.begin() + 4);
        live.erase(live.begin() + 1);

        releaseTarget = &table;
        released.clear();
        EXPECT_EQ(ReleaseAllOfKind(&table.table, DeleteForRelease), 0);
        EXPECT_EQ(released, live) << kind;
        EXPECT_EQ(table.table.count, 0);
        EXPECT_EQ(table.table.nextSlot, 0);
    }
    releaseTarget = nullptr;
}

// Lives in a fixed array instead of behind a slot pointer. With no null pointer to mark a free
// slot, inUse does that job.
struct StaticRecord {
    int32_t inUse;
    int32_t checkCounter;
    void* memory;
};

StaticRecord staticRecords[HandleSlotCount(HANDLE_KIND_KEY_INPUT)];
std::vector<Handle> staticReleased;

int32_t DeleteStatic(Handle handle) {
    staticReleased.push_back(handle);
    StaticRecord* record = LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT, handle);
    if (record == nullptr) return -1;
    *record = StaticRecord{};
    return 0;
}

TEST(Handle, StaticRecordKinds) {
    staticRecords[3] = StaticRecord{1, 9, nullptr};
    staticRecords[19] = StaticRecord{1, 2047, nullptr};
    const Handle valid = MakeHandle(HANDLE_KIND_KEY_INPUT, 9, 3);
    EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT, valid), &staticRecords[3]);
    EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT,
                                 MakeHandle(HANDLE_KIND_KEY_INPUT, 8, 3)),
              nullptr);
    EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT,
                                 MakeHandle(HANDLE_KIND_BUFFER, 9, 3)),
              nullptr);
    // Free records hold counter 0, the same as this handle, so it is inUse that makes the lookup
    // fail.
    EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT,
                                 MakeHandle(HANDLE_KIND_KEY_INPUT, 0, 4)),
              nullptr);
    EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT,
                                 MakeHandle(HANDLE_KIND_KEY_INPUT, 0, 20)),
              nullptr);
    for (Handle bad : {-1, -2, -4})
        EXPECT_EQ(LookupStaticHandle(staticRecords, HANDLE_KIND_KEY_INPUT, bad), nullptr);

    staticReleased.clear();
    // The walk builds each handle from the record's own counter and its index, in rising slot
    // order: 9 with slot 3, then 2047 with slot 19.
    ReleaseAllStaticOfKind(staticRecords, HANDLE_KIND_KEY_INPUT, DeleteStatic);
    const std::vector<Handle> expected = {valid, MakeHandle(HANDLE_KIND_KEY_INPUT, 2047, 19)};
    EXPECT_EQ(staticReleased, expected);
    EXPECT_EQ(staticRecords[3].inUse, 0);
    EXPECT_EQ(staticRecords[19].inUse, 0);
}

}  // namespace
