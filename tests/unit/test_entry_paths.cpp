// Environment variables in entries' paths, and the paths a portable copy stores through
// %QUILLMOOR%: expanded where they are used, stored as written.
#include "SheetFixture.h"

#include "settings/EntryPaths.h"

#include <iterator>

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using namespace page_actions;

namespace {

// ExpandEnvironmentStringsW's rules, as the simulated process follows them.
TEST(EnvironmentExpansion, FollowsTheSystemsRules) {
    qm::sim::SimPlatform os;
    os.setEnv("WINDIR", "C:\\Windows");
    os.setEnv("Tools", "D:\\Tools");
    os.setEnv("NESTED", "%WINDIR%\\x");
    os.setEnv("EMPTY", "");
    os.setEnv("Zoë", "Z:\\ë");
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%WINDIR%\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"%windir%\\a %TOOLS%\\b", "C:\\Windows\\a D:\\Tools\\b"}, // names in any case
        {"%ZOË%", "Z:\\ë"},                                        // beyond ASCII too
        {"%NOPE%\\x.exe", "%NOPE%\\x.exe"},                        // unset: as written
        {"%NESTED%", "%WINDIR%\\x"},                               // a value is not expanded again
        {"%EMPTY%x", "x"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%WINDIR%", "%%WINDIR%"}, // %% names nothing and is kept whole
        {"%%%WINDIR%%", "%%C:\\Windows%"},
        {"%NOPE%WINDIR%", "%NOPE%WINDIR%"}, // the search goes on after an unset name
        {"%WINDIR", "%WINDIR"},
        {"", ""},
        {"表%TOOLS%表", "表D:\\Tools表"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os.ExpandEnvironment(c.text), c.expanded) << c.text;
    // A name is one variable whatever its case; it keeps the spelling it was made with.
    EXPECT_TRUE(os.SetEnvironmentVariable("tools", "E:\\T"));
    EXPECT_EQ(os.ExpandEnvironment("%Tools%"), "E:\\T");
    EXPECT_EQ(os.environment.size(), 5u);
    EXPECT_FALSE(os.SetEnvironmentVariable("A=B", "x"));
    EXPECT_FALSE(os.SetEnvironmentVariable("", "x"));
}

// The folder of a chosen path compared as Windows compares file names, on whole components.
TEST(EntryPaths, OnlyPathsInsideTheFolderGoThroughQuillmoor) {
    qm::sim::SimPlatform os;
    CWinApp app;
    app.Attach(os);
    const struct {
        const char* path;
        const char* folder;
        const char* stored;
    } cases[] = {
        {"E:\\Stick\\Quillmoor\\Tools\\a.exe", "E:\\Stick\\Quillmoor", "%QUILLMOOR%\\Tools\\a.exe"},
        {"E:\\Stick\\Quillmoor\\a.exe", "E:\\Stick\\Quillmoor", "%QUILLMOOR%\\a.exe"},
        {"E:\\Stick\\Quillmoor", "E:\\Stick\\Quillmoor", "%QUILLMOOR%"},
        {"e:\\STICK\\quillmoor\\a.exe", "E:\\Stick\\Quillmoor", "%QUILLMOOR%\\a.exe"},
        {"E:\\ΣΤΙΚ\\Ärger\\a.exe", "E:\\στικ\\ärger", "%QUILLMOOR%\\a.exe"},
        {"E:\\Stick\\Quillmoor2\\a.exe", "E:\\Stick\\Quillmoor", "E:\\Stick\\Quillmoor2\\a.exe"},
        {"E:\\Stick\\Quillmoor.old\\a.exe", "E:\\Stick\\Quillmoor",
         "E:\\Stick\\Quillmoor.old\\a.exe"},
        {"E:\\Stick\\a.exe", "E:\\Stick\\Quillmoor", "E:\\Stick\\a.exe"},
        {"E:\\Stick", "E:\\Stick\\Quillmoor", "E:\\Stick"},
        {"D:\\Stick\\Quillmoor\\a.exe", "E:\\Stick\\Quillmoor", "D:\\Stick\\Quillmoor\\a.exe"},
        {"E:\\a.exe", "E:", "%QUILLMOOR%\\a.exe"}, // a copy at a drive's root
        {"EE:\\a.exe", "E:", "EE:\\a.exe"},
        {"\\\\srv\\share\\Q\\a.exe", "\\\\srv\\share\\Q", "%QUILLMOOR%\\a.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathThroughProgramFolder(c.path, c.folder).str(), c.stored)
            << c.path << " in " << c.folder;
}

// A program's entries with variables in their paths: the shell gets them expanded, the menu
// asks for the expanded path's icon, a failure names the path as written, and the profile
// keeps what the user wrote.
class EntryPathsTest : public SheetTest {
  protected:
    EntryPathsTest() {
        os.moduleFileName = "C:\\Apps\\Quillmoor\\qmoor.exe";
        os.setEnv("WINDIR", "C:\\Windows");
        os.setEnv("Data", "D:\\Data");
    }
    const qm::sim::SimShellCall& Started(int index) {
        Command(ID_ENTRY_FIRST + static_cast<UINT>(index));
        return os.shell().calls().back();
    }
};

const std::vector<Entry> kVariables = {
    {"own", "%QUILLMOOR%\\Tools\\tool.exe", "%QUILLMOOR%\\Tools"},
    {"notepad", "%WINDIR%\\notepad.exe", "%windir%"},
    {"gone", "%NOPE%\\gone.exe", "%Data%"},
    {"cmd", "\"%Data%\\my app\\app.exe\" -in %Data%\\x.txt", "%Data%\\my app"},
    {"nested", "%LOOP%\\a.exe", ""},
    {"quoted", "%QUOTED%", ""},
};

TEST_F(EntryPathsTest, TheStartAndTheIconExpandTheStoredText) {
    os.setEnv("LOOP", "%WINDIR%");
    // A value makes no parameters of a part of itself: the text is split before it is expanded.
    os.setEnv("QUOTED", "\"C:\\q.exe\" -evil");
    StartWith(kVariables);
    // Every copy names its own folder, and what it starts inherits the variable.
    ASSERT_NE(os.env("QUILLMOOR"), nullptr);
    EXPECT_EQ(*os.env("QUILLMOOR"), "C:\\Apps\\Quillmoor");

    os.pump();
    const std::vector<std::string> icons = {"C:\\Apps\\Quillmoor\\Tools\\tool.exe",
                                            "C:\\Windows\\notepad.exe",
                                            "%NOPE%\\gone.exe",
                                            "D:\\Data\\my app\\app.exe",
                                            "%WINDIR%\\a.exe",
                                            "\"C:\\q.exe\" -evil"};
    std::vector<std::string> asked;
    for (const auto& r : os.icons().requests())
        asked.push_back(r.path);
    EXPECT_EQ(asked, icons);

    const struct {
        const char* file;
        std::optional<std::string> params;
        const char* dir;
    } starts[] = {
        {"C:\\Apps\\Quillmoor\\Tools\\tool.exe", std::nullopt, "C:\\Apps\\Quillmoor\\Tools"},
        {"C:\\Windows\\notepad.exe", std::nullopt, "C:\\Windows"},
        {"%NOPE%\\gone.exe", std::nullopt, "D:\\Data"},
        // The parameters are the program's, as written.
        {"D:\\Data\\my app\\app.exe", "-in %Data%\\x.txt", "D:\\Data\\my app"},
        {"%WINDIR%\\a.exe", std::nullopt, ""},
        {"\"C:\\q.exe\" -evil", std::nullopt, ""},
    };
    os.shell().setResult("%NOPE%\\gone.exe", SE_ERR_FNF);
    os.user().answerMessageBox(IDOK);
    for (size_t i = 0; i < std::size(starts); ++i) {
        SCOPED_TRACE(i);
        const qm::sim::SimShellCall& call = Started(static_cast<int>(i));
        EXPECT_EQ(call.file, starts[i].file);
        EXPECT_EQ(call.params, starts[i].params);
        EXPECT_EQ(call.dir, std::optional<std::string>(starts[i].dir));
        const auto inherited =
            std::find_if(call.environment.begin(), call.environment.end(), [](const auto& v) {
                return v.first == "QUILLMOOR" && v.second == "C:\\Apps\\Quillmoor";
            });
        EXPECT_NE(inherited, call.environment.end());
    }
    // The unset variable stays as written, and the shell is asked for that path: the failure
    // is the file-not-found message, with its text as it has always been.
    ASSERT_EQ(os.user().messageBoxes().size(), 1u);
    EXPECT_EQ(os.user().messageBoxes()[0].text, "ファイルが見つかりません。");

    // Neither the starts nor the exit changed the stored text.
    app.m_pMainWnd->DestroyWindow();
    for (size_t i = 0; i < kVariables.size(); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(os.registry().string(kProfileKey, "File" + n), kVariables[i].file.str());
        EXPECT_EQ(os.registry().string(kProfileKey, "Folder" + n), kVariables[i].folder.str());
    }
}

// The editor shows the stored text and hands it back; an edit of the name leaves the paths as
// written, and the next start expands them again.
TEST_F(EntryPathsTest, AnEditKeepsTheTextAsWritten) {
    StartWith(kVariables);
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 1);
        os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
            EXPECT_EQ(d.text(IDC_ENTRY_FILE), "%WINDIR%\\notepad.exe");
            EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), "%windir%");
            d.type(IDC_ENTRY_NAME, "メモ帳");
            d.press(IDOK);
        });
        page.click(IDC_CHANGE);
    });
    EXPECT_EQ(os.registry().string(kProfileKey, "Name1"), "メモ帳");
    EXPECT_EQ(os.registry().string(kProfileKey, "File1"), "%WINDIR%\\notepad.exe");
    EXPECT_EQ(os.registry().string(kProfileKey, "Folder1"), "%windir%");
    EXPECT_EQ(Started(1).file, "C:\\Windows\\notepad.exe");
}

// What the editor derives from a typed path: the name of the program the expanded path names;
// the folder as written where the text in front of the last backslash expands to the expanded
// path's folder, else that folder. The file field keeps what was typed.
TEST_F(EntryPathsTest, TheEditorDerivesFromTheExpandedPath) {
    os.setEnv("APP", "C:\\Tools\\app.v2.exe");
    os.setEnv("HALF", "C:\\Tools\\sub");
    const struct {
        const char* typed;
        const char* name;
        const char* folder;
    } cases[] = {
        {"%WINDIR%\\notepad.exe", "notepad", "%WINDIR%"},
        {"%QUILLMOOR%\\Tools\\t.exe", "t", "%QUILLMOOR%\\Tools"},
        {"%APP%", "app", "C:\\Tools"},
        {"%HALF%dir\\x.exe", "x", "%HALF%dir"},
        {"%NOPE%\\x.exe", "x", "%NOPE%"},
        {"\"%Data%\\my app\\app.exe\" -x", "app", "%Data%\\my app"},
        {"C:\\Plain\\p.exe", "p", "C:\\Plain"},
    };
    StartWith({});
    OnPage([&](SimDialog& page) {
        for (const auto& c : cases) {
            os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                d.type(IDC_ENTRY_FILE, c.typed);
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), c.typed);
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), c.name) << c.typed;
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), c.folder) << c.typed;
                d.press(IDOK);
            });
            page.click(IDC_REGISTER);
        }
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(os.registry().string(kProfileKey, "File" + n), cases[i].typed);
        EXPECT_EQ(os.registry().string(kProfileKey, "Folder" + n), cases[i].folder);
    }
    // An entry opened again still follows the file: its fields hold what the rules give.
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 0);
        os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
            d.type(IDC_ENTRY_FILE, "%WINDIR%\\system32\\calc.exe");
            EXPECT_EQ(d.text(IDC_ENTRY_NAME), "calc");
            EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), "%WINDIR%\\system32");
            d.press(IDCANCEL);
        });
        page.click(IDC_CHANGE);
    });
}

// A portable copy in E:\Stick\Quillmoor, its list in qmoor.ini there.
constexpr char kStickExe[] = "E:\\Stick\\Quillmoor\\qmoor.exe";
constexpr char kStickIni[] = "E:\\Stick\\Quillmoor\\qmoor.ini";

class PortablePathsTest : public EntryPathsTest {
  protected:
    void StartCopy(const char* exe, const char* ini, const std::string& list = "") {
        os.moduleFileName = exe;
        os.files().put(ini, list);
        ASSERT_TRUE(Start());
    }
    std::string Ini() { return os.files().get(kStickIni).value_or("<absent>"); }
};

// 参照 in a portable copy: a file inside its folder goes in through %QUILLMOOR%, one outside it
// as chosen; the editor says so under the fields, and an installed copy neither says nor does it.
TEST_F(PortablePathsTest, BrowseStoresPathsInsideTheCopysFolderThroughQuillmoor) {
    const struct {
        const char* chosen;
        const char* file;
        const char* name;
        const char* folder;
    } cases[] = {
        {"E:\\Stick\\Quillmoor\\Tools\\tool.exe", "%QUILLMOOR%\\Tools\\tool.exe", "tool",
         "%QUILLMOOR%\\Tools"},
        {"e:\\stick\\QUILLMOOR\\readme.txt", "%QUILLMOOR%\\readme.txt", "readme", "%QUILLMOOR%"},
        {"E:\\Stick\\Quillmoor2\\other.exe", "E:\\Stick\\Quillmoor2\\other.exe", "other",
         "E:\\Stick\\Quillmoor2"},
        {"C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe", "notepad", "C:\\Windows"},
    };
    StartCopy(kStickExe, kStickIni);
    OnPage([&](SimDialog& page) {
        for (const auto& c : cases) {
            os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                EXPECT_TRUE(d.visible(IDC_ENTRY_PORTABLE_HINT));
                EXPECT_EQ(d.text(IDC_ENTRY_PORTABLE_HINT),
                          "本体のフォルダ内のパスは%QUILLMOOR%で保存します");
                os.user().chooseFile(std::string(c.chosen));
                d.click(IDC_ENTRY_BROWSE);
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), c.file);
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), c.name);
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), c.folder);
                d.press(IDOK);
            });
            page.click(IDC_REGISTER);
        }
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_NE(Ini().find("File" + n + "=" + cases[i].file + "\r\n"), std::string::npos)
            << Ini();
        EXPECT_NE(Ini().find("Folder" + n + "=" + cases[i].folder + "\r\n"), std::string::npos)
            << Ini();
    }
    // The file dialog opens in the folder of the stored path, expanded.
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 0);
        os.files().makeFolder("E:\\Stick\\Quillmoor\\Tools");
        os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
            os.user().chooseFile(std::nullopt);
            d.click(IDC_ENTRY_BROWSE);
            d.press(IDCANCEL);
        });
        page.click(IDC_CHANGE);
    });
    EXPECT_EQ(os.user().fileDialogs().back().spec.initialDir,
              std::optional<std::string>("E:\\Stick\\Quillmoor\\Tools\\"));
}

TEST_F(PortablePathsTest, AnInstalledCopyStoresPathsAsChosen) {
    os.moduleFileName = "C:\\Program Files\\Quillmoor\\qmoor.exe";
    StartWith({});
    OnPage([&](SimDialog& page) {
        os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
            EXPECT_FALSE(d.visible(IDC_ENTRY_PORTABLE_HINT));
            os.user().chooseFile(std::string("C:\\Program Files\\Quillmoor\\tool.exe"));
            d.click(IDC_ENTRY_BROWSE);
            d.press(IDOK);
        });
        page.click(IDC_REGISTER);
        EXPECT_TRUE(page.dropFiles(IDC_ENTRY_LIST, {"C:\\Program Files\\Quillmoor\\b.exe"}));
    });
    EXPECT_EQ(os.registry().string(kProfileKey, "File0"), "C:\\Program Files\\Quillmoor\\tool.exe");
    EXPECT_EQ(os.registry().string(kProfileKey, "Folder0"), "C:\\Program Files\\Quillmoor");
    EXPECT_EQ(os.registry().string(kProfileKey, "File1"), "C:\\Program Files\\Quillmoor\\b.exe");
}

TEST_F(PortablePathsTest, DroppedPathsInsideTheCopysFolderGoThroughQuillmoor) {
    StartCopy(kStickExe, kStickIni);
    OnPage([&](SimDialog& page) {
        EXPECT_TRUE(
            page.dropFiles(IDC_ENTRY_LIST,
                           {"E:\\Stick\\Quillmoor\\Tools\\ツール.exe", "E:\\STICK\\Quillmoor\\Docs",
                            "E:\\Stick\\Quillmoor2\\x.exe", "E:\\Stick\\y.lnk"}));
    });
    const std::string ini = Ini();
    for (const char* line :
         {"File0=%QUILLMOOR%\\Tools\\ツール.exe", "Name0=ツール", "Folder0=%QUILLMOOR%\\Tools",
          "File1=%QUILLMOOR%\\Docs", "Name1=Docs", "Folder1=%QUILLMOOR%",
          "File2=E:\\Stick\\Quillmoor2\\x.exe", "Folder2=E:\\Stick\\Quillmoor2",
          "File3=E:\\Stick\\y.lnk", "Folder3=E:\\Stick"})
        EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << ini;
}

// The same list, with the stick mounted as E: and then as F:, or its folder moved: each start
// runs the file in the folder the copy runs from.
TEST(PortableMounts, TheListStartsTheCopysOwnFilesWhereverItIsMounted) {
    const std::string list = "Count=1\r\nName0=tool\r\nFile0=%QUILLMOOR%\\Tools\\tool.exe\r\n"
                             "Folder0=%QUILLMOOR%\\Tools\r\nDoubleClick=0\r\n";
    const struct {
        const char* exe;
        const char* ini;
        const char* file;
        const char* dir;
    } mounts[] = {
        {kStickExe, kStickIni, "E:\\Stick\\Quillmoor\\Tools\\tool.exe",
         "E:\\Stick\\Quillmoor\\Tools"},
        {"F:\\Stick\\Quillmoor\\qmoor.exe", "F:\\Stick\\Quillmoor\\qmoor.ini",
         "F:\\Stick\\Quillmoor\\Tools\\tool.exe", "F:\\Stick\\Quillmoor\\Tools"},
        {"F:\\qmoor.exe", "F:\\qmoor.ini", "F:\\Tools\\tool.exe", "F:\\Tools"},
    };
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.exe);
        qm::sim::SimPlatform stick;
        CPinlatch20App copy;
        stick.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        stick.moduleFileName = m.exe;
        stick.files().put(m.ini, list);
        copy.Attach(stick);
        ASSERT_TRUE(copy.InitInstance());
        copy.m_pMainWnd->PostMessage(WM_COMMAND, ID_ENTRY_FIRST, 0);
        stick.pump();
        ASSERT_EQ(stick.shell().calls().size(), 1u);
        EXPECT_EQ(stick.shell().calls()[0].file, m.file);
        EXPECT_EQ(stick.shell().calls()[0].dir, std::optional<std::string>(m.dir));
        copy.m_pMainWnd->DestroyWindow();
        copy.ExitInstance();
        EXPECT_EQ(stick.files().get(m.ini), list);
    }
}

} // namespace
