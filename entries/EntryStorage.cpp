#include "entries/EntryStorage.h"

#include "framework/WinApp.h"

#include <string>

namespace {

// Every profile value of the program stands in the application key itself.
constexpr char kSection[] = "";

// "Name12" and the like: unsigned decimal, no leading zeros.
std::string SlotValueName(const char* stem, int slot) {
    return stem + std::to_string(static_cast<unsigned>(slot));
}

// The profile hands back the stored 32 bits as unsigned; the table's numbers are signed.
std::int32_t ReadInt(CProfileSection& profile, const char* entry) {
    return static_cast<std::int32_t>(profile.GetInt(entry, 0));
}

} // namespace

// Each load and each save opens the profile's key once: with 49 entries that is one open
// instead of a hundred and fifty, which under Wine is most of the cost of a load.
void LoadEntries(EntryTable& table) {
    CProfileSection profile(*AfxGetApp(), kSection, FALSE);
    std::int32_t count = ReadInt(profile, "Count");
    if (count < 0)
        count = 0;
    else if (count > ENTRY_SLOT_COUNT)
        count = ENTRY_SLOT_COUNT;
    table.count = count;
    table.doubleClickIndex = ReadInt(profile, "DoubleClick");

    for (int i = 0; i < count; ++i) {
        table.names[i] = profile.GetString(SlotValueName("Name", i).c_str());
        table.files[i] = profile.GetString(SlotValueName("File", i).c_str());
        table.folders[i] = profile.GetString(SlotValueName("Folder", i).c_str());
    }
}

void SaveEntries(const EntryTable& table) {
    CProfileSection profile(*AfxGetApp(), kSection, TRUE);
    // Failed writes are not examined: the program goes on with the table it holds in memory.
    profile.WriteInt("Count", table.count);
    profile.WriteInt("DoubleClick", table.doubleClickIndex);

    const int used = table.UsedSlots();
    for (int i = 0; i < used; ++i) {
        profile.WriteString(SlotValueName("File", i).c_str(), table.files[i].GetString());
        profile.WriteString(SlotValueName("Name", i).c_str(), table.names[i].GetString());
        profile.WriteString(SlotValueName("Folder", i).c_str(), table.folders[i].GetString());
    }
    // A profile file takes the whole save in one step here; its result is the save's.
    profile.Commit();
}
