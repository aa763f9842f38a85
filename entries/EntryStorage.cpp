#include "entries/EntryStorage.h"

#include "framework/WinApp.h"

namespace {

// Every profile value of the program stands in the application key itself.
constexpr char kSection[] = "";

// The name of a slot's value, "Name12" and the like: unsigned decimal, no leading zeros. It is
// kept in place, so naming a value allocates nothing.
struct ValueName {
    char text[20]; // the longest stem, "Folder", and ten digits
    ValueName(const char* stem, int slot) {
        // Written out here rather than with std::to_string, which brings a table and a general
        // converter along for this one use.
        char digits[10];
        char* first = digits + sizeof digits;
        unsigned value = static_cast<unsigned>(slot);
        do {
            *--first = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char* out = text;
        while (*stem)
            *out++ = *stem++;
        while (first != digits + sizeof digits)
            *out++ = *first++;
        *out = '\0';
    }
};

// A slot's three values, in the order a save writes them.
constexpr int kColumnCount = 3;
constexpr char kStems[kColumnCount][7] = {"File", "Name", "Folder"};

// The strings of one of them, for every slot.
template <class Table> auto* Column(Table& table, int column) {
    return column == 0 ? table.files : (column == 1 ? table.names : table.folders);
}

// The profile hands back the stored 32 bits as unsigned; the table's numbers are signed.
std::int32_t ReadInt(CProfileSection& profile, const char* entry) {
    return static_cast<std::int32_t>(profile.GetInt(entry, 0));
}

} // namespace

// Each load and each save opens the profile's key once: with 49 entries that is one open
// instead of a hundred and fifty, which under Wine is most of the cost of a load.
StoreRead LoadEntries(EntryTable& table) {
    CProfileSection profile(*AfxGetApp(), kSection, FALSE);
    return LoadEntries(table, profile);
}

StoreRead LoadEntries(EntryTable& table, CProfileSection& profile) {
    // Neither an unread store nor a file past the bound says anything of the user's list.
    const bool unread = profile.ReadFailed() != FALSE;
    if (unread || profile.TooLarge()) {
        table.count = 0;
        table.doubleClickIndex = 0;
        return unread ? StoreRead::Unreadable : StoreRead::TooLarge;
    }
    std::int32_t count = ReadInt(profile, "Count");
    if (count < 0)
        count = 0;
    else if (count > ENTRY_SLOT_COUNT)
        count = ENTRY_SLOT_COUNT;
    table.count = count;
    table.doubleClickIndex = ReadInt(profile, "DoubleClick");

    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < kColumnCount; ++c)
            Column(table, c)[i] = profile.GetString(ValueName(kStems[c], i).text);
    }
    return StoreRead::Read;
}

namespace {

// One slot's three values as they stand in the store; an absent value (or one of another
// type) is never up to date, so that every entry keeps all three of its values.
struct StoredSlot {
    BOOL has[kColumnCount] = {}; // by kStems
    CString values[kColumnCount];
};

struct StoredTable {
    BOOL hasCount = FALSE, hasDoubleClick = FALSE;
    UINT count = 0, doubleClick = 0;
    StoredSlot slots[ENTRY_SLOT_COUNT];
};

void ReadStored(StoredTable& stored, int slots) {
    CProfileSection profile(*AfxGetApp(), kSection, FALSE);
    stored.hasCount = profile.QueryInt("Count", &stored.count);
    stored.hasDoubleClick = profile.QueryInt("DoubleClick", &stored.doubleClick);
    for (int i = 0; i < slots; ++i) {
        StoredSlot& s = stored.slots[i];
        for (int c = 0; c < kColumnCount; ++c)
            s.has[c] = profile.QueryString(ValueName(kStems[c], i).text, &s.values[c]);
    }
}

// The entries a load of the store takes, as LoadEntries clamps them.
int LoadedCount(const StoredTable& stored) {
    if (!stored.hasCount)
        return 0;
    const auto count = static_cast<std::int32_t>(stored.count);
    return count < 0 ? 0 : (count > ENTRY_SLOT_COUNT ? ENTRY_SLOT_COUNT : count);
}

bool UpToDate(const StoredSlot& s, int column, const EntryTable& table, int i) {
    return s.has[column] && s.values[column] == Column(table, column)[i];
}

bool SlotUpToDate(const StoredSlot& s, const EntryTable& table, int i) {
    for (int c = 0; c < kColumnCount; ++c) {
        if (!UpToDate(s, c, table, i))
            return false;
    }
    return true;
}

} // namespace

BOOL SaveEntries(const EntryTable& table) {
    const int used = table.UsedSlots();
    StoredTable stored;
    ReadStored(stored, used);

    const int loaded = LoadedCount(stored);
    int same = 0;
    while (same < loaded && same < used && SlotUpToDate(stored.slots[same], table, same))
        ++same;

    const auto wantedCount = static_cast<UINT>(table.count);
    const auto wantedDoubleClick = static_cast<UINT>(table.doubleClickIndex);
    const bool countRight = stored.hasCount && stored.count == wantedCount;
    const bool doubleClickRight = stored.hasDoubleClick && stored.doubleClick == wantedDoubleClick;
    bool slotsRight = true;
    for (int i = same; i < used && slotsRight; ++i)
        slotsRight = SlotUpToDate(stored.slots[i], table, i);
    if (countRight && doubleClickRight && slotsRight)
        return TRUE;

    CProfileSection profile(*AfxGetApp(), kSection, TRUE);
    // 1. From here on a load sees only slots that are the table's already. A store without
    // "Count" gets one first too, so that it always stands before the entries.
    bool countStored = stored.hasCount;
    UINT count = stored.count;
    if (loaded > same || !countStored) {
        if (!profile.WriteInt("Count", same))
            return FALSE;
        countStored = true;
        count = static_cast<UINT>(same);
    }
    // 2. Whatever slot it names below "Count" holds the entry it names in the table.
    if (!doubleClickRight && !profile.WriteInt("DoubleClick", table.doubleClickIndex))
        return FALSE;
    // 3. Out of every load's sight until step 4.
    for (int i = same; i < used; ++i) {
        for (int c = 0; c < kColumnCount; ++c) {
            if (!UpToDate(stored.slots[i], c, table, i) &&
                !profile.WriteString(ValueName(kStems[c], i).text, Column(table, c)[i].GetString()))
                return FALSE;
        }
    }
    // 4. The whole table at once.
    if ((!countStored || count != wantedCount) && !profile.WriteInt("Count", table.count))
        return FALSE;
    // A profile file takes the whole save in one step here; its result is the save's.
    return profile.Commit();
}
