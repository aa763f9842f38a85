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
std::int32_t ReadInt(const char* entry) {
    return static_cast<std::int32_t>(AfxGetApp()->GetProfileInt(kSection, entry, 0));
}

} // namespace

void LoadEntries(EntryTable& table) {
    std::int32_t count = ReadInt("Count");
    if (count < 0)
        count = 0;
    else if (count > ENTRY_SLOT_COUNT)
        count = ENTRY_SLOT_COUNT;
    table.count = count;
    table.doubleClickIndex = ReadInt("DoubleClick");

    CWinApp* app = AfxGetApp();
    for (int i = 0; i < count; ++i) {
        table.names[i] = app->GetProfileString(kSection, SlotValueName("Name", i).c_str());
        table.files[i] = app->GetProfileString(kSection, SlotValueName("File", i).c_str());
        table.folders[i] = app->GetProfileString(kSection, SlotValueName("Folder", i).c_str());
    }
}

void SaveEntries(const EntryTable& table) {
    CWinApp* app = AfxGetApp();
    // Failed writes are not examined: the program goes on with the table it holds in memory.
    app->WriteProfileInt(kSection, "Count", table.count);
    app->WriteProfileInt(kSection, "DoubleClick", table.doubleClickIndex);

    const int used = table.UsedSlots();
    for (int i = 0; i < used; ++i) {
        app->WriteProfileString(kSection, SlotValueName("File", i).c_str(),
                                table.files[i].GetString());
        app->WriteProfileString(kSection, SlotValueName("Name", i).c_str(),
                                table.names[i].GetString());
        app->WriteProfileString(kSection, SlotValueName("Folder", i).c_str(),
                                table.folders[i].GetString());
    }
}
