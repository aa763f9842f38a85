// Faults of the platform, injected one at a time into a running program: each ends in what the
// program is meant to do (most are not reported at all), without a crash, without a leak (the
// suite runs under LeakSanitizer), and without a stored value changed beyond those already
// written when the fault struck.
#include "AppFixture.h"

#include "settings/PLMenu.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;

namespace {

class FaultTest : public AppTest {
  public:
    // The table of faults below acts on the program from outside the fixture.
    using AppTest::os;

  protected:
    void StoreThree() {
        std::vector<Entry> entries;
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            entries.push_back(
                {("E" + n).c_str(), ("C:\\E" + n + ".exe").c_str(), ("C:\\D" + n).c_str()});
        }
        StoreEntries(entries, 1);
    }
    // Every value of the profile as text, numbers in decimal; absent ones left out.
    std::vector<std::pair<std::string, std::string>> Profile() const {
        std::vector<std::pair<std::string, std::string>> values;
        auto& r = const_cast<qm::sim::SimPlatform&>(os).registry();
        for (const std::string& name : r.valueNames(kProfileKey)) {
            if (auto d = r.dword(kProfileKey, name))
                values.emplace_back(name, std::to_string(*d));
            else
                values.emplace_back(name, r.string(kProfileKey, name).value_or("?"));
        }
        return values;
    }
    void Exit() {
        os.user().pickMenuItem(ID_APP_EXIT);
        os.tray().rightClick();
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }
};

using Values = std::map<std::string, std::string>;

Values AsMap(const std::vector<std::pair<std::string, std::string>>& values) {
    return Values(values.begin(), values.end());
}

constexpr long kErrorDiskFull = 112;

// A table as these tests spell it: entry n is "E<n>", "C:\E<n>.exe", "C:\D<n>".
struct Listed {
    std::vector<int> entries;
    int doubleClick = 0;
};

void Store(qm::sim::SimRegistry& r, const Listed& t) {
    r.eraseKey(kProfileKey);
    r.setDword(kProfileKey, "Count", static_cast<std::uint32_t>(t.entries.size()));
    r.setDword(kProfileKey, "DoubleClick", static_cast<std::uint32_t>(t.doubleClick));
    for (size_t i = 0; i < t.entries.size(); ++i) {
        const std::string n = std::to_string(i), e = std::to_string(t.entries[i]);
        r.setString(kProfileKey, "Name" + n, "E" + e);
        r.setString(kProfileKey, "File" + n, "C:\\E" + e + ".exe");
        r.setString(kProfileKey, "Folder" + n, "C:\\D" + e);
    }
}

// What a load of the store takes, read here value by value, each slot spelled as its name,
// file and folder say, so a slot whose three values come from different entries shows.
std::string LoadedText(qm::sim::SimRegistry& r, std::vector<std::string>* names, int* dc) {
    const int count = static_cast<int>(r.dword(kProfileKey, "Count").value_or(0));
    *dc = static_cast<int>(r.dword(kProfileKey, "DoubleClick").value_or(0));
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = r.string(kProfileKey, "Name" + n).value_or("");
        names->push_back(name);
        text += (text.empty() ? "" : " ") + name + "(" +
                r.string(kProfileKey, "File" + n).value_or("") + "," +
                r.string(kProfileKey, "Folder" + n).value_or("") + ")";
    }
    return text;
}

std::string EntriesText(const Listed& t, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const std::string e = std::to_string(t.entries[i]);
        text += (text.empty() ? "" : " ") + ("E" + e) + "(C:\\E" + e + ".exe,C:\\D" + e + ")";
    }
    return text;
}

// The store loads as one of `tables`, or as the leading entries of one with that table's
// double-click index; returns what it loads as, for the report of the case.
std::string ExpectOnceHadOrPrefix(qm::sim::SimRegistry& r, const std::vector<Listed>& tables,
                                  std::vector<std::string>* names, int* dc) {
    const std::string loaded = LoadedText(r, names, dc);
    bool found = false;
    for (const Listed& t : tables) {
        if (names->size() <= t.entries.size() && *dc == t.doubleClick &&
            loaded == EntriesText(t, names->size()))
            found = true;
    }
    EXPECT_TRUE(found) << "the store loads as " << loaded << ", double click " << *dc;
    return loaded.empty() ? "(none), double click " + std::to_string(*dc)
                          : loaded + ", double click " + std::to_string(*dc);
}

const Listed kStoredThree = {{0, 1, 2}, 1};

// An edit on the menu page and the table it leaves there.
struct SheetEdit {
    const char* name;
    std::function<void(FaultTest&, SimDialog&)> edit;
    Listed result;
    int writes; // that the save makes: only values not stored as the table has them
};

void PrintTo(const SheetEdit& edit, std::ostream* out) {
    *out << edit.name;
}

const SheetEdit kSheetEdits[] = {
    {"ShrinkDeletingE1",
     [](FaultTest& t, SimDialog& page) {
         t.os.user().answerMessageBox(IDOK);
         page.selectRow(IDC_ENTRY_LIST, 1);
         page.click(IDC_DELETE);
     },
     {{0, 2}, 1},
     5}, // Count 1; File1, Name1, Folder1; Count 2
    {"GrowthRegisteringE3AsTheDoubleClickEntry",
     [](FaultTest& t, SimDialog& page) {
         t.os.user().onDialog(IDD_ENTRY, [](SimDialog& editor) {
             editor.type(IDC_ENTRY_FILE, "C:\\E3.exe");
             editor.type(IDC_ENTRY_NAME, "E3");
             editor.type(IDC_ENTRY_FOLDER, "C:\\D3");
             editor.press(IDOK);
         });
         page.click(IDC_REGISTER);
         page.selectRow(IDC_DOUBLECLICK_COMBO, 3);
     },
     {{0, 1, 2, 3}, 3},
     5}, // DoubleClick; File3, Name3, Folder3; Count
    {"ReorderMovingE2Up",
     [](FaultTest&, SimDialog& page) {
         page.selectRow(IDC_ENTRY_LIST, 2);
         page.click(IDC_MOVE_UP);
     },
     {{0, 2, 1}, 1},
     8}, // Count 1; slots 1 and 2; Count 3
    {"DoubleClickEntryOnly",
     [](FaultTest&, SimDialog& page) { page.selectRow(IDC_DOUBLECLICK_COMBO, 2); },
     {{0, 1, 2}, 2},
     1},
};

// Enough for the longest of the saves above (the reorder: eight writes) and one more case,
// in which every write goes through.
constexpr int kMostSaveWrites = 8;

class SheetSaveFaultTest : public FaultTest,
                           public ::testing::WithParamInterface<std::tuple<SheetEdit, int>> {};

// The sheet's OK with the registry refusing one write, each in turn (the ones after it would
// go through). The save stops there: the user is told once, the view keeps its list, the next
// load and the next sheet show the stored list or its leading entries (names, files, folders
// and the double-click entry of one and the same table), and the save at exit writes the
// view's list whole again.
TEST_P(SheetSaveFaultTest, NextLoadShowsAListTheUserHadAndTheExitWritesTheViewsList) {
    const auto& [edit, refused] = GetParam();
    Store(os.registry(), kStoredThree);
    ASSERT_TRUE(Start());
    os.user().onSheet([&](SimSheet& sheet) {
        edit.edit(*this, sheet.page(0));
        os.registry().resetCalls();
        os.registry().failOneWriteAfter(static_cast<size_t>(refused), kErrorDiskFull);
        if (refused < edit.writes)
            os.user().answerMessageBox(IDOK);
        sheet.ok();
    });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    const size_t boxesBefore = os.user().messageBoxes().size();
    // The delete question comes up inside the sheet, before the count below.
    os.tray().rightClick();
    const size_t writes = os.registry().calls().writes;
    os.registry().failWritesAfter(0, ERROR_SUCCESS);
    const bool cut = refused < edit.writes;
    // The refused write is the last the save tried.
    EXPECT_EQ(writes, static_cast<size_t>(cut ? refused + 1 : edit.writes));

    std::vector<std::string> names;
    int dc = 0;
    const std::string loaded =
        ExpectOnceHadOrPrefix(os.registry(), {kStoredThree, edit.result}, &names, &dc);
    RecordProperty("next_load", loaded);
    if (!cut) {
        EXPECT_EQ(loaded, EntriesText(edit.result, edit.result.entries.size()) + ", double click " +
                              std::to_string(edit.result.doubleClick));
    }

    const auto& boxes = os.user().messageBoxes();
    const size_t questions = std::string(edit.name).rfind("Shrink", 0) == 0 ? 1 : 0;
    ASSERT_EQ(boxes.size(), boxesBefore + questions + (cut ? 1 : 0));
    if (cut) {
        EXPECT_EQ(boxes.back().text, "メニューの設定を保存できませんでした。");
    }
    const Listed& viewShould = cut ? kStoredThree : edit.result;
    EXPECT_EQ(View()->Table().count, static_cast<int>(viewShould.entries.size()));
    EXPECT_EQ(View()->Table().doubleClickIndex, viewShould.doubleClick);
    for (size_t i = 0; i < viewShould.entries.size(); ++i)
        EXPECT_EQ(View()->Table().names[i], CString("E" + std::to_string(viewShould.entries[i])));

    // The next sheet writes the view's list first and shows it whole, never the leading
    // entries that the cut save left, which an OK there would make the whole list.
    std::vector<std::string> viewNames;
    for (int e : viewShould.entries)
        viewNames.push_back("E" + std::to_string(e));
    os.user().onSheet([&](SimSheet& sheet) {
        EXPECT_EQ(sheet.page(0).listItems(IDC_ENTRY_LIST), viewNames);
        EXPECT_EQ(sheet.page(0).listSelection(IDC_DOUBLECLICK_COMBO), viewShould.doubleClick);
        sheet.cancel();
    });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    os.tray().rightClick();
    names.clear();
    EXPECT_EQ(ExpectOnceHadOrPrefix(os.registry(), {viewShould}, &names, &dc),
              EntriesText(viewShould, viewShould.entries.size()) + ", double click " +
                  std::to_string(viewShould.doubleClick));

    Exit();
    names.clear();
    EXPECT_EQ(ExpectOnceHadOrPrefix(os.registry(), {viewShould}, &names, &dc),
              EntriesText(viewShould, viewShould.entries.size()) + ", double click " +
                  std::to_string(viewShould.doubleClick));
    EXPECT_EQ(os.user().messageBoxes().size(), boxesBefore + questions + (cut ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Faults, SheetSaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kSheetEdits),
                                            ::testing::Range(0, kMostSaveWrites + 1)),
                         [](const ::testing::TestParamInfo<std::tuple<SheetEdit, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Refusing" +
                                    std::to_string(std::get<1>(info.param));
                         });

// What stands in the store when the program ends differs from the view's list: changed from
// outside, or left by a save that failed before.
struct ExitStore {
    const char* name;
    Listed stored;
    int writes;
};

void PrintTo(const ExitStore& store, std::ostream* out) {
    *out << store.name;
}

const ExitStore kExitStores[] = {
    {"Shorter", {{1}, 0}, 12},        // Count 0; DoubleClick; slots 0 to 2; Count 3
    {"Longer", {{0, 1, 2, 5}, 3}, 2}, // Count 3; DoubleClick
    {"Reordered", {{2, 1, 0}, 2}, 9}, // Count 0; DoubleClick; slots 0 and 2; Count 3
};

constexpr int kMostExitWrites = 12;

class ExitSaveFaultTest : public FaultTest,
                          public ::testing::WithParamInterface<std::tuple<ExitStore, int>> {};

// The save at exit with one write refused, each in turn; by the exit command and at log-off.
// The exit goes on silently, and the store loads as what it held or as the view's list, or
// the leading entries of one of them.
TEST_P(ExitSaveFaultTest, EndsSilentlyAndTheStoreLoadsAsAListItHeld) {
    const auto& [store, refused] = GetParam();
    Store(os.registry(), kStoredThree);
    ASSERT_TRUE(Start());
    Store(os.registry(), store.stored);
    os.registry().resetCalls();
    os.registry().failOneWriteAfter(static_cast<size_t>(refused), kErrorDiskFull);
    if (refused % 2 == 0) {
        Exit();
    } else {
        const qm::WinId frame = Frame()->m_hWnd;
        EXPECT_EQ(os.SendMessage(frame, WM_ENDSESSION, TRUE, 0), 0);
        EXPECT_EQ(app.Run(), 0);
    }
    const size_t writes = os.registry().calls().writes;
    os.registry().failWritesAfter(0, ERROR_SUCCESS);
    EXPECT_EQ(writes, static_cast<size_t>(refused < store.writes ? refused + 1 : store.writes));
    std::vector<std::string> names;
    int dc = 0;
    RecordProperty("next_load",
                   ExpectOnceHadOrPrefix(os.registry(), {store.stored, kStoredThree}, &names, &dc));
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_FALSE(os.tray().has(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Faults, ExitSaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kExitStores),
                                            ::testing::Range(0, kMostExitWrites + 1)),
                         [](const ::testing::TestParamInfo<std::tuple<ExitStore, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Refusing" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The other faults, one table: what is injected, what the user then does, what must hold.
struct OtherFault {
    const char* name;
    std::function<void(FaultTest&)> inject; // before the start
    std::function<void(FaultTest&)> act;    // on the running program, with its checks
};

void PrintTo(const OtherFault& fault, std::ostream* out) {
    *out << fault.name;
}

struct OtherFaultTest : FaultTest, ::testing::WithParamInterface<OtherFault> {};

const OtherFault kOtherFaults[] = {
    {"ShellRefusesTheTrayIcon", [](FaultTest& t) { t.os.tray().refuseAdd(); },
     [](FaultTest& t) {
         // Not reported; the program runs, and a restarted shell gets the icon.
         EXPECT_TRUE(t.os.tray().icons().empty());
         EXPECT_TRUE(t.os.user().messageBoxes().empty());
         t.os.tray().refuseAdd(false);
         t.os.tray().restartShell();
         EXPECT_EQ(t.os.tray().icons().size(), 1u);
     }},
    // Three tries, each an add with the icon's GUID and one without.
    {"ShellRefusesTheFirstAddsAfterLogOn", [](FaultTest& t) { t.os.tray().refuseAdds(6); },
     [](FaultTest& t) {
         // Tried again every 1.5 s until the shell takes it, then never again. A try asks for
         // the GUID first.
         auto adds = [&] {
             return std::count_if(
                 t.os.tray().history().begin(), t.os.tray().history().end(),
                 [](const auto& h) { return h.first == NIM_ADD && (h.second.flags & NIF_GUID); });
         };
         EXPECT_TRUE(t.os.tray().icons().empty());
         t.os.advance(1499);
         EXPECT_EQ(adds(), 1);
         t.os.advance(1);
         EXPECT_EQ(adds(), 2);
         EXPECT_TRUE(t.os.tray().icons().empty());
         t.os.advance(3000);
         ASSERT_EQ(t.os.tray().icons().size(), 1u);
         EXPECT_EQ(t.os.tray().icons()[0].version, 4u); // with its protocol
         t.os.advance(60000);
         EXPECT_EQ(adds(), 4);
         EXPECT_TRUE(t.os.user().messageBoxes().empty());
     }},
    {"ShellRestartsWhileTheItemMenuIsOpen", nullptr,
     [](FaultTest& t) {
         t.os.user().onMenu([&](const qm::sim::SimShownMenu&) {
             t.os.tray().restartShell();
             return ID_ENTRY_FIRST + 2u;
         });
         t.os.tray().leftClick();
         t.os.advance(t.os.doubleClickTime);
         EXPECT_EQ(t.os.tray().icons().size(), 1u);
         ASSERT_EQ(t.os.shell().calls().size(), 1u);
         EXPECT_EQ(t.os.shell().calls()[0].file, "C:\\E2.exe");
     }},
    {"NoPopupMenuCanBeCreated", [](FaultTest& t) { t.os.failCreatePopupMenu = true; },
     [](FaultTest& t) {
         // Nothing to show: both clicks pass without a menu, a message or a crash.
         t.os.tray().leftClick();
         t.os.advance(t.os.doubleClickTime);
         t.os.tray().rightClick();
         EXPECT_TRUE(t.os.user().shownMenus().empty());
         EXPECT_TRUE(t.os.user().messageBoxes().empty());
     }},
    {"NoMenuItemCanBeAdded", [](FaultTest& t) { t.os.failAppendMenu = true; },
     [](FaultTest& t) {
         t.os.user().dismissMenu();
         t.os.tray().leftClick();
         t.os.advance(t.os.doubleClickTime);
         ASSERT_EQ(t.os.user().shownMenus().size(), 1u);
         EXPECT_TRUE(t.os.user().shownMenus()[0].items.empty());
     }},
    {"TheSheetCannotBeShown", [](FaultTest& t) { t.os.user().failSheets(); },
     [](FaultTest& t) {
         t.os.user().pickMenuItem(ID_APP_PROPERTY);
         t.os.tray().rightClick();
         EXPECT_EQ(t.os.user().sheets().size(), 1u);
         // Not confirmed: the table stays, and the next opening is not blocked.
         t.os.user().failSheets(false);
         t.os.user().onSheet([](SimSheet& sheet) { sheet.cancel(); });
         t.os.user().pickMenuItem(ID_APP_PROPERTY);
         t.os.tray().rightClick();
         EXPECT_EQ(t.os.user().sheets().size(), 2u);
     }},
    {"TheEditorCannotBeShown", [](FaultTest& t) { t.os.user().failDialog(IDD_ENTRY); },
     [](FaultTest& t) {
         t.os.user().onSheet([](SimSheet& sheet) {
             sheet.page(0).click(IDC_REGISTER);
             sheet.page(0).selectRow(IDC_ENTRY_LIST, 0);
             sheet.page(0).click(IDC_CHANGE);
             EXPECT_EQ(sheet.page(0).listItems(IDC_ENTRY_LIST),
                       (std::vector<std::string>{"E0", "E1", "E2"}));
             sheet.ok();
         });
         t.os.user().pickMenuItem(ID_APP_PROPERTY);
         t.os.tray().rightClick();
         EXPECT_EQ(t.os.registry().dword(kProfileKey, "Count"), 3u);
     }},
    {"TheFileDialogFails", nullptr,
     [](FaultTest& t) {
         t.os.user().chooseFile(std::nullopt);
         t.os.user().onDialog(IDD_ENTRY, [](SimDialog& editor) {
             editor.type(IDC_ENTRY_FILE, "C:\\KEEP.EXE");
             editor.click(IDC_ENTRY_BROWSE);
             EXPECT_EQ(editor.text(IDC_ENTRY_FILE), "C:\\KEEP.EXE");
             EXPECT_EQ(editor.text(IDC_ENTRY_NAME), "KEEP");
             editor.press(IDCANCEL);
         });
         t.os.user().onSheet([](SimSheet& sheet) {
             sheet.page(0).click(IDC_REGISTER);
             sheet.cancel();
         });
         t.os.user().pickMenuItem(ID_APP_PROPERTY);
         t.os.tray().rightClick();
         EXPECT_EQ(t.os.user().fileDialogs().size(), 1u);
     }},
    {"TheAboutBoxCannotBeShown", [](FaultTest& t) { t.os.user().failDialog(IDD_ABOUTBOX); },
     [](FaultTest& t) {
         t.os.user().pickMenuItem(ID_APP_ABOUT);
         t.os.tray().rightClick();
         EXPECT_TRUE(t.os.user().dialogs().empty());
         EXPECT_TRUE(t.os.user().messageBoxes().empty());
     }},
};

TEST_P(OtherFaultTest, EndsInTheStatedBehaviour) {
    const OtherFault& fault = GetParam();
    StoreThree();
    const auto stored = AsMap(Profile());
    if (fault.inject)
        fault.inject(*this);
    ASSERT_TRUE(Start());
    fault.act(*this);
    EXPECT_TRUE(os.user().pendingScripts().empty());
    // Whatever happened, the exit (here as the accelerator delivers it, since some faults
    // leave no menu) saves the table as it was.
    os.PostMessage(Frame()->m_hWnd, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(AsMap(Profile()), stored);
}

INSTANTIATE_TEST_SUITE_P(Faults, OtherFaultTest, ::testing::ValuesIn(kOtherFaults),
                         [](const ::testing::TestParamInfo<OtherFault>& info) {
                             return std::string(info.param.name);
                         });

// A launch the shell refuses: each listed code shows its text, any other code nothing; the
// table and the profile stay as they were.
TEST_F(FaultTest, ShellRefusingALaunchWithEachCode) {
    StoreThree();
    ASSERT_TRUE(Start());
    const std::pair<std::uintptr_t, const char*> codes[] = {
        {0, "メモリ不足です。"},
        {SE_ERR_FNF, "ファイルが見つかりません。"},
        {SE_ERR_PNF, "指定されたパスが見つかりません。"},
        {ERROR_BAD_FORMAT, "不正な実行ファイルです。ファイルがこわれているかもしれません。"},
        {SE_ERR_ACCESSDENIED, nullptr},
        {SE_ERR_OOM, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_SHARE, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_ASSOCINCOMPLETE, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_DDETIMEOUT, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_DDEFAIL, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_DDEBUSY, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_NOASSOC, "予期せぬエラーです。実行できませんでした。"},
        {SE_ERR_DLLNOTFOUND, "予期せぬエラーです。実行できませんでした。"},
        {7, nullptr},
    };
    const auto stored = AsMap(Profile());
    for (const auto& [code, text] : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        const size_t boxes = os.user().messageBoxes().size();
        os.shell().setResult("C:\\E0.exe", code);
        if (text)
            os.user().answerMessageBox(IDOK);
        os.user().pickMenuItem(ID_ENTRY_FIRST);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        ASSERT_EQ(os.user().messageBoxes().size(), boxes + (text ? 1 : 0));
        if (text) {
            EXPECT_EQ(os.user().messageBoxes().back().text, text);
        }
    }
    EXPECT_EQ(View()->Table().count, 3);
    Exit();
    EXPECT_EQ(AsMap(Profile()), stored);
}

} // namespace
