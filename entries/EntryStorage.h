// The entry table in the application profile: "Count", "DoubleClick" and, per slot i,
// "Name<i>", "File<i>" and "Folder<i>", all directly in the application's key.
#pragma once

#include "entries/EntryTable.h"

// Fills slots 0..count-1 and both numbers from the profile; slots at and beyond the stored
// count keep what they held. A stored count outside 0..50 is clamped to that range; the
// double-click index is kept as stored, since DesignatesEntry guards every use of it.
void LoadEntries(EntryTable& table);

// Writes both numbers and the entries. Values of higher slots from an earlier, longer save
// stay in the store: loading stops at "Count", and a later save overwrites them.
void SaveEntries(const EntryTable& table);
