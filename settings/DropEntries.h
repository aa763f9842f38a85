// Files and folders dropped onto the menu page, registered as entries.
#pragma once

#include "entries/EntryTable.h"
#include "framework/CString.h"

#include <functional>

// Registers each path as an entry, in the order given, in front of the entry at `position`
// (or after the last one for -1 or a position past the end), with the name and the folder
// that the entry editor would derive from it; in a portable copy a path inside the copy's own
// folder goes in through %QUILLMOOR% (StoredChosenPath). A shortcut is registered as the shortcut
// itself. A full table stops the registration at the first path that does not fit: the user
// is told once and keeps what fitted. Returns how many were registered; the first of them
// stands at *first.
// There are `count` paths; path(i) fetches the one at i, each once and only when its turn
// comes, so a drop of thousands costs no more than the entries that still fit and one more.
int InsertDroppedFiles(EntryTable& table, int position, int count,
                       const std::function<CString(int)>& path, int* first);
