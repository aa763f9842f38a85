// The entry table in the application profile: "Count", "DoubleClick" and, per slot i,
// "Name<i>", "File<i>" and "Folder<i>", all directly in the application's key.
#pragma once

#include "entries/EntryTable.h"

class CProfileSection;

// How a load found the store.
enum class StoreRead {
    Read,       // the table is what the store holds (an empty or absent store: no entries)
    Unreadable, // the store is there but could not be read: the table is empty, and must
                // never be written back, or it would replace the user's list
    TooLarge,   // the profile file is past the size it is read up to: the table is empty,
                // and the first save keeps the whole file as "<name>.bak"
};

// Fills slots 0..count-1 and both numbers from the profile; slots at and beyond the stored
// count keep what they held. A stored count outside 0..50 is clamped to that range; the
// double-click index is kept as stored, since DesignatesEntry guards every use of it. A store
// that could not be read gives an empty table with double-click index 0.
StoreRead LoadEntries(EntryTable& table);
// The same from a section of the profile opened for reading, which the caller may read on.
StoreRead LoadEntries(EntryTable& table, CProfileSection& profile);

// Writes the table so that a save cut short at any write leaves a store that loads as a
// table the user once had, or as the leading entries of one: never as names, files and
// folders of different entries, never with a double-click index that designates another
// entry than it did. What is stored is read first, then, stopping at the first refused write:
//   1. "Count" is lowered to the number of leading slots that are stored as the table has them
//      (written so, too, when the store has none);
//   2. "DoubleClick" is written, now that every slot below "Count" is the table's own;
//   3. the values of the slots from there on, file, name and folder, that differ from the
//      table's (past "Count", so no load sees them half written);
//   4. "Count" is raised to the table's count.
// A value already stored as the table has it is not written again. Values of higher slots
// from an earlier, longer save stay in the store: loading stops at "Count".
// TRUE when the store holds the whole table afterwards; FALSE when a write was refused.
BOOL SaveEntries(const EntryTable& table);
