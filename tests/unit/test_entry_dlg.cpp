// The entry editor as the user meets it: the name and folder that follow the program file,
// browsing, the separator box, and what the dialog hands back.
#include "settings/EntryDlg.h"

#include "entries/EntryTable.h"
#include "framework/Afx.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTestSupport.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qm::sim::SimDialog;

namespace {

struct Fields {
    std::string file, name, folder;
};

class EntryDlgTest : public qm::sim::SimTest {
  protected:
    EntryDlgTest() {
        app.Attach(os);
        app.m_pszAppName = "Quillmoor";
    }

    // Opens the editor on an entry, lets the user act, and returns what DoModal returned.
    int Run(const Fields& entry, std::function<void(SimDialog&)> user) {
        dlg.m_strName = entry.name.c_str();
        dlg.m_strFile = entry.file.c_str();
        dlg.m_strFolder = entry.folder.c_str();
        os.user().onDialog(IDD_ENTRY, std::move(user));
        return dlg.DoModal();
    }

    static void ExpectFields(const SimDialog& d, const Fields& f) {
        EXPECT_EQ(d.text(IDC_ENTRY_FILE), f.file);
        EXPECT_EQ(d.text(IDC_ENTRY_NAME), f.name);
        EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), f.folder);
    }
    void ExpectHandedBack(const Fields& f) {
        EXPECT_EQ(dlg.m_strFile, CString(f.file));
        EXPECT_EQ(dlg.m_strName, CString(f.name));
        EXPECT_EQ(dlg.m_strFolder, CString(f.folder));
    }

    CWinApp app;
    CEntryDlg dlg;
};

TEST_F(EntryDlgTest, ANewEntryOpensEmptyWithItsControlsFromTheTemplate) {
    EXPECT_EQ(dlg.m_lpszTemplateName, static_cast<UINT>(IDD_ENTRY));
    const int result = Run({}, [](SimDialog& d) {
        EXPECT_EQ(d.caption(), "登録と変更");
        ExpectFields(d, {"", "", ""});
        EXPECT_FALSE(d.checked(IDC_ENTRY_SEPARATOR));
        d.press(IDOK);
    });
    // Nothing is validated: OK with three empty fields hands back three empty strings.
    EXPECT_EQ(result, IDOK);
    ExpectHandedBack({"", "", ""});
}

// Key by key into the file field of a new entry: after every key the name and the folder
// are the ones of the path typed so far, and the file field holds exactly what was typed.
TEST_F(EntryDlgTest, TypingThePathFillsNameAndFolderKeyByKey) {
    struct Step {
        const char* keys;
        Fields after;
    };
    const std::vector<Step> steps = {
        {"C", {"C", "C", ""}},
        {":", {"C:", "", "C:"}},
        {"\\ソ", {"C:\\ソ", "ソ", "C:"}},
        {"フト", {"C:\\ソフト", "ソフト", "C:"}},
        {"\\", {"C:\\ソフト\\", "", "C:\\ソフト"}},
        {"表", {"C:\\ソフト\\表", "表", "C:\\ソフト"}},
        {"計算.", {"C:\\ソフト\\表計算.", "表計算", "C:\\ソフト"}},
        {"EXE", {"C:\\ソフト\\表計算.EXE", "表計算", "C:\\ソフト"}},
    };
    const int result = Run({}, [&](SimDialog& d) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.after.file);
            d.typeKeys(IDC_ENTRY_FILE, s.keys);
            ExpectFields(d, s.after);
        }
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ExpectHandedBack({"C:\\ソフト\\表計算.EXE", "表計算", "C:\\ソフト"});
    EXPECT_FALSE(dlg.m_bSeparator);
}

// Each field follows the file only if it held the derived value when the dialog opened;
// the comparison is exact.
TEST_F(EntryDlgTest, FieldsThatDifferedAtOpeningKeepTheirText) {
    struct Case {
        Fields opened;
        Fields afterNewFile; // after D:\BIN\EDIT.COM is typed over the file
    };
    const Case cases[] = {
        {{"C:\\WINDOWS\\NOTEPAD.EXE", "NOTEPAD", "C:\\WINDOWS"},
         {"D:\\BIN\\EDIT.COM", "EDIT", "D:\\BIN"}},
        {{"C:\\WINDOWS\\NOTEPAD.EXE", "メモ帳", "C:\\WINDOWS"},
         {"D:\\BIN\\EDIT.COM", "メモ帳", "D:\\BIN"}},
        {{"C:\\WINDOWS\\NOTEPAD.EXE", "NOTEPAD", "C:\\TEMP"},
         {"D:\\BIN\\EDIT.COM", "EDIT", "C:\\TEMP"}},
        {{"C:\\WINDOWS\\NOTEPAD.EXE", "notepad", "C:\\WINDOWS\\"},
         {"D:\\BIN\\EDIT.COM", "notepad", "C:\\WINDOWS\\"}},
        {{"", "x", ""}, {"D:\\BIN\\EDIT.COM", "x", "D:\\BIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened.name + " / " + c.opened.folder);
        const int result = Run(c.opened, [&](SimDialog& d) {
            ExpectFields(d, c.opened);
            d.type(IDC_ENTRY_FILE, "D:\\BIN\\EDIT.COM");
            ExpectFields(d, c.afterNewFile);
            d.press(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        ExpectHandedBack(c.afterNewFile);
    }
}

// One key in the name (or folder) field ends its following for the rest of the dialog, even
// when the user then puts the derived text back.
TEST_F(EntryDlgTest, AnEditEndsFollowingForGoodEvenWhenTheDerivedTextIsRestored) {
    const struct {
        unsigned edited;
        Fields end;
    } cases[] = {
        {IDC_ENTRY_NAME, {"C:\\TOOLS\\APP.EXE", "NOTEPAD", "C:\\TOOLS"}},
        {IDC_ENTRY_FOLDER, {"C:\\TOOLS\\APP.EXE", "APP", "C:\\WINDOWS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        const int result = Run({}, [&](SimDialog& d) {
            d.typeKeys(IDC_ENTRY_FILE, "C:\\WINDOWS\\NOTEPAD.EXE");
            const std::string derived = d.text(c.edited);
            d.typeKeys(c.edited, "x");
            d.type(c.edited, derived);
            d.type(IDC_ENTRY_FILE, "C:\\TOOLS\\APP.EXE");
            ExpectFields(d, c.end);
            d.typeKeys(IDC_ENTRY_FILE, "2");
            EXPECT_EQ(d.text(c.edited), derived);
            d.press(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_strName, CString(c.end.name));
        EXPECT_EQ(dlg.m_strFolder, CString(c.end.folder));
    }
}

TEST_F(EntryDlgTest, BrowseAsksForAnyFileToOpenUnderItsTitle) {
    qm::WinId editor = 0;
    Run({}, [&](SimDialog& d) {
        editor = d.window();
        os.user().chooseFile(std::nullopt);
        d.click(IDC_ENTRY_BROWSE);
        d.press(IDCANCEL);
    });
    ASSERT_EQ(os.user().fileDialogs().size(), 1u);
    const qm::FileDialogSpec& spec = os.user().fileDialogs()[0].spec;
    EXPECT_TRUE(spec.open);
    EXPECT_FALSE(spec.defaultExt);
    EXPECT_FALSE(spec.fileName);
    EXPECT_EQ(spec.flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
    EXPECT_FALSE(spec.filter);
    EXPECT_EQ(spec.title, std::optional<std::string>("参照"));
    // With no parent of its own the file dialog belongs to the editor, which waits for it.
    EXPECT_EQ(spec.owner, editor);
}

// The file dialog opens in the folder of the program typed so far, else in the working
// folder, each only as a whole path to a folder that is there; the program's own current
// folder is never where it opens unless the system chooses so.
TEST_F(EntryDlgTest, BrowseOpensInTheTypedProgramsFolderElseInTheWorkingFolder) {
    os.files().put("C:\\Tools\\app.exe", "");
    os.files().put("\\\\server\\share\\bin\\run.exe", "");
    os.files().makeFolder("D:\\Work");
    os.currentDirectory = "C:\\Program Files\\Quillmoor";
    os.files().makeFolder(os.currentDirectory + "\\Tools");
    const struct {
        const char* file;
        const char* folder;
        std::optional<std::string> opensIn;
    } cases[] = {
        {"C:\\Tools\\app.exe", "D:\\Work", "C:\\Tools\\"},
        {"C:\\Tools\\new.exe", "", "C:\\Tools\\"}, // the file need not be there yet
        {"c:\\tools\\APP.EXE", "", "c:\\tools\\"}, // as typed, in any case
        {"\\\\server\\share\\bin\\run.exe", "", "\\\\server\\share\\bin\\"},
        {"\"C:\\Tools\\app.exe\" /x", "D:\\Work", "D:\\Work"}, // quoted: the working folder
        {"C:\\Gone\\app.exe", "D:\\Work", "D:\\Work"},
        {"C:\\Gone\\app.exe", "C:\\Gone", std::nullopt},
        {"", "D:\\Work", "D:\\Work"},
        {"", "D:\\Work\\", "D:\\Work\\"},
        {"", "", std::nullopt},
        {"C:\\SETUP.EXE", "", "C:\\"},
        // A relative path would be completed with the current folder: it is not taken.
        {"Tools\\app.exe", "", std::nullopt},
        {"Tools\\app.exe", "Tools", std::nullopt},
        {"app.exe", "D:\\Work", "D:\\Work"},
        {"C:app.exe", "C:", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.folder);
        const std::size_t before = os.user().fileDialogs().size();
        Run({}, [&](SimDialog& d) {
            // Typed, so the fields hold what the user left in them, not what the entry had.
            d.type(IDC_ENTRY_FILE, c.file);
            d.type(IDC_ENTRY_FOLDER, c.folder);
            os.user().chooseFile(std::nullopt);
            d.click(IDC_ENTRY_BROWSE);
            d.press(IDCANCEL);
        });
        ASSERT_EQ(os.user().fileDialogs().size(), before + 1);
        EXPECT_EQ(os.user().fileDialogs().back().spec.initialDir, c.opensIn);
    }
}

// Browse, then OK or Cancel in the file dialog, on an entry whose name the user has typed
// (so it no longer follows) and whose folder still follows.
TEST_F(EntryDlgTest, BrowseChoiceLandsInTheFileFieldAndTypedTextSurvives) {
    const struct {
        std::optional<std::string> chosen;
        Fields after;
    } cases[] = {
        {std::nullopt, {"C:\\WINDOWS\\NOTEPAD.EXE", "エディタ", "C:\\WINDOWS"}},
        {std::string("C:\\ソフト\\表計算.EXE"),
         {"C:\\ソフト\\表計算.EXE", "エディタ", "C:\\ソフト"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancelled"));
        const int result =
            Run({"C:\\WINDOWS\\NOTEPAD.EXE", "NOTEPAD", "C:\\WINDOWS"}, [&](SimDialog& d) {
                d.type(IDC_ENTRY_NAME, "エディタ");
                os.user().chooseFile(c.chosen);
                d.click(IDC_ENTRY_BROWSE);
                ExpectFields(d, c.after);
                d.press(IDOK);
            });
        EXPECT_EQ(result, IDOK);
        ExpectHandedBack(c.after);
    }
}

TEST_F(EntryDlgTest, BrowseOnANewEntryFillsAllThreeFields) {
    const int result = Run({}, [&](SimDialog& d) {
        os.user().chooseFile(std::string("\\\\server\\share\\tools\\app.v2.exe"));
        d.click(IDC_ENTRY_BROWSE);
        ExpectFields(d,
                     {"\\\\server\\share\\tools\\app.v2.exe", "app", "\\\\server\\share\\tools"});
        // The dialog's own writes ended nothing: the name and folder still follow.
        d.type(IDC_ENTRY_FILE, "\\\\server\\share\\tools\\app.v2.exe\\x");
        ExpectFields(d, {"\\\\server\\share\\tools\\app.v2.exe\\x", "x",
                         "\\\\server\\share\\tools\\app.v2.exe"});
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(EntryDlgTest, ASeparatorEntryOpensWithTheBoxOnAndTheMarkerInTheName) {
    const int result = Run({"", SEPARATOR_MARKER, ""}, [](SimDialog& d) {
        EXPECT_TRUE(d.checked(IDC_ENTRY_SEPARATOR));
        ExpectFields(d, {"", SEPARATOR_MARKER, ""});
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ExpectHandedBack({"", SEPARATOR_MARKER, ""});
}

// The box on at OK hands back the marker whatever the name field shows; the file and folder
// travel as their fields show them.
TEST_F(EntryDlgTest, TheBoxOnAtOkHandsBackTheMarker) {
    const int result = Run({"C:\\WINDOWS\\NOTEPAD.EXE", "メモ帳", "C:\\WINDOWS"}, [](SimDialog& d) {
        d.click(IDC_ENTRY_SEPARATOR);
        EXPECT_TRUE(d.checked(IDC_ENTRY_SEPARATOR));
        EXPECT_EQ(d.text(IDC_ENTRY_NAME), "メモ帳"); // the name is replaced only at closing
        d.type(IDC_ENTRY_FOLDER, "D:\\");
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ExpectHandedBack({"C:\\WINDOWS\\NOTEPAD.EXE", SEPARATOR_MARKER, "D:\\"});
}

TEST_F(EntryDlgTest, TheBoxOnAndCancelHandsNothingBack) {
    const int result = Run({"C:\\A.EXE", "A", "C:"}, [](SimDialog& d) {
        d.click(IDC_ENTRY_SEPARATOR);
        d.press(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// Turning the box off empties a name field that holds exactly the marker, and only then.
TEST_F(EntryDlgTest, TurningTheBoxOffEmptiesOnlyTheMarker) {
    const struct {
        std::string shown;
        std::string after;
    } cases[] = {
        {SEPARATOR_MARKER, ""},
        {"<Separater>", "<Separater>"},
        {"<separater> ", "<separater> "},
        {"メモ帳", "メモ帳"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const int result = Run({"", SEPARATOR_MARKER, ""}, [&](SimDialog& d) {
            d.type(IDC_ENTRY_NAME, c.shown);
            d.click(IDC_ENTRY_SEPARATOR);
            EXPECT_FALSE(d.checked(IDC_ENTRY_SEPARATOR));
            EXPECT_EQ(d.text(IDC_ENTRY_NAME), c.after);
            d.click(IDC_ENTRY_SEPARATOR);
            d.click(IDC_ENTRY_SEPARATOR);
            d.press(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        ExpectHandedBack({"", c.after, ""});
    }
}

// Emptying the marker is the dialog's own write, so a name that followed the file still
// follows it afterwards.
TEST_F(EntryDlgTest, EmptyingTheMarkerIsNoEditOfTheUser) {
    const int result = Run({}, [](SimDialog& d) {
        d.typeKeys(IDC_ENTRY_FILE, SEPARATOR_MARKER);
        EXPECT_EQ(d.text(IDC_ENTRY_NAME), SEPARATOR_MARKER);
        d.click(IDC_ENTRY_SEPARATOR);
        d.click(IDC_ENTRY_SEPARATOR);
        EXPECT_EQ(d.text(IDC_ENTRY_NAME), "");
        d.typeKeys(IDC_ENTRY_FILE, ".EXE");
        ExpectFields(d, {"<separater>.EXE", SEPARATOR_MARKER, ""});
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The box is off, so the name is the field's, which merely looks like the marker.
    ExpectHandedBack({"<separater>.EXE", SEPARATOR_MARKER, ""});
}

// A name that differs from the marker by case or a blank is an ordinary name.
TEST_F(EntryDlgTest, NamesLikeTheMarkerAreOrdinaryNames) {
    for (const char* name : {"<Separater>", "<SEPARATER>", " <separater>", "<separater> "}) {
        SCOPED_TRACE(name);
        const int result = Run({"", name, ""}, [&](SimDialog& d) {
            EXPECT_FALSE(d.checked(IDC_ENTRY_SEPARATOR));
            EXPECT_EQ(d.text(IDC_ENTRY_NAME), name);
            d.press(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        ExpectHandedBack({"", name, ""});
    }
}

// No field has a limit: a long path typed key by key or pasted derives whole and comes back
// whole.
TEST_F(EntryDlgTest, ALongPathDerivesAndComesBackWhole) {
    std::string folder = "C:";
    while (folder.size() < 5000)
        folder += "\\長いフォルダ名";
    const std::string path = folder + "\\道具.exe";
    for (bool keyByKey : {false, true}) {
        SCOPED_TRACE(keyByKey ? "typed" : "pasted");
        const int result = Run({}, [&](SimDialog& d) {
            if (keyByKey)
                d.typeKeys(IDC_ENTRY_FILE, path);
            else
                d.type(IDC_ENTRY_FILE, path);
            ExpectFields(d, {path, "道具", folder});
            d.press(IDOK);
        });
        EXPECT_EQ(result, IDOK);
        ExpectHandedBack({path, "道具", folder});
    }
}

} // namespace

namespace {
// A command line in the file field: the name and the folder are its program's, and the field
// keeps the whole text.
TEST_F(EntryDlgTest, ACommandLineDerivesFromItsProgram) {
    const std::string text = R"("C:\Program Files\Mozilla Firefox\firefox.exe" -P work)";
    const int result = Run({}, [&](SimDialog& d) {
        d.type(IDC_ENTRY_FILE, text);
        ExpectFields(d, {text, "firefox", R"(C:\Program Files\Mozilla Firefox)"});
        d.press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ExpectHandedBack({text, "firefox", R"(C:\Program Files\Mozilla Firefox)"});
}
} // namespace
