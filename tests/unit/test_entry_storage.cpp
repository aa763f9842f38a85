#include "entries/EntryStorage.h"

#include "framework/WinApp.h"
#include "platform/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using qm::RegRoot;
using qm::RegValue;
using qm::sim::kProfileKey;
using qm::sim::SimTest;

namespace {

constexpr long kErrorDiskFull = 112;

using Names = std::vector<std::string>;

EntryTable TableOf(const std::vector<Entry>& entries) {
    EntryTable t;
    for (size_t i = 0; i < entries.size(); ++i) {
        t.names[i] = entries[i].name;
        t.files[i] = entries[i].file;
        t.folders[i] = entries[i].folder;
    }
    t.count = static_cast<std::int32_t>(entries.size());
    return t;
}

void ExpectSameEntries(const EntryTable& actual, const EntryTable& expected) {
    ASSERT_EQ(actual.count, expected.count);
    EXPECT_EQ(actual.doubleClickIndex, expected.doubleClickIndex);
    for (int i = 0; i < ENTRY_SLOT_COUNT; ++i) {
        EXPECT_EQ(actual.names[i], expected.names[i]) << "slot " << i;
        EXPECT_EQ(actual.files[i], expected.files[i]) << "slot " << i;
        EXPECT_EQ(actual.folders[i], expected.folders[i]) << "slot " << i;
    }
}

class EntryStorageTest : public SimTest {
  protected:
    EntryStorageTest() {
        app.Attach(os);
        app.m_pszAppName = "Quillmoor";
        app.SetRegistryKey("Velkor");
    }

    EntryTable Load() {
        EntryTable t;
        LoadEntries(t);
        return t;
    }

    std::optional<std::string> Str(const std::string& name) {
        return os.registry().string(kProfileKey, name);
    }
    // The value as stored, or an empty REG_NONE value when there is none.
    RegValue Raw(const std::string& name) {
        return os.registry().value(RegRoot::CurrentUser, kProfileKey, name).value_or(RegValue{});
    }
    std::optional<std::uint32_t> Dword(const std::string& name) {
        return os.registry().dword(kProfileKey, name);
    }

    CWinApp app;
};

TEST_F(EntryStorageTest, EmptyStoreLoadsAnEmptyTableAndSavesBothNumbers) {
    const EntryTable t = Load();
    ExpectSameEntries(t, EntryTable());

    SaveEntries(t);
    EXPECT_EQ(os.registry().valueNames(kProfileKey), (Names{"Count", "DoubleClick"}));
    EXPECT_EQ(Dword("Count"), 0u);
    EXPECT_EQ(Dword("DoubleClick"), 0u);
}

// The layout that earlier versions of the program left in users' profiles: numbers as
// REG_DWORD, texts as REG_SZ with their zero (UTF-16 in the registry, whatever the program
// keeps inside), and per slot the file first.
TEST_F(EntryStorageTest, SaveWritesTheStoredLayout) {
    EntryTable t = TableOf({{"メモ帳", "C:\\WINDOWS\\NOTEPAD.EXE", "C:\\WINDOWS"},
                            {SEPARATOR_MARKER, "", ""},
                            {"表", "D:\\表\\a.exe", "D:\\表"}});
    t.doubleClickIndex = 2;
    SaveEntries(t);

    EXPECT_EQ(os.registry().valueNames(kProfileKey),
              (Names{"Count", "DoubleClick", "File0", "Name0", "Folder0", "File1", "Name1",
                     "Folder1", "File2", "Name2", "Folder2"}));
    EXPECT_EQ(Raw("Count").data, std::string("\3\0\0\0", 4));
    EXPECT_EQ(Raw("DoubleClick").type, REG_DWORD);
    EXPECT_EQ(Dword("DoubleClick"), 2u);

    const RegValue name0 = Raw("Name0");
    EXPECT_EQ(name0.type, REG_SZ);
    EXPECT_EQ(name0.data, std::string("\xE1\x30\xE2\x30\x33\x5E\0\0", 8)); // u"メモ帳"
    EXPECT_EQ(Str("File0"), "C:\\WINDOWS\\NOTEPAD.EXE");
    EXPECT_EQ(Str("Folder0"), "C:\\WINDOWS");
    EXPECT_EQ(Str("Name1"), "<separater>");
    EXPECT_EQ(Str("File1"), "");
    EXPECT_EQ(Str("Folder2"), "D:\\表");
}

TEST_F(EntryStorageTest, RoundTripKeepsEveryEntry) {
    std::vector<Entry> entries;
    for (int i = 0; i < ENTRY_SLOT_COUNT; ++i)
        entries.push_back({CString("N" + std::to_string(i)), CString("F" + std::to_string(i)),
                           CString("D" + std::to_string(i))});
    entries[7] = {SEPARATOR_MARKER, "C:\\sep.exe", "C:\\"};
    entries[8] = {"", "", ""};
    entries[9] = {"ｿﾌﾄ", "\\\\server\\表\\x.exe", "\\\\server\\表"};
    EntryTable saved = TableOf(entries);
    saved.doubleClickIndex = 49;

    SaveEntries(saved);
    ExpectSameEntries(Load(), saved);
    EXPECT_EQ(Str("Name12"), "N12"); // no leading zeros, however many slots
}

TEST_F(EntryStorageTest, AbsentEntryValuesLoadEmpty) {
    os.registry().setDword(kProfileKey, "Count", 2);
    os.registry().setString(kProfileKey, "Name0", "P");
    const EntryTable t = Load();
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.names[0], "P");
    for (const CString& s : {t.files[0], t.folders[0], t.names[1], t.files[1], t.folders[1]})
        EXPECT_TRUE(s.IsEmpty());
}

TEST_F(EntryStorageTest, ShorterSaveLeavesTheHigherSlots) {
    const std::vector<Entry> five = {
        {"A", "a", "1"}, {"B", "b", "2"}, {"C", "c", "3"}, {"D", "d", "4"}, {"E", "e", "5"}};
    SaveEntries(TableOf(five));
    SaveEntries(TableOf({{"X", "x", "7"}, {"Y", "y", "8"}, {"Z", "z", "9"}}));

    EXPECT_EQ(Dword("Count"), 3u);
    EXPECT_EQ(Str("Name3"), "D");
    EXPECT_EQ(Str("File3"), "d");
    EXPECT_EQ(Str("Folder3"), "4");
    EXPECT_EQ(Str("Name4"), "E");
    EXPECT_EQ(Str("File4"), "e");
    EXPECT_EQ(Str("Folder4"), "5");
    const EntryTable t = Load();
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.names[2], "Z");
    EXPECT_TRUE(t.names[3].IsEmpty());
}

TEST_F(EntryStorageTest, LoadFillsOnlySlotsBelowTheCount) {
    os.registry().setDword(kProfileKey, "Count", 1);
    os.registry().setString(kProfileKey, "Name0", "new");
    os.registry().setString(kProfileKey, "Name1", "stored beyond the count");
    EntryTable t = TableOf({{"old0", "f0", "d0"}, {"old1", "f1", "d1"}});
    LoadEntries(t);
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.names[0], "new");
    EXPECT_TRUE(t.files[0].IsEmpty());
    EXPECT_EQ(t.names[1], "old1");
}

// Stored numbers come from a profile anyone can edit. A count outside the slots is clamped,
// a double-click index is kept as it is and merely designates no entry.
TEST_F(EntryStorageTest, StoredNumbersOutsideTheSlots) {
    struct Case {
        std::uint32_t storedCount, storedDoubleClick;
        std::int32_t count, doubleClickIndex;
    };
    const Case cases[] = {
        {3, 7, 3, 7},
        {50, 49, 50, 49},
        {51, 0, 50, 0},
        {0x7FFFFFFF, 50, 50, 50},
        {0xFFFFFFFB, 0xFFFFFFFF, 0, -1}, // -5 and -1 as a program writes them
        {0x80000000, 0x80000000, 0, INT32_MIN},
        {0xFFFFFFFF, 0x7FFFFFFF, 0, INT32_MAX},
    };
    for (int i = 0; i <= ENTRY_SLOT_COUNT; ++i)
        os.registry().setString(kProfileKey, "Name" + std::to_string(i), std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedCount);
        os.registry().setDword(kProfileKey, "Count", c.storedCount);
        os.registry().setDword(kProfileKey, "DoubleClick", c.storedDoubleClick);
        const EntryTable t = Load();
        EXPECT_EQ(t.count, c.count);
        EXPECT_EQ(t.doubleClickIndex, c.doubleClickIndex);
        if (t.count > 0) {
            EXPECT_EQ(t.names[t.count - 1], CString(std::to_string(t.count - 1)));
        }
        EXPECT_EQ(DesignatesEntry(t, t.doubleClickIndex),
                  c.doubleClickIndex >= 0 && c.doubleClickIndex < c.count);
    }
}

TEST_F(EntryStorageTest, SavingADamagedCountWritesOnlyTheSlots) {
    EntryTable t;
    for (int i = 0; i < ENTRY_SLOT_COUNT; ++i)
        t.names[i] = CString(std::to_string(i));
    t.count = 60;
    SaveEntries(t);
    EXPECT_EQ(Str("Name49"), "49");
    EXPECT_FALSE(os.registry().value(RegRoot::CurrentUser, kProfileKey, "Name50"));

    t.count = -5;
    os.registry().eraseKey(kProfileKey);
    SaveEntries(t);
    EXPECT_EQ(os.registry().valueNames(kProfileKey), (Names{"Count", "DoubleClick"}));
}

// What the registry keeps of a text is what Windows' UTF-16 can hold: every character of any
// length survives; bytes that are no UTF-8 come back as U+FFFD, never as another character.
TEST_F(EntryStorageTest, LongTextsSurviveAndBytesThatAreNoTextComeBackReplaced) {
    const std::string chars = "C:\\Users\\Zoë Müller\\表ソ\\ñ한국어\\😀𝄞\\ｿﾌﾄ.exe";
    std::string huge;
    while (huge.size() < (1u << 20))
        huge += chars;
    std::string everyByte, expected;
    for (int b = 1; b < 128; ++b)
        everyByte.push_back(static_cast<char>(b));
    expected = everyByte;
    // 0x80 to 0xFF in a row: stray continuation bytes, then lead bytes that each lose their
    // character to the next lead byte. One replacement apiece.
    for (int b = 128; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
        expected += "\xEF\xBF\xBD";
    }
    // A character cut at the end, as a careless truncation might leave it.
    EntryTable saved = TableOf({{CString(huge), CString(everyByte), CString("abc\xE8\xA1")}});
    SaveEntries(saved);
    const EntryTable loaded = Load();
    EXPECT_TRUE(loaded.names[0] == saved.names[0]);
    EXPECT_EQ(loaded.files[0], CString(expected));
    EXPECT_EQ(loaded.folders[0], "abc\xEF\xBF\xBD");
    // Stored as UTF-16 with the zero: 2 bytes a unit, 4 for a character beyond the basic plane.
    EXPECT_EQ(Raw("Folder0").data, std::string("a\0b\0c\0\xFD\xFF\0\0", 10));

    os.registry().setValue(RegRoot::CurrentUser, kProfileKey, "Name0",
                           RegValue{REG_SZ, std::string("n\0o\0 \0z\0e\0r\0o\0", 14)});
    os.registry().setValue(RegRoot::CurrentUser, kProfileKey, "File0",
                           RegValue{REG_SZ, std::string("c\0u\0t\0\0\0h\0", 10)});
    os.registry().setValue(RegRoot::CurrentUser, kProfileKey, "Folder0",
                           RegValue{REG_DWORD, std::string("\1\0\0\0", 4)});
    const EntryTable t = Load();
    EXPECT_EQ(t.names[0], "no zero");
    EXPECT_EQ(t.files[0], "cut");
    EXPECT_TRUE(t.folders[0].IsEmpty());
}

TEST_F(EntryStorageTest, OptionValueIsNeverTouched) {
    os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    const RegValue before = Raw("AutoPropertyRun");
    EntryTable t = Load();
    t.Append("P", "p", "");
    SaveEntries(t);
    LoadEntries(t);
    const RegValue after = Raw("AutoPropertyRun");
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.data, before.data);
}

TEST_F(EntryStorageTest, FailedWritesLeaveStoreAndTableAsTheyWere) {
    const EntryTable first = TableOf({{"P", "p", "1"}});
    SaveEntries(first);
    os.registry().failWrites(RegRoot::CurrentUser, kProfileKey, ERROR_ACCESS_DENIED);

    EntryTable second = TableOf({{"X", "x", "7"}, {"Y", "y", "8"}});
    second.doubleClickIndex = 1;
    SaveEntries(second);

    os.registry().failWrites(RegRoot::CurrentUser, kProfileKey, 0);
    ExpectSameEntries(Load(), first);
}

// A load opens the profile's key once, whatever the number of entries: with a key per value,
// 49 entries cost about 150 opens under Wine each way. A save opens it once to read what is
// stored and, when anything differs, once more to write only that.
TEST_F(EntryStorageTest, LoadAndSaveOpenTheKeyOnce) {
    std::vector<Entry> entries;
    for (int i = 0; i < ENTRY_APPEND_LIMIT; ++i)
        entries.push_back({CString("N" + std::to_string(i)), "F", "D"});
    EXPECT_TRUE(SaveEntries(TableOf(entries)));
    os.registry().resetCalls();
    EXPECT_TRUE(SaveEntries(TableOf(entries)));
    EXPECT_EQ(os.registry().calls().opens, 1u);
    EXPECT_EQ(os.registry().calls().queries, 2u + 3 * ENTRY_APPEND_LIMIT);
    EXPECT_EQ(os.registry().calls().writes, 0u);

    // The last name changed: the count comes down past it, the name, the count goes back up.
    entries.back().name = "changed";
    os.registry().resetCalls();
    EXPECT_TRUE(SaveEntries(TableOf(entries)));
    EXPECT_EQ(os.registry().calls().opens, 2u);
    EXPECT_EQ(os.registry().calls().writes, 3u);

    os.registry().resetCalls();
    const EntryTable loaded = Load();
    EXPECT_EQ(loaded.count, ENTRY_APPEND_LIMIT);
    EXPECT_EQ(loaded.names[ENTRY_APPEND_LIMIT - 1], "changed");
    EXPECT_EQ(os.registry().calls().opens, 1u);
    EXPECT_EQ(os.registry().calls().queries, 2u + 3 * ENTRY_APPEND_LIMIT);
    EXPECT_EQ(os.registry().openKeys(), 0u);

    // A key that cannot be opened reads as all defaults and takes no write: the save says so.
    os.registry().failCreate(RegRoot::CurrentUser, kProfileKey, ERROR_ACCESS_DENIED);
    os.registry().resetCalls();
    ExpectSameEntries(Load(), EntryTable());
    EXPECT_FALSE(SaveEntries(TableOf(entries)));
    EXPECT_EQ(os.registry().calls().opens, 3u);
    EXPECT_EQ(os.registry().calls().writes, 0u);
    EXPECT_EQ(os.registry().openKeys(), 0u);
}

// A save cut short at each of its writes in turn, the disk full from there on: the store loads
// as the table it held or the one being saved, or as the leading entries of one of them, with
// that table's double-click index; never a slot whose values come from different entries. The
// save says it failed, and the next one, with the disk free again, stores the table whole.
TEST_F(EntryStorageTest, EveryInterruptedSaveLoadsAsATableThatWasOrItsLeadingEntries) {
    struct Case {
        const char* name;
        std::vector<Entry> before;
        int beforeDoubleClick;
        std::vector<Entry> after;
        int afterDoubleClick;
    };
    const Entry p{"P", "p.exe", "dp"}, q{"Q", "q.exe", "dq"}, r{"R", "r.exe", "dr"},
        s{"S", "s.exe", "ds"}, same{"P", "q.exe", "dp"};
    const Case cases[] = {
        {"shrink", {p, q, r}, 1, {p, r}, 1},
        {"growth", {p, q}, 0, {p, q, r, s}, 3},
        {"reorder", {p, q, r}, 2, {r, p, q}, 2},
        {"emptied", {p, q, r}, 0, {}, 0},
        {"first save", {}, -1, {q, p}, 1},
        {"one value changed", {p, q}, 1, {same, q}, 1},
        {"the same entries moved down", {q, r}, 0, {p, q, r}, 1},
    };
    for (const Case& c : cases) {
        for (size_t refused = 0;; ++refused) {
            SCOPED_TRACE(std::string(c.name) + ", write " + std::to_string(refused) + " refused");
            os.registry().eraseKey(kProfileKey);
            if (c.beforeDoubleClick >= 0) { // -1: an empty store
                EntryTable before = TableOf(c.before);
                before.doubleClickIndex = c.beforeDoubleClick;
                ASSERT_TRUE(SaveEntries(before));
            }
            EntryTable after = TableOf(c.after);
            after.doubleClickIndex = c.afterDoubleClick;
            os.registry().resetCalls();
            os.registry().failWritesAfter(refused, kErrorDiskFull);
            const BOOL saved = SaveEntries(after);
            os.registry().failWritesAfter(0, ERROR_SUCCESS);
            EXPECT_EQ(saved == FALSE, os.registry().calls().writes > refused);

            const EntryTable loaded = Load();
            bool once = false;
            for (const auto& [entries, doubleClick] : {std::pair(c.before, c.beforeDoubleClick),
                                                       std::pair(c.after, c.afterDoubleClick)}) {
                bool prefix = loaded.count <= static_cast<int>(entries.size()) &&
                              (loaded.doubleClickIndex == doubleClick ||
                               (doubleClick == -1 && loaded.doubleClickIndex == 0));
                for (int i = 0; prefix && i < loaded.count; ++i)
                    prefix = loaded.names[i] == entries[i].name &&
                             loaded.files[i] == entries[i].file &&
                             loaded.folders[i] == entries[i].folder;
                once = once || prefix;
            }
            EXPECT_TRUE(once) << "loads " << loaded.count << " entries, double click "
                              << loaded.doubleClickIndex;
            if (saved)
                ExpectSameEntries(loaded, after);

            EXPECT_TRUE(SaveEntries(after));
            ExpectSameEntries(Load(), after);
            if (saved)
                break;
        }
    }
}

} // namespace
