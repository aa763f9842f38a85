// A store that could not be read (a profile file another program holds open without sharing,
// a key that refuses to be read) is never written over: the user is told once, the menus show
// as for an empty list, the next click or the settings command reads it again, and an OK over
// a list never read asks before it replaces the stored one.
#include "SheetFixture.h"

#include "entries/EntryStorage.h"
#include "framework/ProfileFile.h"

using namespace page_actions;
using qm::RegRoot;
using qm::sim::kProfileKey;

namespace {

constexpr char kExe[] = "E:\\Quillmoor\\qmoor.exe";
constexpr char kIni[] = "E:\\Quillmoor\\qmoor.ini";
constexpr char kBak[] = "E:\\Quillmoor\\qmoor.ini.bak";
constexpr char kNotice[] = "保存されているメニューを読み込めませんでした。ほかのプログラム";
constexpr char kQuestion[] = "保存されているメニューを読み込めませんでした。\n\nこの画面の";

enum class Store { Registry, File };

const std::vector<Entry> kStored = {
    {"Editor", "C:\\Tools\\edit.exe", "C:\\Tools"},
    {"Shell", "C:\\Windows\\cmd.exe", "C:\\"},
};

bool StartsWith(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

class UnreadStoreTest : public SheetTest, public ::testing::WithParamInterface<Store> {
  protected:
    UnreadStoreTest() {
        if (GetParam() == Store::File) {
            os.moduleFileName = kExe;
            os.files().put(kIni, "Count=2\r\nDoubleClick=1\r\n; kept by hand\r\nName0=Editor\r\n"
                                 "File0=C:\\Tools\\edit.exe\r\nFolder0=C:\\Tools\r\nName1=Shell\r\n"
                                 "File1=C:\\Windows\\cmd.exe\r\nFolder1=C:\\\r\n");
        } else {
            StoreEntries(kStored, 1);
        }
    }

    // The other program takes the store, or lets it go.
    void Lock(bool locked) {
        if (GetParam() == Store::File) {
            if (locked)
                os.files().unreadable = {kIni};
            else
                os.files().unreadable.clear();
        } else {
            os.registry().failReads(RegRoot::CurrentUser, kProfileKey,
                                    locked ? ERROR_ACCESS_DENIED_ : 0);
        }
    }

    // Everything the store holds, to compare before and after.
    std::string Snapshot() {
        if (GetParam() == Store::File)
            return os.files().get(kIni).value_or("<absent>") +
                   (os.files().exists(kBak) ? "+bak" : "");
        std::string all;
        for (const std::string& name : os.registry().valueNames(kProfileKey)) {
            const auto v = os.registry().value(RegRoot::CurrentUser, kProfileKey, name);
            all += name + "=" + (v ? v->data : "<gone>") + "\n";
        }
        return all;
    }

    // The start, with the one notice it gives counted.
    void StartLocked() {
        Lock(true);
        os.user().onMessageBox([this](const qm::sim::SimMessageBox& box) {
            notices.push_back(box.text);
            return IDOK;
        });
        ASSERT_TRUE(Start());
        os.pump();
    }

    // The first item of the menu a left click shows: ID_APP_ABOUT for the command menu.
    unsigned LeftClickMenu() {
        os.user().dismissMenu();
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        return os.user().shownMenus().empty() || os.user().shownMenus().back().items.empty()
                   ? 0
                   : os.user().shownMenus().back().items[0].id;
    }

    void ExpectLeftAsItWasAfter(const std::function<void(qm::WinId)>& end);
    void OkOverAListNeverRead(bool freedBeforeOk, int answer);

    static constexpr long ERROR_ACCESS_DENIED_ = 5;
    std::vector<std::string> notices;
};

// Held at start and freed before the end: what the end saves is the view's table, which is no
// list of the user's, so nothing is written, whether the user ends it or the session ends.
void UnreadStoreTest::ExpectLeftAsItWasAfter(const std::function<void(qm::WinId)>& end) {
    const std::string before = Snapshot();
    StartLocked();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(StartsWith(notices[0], kNotice)) << notices[0];
    // As for an empty list: the command menu, with the settings item.
    EXPECT_EQ(LeftClickMenu(), ID_APP_ABOUT);
    EXPECT_EQ(View()->Table().count, 0);
    // The double click starts nothing: no entry is known.
    os.advance(os.doubleClickTime);
    os.tray().doubleClick();
    EXPECT_TRUE(os.shell().calls().empty());

    Lock(false);
    const qm::WinId frame = Frame()->m_hWnd;
    end(frame);
    EXPECT_FALSE(os.IsWindow(frame));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_P(UnreadStoreTest, RefusedAtStartAndAllowedAtExitTheStoreIsLeftAsItWas) {
    ExpectLeftAsItWasAfter([this](qm::WinId) { Command(ID_APP_EXIT); });
}

TEST_P(UnreadStoreTest, RefusedAtStartAndAllowedAtLogOffTheStoreIsLeftAsItWas) {
    ExpectLeftAsItWasAfter([this](qm::WinId frame) {
        EXPECT_EQ(os.SendMessage(frame, WM_QUERYENDSESSION, 0, 0), TRUE);
        os.SendMessage(frame, WM_ENDSESSION, TRUE, 0);
    });
}

TEST_P(UnreadStoreTest, TheNextLeftClickReadsTheStoreAgainAndCarriesOnOnceItCan) {
    StartLocked();
    EXPECT_EQ(LeftClickMenu(), ID_APP_ABOUT); // still held: no list yet, and no second notice
    EXPECT_EQ(notices.size(), 1u);
    Lock(false);
    EXPECT_EQ(LeftClickMenu(), ID_ENTRY_FIRST);
    EXPECT_EQ(View()->Table().count, 2);
    EXPECT_EQ(View()->Table().doubleClickIndex, 1);
    os.advance(os.doubleClickTime);
    os.tray().doubleClick();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\Windows\\cmd.exe");
}

TEST_P(UnreadStoreTest, TheSettingsCommandReadsTheStoreAgain) {
    StartLocked();
    Lock(false);
    OnPage([&](qm::sim::SimDialog& page) {
        EXPECT_EQ(Rows(page), (std::vector<std::string>{"Editor", "Shell"}));
    });
    EXPECT_EQ(View()->Table().count, 2);
}

// The page's own load was refused too, so its list began empty. At OK the store is read
// again; as it holds a list the user never saw, the user is asked before it is replaced.
void UnreadStoreTest::OkOverAListNeverRead(bool freedBeforeOk, int answer) {
    const std::string before = Snapshot();
    StartLocked();
    std::vector<std::string> questions;
    OnPage([&](qm::sim::SimDialog& page) {
        EXPECT_TRUE(Rows(page).empty());
        Register(os, page, {"New", "C:\\new.exe", "C:\\"});
        if (freedBeforeOk)
            Lock(false);
        os.user().onMessageBox([&](const qm::sim::SimMessageBox& box) {
            questions.push_back(box.text);
            EXPECT_EQ(box.type & 0xF, MB_YESNO);
            EXPECT_EQ(box.type & 0xF00, MB_DEFBUTTON2); // No is the safe default
            return answer;
        });
    });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(StartsWith(questions[0], kQuestion)) << questions[0];
    Lock(false);
    Command(ID_APP_EXIT);
    if (answer == IDNO) {
        EXPECT_EQ(Snapshot(), before);
        return;
    }
    app.ExitInstance();
    ASSERT_TRUE(Start());
    EXPECT_EQ(View()->Table().count, 1);
    EXPECT_EQ(View()->Table().names[0], CString("New"));
}

TEST_P(UnreadStoreTest, RefusedAtStartAndAtOkTheStoredListIsKeptWhenTheUserSaysNo) {
    OkOverAListNeverRead(false, IDNO);
}

TEST_P(UnreadStoreTest, FreedBeforeOkTheStoredListIsKeptWhenTheUserSaysNo) {
    OkOverAListNeverRead(true, IDNO);
}

TEST_P(UnreadStoreTest, FreedBeforeOkTheSheetsListReplacesTheStoredOneWhenTheUserSaysYes) {
    OkOverAListNeverRead(true, IDYES);
}

// The option page read its box from a store that refused: the box shows the default, not the
// user's choice, and an OK that leaves it alone writes nothing over the stored option.
TEST_P(UnreadStoreTest, AnOptionNeverReadIsNotWrittenByAnOkThatLeavesItAlone) {
    if (GetParam() == Store::File)
        os.files().put(kIni, *os.files().get(kIni) + "AutoPropertyRun=1\r\n");
    else
        os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    const std::string before = Snapshot();
    StartLocked();
    OpenSheet([&](qm::sim::SimSheet& s) {
        s.tab(1);
        EXPECT_FALSE(s.page(1).checked(IDC_AUTO_PROPERTY));
        Lock(false);
        os.user().answerMessageBox(IDNO); // the menu page's question: keep the stored list
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(Snapshot(), before);
}

// The same for the extra page, and the start with Windows: a start over a store it cannot read
// writes no Run value (the user may have turned it off), and the page shows the defaults, no
// hotkey; an OK that leaves them alone stores nothing and leaves the Run value as it was.
TEST_P(UnreadStoreTest, TheStartWithWindowsNeverReadIsNeitherWrittenNorTakenAway) {
    if (GetParam() == Store::File)
        os.files().put(kIni, *os.files().get(kIni) + "Autostart=0\r\nHotKey=196683\r\n");
    else {
        os.registry().setDword(kProfileKey, "Autostart", 0);
        os.registry().setDword(kProfileKey, "HotKey", 'K' | 3u << 16);
    }
    const std::string other = "C:\\Tools\\qmoor.exe";
    os.registry().setString(qm::sim::kRunKey, "Quillmoor", other);
    const std::string before = Snapshot();
    StartLocked();
    EXPECT_EQ(os.registry().string(qm::sim::kRunKey, "Quillmoor"), other);
    os.registry().erase(qm::sim::kRunKey, "Quillmoor");
    OpenSheet([&](qm::sim::SimSheet& s) {
        ASSERT_TRUE(s.tab(2));
        EXPECT_EQ(s.page(2).checked(IDC_AUTOSTART), GetParam() == Store::Registry);
        EXPECT_EQ(os.SendMessage(s.page(2).control(IDC_HOTKEY)->id, 0x0402, 0, 0), 0);
        Lock(false);
        os.user().answerMessageBox(IDNO); // the menu page's question: keep the stored list
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(os.registry().string(qm::sim::kRunKey, "Quillmoor"));
}

// When the store can be read at OK and holds nothing, there is nothing to lose: no question.
TEST_P(UnreadStoreTest, AnOkOverAStoreFoundEmptyAtOkSavesWithoutAsking) {
    StartLocked();
    OnPage([&](qm::sim::SimDialog& page) {
        Register(os, page, {"New", "C:\\new.exe", "C:\\"});
        Lock(false);
        if (GetParam() == Store::File)
            os.files().put(kIni, "");
        else
            os.registry().eraseKey(kProfileKey);
    });
    EXPECT_EQ(View()->Table().count, 1);
    Command(ID_APP_EXIT);
    app.ExitInstance();
    ASSERT_TRUE(Start());
    EXPECT_EQ(View()->Table().names[0], CString("New"));
}

// A profile file past the size the program reads is not read at all: the user is told, the list
// starts empty, and the first save keeps the whole file as qmoor.ini.bak before it replaces it.
using TooLargeFileTest = SheetTest;

TEST_F(TooLargeFileTest, IsToldOfAndKeptWholeAsTheBakBeforeTheFirstSave) {
    os.moduleFileName = kExe;
    const std::string huge =
        "Count=1\r\nName0=Editor\r\n" + std::string(kMaxProfileFile, ';') + "\r\n";
    os.files().put(kIni, huge);
    std::vector<std::string> notices;
    os.user().onMessageBox([&](const qm::sim::SimMessageBox& box) {
        notices.push_back(box.text);
        return IDOK;
    });
    ASSERT_TRUE(Start());
    os.pump();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("設定ファイルが大きすぎます"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("qmoor.ini.bak"), std::string::npos) << notices[0];
    EXPECT_EQ(View()->Table().count, 0);
    Command(ID_APP_EXIT);
    EXPECT_EQ(os.files().get(kBak), huge);
    EXPECT_LT(os.files().get(kIni).value_or("").size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Stores, UnreadStoreTest, ::testing::Values(Store::Registry, Store::File),
                         [](const auto& info) {
                             return info.param == Store::File ? "File" : "Registry";
                         });

} // namespace
