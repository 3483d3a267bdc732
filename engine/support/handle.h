// handle.h: handle values and the per-kind slot tables behind them.
//
// A Handle packs kind (bits 27-30), check counter (bits 16-26) and slot (bits 0-15); bit 31 is
// always 0, so negative values (-1 none, -2 and -4 draw-screen codes) are never handles. The
// check counter advances with every object created in a kind, so a handle whose object was
// deleted fails validation even after its slot has been reused.
#pragma once

#include "vaskel.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t HANDLE_KIND_GRAPH = 1;
constexpr int32_t HANDLE_KIND_SOUND = 2;
constexpr int32_t HANDLE_KIND_MOVIE = 3;
constexpr int32_t HANDLE_KIND_FONT = 4;
constexpr int32_t HANDLE_KIND_SURFACE_2D = 5;
constexpr int32_t HANDLE_KIND_SURFACE_3D = 6;
constexpr int32_t HANDLE_KIND_SURFACE_DATA = 7;
constexpr int32_t HANDLE_KIND_BUFFER = 8;
constexpr int32_t HANDLE_KIND_NETWORK = 9;
constexpr int32_t HANDLE_KIND_KEY_INPUT = 10;
constexpr int32_t HANDLE_KIND_MUSIC = 11;

constexpr int32_t HANDLE_COUNTER_MAX = 2047;

constexpr Handle MakeHandle(int32_t kind, int32_t counter, int32_t slot) {
    return static_cast<Handle>((static_cast<uint32_t>(kind) << 27) |
                               (static_cast<uint32_t>(counter) << 16) |
                               static_cast<uint32_t>(slot));
}

constexpr int32_t HandleSlot(Handle handle) {
    return static_cast<int32_t>(static_cast<uint32_t>(handle) & 0xFFFFu);
}

// The first two validation steps: not negative, and of this kind.
constexpr bool HandleIsOfKind(Handle handle, int32_t kind) {
    return handle >= 0 &&
           (static_cast<uint32_t>(handle) & 0x78000000u) == (static_cast<uint32_t>(kind) << 27);
}

// The last validation step: the record was created with the counter the handle carries.
constexpr bool HandleCounterMatches(Handle handle, int32_t recordCounter) {
    return (static_cast<uint32_t>(recordCounter) << 16) ==
           (static_cast<uint32_t>(handle) & 0x07FF0000u);
}

// Slots per kind (kind 9 includes the listening socket's slot 4096); 0 for unassigned kinds.
constexpr int32_t HandleSlotCount(int32_t kind) {
    switch (kind) {
        case HANDLE_KIND_GRAPH:
            return 32768;
        case HANDLE_KIND_SOUND:
            return 4096;
        case HANDLE_KIND_MOVIE:
            return 100;
        case HANDLE_KIND_FONT:
            return 40;
        case HANDLE_KIND_SURFACE_2D:
            return 32768;
        case HANDLE_KIND_SURFACE_3D:
            return 65536;
        case HANDLE_KIND_SURFACE_DATA:
            return 65536;
        case HANDLE_KIND_BUFFER:
            return 512;
        case HANDLE_KIND_NETWORK:
            return 4097;
        case HANDLE_KIND_KEY_INPUT:
            return 20;
        case HANDLE_KIND_MUSIC:
            return 256;
        default:
            return 0;
    }
}

// Every record a pointer table holds starts with this (the network record keeps its counter
// further in; its table says where). lostFlag is used by the graph and surface kinds only:
// when the record is deleted, the int it points at is set to 1.
struct HandleRecordHeader {
    int32_t checkCounter;  // counter value the record was created with
    int32_t* lostFlag;     // null when nobody asked to be told
};

// One kind's table of record pointers; a module-level record of the owning subsystem, which
// also provides the slot array (HandleSlotCount(kind) pointers).
struct HandleTable {
    void** slots;  // record pointers; null = free
    int32_t kind;
    int32_t slotCount;           // also the validation bound
    int32_t creatableSlots;      // slots that creation hands out (the network's last is reserved)
    int32_t useHighWaterMark;    // graph and surface kinds: new objects go to the mark first
    int32_t hasLostFlag;         // records carry HandleRecordHeader::lostFlag
    int32_t checkCounterOffset;  // byte offset of the check counter inside a record
    int32_t count;               // live objects
    int32_t nextSlot;            // one past the highest slot handed out since the table was empty
    int32_t checkCounter;        // counter of the next object, 0 to 2047
};

// Binds a table to its kind and slot array and empties it. slotCount must be the kind's.
// Returns 0, or -1 for an unassigned kind, a null array or a wrong slot count.
int32_t InitHandleTable(HandleTable* table, int32_t kind, void** slots, int32_t slotCount,
                        int32_t checkCounterOffset = 0);
// All slots free; count, mark and counter back to 0. Records are not freed.
void ResetHandleTable(HandleTable* table);

// 1 when no object can be created (the caller reports it in its own way), else 0.
int32_t HandleTableFull(const HandleTable* table);

// The record of a valid handle of this table's kind, or null.
void* LookupHandle(const HandleTable* table, Handle handle);

// Zeroed record from tracked memory, as every handle record is made; null on failure.
void* AllocateHandleRecord(int32_t size);

// Stores a record in the slot its kind's rule chooses and stamps it with the next counter.
// Returns its handle, or -1 (nothing changed) when the table is full or the record is null.
Handle AllocateHandleSlot(HandleTable* table, void* record);
// As above, in a given free slot; counter -1 takes (and advances) the table's counter, another
// value 0-2047 is used as it stands (a rebuilt object keeping its old handle).
Handle AllocateHandleSlotAt(HandleTable* table, int32_t slot, int32_t counter, void* record);

// Bookkeeping half of deletion: count, mark, lost flag, then frees the record and clears the
// slot. -1 (nothing changed) when the record is not the one in that slot.
int32_t ReleaseHandleSlot(HandleTable* table, int32_t slot, void* record);

using DeleteHandleFunction = int32_t (*)(Handle handle);
// Passes the handle of every live object to the kind's delete operation (graphs: the slots
// below the mark, re-read after each deletion). Returns 0.
int32_t ReleaseAllOfKind(HandleTable* table, DeleteHandleFunction deleteHandle);

// Kinds whose records sit in a fixed array: a record is live while its inUse field is non-zero
// and carries its own checkCounter field.
template <typename Record, size_t N>
Record* LookupStaticHandle(Record (&records)[N], int32_t kind, Handle handle) {
    if (!HandleIsOfKind(handle, kind)) return nullptr;
    const size_t slot = static_cast<size_t>(HandleSlot(handle));
    if (slot >= N) return nullptr;
    Record& record = records[slot];
    if (record.inUse == 0 || !HandleCounterMatches(handle, record.checkCounter)) return nullptr;
    return &record;
}

template <typename Record, size_t N>
int32_t ReleaseAllStaticOfKind(Record (&records)[N], int32_t kind,
                               DeleteHandleFunction deleteHandle) {
    for (size_t slot = 0; slot < N; ++slot) {
        if (records[slot].inUse != 0) {
            deleteHandle(MakeHandle(kind, records[slot].checkCounter & HANDLE_COUNTER_MAX,
                                    static_cast<int32_t>(slot)));
        }
    }
    return 0;
}
