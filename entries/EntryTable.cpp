#include "entries/EntryTable.h"

#include "framework/WinApp.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

bool IsSlot(long long index) {
    return index >= 0 && index < ENTRY_SLOT_COUNT;
}

} // namespace

int EntryTable::UsedSlots() const {
    if (count < 0)
        return 0;
    return count > ENTRY_SLOT_COUNT ? ENTRY_SLOT_COUNT : count;
}

Entry EntryTable::At(int index) const {
    if (!IsSlot(index))
        return Entry();
    return Entry{names[index], files[index], folders[index]};
}

BOOL EntryTable::Append(CString name, CString file, CString folder) {
    // A negative count can only come from a damaged table; there is no slot to append to and
    // "full" would be the wrong thing to tell the user.
    if (count < 0)
        return FALSE;
    if (count >= ENTRY_APPEND_LIMIT) {
        AfxMessageBox("これ以上登録できません!", MB_OK);
        return FALSE;
    }
    names[count] = std::move(name);
    files[count] = std::move(file);
    folders[count] = std::move(folder);
    ++count;
    return TRUE;
}

void EntryTable::InsertBefore(int position, CString name, CString file, CString folder) {
    if (!Append(std::move(name), std::move(file), std::move(folder)))
        return;
    // Any negative position means "no row selected", not a slot in front of slot 0.
    if (position < 0 || position >= count - 1)
        return;
    for (int i = count - 1; i > position; --i)
        Swap(i, i - 1);
}

BOOL EntryTable::Remove(int index) {
    const int used = UsedSlots();
    if (index < 0 || index >= used)
        return FALSE;
    // A count above the slots shrinks to the entries that really exist.
    count = used - 1;
    for (CString* column : {names, files, folders}) {
        for (int i = index; i < count; ++i)
            column[i] = std::move(column[i + 1]);
        column[count].Empty();
    }
    return TRUE;
}

BOOL EntryTable::Swap(int a, int b) {
    if (a < 0 || a >= UsedSlots() || !IsSlot(b))
        return FALSE;
    for (CString* column : {names, files, folders})
        std::swap(column[a], column[b]);
    return TRUE;
}

BOOL EntryTable::MoveUp(int index) {
    // Only an entry moves up: the slot after the last entry is none, and swapping it in would
    // put an empty or stale slot into the list and the last entry out of it.
    if (index <= 0 || index >= UsedSlots())
        return FALSE;
    return Swap(index - 1, index);
}

BOOL EntryTable::MoveDown(int index) {
    if (index < 0 || static_cast<long long>(index) + 1 >= count)
        return FALSE;
    return Swap(index, index + 1);
}

void EntryTable::Replace(int index, CString name, CString file, CString folder) {
    // The menu page only replaces the selected row; anything else would put an entry where the
    // table keeps empty slots, or outside the table.
    if (index < 0 || index >= UsedSlots())
        return;
    names[index] = std::move(name);
    files[index] = std::move(file);
    folders[index] = std::move(folder);
}

BOOL IsSeparator(const CString& name) {
    return std::string_view(name.str()) == SEPARATOR_MARKER ? TRUE : FALSE;
}

bool DesignatesEntry(const EntryTable& table, int index) {
    return index >= 0 && index < table.UsedSlots();
}
