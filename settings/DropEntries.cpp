#include "settings/DropEntries.h"

#include "settings/EntryPaths.h"

int InsertDroppedFiles(EntryTable& table, int position, int count,
                       const std::function<CString(int)>& path, int* first) {
    const int before = table.count;
    *first = position >= 0 && position < before ? position : before;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const CString file = StoredChosenPath(path(i));
        const int entries = table.count;
        // Each one goes in front of the same entry, which moves down by one every time, so the
        // dropped ones keep their order.
        const int at = position >= 0 && position < before ? position + added : -1;
        table.InsertBefore(at, DeriveEntryName(file), file, DeriveEntryFolder(file));
        if (table.count == entries)
            break;
        ++added;
    }
    return added;
}
