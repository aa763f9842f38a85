// The profile in a file beside the program: the text's form, a portable copy that leaves the
// registry alone, saves that are all or nothing, and files that cannot be read cleanly.
#include "AppFixture.h"

#include "entries/EntryStorage.h"
#include "framework/ProfileFile.h"
#include "settings/PLOption.h"

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;

namespace {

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
        // An asterisk after the name marks an escaped value and is not part of the name:
        // "Name0*=a%0D%0Ab%25%09" gives Name0 with a, CR LF, b, a percent sign and a tab. In the
        // Shift JIS case the byte 0x95 cannot start a UTF-8 character and is replaced, while the
        // 0x5C after it stays as a backslash.
        std::string text;
        Values values;
        // False as soon as something was left out or altered in reading. Comments, blank lines and
        // a byte-order mark do not count against it.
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
        {"a name twice: the later one", "Name0=a\r\nname0=b", {{"Name0", "b"}}, false},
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

TEST(ProfileTextTest, TooLongLinesAndTheTailOfAHugeFileAreLeftOut) {
    // With its name the line is six characters longer than kMaxProfileLine. It is dropped whole,
    // not shortened, and reading goes on with the next line, so Name2 is still found.
    const std::string longLine = "Name1=" + std::string(kMaxProfileLine, 'x');
    ProfileText t = ParseProfileText("Name0=a\r\n" + longLine + "\r\nName2=c");
    EXPECT_EQ(Of(t), (Values{{"Name0", "a"}, {"Name2", "c"}}));
    EXPECT_FALSE(t.clean);

    std::string huge = "Count=1\r\n";
    const std::string line = "Pad=" + std::string(1000, 'p') + "\r\n";
    // The padding stops at the earliest ten bytes before the limit. The last line is 24 bytes
    // long, so wherever it starts, the limit cuts it or lies before it. A parser that took the cut
    // piece for a line could return Name0 as "cut ".
    while (huge.size() < kMaxProfileFile - 10)
        huge += line;
    huge += "Name0=cut by the limit\r\n";
    t = ParseProfileText(huge);
    EXPECT_FALSE(t.clean);
    EXPECT_EQ(t.values.front().value, "1");
    EXPECT_EQ(t.values.back().name, "Pad");
    EXPECT_EQ(FindProfileValue(t.values, "Name0"), -1);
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
    // Accepted are -2147483648 to 4294967295, with blanks allowed around the number but not
    // inside. Negative numbers wrap to their 32-bit pattern, so -1 gives 0xFFFFFFFF. One step past
    // either end is refused, not clamped.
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
        // No case expects 7, so a call that reports success without storing a number is caught.
        std::uint32_t n = 7;
        const bool ok = ParseProfileNumber(text, &n);
        EXPECT_EQ(ok, expected.has_value()) << text;
        if (ok && expected) {
            EXPECT_EQ(n, *expected) << text;
        }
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

// A hand edit gone wrong: what can be read loads, the rest is defaults, and the first save
// keeps the file as it was in qmoor.ini.bak before replacing it.
TEST_F(PortableTest, AFileThatCannotBeReadCleanlyIsKeptBeforeTheFirstSave) {
    const struct {
        const char* what;
        std::string text;
        // The count the table loads with. A number that cannot be read falls back to 0, so Name0
        // is not loaded either, while a Name1 that is too long is lost alone and Count stays 2.
        int count;
        // Null where the name is not compared.
        const char* name0;
    } cases[] = {
        {"Shift JIS", "Count=1\r\nName0=\x95\x5C\x8C\x76\x8E\x5A\r\n", 1, nullptr},
        {"a broken line", "Count=1\r\nName0=ok\r\nthis is no value\r\n", 1, "ok"},
        {"a number out of range", "Count=99999999999\r\nName0=ok\r\n", 0, nullptr},
        {"a number that is none", "Count=three\r\nName0=ok\r\n", 0, nullptr},
        {"a value far too long",
         "Count=2\r\nName0=ok\r\nName1=" + std::string(kMaxProfileLine + 1, 'x') + "\r\n", 2, "ok"},
        {"50 MB", "Count=1\r\nName0=ok\r\n" + std::string(50u << 20, 'x'), 1, "ok"},
        {"an escaped zero", "Count=1\r\nName0*=a%00\r\n", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New files for each case, or the .bak of the one before would still be there.
        os.files() = qm::sim::SimFiles();
        os.files().put(kIni, c.text);
        ASSERT_TRUE(Start());
        EXPECT_EQ(Table().count, c.count);
        if (c.name0) {
            EXPECT_EQ(Table().names[0], CString(c.name0));
        }
        // Loading alone writes no backup; it is made when the save at exit is about to replace the
        // file.
        EXPECT_FALSE(os.files().exists(kBak));
        app.m_pMainWnd->DestroyWindow(); // the exit saves
        app.ExitInstance();
        // The copy holds the original text byte for byte, including what could not be read.
        EXPECT_EQ(os.files().get(kBak), c.text);
        const std::string saved = Ini();
        EXPECT_TRUE(ParseProfileText(saved).clean) << saved.substr(0, 200);
        // The next save finds a clean file: the kept one stays as it was.
        ASSERT_TRUE(Start());
        // The marker shows whether the second exit writes a backup: one would replace "kept" with
        // the text of the file.
        os.files().put(kBak, "kept");
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        EXPECT_EQ(os.files().get(kBak), std::optional<std::string>("kept"));
    }
    ExpectRegistryUntouched();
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
