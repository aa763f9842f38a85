#include "settings/DropEntries.h"

#include "settings/Derive.h"

int InsertDroppedFiles(EntryTable& table, int position, const std::vector<CString>& paths,
                       int* first) {
    const int before = table.count;
    *first = position >= 0 && position < before ? position : before;
    int added = 0;
    for (const CString& path : paths) {
        const int count = table.count;
        // Each one goes in front of the same entry, which moves down by one every time, so the
        // dropped ones keep their order.
        const int at = position >= 0 && position < before ? position + added : -1;
        table.InsertBefore(at, DeriveName(path), path, DeriveFolder(path));
        if (table.count == count)
            break;
        ++added;
    }
    return added;
}
