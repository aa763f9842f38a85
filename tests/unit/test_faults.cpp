// Faults of the platform, injected one at a time into a running program: each ends in what the
// program is meant to do (most are not reported at all), without a crash, without a leak (the
// suite runs under LeakSanitizer), and without a stored value changed beyond those already
// written when the fault struck.
#include "AppFixture.h"

#include "settings/PLMenu.h"

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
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
        auto& r = os.registry();
        r.setDword(kProfileKey, "Count", 3);
        r.setDword(kProfileKey, "DoubleClick", 1);
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            r.setString(kProfileKey, "Name" + n, "E" + n);
            r.setString(kProfileKey, "File" + n, "C:\\E" + n + ".exe");
            r.setString(kProfileKey, "Folder" + n, "C:\\D" + n);
        }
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

// The values a save writes, in the order it writes them, for a table of `names`.
std::vector<std::pair<std::string, std::string>> SaveOrder(const std::vector<std::string>& names,
                                                           int doubleClick) {
    std::vector<std::pair<std::string, std::string>> writes = {
        {"Count", std::to_string(names.size())}, {"DoubleClick", std::to_string(doubleClick)}};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string number = names[i].substr(1);
        writes.push_back({"File" + n, "C:\\E" + number + ".exe"});
        writes.push_back({"Name" + n, names[i]});
        writes.push_back({"Folder" + n, "C:\\D" + number});
    }
    return writes;
}

// What the profile must hold when the save's writes from `failAt` on were refused: the values
// before the fault written, every other one as it stood.
std::vector<std::pair<std::string, std::string>>
AfterFault(std::vector<std::pair<std::string, std::string>> before,
           const std::vector<std::pair<std::string, std::string>>& writes, size_t failAt) {
    for (size_t i = 0; i < failAt && i < writes.size(); ++i) {
        bool found = false;
        for (auto& v : before) {
            if (v.first == writes[i].first) {
                v.second = writes[i].second;
                found = true;
            }
        }
        if (!found)
            before.push_back(writes[i]);
    }
    return before;
}

using Values = std::map<std::string, std::string>;

Values AsMap(const std::vector<std::pair<std::string, std::string>>& values) {
    return Values(values.begin(), values.end());
}

// Every value of the profile replaced under the running program, so what its save writes
// shows.
void MakeStale(qm::sim::SimRegistry& r) {
    r.setDword(kProfileKey, "Count", 9);
    r.setDword(kProfileKey, "DoubleClick", 9);
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        for (const char* stem : {"Name", "File", "Folder"})
            r.setString(kProfileKey, stem + n, "stale");
    }
}

constexpr long kErrorDiskFull = 112;
constexpr int kExitSaveWrites = 2 + 3 * 3;

class ExitSaveFaultTest : public FaultTest, public ::testing::WithParamInterface<int> {};

// At exit the view writes Count, DoubleClick and each slot's file, name and folder. The
// registry refuses each write in turn, and every one after it, as a full disk would: the exit
// goes on silently, and only the writes before the fault have changed anything.
TEST_P(ExitSaveFaultTest, StoresWhatWasWrittenBeforeTheFaultAndEndsSilently) {
    StoreThree();
    ASSERT_TRUE(Start());
    MakeStale(os.registry());
    const auto before = Profile();
    os.registry().failWritesAfter(static_cast<size_t>(GetParam()), kErrorDiskFull);
    Exit();
    EXPECT_EQ(AsMap(Profile()), AsMap(AfterFault(before, SaveOrder({"E0", "E1", "E2"}, 1),
                                                 static_cast<size_t>(GetParam()))));
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_FALSE(os.tray().has(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Faults, ExitSaveFaultTest, ::testing::Range(0, kExitSaveWrites + 1));

class SheetSaveFaultTest : public FaultTest, public ::testing::WithParamInterface<int> {};

// The sheet's OK saves the page's table (here E0 and E2, after a delete): the same, and the
// view still takes the confirmed list over, since the sheet was confirmed.
TEST_P(SheetSaveFaultTest, StoresWhatWasWrittenBeforeTheFaultAndTakesTheListOver) {
    StoreThree();
    ASSERT_TRUE(Start());
    os.user().answerMessageBox(IDOK);
    std::vector<std::pair<std::string, std::string>> before;
    os.user().onSheet([&](SimSheet& sheet) {
        SimDialog& page = sheet.page(0);
        page.selectRow(IDC_ENTRY_LIST, 1);
        page.click(IDC_DELETE);
        MakeStale(os.registry());
        before = Profile();
        os.registry().failWritesAfter(static_cast<size_t>(GetParam()), kErrorDiskFull);
        sheet.ok();
    });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    os.tray().rightClick();
    EXPECT_EQ(AsMap(Profile()), AsMap(AfterFault(before, SaveOrder({"E0", "E2"}, 1),
                                                 static_cast<size_t>(GetParam()))));
    EXPECT_EQ(View()->Table().count, 2);
    EXPECT_EQ(os.user().messageBoxes().size(), 1u); // the delete question, nothing more
    os.registry().failWritesAfter(0, ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Faults, SheetSaveFaultTest, ::testing::Range(0, 2 + 3 * 2 + 1));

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
    {"ShellRefusesTheFirstAddsAfterLogOn", [](FaultTest& t) { t.os.tray().refuseAdds(3); },
     [](FaultTest& t) {
         // Tried again every 1.5 s until the shell takes it, then never again.
         auto adds = [&] {
             return std::count_if(t.os.tray().history().begin(), t.os.tray().history().end(),
                                  [](const auto& h) { return h.first == NIM_ADD; });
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
