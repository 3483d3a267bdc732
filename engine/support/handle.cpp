// handle.cpp: slot choice, counter stamping, validation and release for pointer tables.
#include "support/handle.h"

#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Hands out integer handles for records kept in pointer tables and turns them back into pointers.
// Allocation picks a slot, stamps a counter into the record and packs kind, counter and slot into
// the handle; lookup accepts a handle only while the record in its slot still carries a matching
// counter. A table must be initialised before use, and releasing a slot also frees its record.
bool UsesHighWaterMark(int32_t kind) {
    return kind == HANDLE_KIND_GRAPH || kind == HANDLE_KIND_SURFACE_2D ||
           kind == HANDLE_KIND_SURFACE_3D || kind == HANDLE_KIND_SURFACE_DATA;
}

// The table knows its records only as untyped memory, so the counter is copied by byte offset,
// which needs no particular record type or alignment.
int32_t ReadCounter(const HandleTable* table, const void* record) {
    int32_t counter;
    std::memcpy(&counter, static_cast<const unsigned char*>(record) + table->checkCounterOffset,
                sizeof(counter));
    return counter;
}

void WriteCounter(const HandleTable* table, void* record, int32_t counter) {
    std::memcpy(static_cast<unsigned char*>(record) + table->checkCounterOffset, &counter,
                sizeof(counter));
}

int32_t LowestFreeSlot(const HandleTable* table) {
    for (int32_t slot = 0; slot < table->creatableSlots; ++slot) {
        if (table->slots[slot] == nullptr) return slot;
    }
    return -1;
}

// Returns the current value and advances the table's; after HANDLE_COUNTER_MAX comes 0 again.
int32_t TakeCounter(HandleTable* table) {
    const int32_t counter = table->checkCounter;
    table->checkCounter = counter + 1 > HANDLE_COUNTER_MAX ? 0 : counter + 1;
    return counter;
}

Handle Store(HandleTable* table, int32_t slot, int32_t counter, void* record) {
    table->slots[slot] = record;
    WriteCounter(table, record, counter);
    table->count += 1;
    // The mark stays one above the highest occupied slot. Storing at slot 9 with the mark at 4
    // moves it to 10, and slots 4 to 8 are then passed over until the mark falls or reaches the
    // end.
    if (table->useHighWaterMark != 0 && slot >= table->nextSlot) table->nextSlot = slot + 1;
    return MakeHandle(table->kind, counter, slot);
}

}  // namespace

int32_t InitHandleTable(HandleTable* table, int32_t kind, void** slots, int32_t slotCount,
                        int32_t checkCounterOffset) {
    const int32_t expected = HandleSlotCount(kind);
    if (table == nullptr || slots == nullptr || expected == 0 || slotCount != expected ||
        checkCounterOffset < 0) {
        return -1;
    }
    *table = HandleTable{};
    table->slots = slots;
    table->kind = kind;
    table->slotCount = slotCount;
    // Automatic choice never reaches a network table's last slot; AllocateHandleSlotAt still can,
    // as it checks against slotCount.
    table->creatableSlots = kind == HANDLE_KIND_NETWORK ? slotCount - 1 : slotCount;
    table->useHighWaterMark = UsesHighWaterMark(kind) ? 1 : 0;
    table->hasLostFlag = table->useHighWaterMark;
    table->checkCounterOffset = checkCounterOffset;
    ResetHandleTable(table);
    return 0;
}

// Only forgets the pointers and frees no record, so live records have to be released first.
void ResetHandleTable(HandleTable* table) {
    if (table->slots != nullptr) {
        std::memset(table->slots, 0, sizeof(void*) * static_cast<size_t>(table->slotCount));
    }
    table->count = 0;
    table->nextSlot = 0;
    table->checkCounter = 0;
}

int32_t HandleTableFull(const HandleTable* table) {
    if (table->slots == nullptr || table->count >= table->slotCount) return 1;
    // A mark below the end already proves a free slot, which saves the scan.
    if (table->useHighWaterMark != 0 && table->nextSlot < table->creatableSlots) return 0;
    return LowestFreeSlot(table) < 0 ? 1 : 0;
}

void* LookupHandle(const HandleTable* table, Handle handle) {
    if (table->slots == nullptr || !HandleIsOfKind(handle, table->kind)) return nullptr;
    const int32_t slot = HandleSlot(handle);
    if (slot >= table->slotCount) return nullptr;
    void* record = table->slots[slot];
    // If slot 3 held counter 7 and was reused with counter 8, the old handle finds a record here
    // but fails the match.
    if (record == nullptr || !HandleCounterMatches(handle, ReadCounter(table, record)))
        return nullptr;
    return record;
}

void* AllocateHandleRecord(int32_t size) { return TrackedAllocZero(size, "", 0); }

Handle AllocateHandleSlot(HandleTable* table, void* record) {
    if (record == nullptr || table->slots == nullptr || table->count >= table->slotCount) return -1;
    int32_t slot = -1;
    // Below the end of the table the mark is always free; past it, reuse the lowest free slot.
    if (table->useHighWaterMark != 0 && table->nextSlot < table->creatableSlots &&
        table->slots[table->nextSlot] == nullptr) {
        slot = table->nextSlot;
    } else {
        slot = LowestFreeSlot(table);
    }
    // Failing before TakeCounter leaves the counter unspent, and the record stays with the caller.
    if (slot < 0) return -1;
    return Store(table, slot, TakeCounter(table), record);
}

// Stores at a slot the caller names, which must be empty. A counter of -1 draws the next one from
// the table; an explicit counter leaves the table's sequence untouched.
Handle AllocateHandleSlotAt(HandleTable* table, int32_t slot, int32_t counter, void* record) {
    if (record == nullptr || table->slots == nullptr || slot < 0 || slot >= table->slotCount ||
        counter < -1 || counter > HANDLE_COUNTER_MAX || table->slots[slot] != nullptr) {
        return -1;
    }
    return Store(table, slot, counter == -1 ? TakeCounter(table) : counter, record);
}

int32_t ReleaseHandleSlot(HandleTable* table, int32_t slot, void* record) {
    if (record == nullptr || table->slots == nullptr || slot < 0 || slot >= table->slotCount ||
        table->slots[slot] != record) {
        return -1;
    }
    table->count -= 1;
    // Only freeing the topmost record lowers the mark. With slots 0, 1 and 4 in use, releasing 4
    // scans down to 1 and sets the mark to 2.
    if (table->useHighWaterMark != 0 && slot == table->nextSlot - 1) {
        int32_t mark = 0;
        if (table->count > 0) {
            for (int32_t below = slot - 1; below >= 0; --below) {
                if (table->slots[below] != nullptr) {
                    mark = below + 1;
                    break;
                }
            }
        }
        table->nextSlot = mark;
    }
    if (table->hasLostFlag != 0) {
        // Tables with a lost flag need records that begin with HandleRecordHeader. The flag is
        // reached through the record, so it must be set before the record is freed.
        const HandleRecordHeader* header = static_cast<const HandleRecordHeader*>(record);
        if (header->lostFlag != nullptr) *header->lostFlag = 1;
    }
    TrackedFree(record);
    table->slots[slot] = nullptr;
    return 0;
}

int32_t ReleaseAllOfKind(HandleTable* table, DeleteHandleFunction deleteHandle) {
    if (table->slots == nullptr || deleteHandle == nullptr) return 0;
    const bool belowMark = table->kind == HANDLE_KIND_GRAPH;
    // Each slot is visited once, so a delete that fails cannot keep the loop going.
    for (int32_t slot = 0; slot < (belowMark ? table->nextSlot : table->slotCount); ++slot) {
        const void* record = table->slots[slot];
        if (record == nullptr) continue;
        // The callback's result is ignored, and the loop itself clears no slot. For graphs the
        // bound is read again on each pass, so it follows the mark as deletions lower it.
        deleteHandle(
            MakeHandle(table->kind, ReadCounter(table, record) & HANDLE_COUNTER_MAX, slot));
    }
    return 0;
}
