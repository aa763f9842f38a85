// The profile in a file beside the program: the text's form, a portable copy that leaves the
// registry alone, saves that are all or nothing, and files that cannot be read cleanly.
#include "SheetFixture.h"

#include "entries/EntryStorage.h"
#include "framework/ProfileFile.h"
#include "settings/PLOption.h"

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;
using qm::sim::SimDialog;

namespace {

using namespace std::string_literals;
using Values = std::vector<std::pair<std::string, std::string>>;

// Turns the parsed values into plain pairs that GoogleTest can compare and print. The order is
// kept, so the tests check that as well.
Values Of(const ProfileText& t) {
    Values out;
    for (const ProfileValue& v : t.values)
        out.push_back({v.name, v.value});
    return out;
}

TEST(ProfileTextTest, LinesAreReadAsTheyStandAndWhatCannotBeReadIsLeftOut) {
    const struct {
        const char* what;
        std::string text;
        Values values;
        bool clean;
    } cases[] = {
        {"empty", "", {}, true},
        {"values, CR LF or LF, blanks kept in the value",
         "Count=2\r\nName0= a b \nFile0=C:\\x y\\z.exe\r\n",
         {{"Count", "2"}, {"Name0", " a b "}, {"File0", "C:\\x y\\z.exe"}},
         true},
        {"a byte-order mark, blank lines, comments, blanks around the name",
         "\xEF\xBB\xBF; mine\r\n\r\n  # too\r\n  Name0 =x=y\r\nName1=",
         {{"Name0", "x=y"}, {"Name1", ""}},
         true},
        {"a section: of no use to the program, it ends the reading",
         "a=1\r\n[Other]\r\na=2\r\nb=3",
         {{"a", "1"}},
         false},
        {"an escaped value", "Name0*=a%0D%0Ab%25%09", {{"Name0", "a\r\nb%\t"}}, true},
        {"a line without '=', an empty name",
         "Count=1\r\njunk\r\n=x\r\nName0=n",
         {{"Count", "1"}, {"Name0", "n"}},
         false},
        {"a broken escape, an escaped zero",
         "Name0*=a%4\r\nName1*=%00\r\nName2=ok",
         {{"Name2", "ok"}},
         false},
        {"a name twice: the later line, as it spells the name",
         "Name0=a\r\nname0=b",
         {{"name0", "b"}},
         false},
        {"bytes that are no UTF-8 (Shift JIS) become U+FFFD",
         "Name0=\x95\x5C\r\nName1=ok",
         {{"Name0", "\xEF\xBF\xBD\\"}, {"Name1", "ok"}},
         false},
    };
    for (const auto& c : cases) {
        const ProfileText t = ParseProfileText(c.text);
        EXPECT_EQ(Of(t), c.values) << c.what;
        EXPECT_EQ(t.clean, c.clean) << c.what;
    }
}

TEST(ProfileTextTest, ATooLongLineIsPassedOverAndAFilePastTheBoundIsNotRead) {
    const std::string longLine = "Name1=" + std::string(kMaxProfileLine, 'x');
    ProfileText t = ParseProfileText("Name0=a\r\n" + longLine + "\r\nName2=c");
    EXPECT_EQ(Of(t), (Values{{"Name0", "a"}, {"Name2", "c"}}));
    EXPECT_FALSE(t.clean);
    EXPECT_FALSE(t.tooLarge);

    // Up to the bound the whole is read, the last line too; one byte more and nothing is.
    std::string full = "Count=1\r\n";
    for (int i = 0; full.size() + 1100 < kMaxProfileFile; ++i)
        full += "Pad" + std::to_string(i) + "=" + std::string(1000, 'p') + "\r\n";
    full += "Name0=";
    full += std::string(kMaxProfileFile - full.size(), 'n');
    ASSERT_EQ(full.size(), kMaxProfileFile);
    t = ParseProfileText(full);
    EXPECT_TRUE(t.clean);
    EXPECT_FALSE(t.tooLarge);
    EXPECT_EQ(t.values.front().value, "1");
    ASSERT_GE(t.Find("name0"), 0);
    EXPECT_EQ(t.values[static_cast<size_t>(t.Find("name0"))].value.size(),
              kMaxProfileFile - full.rfind('=') - 1);
    t = ParseProfileText(full + "\n");
    EXPECT_TRUE(t.tooLarge);
    EXPECT_FALSE(t.clean);
    EXPECT_TRUE(t.values.empty());
    EXPECT_EQ(t.Find("Count"), -1);
}

// Many names, of which several differ only in case or share a hash's start: each is found
// where it stands, whatever its case, and a name that is not there is not found.
TEST(ProfileTextTest, EveryNameIsFoundWithoutRegardToASCIICase) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "\xC3\x84rger=umlaut\n"; // not ASCII: its case is its own
    const ProfileText t = ParseProfileText(text);
    ASSERT_EQ(t.values.size(), 5001u);
    for (int i = 0; i < 5000; i += 7) {
        EXPECT_EQ(t.Find("KEY" + std::to_string(i)), i);
        EXPECT_EQ(t.Find("key" + std::to_string(i)), i);
    }
    EXPECT_EQ(t.Find("Key5000"), -1);
    EXPECT_EQ(t.Find("Key"), -1);
    EXPECT_EQ(t.Find("\xC3\x84RGER"), 5000);
    EXPECT_EQ(t.Find("\xC3\xA4rger"), -1);
}

// What a save makes of a hand-edited text: the values written go into their own lines, new
// ones after the last line read, and every other byte stays as it was.
TEST(ProfileTextTest, ASaveChangesOnlyTheLinesOfTheValuesItWrites) {
    const struct {
        const char* what;
        std::string text;
        Values writes;
        std::string expected;
        bool lost;
    } cases[] = {
        {"comments, blank lines, unknown names and a commented-out value stay",
         "; my list\r\n\r\nCount=2\r\n# old\r\n;Name3=old\r\nMine=x\r\nName0=a\r\nName1=b\r\n",
         {{"Name1", "B"}, {"Name0", "a"}, {"Count", "2"}},
         "; my list\r\n\r\nCount=2\r\n# old\r\n;Name3=old\r\nMine=x\r\nName0=a\r\nName1=B\r\n",
         false},
        {"a value written as it was read keeps its line, the user's blanks and case too",
         "count =  2 \r\n",
         {{"Count", "  2 "}},
         "count =  2 \r\n",
         false},
        {"a changed value keeps the file's spelling of its name",
         "  count = 2\r\n",
         {{"Count", "3"}},
         "count=3\r\n",
         false},
        {"LF line ends: new lines get LF too",
         "A=1\nB=2\n",
         {{"B", "3"}, {"C", "4"}},
         "A=1\nB=3\nC=4\n",
         false},
        {"no final line break: the changed line keeps none, a new one gets one first",
         "A=1\r\nB=2",
         {{"B", "3"}},
         "A=1\r\nB=3",
         false},
        {"no final line break, a value added", "A=1\nB=2", {{"C", "3"}}, "A=1\nB=2\nC=3\n", false},
        {"the last line ends in CR alone",
         "A=1\r",
         {{"A", "2"}, {"C", "3"}},
         "A=2\r\nC=3\r\n",
         false},
        {"a byte-order mark stays",
         "\xEF\xBB\xBF"
         "A=1\r\n",
         {{"A", "2"}},
         "\xEF\xBB\xBF"
         "A=2\r\n",
         false},
        {"a byte-order mark alone",
         "\xEF\xBB\xBF",
         {{"A", "1"}},
         "\xEF\xBB\xBF"
         "A=1\r\n",
         false},
        {"an empty file", "", {{"A", "1"}}, "A=1\r\n", false},
        {"a name given twice: the later line is the value's",
         "Name0=a\r\nx=1\r\nNAME0=b\r\n",
         {{"Name0", "c"}},
         "Name0=a\r\nx=1\r\nNAME0=c\r\n",
         false},
        {"lines rewritten in the order of the file, whatever the order of the values",
         "B=1\r\nA=1\r\nB=2\r\n",
         {{"A", "x"}, {"B", "y"}},
         "B=1\r\nA=x\r\nB=y\r\n",
         false},
        {"a section and what follows stay; new values go before it",
         "A=1\r\n[Other]\r\nA=2\r\n",
         {{"A", "3"}, {"B", "4"}},
         "A=3\r\nB=4\r\n[Other]\r\nA=2\r\n",
         false},
        {"lines that cannot be read stay, a value of the same name is added",
         "junk\r\nName0*=a%4\r\n=x\r\nName1\0=z\r\n\x95\x5C\r\n"s,
         {{"Name0", "n"}},
         "junk\r\nName0*=a%4\r\n=x\r\nName1\0=z\r\n\x95\x5C\r\nName0=n\r\n"s,
         false},
        {"a value changes between the plain and the escaped form",
         "A*=x%09y\r\nB=1\r\n",
         {{"A", "xy"}, {"B", "1\t2"}},
         "A=xy\r\nB*=1%092\r\n",
         false},
        {"bytes that are no UTF-8, written back as read: the line stays",
         "Name0=\x95\x5C\r\n",
         {{"Name0", "\xEF\xBF\xBD\\"}},
         "Name0=\x95\x5C\r\n",
         false},
        {"bytes that are no UTF-8, overwritten: lost",
         "Name0=\x95\x5C\r\nA=1\r\n",
         {{"Name0", "new"}},
         "Name0=new\r\nA=1\r\n",
         true},
    };
    for (const auto& c : cases) {
        ProfileText t = ParseProfileText(c.text);
        for (const auto& [name, value] : c.writes) {
            const int at = t.Find(name);
            ProfileValue& v = at < 0 ? t.Add(name) : t.values[static_cast<size_t>(at)];
            v.value = value;
            v.written = true;
        }
        bool lost = false;
        const std::string saved = UpdateProfileText(c.text, t, &lost);
        EXPECT_EQ(saved, c.expected) << c.what;
        EXPECT_EQ(lost, c.lost) << c.what;
        const ProfileText back = ParseProfileText(saved);
        for (const auto& [name, value] : c.writes) {
            const int at = back.Find(name);
            ASSERT_GE(at, 0) << c.what << ": " << name;
            EXPECT_EQ(back.values[static_cast<size_t>(at)].value, value) << c.what << ": " << name;
        }
    }
}

TEST(ProfileTextTest, EveryTextComesBackAsTheRegistryWouldGiveIt) {
    // Zero is left out because an escaped zero is refused on reading; the other ASCII bytes,
    // control characters and the percent sign among them, have to come back unchanged.
    std::string everyByte;
    for (int b = 1; b < 128; ++b)
        everyByte.push_back(static_cast<char>(b));
    const std::vector<ProfileValue> values = {
        {"Count", "3"},
        {"Name0", everyByte},
        {"File0", "\"C:\\Program Files\\x.exe\" -a %TEMP%"},
        {"Folder0", " C:\\表ソ\\Zoë 😀 "},
        {"Name1", "abc\xE8\xA1"}, // a character cut at the end
    };
    // A percent sign has a meaning only in a value marked with an asterisk, so %TEMP% in File0 can
    // stand as it is under its plain name.
    const std::string text = FormatProfileText(values);
    // Readable: plain values stand as they are.
    EXPECT_NE(text.find("\r\nFile0=\"C:\\Program Files\\x.exe\" -a %TEMP%\r\n"), std::string::npos);
    EXPECT_NE(text.find("Name0*=%01%02"), std::string::npos);
    const ProfileText back = ParseProfileText(text);
    // The broken character of Name1 is replaced while the text is written. Had its raw bytes gone
    // into the text, reading them would have made it unclean.
    EXPECT_TRUE(back.clean);
    ASSERT_EQ(back.values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back.values[i].name, values[i].name);
        // Value 4 ends with the first two bytes of a three-byte character; together they become
        // one U+FFFD, not two.
        EXPECT_EQ(back.values[i].value, i == 4 ? "abc\xEF\xBF\xBD" : values[i].value) << i;
    }
}

TEST(ProfileTextTest, NumbersAreDecimalWithinThirtyTwoBits) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0", 0u},
        {" 49 ", 49u},
        {"-1", 0xFFFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        std::uint32_t n = 7;
        const bool ok = ParseProfileNumber(text, &n);
        EXPECT_EQ(ok, expected.has_value()) << text;
        if (ok && expected) {
            EXPECT_EQ(n, *expected) << text;
        }
    }
    const std::pair<int, const char*> written[] = {
        {0, "0"},
        {7, "7"},
        {49, "49"},
        {-1, "-1"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& [value, text] : written) {
        EXPECT_EQ(FormatProfileNumber(value), text);
        std::uint32_t n = 0;
        EXPECT_TRUE(ParseProfileNumber(text, &n) && n == static_cast<std::uint32_t>(value)) << text;
    }
}

// ---- the program with its profile in a file

constexpr char kExe[] = "E:\\Quillmoor\\qmoor.exe";
constexpr char kIni[] = "E:\\Quillmoor\\qmoor.ini";
constexpr char kBak[] = "E:\\Quillmoor\\qmoor.ini.bak";

class PortableTest : public AppTest {
  protected:
    // Set before Start(), which finds the profile beside the program's path. The current directory
    // is somewhere else, so a file looked up relative to it would be missed.
    PortableTest() {
        os.moduleFileName = kExe;
        os.currentDirectory = "C:\\Windows\\System32";
    }
    std::string Ini() { return os.files().get(kIni).value_or("<absent>"); }
    // Closes the program as a user would, which saves the table, and starts it again on the same
    // files and registry. A failed ASSERT in here ends only this helper, not the test that called
    // it.
    void Restart() {
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        ASSERT_TRUE(Start());
    }
    // The counts run from the last resetCalls(), so a test that puts values into the registry
    // itself must reset them afterwards, and pass true if those values lie under Software.
    void ExpectRegistryUntouched(bool hadProfile = false) {
        const auto& calls = os.registry().calls();
        EXPECT_EQ(calls.opens, 0u);
        EXPECT_EQ(calls.queries, 0u);
        EXPECT_EQ(calls.writes, 0u);
        EXPECT_EQ(os.registry().keyExists("Software"), hadProfile);
        EXPECT_FALSE(os.registry().keyExists(kRunKey, RegRoot::LocalMachine));
        EXPECT_FALSE(os.registry().keyExists(kRunKey, RegRoot::CurrentUser));
    }
    EntryTable Table() { return View()->Table(); }
};

TEST_F(PortableTest, TheProfileLivesInTheFileAndTheRegistryIsNeverTouched) {
    os.files().put(
        kIni, "Count=2\r\nDoubleClick=1\r\nName0=Editor\r\nFile0=\"E:\\Tools\\edit.exe\" -n\r\n"
              "Folder0=E:\\Tools\r\nName1=<separater>\r\nAutoPropertyRun=0\r\n");
    // A profile in the registry as well is none of this copy's.
    os.registry().setDword(kProfileKey, "Count", 5);
    os.registry().resetCalls();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Table().count, 2);
    EXPECT_EQ(Table().doubleClickIndex, 1);
    EXPECT_EQ(Table().names[0], CString("Editor"));
    EXPECT_EQ(Table().files[0], CString("\"E:\\Tools\\edit.exe\" -n"));
    // The file has no Folder1 line; a missing value loads as an empty string.
    EXPECT_EQ(Table().folders[1], CString(""));

    Restart();
    // The exit saved the table in the same names, in decimal, and the rest of the file stays.
    EXPECT_EQ(Ini(),
              "Count=2\r\nDoubleClick=1\r\nName0=Editor\r\nFile0=\"E:\\Tools\\edit.exe\" -n\r\n"
              "Folder0=E:\\Tools\r\nName1=<separater>\r\nAutoPropertyRun=0\r\nFile1=\r\n"
              "Folder1=\r\n");
    EXPECT_EQ(Table().count, 2);
    EXPECT_EQ(Table().names[0], CString("Editor"));
    // The file was clean, so no backup is due; a leftover .new would mean that the saved text had
    // not been moved into place.
    EXPECT_FALSE(os.files().exists(kBak));
    EXPECT_FALSE(os.files().exists(std::string(kIni) + ".new"));
    ExpectRegistryUntouched(true);
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 5u);
}

TEST_F(PortableTest, AnEmptyFileStartsEmptyAndTheSettingsSheetSavesIntoIt) {
    // The presence of the file decides which store is used, not its content: an empty one is
    // enough.
    os.files().put(kIni, "");
    os.registry().resetCalls();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Table().count, 0);
    // The option page writes its value as the registry profile would get it.
    CPLOption option;
    option.m_bAutoPropertyRun = TRUE;
    option.SaveOption();
    EXPECT_EQ(Ini(), "AutoPropertyRun=1\r\n");
    EntryTable t;
    t.InsertBefore(-1, "a", "C:\\a.exe", "C:\\");
    SaveEntries(t);
    // AutoPropertyRun keeps its place and value, since a save changes its own names and leaves the
    // other lines alone.
    EXPECT_EQ(Ini(),
              "AutoPropertyRun=1\r\nCount=1\r\nDoubleClick=0\r\nFile0=C:\\a.exe\r\nName0=a\r\n"
              "Folder0=C:\\\r\n");
    ExpectRegistryUntouched();
}

TEST_F(PortableTest, WithoutTheFileTheRegistryIsUsedAsBefore) {
    // Only the exact name counts; a file with .txt added after .ini does not make the copy
    // portable.
    os.files().put("E:\\Quillmoor\\qmoor.ini.txt", "");
    os.registry().setDword(kProfileKey, "Count", 0);
    ASSERT_TRUE(Start());
    // Started on the registry, the program enters itself under the current user's Run key, which a
    // portable copy must not do.
    EXPECT_TRUE(os.registry().string(kRunKey, "Quillmoor", RegRoot::CurrentUser).has_value());
    EXPECT_EQ(os.files().paths(), std::vector<std::string>{"E:\\Quillmoor\\qmoor.ini.txt"});
}

// Each way a save can stop: the old file stays whole, nothing half-written is left beside
// it, and the commit says it failed.
TEST_F(PortableTest, AnInterruptedSaveLeavesTheOldFile) {
    const std::string old =
        "Count=1\r\nDoubleClick=0\r\nName0=old\r\nFile0=old.exe\r\nFolder0=\r\n";
    const struct {
        const char* what;
        // A pointer to the member of SimFiles that switches the fault on, so one loop body serves
        // both.
        bool qm::sim::SimFiles::*fault;
    } faults[] = {{"the disk fills up while writing", &qm::sim::SimFiles::failWrites},
                  {"the new file cannot take the old one's place", &qm::sim::SimFiles::failMoves}};
    for (const auto& f : faults) {
        os.files().put(kIni, old);
        // Attach() and SetProfileFile() point the program at the file without Start(), so no
        // window exists whose closing would save as well.
        app.Attach(os);
        app.SetProfileFile(kIni);
        os.files().*f.fault = true;
        {
            CProfileSection profile(app, "", TRUE);
            // The write succeeds despite the fault because it changes only the section's values in
            // memory. GetString() already sees "new"; the disk is first touched by Commit().
            EXPECT_TRUE(profile.WriteString("Name0", "new"));
            EXPECT_EQ(profile.GetString("Name0"), CString("new")) << f.what;
            EXPECT_FALSE(profile.Commit()) << f.what;
        }
        os.files().*f.fault = false;
        EXPECT_EQ(Ini(), old) << f.what;
        // Neither a .new nor a .bak file may remain beside the old one.
        EXPECT_EQ(os.files().paths(), std::vector<std::string>{kIni}) << f.what;
        EntryTable t;
        LoadEntries(t);
        EXPECT_EQ(t.names[0], CString("old")) << f.what;
    }
    // A file that is there but cannot be read is not replaced by one without its values.
    os.files().unreadable = {kIni};
    {
        CProfileSection profile(app, "", TRUE);
        // Refused at the write already: the other values of the file are unknown, and a save would
        // lose them.
        EXPECT_FALSE(profile.WriteInt("Count", 0));
        EXPECT_FALSE(profile.Commit());
    }
    // One write for each of the two faults above; the unreadable file led to none.
    EXPECT_EQ(os.files().calls().writes, 2u);
    os.files().unreadable.clear();
    EXPECT_EQ(Ini(), old);
}

// A hand edit gone wrong: what can be read loads, the rest is defaults, and a save that drops
// what the program could not read keeps the file as it was in qmoor.ini.bak before replacing
// it; the next save finds a clean file and leaves the kept one alone.
TEST_F(PortableTest, AFileWhoseSaveDropsWhatCouldNotBeReadIsKeptFirst) {
    const std::string pastTheBound = "Count=1\r\nName0=ok\r\n" + std::string(kMaxProfileFile, 'x');
    const struct {
        const char* what;
        std::string text;
        int count;
        bool tooLarge;
        const char* rename; // the user's new name for entry 0 before the save
    } cases[] = {
        {"a number out of range", "Count=99999999999\r\nName0=ok\r\n", 0, false, nullptr},
        {"a number that is none", "Count=three\r\nName0=ok\r\n", 0, false, nullptr},
        {"Shift JIS, and the entry renamed", "Count=1\r\nName0=\x95\x5C\x8C\x76\r\n", 1, false,
         "new"},
        {"past the bound", pastTheBound, 0, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        os.files() = qm::sim::SimFiles();
        os.files().put(kIni, c.text);
        ASSERT_TRUE(Start());
        EXPECT_EQ(Table().count, c.count);
        {
            CProfileSection profile(app, "", FALSE);
            EXPECT_EQ(profile.TooLarge(), c.tooLarge ? TRUE : FALSE);
            EXPECT_EQ(profile.GetString("Name0", "none") == CString("none"), c.tooLarge)
                << "past the bound nothing is read";
        }
        EXPECT_FALSE(os.files().exists(kBak));
        EntryTable t = Table();
        if (c.rename)
            t.names[0] = c.rename;
        EXPECT_TRUE(SaveEntries(t));
        EXPECT_TRUE(os.files().get(kBak) == c.text) << "qmoor.ini.bak is the file byte for byte";
        EXPECT_FALSE(os.files().exists(std::string(kIni) + ".new"));
        const std::string saved = Ini();
        EXPECT_TRUE(ParseProfileText(saved).clean) << saved.substr(0, 200);
        EXPECT_LE(saved.size(), 100u) << "the list alone";
        // The next saves find a clean file: the kept one stays as it was.
        os.files().put(kBak, "kept");
        app.m_pMainWnd->DestroyWindow(); // the exit saves
        app.ExitInstance();
        ASSERT_TRUE(Start());
        t = Table();
        t.InsertBefore(-1, "more", "C:\\more.exe", "C:\\");
        EXPECT_TRUE(SaveEntries(t));
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        EXPECT_EQ(os.files().get(kBak), std::optional<std::string>("kept"));
    }
    ExpectRegistryUntouched();
}

// Lines the reader passes over are the user's: a save keeps them where they stand, so there
// is nothing to keep in a qmoor.ini.bak.
TEST_F(PortableTest, LinesThatCannotBeReadSurviveASave) {
    const struct {
        const char* what;
        std::string text;
        int count;
        const char* name0;
    } cases[] = {
        {"a broken line", "Count=1\r\nName0=ok\r\nthis is no value\r\n", 1, "ok"},
        {"bytes that are no UTF-8 in a comment", "; \x95\x5C\r\nCount=1\r\nName0=ok\r\n", 1, "ok"},
        {"a value far too long",
         "Count=2\r\nName0=ok\r\nName1=" + std::string(kMaxProfileLine + 1, 'x') + "\r\n", 2, "ok"},
        {"an escaped zero", "Count=1\r\nName0*=a%00\r\n", 1, ""},
        {"a section", "Count=1\r\nName0=ok\r\n[Other]\r\nName0=not this one\r\n", 1, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        os.files() = qm::sim::SimFiles();
        os.files().put(kIni, c.text);
        ASSERT_TRUE(Start());
        EXPECT_EQ(Table().count, c.count);
        EXPECT_EQ(Table().names[0], CString(c.name0));
        EntryTable t = Table();
        t.files[0] = "C:\\changed.exe";
        EXPECT_TRUE(SaveEntries(t));
        EXPECT_FALSE(os.files().exists(kBak));
        const std::string saved = Ini();
        // The new values stand before a section, and all else is as it was.
        const std::size_t section = c.text.find("[Other]");
        const std::size_t kept = section == std::string::npos ? c.text.size() : section;
        EXPECT_EQ(saved.substr(0, kept), c.text.substr(0, kept));
        EXPECT_EQ(saved.substr(saved.size() - (c.text.size() - kept)), c.text.substr(kept));
        LoadEntries(t);
        EXPECT_EQ(t.files[0], CString("C:\\changed.exe"));
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }
    ExpectRegistryUntouched();
}

// A file one byte past the bound is left unread, one at the bound is read: the bound is where
// the header says, and the section tells which it was.
TEST_F(PortableTest, TheBoundIsTheLongestFileThatIsRead) {
    for (const size_t size : {kMaxProfileFile, kMaxProfileFile + 1}) {
        std::string text = "Count=1\r\nDoubleClick=1\r\n;";
        text += std::string(size - text.size() - 2, 'x') + "\r\n";
        ASSERT_EQ(text.size(), size);
        os.files() = qm::sim::SimFiles();
        os.files().put(kIni, text);
        app.Attach(os);
        app.SetProfileFile(kIni);
        CProfileSection profile(app, "", TRUE);
        const bool past = size > kMaxProfileFile;
        EXPECT_EQ(profile.TooLarge(), past ? TRUE : FALSE) << size;
        EXPECT_EQ(profile.GetInt("Count", 7), past ? 7u : 1u) << size;
        EXPECT_TRUE(profile.WriteInt("DoubleClick", 0));
        EXPECT_TRUE(profile.Commit());
        std::string expected = "DoubleClick=0\r\n";
        if (!past) {
            expected = text;
            expected[21] = '0';
        }
        EXPECT_TRUE(Ini() == expected) << size;
        EXPECT_EQ(os.files().exists(kBak), past) << size;
        if (past) {
            EXPECT_TRUE(os.files().get(kBak) == text);
        }
        EXPECT_EQ(profile.TooLarge(), past ? TRUE : FALSE) << "as it was read";
    }
}

// A start reads qmoor.ini once, its first turn of the loop included, whatever the file holds or
// however it fails: the list, the option, the start with Windows and the hotkey all come from
// that one read, and the start does with them what it always did.
TEST_F(PortableTest, AStartReadsTheFileOnce) {
    constexpr DWORD kCtrlAltK = (MOD_CONTROL | MOD_ALT) << 16 | 'K';
    std::string tooLarge = "Count=1\r\nName0=A\r\nAutostart=1\r\n;";
    tooLarge += std::string(kMaxProfileFile, 'x');
    struct Case {
        const char* what;
        std::string ini;
        bool locked;   // held open by another program
        int count;     // the list the view loaded
        bool runValue; // the start with Windows written
        bool hotKey;   // Ctrl+Alt+K held afterwards
        bool notice;   // the start said the list could not be read
    };
    const Case cases[] = {
        {"everything set",
         "Count=2\r\nName0=A\r\nFile0=C:\\a.exe\r\nName1=B\r\nAutostart=1\r\n"
         "AutoPropertyRun=0\r\nHotKey=" +
             std::to_string(kCtrlAltK) + "\r\n",
         false, 2, true, true, false},
        {"empty", "", false, 0, false, false, false},
        {"options off", "Count=1\r\nName0=A\r\nAutostart=0\r\nHotKey=0\r\n", false, 1, false, false,
         false},
        {"held open", "Count=1\r\nName0=A\r\nAutostart=1\r\n", true, 0, false, false, true},
        {"too large", tooLarge, false, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        fresh.moduleFileName = kExe;
        fresh.files().put(kIni, c.ini);
        if (c.locked)
            fresh.files().unreadable.insert(kIni);
        if (c.notice)
            fresh.user().answerMessageBox(IDOK);
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        fresh.pump(); // the first turn of the loop, where the hotkey is registered
        EXPECT_EQ(fresh.files().readsOf(kIni), 1u);
        const auto* view = dynamic_cast<CPinlatch20View*>(
            dynamic_cast<CMainFrame*>(other.m_pMainWnd)->GetActiveView());
        EXPECT_EQ(view->Table().count, c.count);
        EXPECT_EQ(fresh.registry().string(kRunKey, "Quillmoor", RegRoot::CurrentUser).has_value(),
                  c.runValue);
        const auto* held = fresh.hotKeys().holder(kCtrlAltK >> 16, kCtrlAltK & 0xFFFF);
        EXPECT_EQ(held && held->process == &fresh, c.hotKey);
        EXPECT_EQ(fresh.user().messageBoxes().size(), c.notice ? 1u : 0u);
        EXPECT_TRUE(fresh.user().sheets().empty());
        fresh.files().unreadable.clear();
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

class PortableSheetTest : public SheetTest {
  protected:
    PortableSheetTest() {
        os.moduleFileName = kExe;
        os.currentDirectory = "C:\\Windows\\System32";
    }
};

// A list kept by hand: an OK of the settings sheet that changes one entry rewrites that
// entry's lines in their places, and every other byte of the file stays as the user wrote it.
TEST_F(PortableSheetTest, AnOKThatChangesOneEntryLeavesTheRestOfAHandEditedFile) {
    const std::string before = "\xEF\xBB\xBF; my launcher, kept by hand\r\n"
                               "\r\n"
                               "Count = 3\r\n"
                               "DoubleClick=0\r\n"
                               "AutoPropertyRun= 0\r\n"
                               "# the editor first\r\n"
                               "Name0=P\r\nFile0=C:\\p.exe\r\nFolder0=C:\\pdir\r\n"
                               "Name1=Q\r\nFile1=C:\\q.exe\r\nFolder1=C:\\qdir\r\n"
                               ";Name3=old\r\n"
                               "Theme=dark\n"
                               "this line is no value\r\n"
                               "Name2=R\r\nFile2=C:\\r.exe\r\nFolder2=C:\\rdir";
    os.files().put(kIni, before);
    ASSERT_TRUE(Start());
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 1);
        page_actions::Change(os, page, {"Q2", "C:\\q2.exe", "C:\\qdir"});
    });
    std::string expected = before;
    const std::string was = "Name1=Q\r\nFile1=C:\\q.exe\r\n";
    expected.replace(expected.find(was), was.size(), "Name1=Q2\r\nFile1=C:\\q2.exe\r\n");
    EXPECT_EQ(os.files().get(kIni), expected);
    EXPECT_FALSE(os.files().exists(kBak));
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q2", "R"}));

    // A new entry goes after the last line, which gets its line break first.
    OnPage([&](SimDialog& page) {
        page_actions::Register(os, page, {"S", "C:\\s.exe", "C:\\sdir"});
    });
    expected += "\r\nFile3=C:\\s.exe\r\nName3=S\r\nFolder3=C:\\sdir\r\n";
    expected.replace(expected.find("Count = 3"), 9, "Count=4");
    EXPECT_EQ(os.files().get(kIni), expected);
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q2", "R", "S"}));
    EXPECT_FALSE(os.files().exists(kBak));
}

TEST_F(PortableTest, ASectionOtherThanTheProgramsOwnIsNoneOfTheFiles) {
    os.files().put(kIni, "Count=1\r\n");
    app.Attach(os);
    app.SetProfileFile(kIni);
    CProfileSection profile(app, "Other", TRUE);
    // The default 7 comes back although the file has Count=1, so its values are not lent to
    // another section.
    EXPECT_EQ(profile.GetInt("Count", 7), 7u);
    EXPECT_FALSE(profile.WriteInt("Count", 2));
    EXPECT_FALSE(profile.Commit());
    EXPECT_EQ(Ini(), "Count=1\r\n");
}

TEST_F(PortableTest, NoCopyOfABadFileMeansNoReplace) {
    // The line reads well as text, but x is no number, and that is enough to require a copy before
    // the file is replaced.
    os.files().put(kIni, "Count=x\r\n");
    os.files().failCopies = true;
    app.Attach(os);
    app.SetProfileFile(kIni);
    CProfileSection profile(app, "", TRUE);
    // The change is accepted in memory; Commit() then cannot make the copy and gives up before
    // touching the file.
    EXPECT_TRUE(profile.WriteInt("Count", 0));
    EXPECT_FALSE(profile.Commit());
    EXPECT_EQ(Ini(), "Count=x\r\n");
}

// With the registry each write lands or fails on its own; Commit tells whether any of them
// since the last Commit failed, so a save reads its result the same way for either store.
TEST_F(PortableTest, ACommitTellsOfAFailedRegistryWriteToo) {
    // SetProfileFile() is not called this time, so the section works on the registry.
    app.Attach(os);
    app.m_pszAppName = "Quillmoor";
    app.SetRegistryKey("Velkor");
    CProfileSection profile(app, "", TRUE);
    EXPECT_TRUE(profile.WriteInt("Count", 1));
    EXPECT_TRUE(profile.Commit());
    // A nonzero code makes writes to this key fail; the later call with 0 lets them through again.
    os.registry().failWrites(RegRoot::CurrentUser, kProfileKey, 112);
    EXPECT_FALSE(profile.WriteString("Name0", "x"));
    os.registry().failWrites(RegRoot::CurrentUser, kProfileKey, 0);
    EXPECT_TRUE(profile.WriteString("Name1", "y"));
    // Name1 was written after the failure, but that does not hide the lost Name0. Reporting the
    // failure also clears it, so the next Commit(), with no write in between, succeeds.
    EXPECT_FALSE(profile.Commit());
    EXPECT_TRUE(profile.Commit());
    EXPECT_TRUE(os.files().paths().empty());
}

} // namespace
