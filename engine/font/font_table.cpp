// font_table.cpp: the 40 font slots, handle validation and the per-font settings.
#include "font/font_state.h"
#include "graphics/surface_2d.h"
#include "support/tracked_memory.h"

#include "platform/font/font_service.h"

FontState& Fonts() {
    static FontState* state = [] {
        static FontState storage{};
        // The table is given a pointer to storage.slots, so the record is static and is set up
        // once, on the first call.
        InitHandleTable(&storage.table, HANDLE_KIND_FONT, storage.slots, FONT_SLOT_COUNT);
        storage.table.hasLostFlag = 1;  // a font tells its lost-flag owner when it goes
        storage.defaultFont = -1;
        storage.logFont = -1;
        return &storage;
    }();
    return *state;
}

// Does not release what the records own, so fonts must be deleted before this is called, as
// StartUp does.
void ResetFontTable() {
    FontState& f = Fonts();
    ResetHandleTable(&f.table);
    f.defaultFont = -1;
}

FontRecord* GetFontRecord(Handle handle) {
    return static_cast<FontRecord*>(LookupHandle(&Fonts().table, handle));
}

int32_t IsValidFont(Handle handle) { return GetFontRecord(handle) != nullptr ? 1 : 0; }

int32_t GetFontSize(Handle handle) {
    const FontRecord* record = GetFontRecord(handle);
    return record != nullptr ? record->size : -1;
}

int32_t SetFontCharGap(int32_t gap, Handle handle) {
    FontRecord* record = GetFontRecord(handle);
    if (record == nullptr) return -1;
    record->charGap = gap;
    return 0;
}

int32_t SetFontLostFlag(Handle handle, int32_t* flag) {
    FontRecord* record = GetFontRecord(handle);
    if (record == nullptr) return -1;
    record->lostFlag = flag;
    // Clears a 1 left from an earlier font, so that the flag speaks for this one.
    if (flag != nullptr) *flag = 0;
    return 0;
}

// Also serves a creation that failed part-way, when the font or the cache may still be null.
// Creation sets drawScreen to -1 early, because the zeroed record would otherwise hold 0 and pass
// the test below.
void ReleaseFontResources(FontRecord* record) {
    PlatformDeleteFont(record->hFont);
    record->hFont = nullptr;
    TrackedFree(record->softCache);
    record->softCache = nullptr;
    if (record->drawScreen != -1) {
        // The surface was given a pointer to drawScreenLost in this record, so it has to go before
        // the record does.
        DeleteSurface2D(record->drawScreen);
        record->drawScreen = -1;
    }
}

int32_t DeleteFont(Handle handle) {
    FontRecord* record = GetFontRecord(handle);
    if (record == nullptr) return -1;
    ReleaseFontResources(record);
    FontState& f = Fonts();
    return ReleaseHandleSlot(&f.table, HandleSlot(handle), record);
}

int32_t FontSlotInUse(int32_t slot) {
    if (slot < 0 || slot >= FONT_SLOT_COUNT) return 0;
    return Fonts().slots[slot] != nullptr ? 1 : 0;
}

Handle FontHandleInSlot(int32_t slot) {
    if (FontSlotInUse(slot) == 0) return -1;
    const auto* record = static_cast<const FontRecord*>(Fonts().slots[slot]);
    // The counter comes from the live record, so the result matches the handle its owner holds;
    // the mask keeps it within the counter's range.
    return MakeHandle(HANDLE_KIND_FONT, record->checkCounter & HANDLE_COUNTER_MAX, slot);
}
