// Files and folders dropped from Explorer onto the menu page become entries, as the editor
// would make them, and reach the profile only with the sheet's OK.
#include "SheetFixture.h"

#include "settings/Derive.h"

#include <iterator>
#include <ostream>

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;
using namespace page_actions;

namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

// Stored entries are read from the simulated registry, not from the page, so a check made after
// the sheet closes sees what its OK wrote.
class MenuPageDropTest : public SheetTest {
  protected:
    // Value names are a word plus the slot number, so slot 2 is Name2, File2 and Folder2. A
    // missing value comes back as "<absent>", so it cannot pass for a value stored empty, such as
    // the name derived from "D:\".
    Entry StoredEntry(int i) {
        const std::string n = std::to_string(i);
        auto get = [&](const std::string& name) {
            return CString(os.registry().string(kProfileKey, name + n).value_or("<absent>"));
        };
        return {get("Name"), get("File"), get("Folder")};
    }
};

TEST_F(MenuPageDropTest, ThePageAcceptsFilesThoughItsTemplateDoesNotSaySo) {
    // The template is checked first: if it had the style already, finding it on the window below
    // would say nothing about the page's own code.
    const auto* tmpl = qm::sim::SimPlatform::resources().Dialog(IDD_MENU_PAGE);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->exStyle & WS_EX_ACCEPTFILES, 0u);
    StartWith(kPQR);
    OnPage([&](SimDialog& page) {
        EXPECT_NE(os.window(page.window())->exStyle & WS_EX_ACCEPTFILES, 0u);
        // The list takes no drop of its own; it reaches the page.
        EXPECT_TRUE(page.dropFiles(IDC_ENTRY_LIST, {"C:\\Tools\\a.exe"}));
    });
    // Whoever takes a WM_DROPFILES message must release its handle with DragFinish; a count above
    // zero here would mean one was kept.
    EXPECT_EQ(os.openDrops(), 0u);
    EXPECT_EQ(ItemMenu(), (Names{"P", "Q", "R", "a"}));
}

// Where the dropped ones go, in the order dropped, and which row is selected afterwards.
TEST_F(MenuPageDropTest, DroppedFilesGoInFrontOfTheSelectedRowOrLastAndTheFirstIsSelected) {
    struct Case {
        // -1 stands for no selected row; the dropped files then go to the end.
        int selected;
        Paths dropped;
        Names after;
        int selectedAfter;
    };
    // Each file needs a place one further than the one before, or the order would be reversed.
    // With row 2 selected, x, y and z land at 2, 3 and 4, R moves to 5, and the selection is 2,
    // now x. An empty drop leaves both rows and selection alone.
    const Case cases[] = {
        {-1, {"C:\\x.exe"}, {"P", "Q", "R", "x"}, 3},
        {-1, {"C:\\x.exe", "C:\\y.exe", "C:\\z.exe"}, {"P", "Q", "R", "x", "y", "z"}, 3},
        {0, {"C:\\x.exe", "C:\\y.exe"}, {"x", "y", "P", "Q", "R"}, 0},
        {2, {"C:\\x.exe", "C:\\y.exe", "C:\\z.exe"}, {"P", "Q", "x", "y", "z", "R"}, 2},
        {1, {}, {"P", "Q", "R"}, 1},
    };
    StartWith(kPQR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // The OK of the previous case stored its rows, so the profile is put back to P, Q, R
        // before each sheet opens.
        StoreEntries(kPQR);
        OnPage([&](SimDialog& page) {
            if (c.selected >= 0)
                page.selectRow(IDC_ENTRY_LIST, c.selected);
            EXPECT_TRUE(page.dropFiles(0, c.dropped));
            EXPECT_EQ(Rows(page), c.after);
            // The double-click list offers the same entries by position, so it has to gain the new
            // rows in the same places.
            EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), c.after);
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), c.selectedAfter);
        });
        EXPECT_EQ(StoredNames(), c.after);
        EXPECT_EQ(os.openDrops(), 0u);
    }
    // Checked once for all the cases: none fills the table, and the empty drop is silent too.
    EXPECT_TRUE(os.user().messageBoxes().empty());
}

TEST_F(MenuPageDropTest, NameAndFolderAreDerivedAsTheEditorDerivesThemAndShortcutsStayShortcuts) {
    struct Case {
        const char* path;
        Entry expected;
    };
    // The name ends at the first dot, so edit.v2.exe gives "edit", and the folder is what stands
    // before the last backslash. For "D:\" nothing follows that backslash, so the name is empty
    // and the folder "D:". In Shift JIS the second byte of ソ and 表 is 0x5C, the backslash, so a
    // bytewise search in that code page would cut inside a character.
    const Case cases[] = {
        {"C:\\Program Files\\Tools\\edit.v2.exe",
         {"edit", "C:\\Program Files\\Tools\\edit.v2.exe", "C:\\Program Files\\Tools"}},
        // A shortcut is registered as itself, not as the program it points to.
        {"C:\\Users\\Zoë\\Desktop\\ソフト表.lnk",
         {"ソフト表", "C:\\Users\\Zoë\\Desktop\\ソフト表.lnk", "C:\\Users\\Zoë\\Desktop"}},
        {"D:\\Data\\Reports", {"Reports", "D:\\Data\\Reports", "D:\\Data"}},
        {"D:\\", {"", "D:\\", "D:"}},
        {"\\\\server\\share\\run.bat", {"run", "\\\\server\\share\\run.bat", "\\\\server\\share"}},
    };
    Paths paths;
    for (const Case& c : cases)
        paths.push_back(c.path);
    // Starting empty and dropping the paths together puts case i in slot i, which the loop below
    // relies on.
    StartWith({});
    OnPage([&](SimDialog& page) { EXPECT_TRUE(page.dropFiles(IDC_ENTRY_LIST, paths)); });
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const Entry stored = StoredEntry(static_cast<int>(i));
        EXPECT_EQ(stored.name.str(), cases[i].expected.name.str());
        EXPECT_EQ(stored.file.str(), cases[i].expected.file.str());
        EXPECT_EQ(stored.folder.str(), cases[i].expected.folder.str());
        // The editor's own rules, once more, on the same path.
        EXPECT_EQ(stored.name.str(), DeriveName(cases[i].path).str());
        EXPECT_EQ(stored.folder.str(), DeriveFolder(cases[i].path).str());
    }
}

TEST_F(MenuPageDropTest, AFullTableSaysSoOnceAndKeepsWhatFitted) {
    std::vector<Entry> entries;
    // 47 entries leave two free slots of 49, so of four files a and b go in at 10 and 11, E10
    // moves to 12, and c and d are refused.
    for (int i = 0; i < 47; ++i)
        entries.push_back({("E" + std::to_string(i)).c_str(), "C:\\e.exe", "C:\\"});
    StartWith(entries);
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 10);
        // The answer is queued beforehand because the message box comes up inside dropFiles().
        os.user().answerMessageBox(IDOK);
        EXPECT_TRUE(page.dropFiles(0, {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe", "C:\\d.exe"}));
        const Names rows = Rows(page);
        ASSERT_EQ(rows.size(), 49u);
        EXPECT_EQ(rows[10], "a");
        EXPECT_EQ(rows[11], "b");
        EXPECT_EQ(rows[12], "E10");
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 10);
        // Full now: one more drop is told once more, and changes nothing.
        os.user().answerMessageBox(IDOK);
        EXPECT_TRUE(page.dropFiles(0, {"C:\\e.exe", "C:\\f.exe"}));
        EXPECT_EQ(Rows(page), rows);
    });
    // Two files were refused in each of the two drops, yet there are two boxes: one per drop, not
    // one per file.
    ASSERT_EQ(os.user().messageBoxes().size(), 2u);
    for (const auto& box : os.user().messageBoxes()) {
        EXPECT_EQ(box.text, "これ以上登録できません!");
        EXPECT_EQ(box.caption, "Quillmoor");
    }
    EXPECT_EQ(StoredNames().size(), 49u);
    EXPECT_EQ(os.openDrops(), 0u);
}

struct HugeDrop {
    int before;
    int dropped;
    // Paths read: the ones that fit plus the first refused, if there is one. With 47 entries and
    // 10000 files that is 2 + 1 = 3.
    size_t reads;
    int after;
    bool told;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HugeDrop; without it a failing case is shown as raw bytes.
void PrintTo(const HugeDrop& c, std::ostream* out) {
    *out << c.before << " entries, " << c.dropped << " dropped";
}

class MenuPageHugeDropTest : public MenuPageDropTest,
                             public ::testing::WithParamInterface<HugeDrop> {};

// A drop of thousands: each path is read once, and only until the first that does not fit;
// the rest of the drop is never read.
TEST_P(MenuPageHugeDropTest, ReadsEachPathOnceAndStopsAtTheFirstThatDoesNotFit) {
    const HugeDrop& c = GetParam();
    std::vector<Entry> entries;
    for (int i = 0; i < c.before; ++i)
        entries.push_back({("E" + std::to_string(i)).c_str(), "C:\\e.exe", "C:\\"});
    Paths dropped;
    for (int i = 0; i < c.dropped; ++i)
        dropped.push_back("C:\\Drop\\f" + std::to_string(i) + ".exe");
    StartWith(entries);
    OnPage([&](SimDialog& page) {
        if (c.told)
            os.user().answerMessageBox(IDOK);
        EXPECT_TRUE(page.dropFiles(0, dropped));
        EXPECT_EQ(os.droppedPathReads(), c.reads);
        const Names rows = Rows(page);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.after));
        // With 49 entries at the start nothing is added, and rows[49] would lie past the end.
        if (c.after > c.before) {
            EXPECT_EQ(rows[static_cast<size_t>(c.before)], "f0");
            EXPECT_EQ(rows.back(), "f" + std::to_string(c.after - c.before - 1));
        }
    });
    EXPECT_EQ(os.user().messageBoxes().size(), c.told ? 1u : 0u);
    EXPECT_EQ(os.openDrops(), 0u);
}

// 49 files into an empty table fit exactly and raise no message; the 50th is read, refused and
// reported.
INSTANTIATE_TEST_SUITE_P(
    Drops, MenuPageHugeDropTest,
    ::testing::Values(HugeDrop{3, 5, 5, 8, false}, HugeDrop{0, 49, 49, 49, false},
                      HugeDrop{0, 50, 50, 49, true}, HugeDrop{0, 10000, 50, 49, true},
                      HugeDrop{47, 10000, 3, 49, true}, HugeDrop{49, 10000, 1, 49, true}));

TEST_F(MenuPageDropTest, NothingIsStoredUntilOkAndCancelForgetsTheDrop) {
    StartWith(kPQR);
    OnPage(
        [&](SimDialog& page) {
            EXPECT_TRUE(page.dropFiles(0, {"C:\\x.exe"}));
            EXPECT_EQ(StoredNames(), (Names{"P", "Q", "R"}));
            // P, Q and R hold slots 0 to 2, so x would be stored as Name3.
            EXPECT_FALSE(os.registry().string(kProfileKey, "Name3"));
        },
        false);
    EXPECT_EQ(StoredNames(), (Names{"P", "Q", "R"}));
    EXPECT_FALSE(os.registry().string(kProfileKey, "Name3"));
    EXPECT_EQ(ItemMenu(), (Names{"P", "Q", "R"}));
}

TEST_F(MenuPageDropTest, APageUnderTheEditorTakesNoDrop) {
    StartWith(kPQR);
    OnPage([&](SimDialog& page) {
        // The handler runs while the editor is open, so it is set before the click that opens it.
        // The editor is cancelled, which leaves the drop as the one thing that could change the
        // names.
        os.user().onDialog(IDD_ENTRY, [&](SimDialog& editor) {
            EXPECT_FALSE(page.dropFiles(0, {"C:\\x.exe"}));
            editor.press(IDCANCEL);
        });
        page.click(IDC_REGISTER);
    });
    EXPECT_EQ(StoredNames(), (Names{"P", "Q", "R"}));
}

} // namespace
