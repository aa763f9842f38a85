// File texts that carry parameters: "PATH" REST starts PATH with REST, in the entry's folder;
// the editor derives from PATH, the menu shows PATH's icon; every other text stays whole.
#include "AppFixture.h"

#include "entries/CommandText.h"
#include "settings/Derive.h"
#include "settings/DropEntries.h"

using qm::sim::kProfileKey;

namespace {

TEST(CommandTextTest, OnlyAClosedQuotedPathFollowedByBlanksIsSplit) {
    struct Case {
        const char* text;
        const char* file;
        const char* params;
    };
    const Case cases[] = {
        {R"("C:\Program Files\Mozilla Firefox\firefox.exe" -P work)",
         R"(C:\Program Files\Mozilla Firefox\firefox.exe)", "-P work"},
        {R"("C:\a.exe"   "x y" z)", R"(C:\a.exe)", R"("x y" z)"},
        {"\"C:\\a.exe\"\t-x ", R"(C:\a.exe)", "-x "}, // a tab is a blank; the tail stays
        {R"("C:\a.exe")", R"(C:\a.exe)", ""},
        {R"("C:\a.exe"   )", R"(C:\a.exe)", ""},
        {R"("C:\表計算\ソフト.exe" 表)", R"(C:\表計算\ソフト.exe)", "表"},
        // Used whole, as every text was before: unquoted, unclosed, empty, glued on.
        {R"(C:\Program Files\My Tools\run me.exe -x)", R"(C:\Program Files\My Tools\run me.exe -x)",
         ""},
        {R"("C:\Program Files\a.exe -x)", R"("C:\Program Files\a.exe -x)", ""},
        {R"("C:\a.exe"-x)", R"("C:\a.exe"-x)", ""},
        {R"("" -x)", R"("" -x)", ""},
        {R"(")", R"(")", ""},
        {R"("")", R"("")", ""},
        {R"( "C:\a.exe" -x)", R"( "C:\a.exe" -x)", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const CommandText split = SplitCommandText(c.text);
        EXPECT_EQ(split.file.str(), c.file) << c.text;
        EXPECT_EQ(split.params.str(), c.params) << c.text;
    }
}

TEST(CommandTextTest, NameAndFolderComeFromThePath) {
    const char* firefox = R"("C:\Program Files\Mozilla Firefox\firefox.exe" -P work)";
    EXPECT_EQ(DeriveName(firefox).str(), "firefox");
    EXPECT_EQ(DeriveFolder(firefox).str(), R"(C:\Program Files\Mozilla Firefox)");
    // A backslash or a dot in the parameters is none of the path's.
    const char* editor = R"("C:\Tools\edit.exe" D:\Notes\todo.txt)";
    EXPECT_EQ(DeriveName(editor).str(), "edit");
    EXPECT_EQ(DeriveFolder(editor).str(), R"(C:\Tools)");
    // An unclosed quote is a file name as before, quote and all.
    const char* unclosed = R"("C:\Tools\edit.exe D:\x)";
    EXPECT_EQ(DeriveName(unclosed).str(), "x");
    EXPECT_EQ(DeriveFolder(unclosed).str(), R"("C:\Tools\edit.exe D:)");
}

// A drop derives through the platform (the paths' variables), so it needs a program.
class CommandDropTest : public AppTest {
  protected:
    CommandDropTest() { app.Attach(os); }
};

TEST_F(CommandDropTest, ADroppedPathWithABlankStaysAPlainPath) {
    EntryTable table;
    int first = -1;
    const std::vector<CString> paths = {R"(C:\Program Files\My Tools\run me.exe)"};
    ASSERT_EQ(InsertDroppedFiles(
                  table, -1, static_cast<int>(paths.size()),
                  [&](int i) { return paths[static_cast<size_t>(i)]; }, &first),
              1);
    EXPECT_EQ(table.files[0].str(), R"(C:\Program Files\My Tools\run me.exe)");
    EXPECT_EQ(table.names[0].str(), "run me");
    EXPECT_EQ(table.folders[0].str(), R"(C:\Program Files\My Tools)");
}

class CommandLaunchTest : public AppTest {
  protected:
    void StartWith(const std::vector<Entry>& entries) {
        StoreEntries(entries);
        ASSERT_TRUE(Start());
    }
};

const std::vector<Entry> kCommands = {
    {"firefox", R"("C:\Program Files\Mozilla Firefox\firefox.exe" -P work)",
     R"(C:\Program Files\Mozilla Firefox)"},
    {"unclosed", R"("C:\Tools\edit.exe -x)", R"(C:\Tools)"},
    {"plain", R"(C:\Program Files\My Tools\run me.exe -x)", ""},
    {"again", R"("C:\Program Files\Mozilla Firefox\firefox.exe" -P home)", ""},
};

// The simulated shell takes the file as it is given, as Windows' does: a split left to the
// shell (Wine's does one) would show here as a quoted file.
TEST_F(CommandLaunchTest, TheShellGetsThePathAndTheParametersApart) {
    StartWith(kCommands);
    os.shell().setResult(R"("C:\Tools\edit.exe -x)", SE_ERR_FNF);
    os.user().answerMessageBox(IDOK);
    for (int i = 0; i < 3; ++i)
        Command(ID_ENTRY_FIRST + static_cast<UINT>(i));
    const auto& calls = os.shell().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].file, R"(C:\Program Files\Mozilla Firefox\firefox.exe)");
    EXPECT_EQ(calls[0].params, std::optional<std::string>("-P work"));
    EXPECT_EQ(calls[0].dir, std::optional<std::string>(R"(C:\Program Files\Mozilla Firefox)"));
    EXPECT_FALSE(calls[0].verb);
    EXPECT_EQ(calls[1].file, R"("C:\Tools\edit.exe -x)");
    EXPECT_FALSE(calls[1].params);
    EXPECT_EQ(calls[2].file, R"(C:\Program Files\My Tools\run me.exe -x)");
    EXPECT_FALSE(calls[2].params);
    EXPECT_EQ(calls[2].dir, std::optional<std::string>(""));
    // The unclosed quote fails as a missing file did before.
    ASSERT_EQ(os.user().messageBoxes().size(), 1u);
    EXPECT_EQ(os.user().messageBoxes()[0].text, "ファイルが見つかりません。");
    // The stored text is untouched.
    EXPECT_EQ(os.registry().string(kProfileKey, "File0"), kCommands[0].file.str());
}

TEST_F(CommandLaunchTest, TheMenuAsksForThePathsIcon) {
    StartWith(kCommands);
    os.pump();
    std::vector<std::string> asked;
    for (const auto& request : os.icons().requests())
        asked.push_back(request.path);
    // The two command lines of one program share its icon.
    EXPECT_EQ(asked, (std::vector<std::string>{R"(C:\Program Files\Mozilla Firefox\firefox.exe)",
                                               R"("C:\Tools\edit.exe -x)",
                                               R"(C:\Program Files\My Tools\run me.exe -x)"}));
}

} // namespace
