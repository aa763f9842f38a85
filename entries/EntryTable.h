// The table of registered programs: 50 fixed slots, a count of used slots and the slot that a
// double click on the tray icon starts.
//
// A slot's index is its entry's identity (menu command, list row, stored value names), so the
// operations move strings between slots and never renumber anything else. Every operation keeps
// to slots 0..49 whatever `count` holds, because a table may carry numbers read from a profile
// that someone edited by hand.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"

#include <cstdint>

// An entry whose name is exactly this is shown as a separator line. The spelling is the one
// stored in existing profiles and must stay as it is.
inline constexpr char SEPARATOR_MARKER[] = "<separater>";

constexpr int ENTRY_SLOT_COUNT = 50;
// Editing stops one short of the slot count: 49 entries, never 50.
constexpr int ENTRY_APPEND_LIMIT = 49;

// One registered program as a value: the three strings of one slot.
struct Entry {
    CString name;
    CString file;
    CString folder;
};

struct EntryTable {
    CString files[ENTRY_SLOT_COUNT];
    CString names[ENTRY_SLOT_COUNT];
    CString folders[ENTRY_SLOT_COUNT];
    std::int32_t count = 0;
    // A plain slot number: no operation adjusts it, so after an edit it designates whatever
    // entry then stands in that slot, or none at all (see DesignatesEntry).
    std::int32_t doubleClickIndex = 0;

    // Adds an entry after the last one. A full table tells the user so and stays as it was.
    BOOL Append(CString name, CString file, CString folder);
    // Appends, then moves the new entry in front of the one at `position`; -1 (no selected
    // row) or a position at or past the end keeps it last.
    void InsertBefore(int position, CString name, CString file, CString folder);
    BOOL Remove(int index);
    // Only `a` is checked against the count; callers pass a `b` that is an entry.
    BOOL Swap(int a, int b);
    BOOL MoveUp(int index);
    BOOL MoveDown(int index);
    void Replace(int index, CString name, CString file, CString folder);

    // The strings of slot `index`; empty strings for an index outside the slots.
    Entry At(int index) const;
    // Number of slots that hold entries, whatever `count` says: 0..ENTRY_SLOT_COUNT.
    int UsedSlots() const;
};

BOOL IsSeparator(const CString& name);

// True when `index` is the slot of an entry of `table`. The tray asks this before it starts
// the double-click entry, since the stored index may point anywhere.
bool DesignatesEntry(const EntryTable& table, int index);
