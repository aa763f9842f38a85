// With FolderMenus on, a folder entry shows in the item menu as a submenu of what the folder
// holds, read off the GUI thread each time the submenu opens; its items start as entries do.
#include "AppFixture.h"

#include <functional>
#include <set>

using qm::sim::kProfileKey;
using qm::sim::SimMenuItem;
using qm::sim::SimShownMenu;

namespace {

constexpr unsigned kDir = 0x10, kHidden = 0x2, kSystem = 0x4;
constexpr unsigned kGrayed = 0x1;

class FolderMenuTest : public AppTest {
  protected:
    void SetUp() override {
        auto& f = os.folders();
        // In the file system's own order, which is not Explorer's.
        f.add(R"(C:\Docs\b10.txt)");
        f.add(R"(C:\Docs\Sub10)", kDir);
        f.add(R"(C:\Docs\a.txt)");
        f.add(R"(C:\Docs\Readme.lnk)");
        f.add(R"(C:\Docs\Sub2\inner.txt)");
        f.add(R"(C:\Docs\b2.txt)");
        f.add(R"(C:\Docs\desktop.ini)", kHidden | kSystem);
        f.add(R"(C:\Docs\.secret)", kHidden);
        f.add(R"(C:\Docs\$Boot)", kSystem);
        f.add(R"(C:\Docs\HiddenDir)", kDir | kHidden);
        f.add(R"(C:\Empty)", kDir);
        for (int i = 0; i < 250; ++i)
            f.add(R"(C:\Many\f)" + std::to_string(i) + ".txt");
        f.add(R"(C:\Slow\x.txt)");
        f.add(R"(C:\Gone\y.txt)");
        f.blocking.insert(R"(C:\Slow)");
        StoreEntries({{"Docs", R"(C:\Docs)", ""},
                      {"Tool", R"(C:\Tools\t.exe)", R"(C:\Tools)"},
                      {"Empty", R"(C:\Empty)", ""},
                      {"Many", R"(C:\Many)", ""},
                      {"Slow", R"(C:\Slow)", ""},
                      {"Gone", R"(C:\Gone)", ""}});
    }
    void StartWith(bool on) {
        if (on)
            os.registry().setDword(kProfileKey, "FolderMenus", 1);
        ASSERT_TRUE(Start());
        os.pump();
        // The entries' icons tell which of them are folders.
        os.icons().finishAll();
        os.pump();
        // From now on the slow share's reads wait, and the other one has gone.
        os.folders().failing.insert(R"(C:\Gone)");
    }
    // The item menu opened by a click, `script` run in it; the command it returns chosen.
    void InItemMenu(const std::function<unsigned(const SimShownMenu&)>& script) {
        os.user().onMenu(script);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        os.pump();
    }
    const std::vector<SimMenuItem>& Items(qm::MenuId menu) {
        static const std::vector<SimMenuItem> none;
        const qm::sim::SimMenu* m = os.menu(menu);
        EXPECT_NE(m, nullptr);
        return m ? m->items : none;
    }
    std::vector<std::string> Texts(qm::MenuId menu) {
        std::vector<std::string> texts;
        for (const SimMenuItem& item : Items(menu))
            texts.push_back(item.text);
        return texts;
    }
    // The submenu of the entry at `position` of the item menu, opened.
    qm::MenuId Open(const SimShownMenu& shown, int position) {
        return os.user().openSubmenu(shown.menu, position);
    }
    size_t Listings() { return os.folders().requests().size(); }
};

TEST_F(FolderMenuTest, AFolderShowsWhatItHoldsInExplorersOrder) {
    StartWith(true);
    // Nothing is read before a submenu opens.
    EXPECT_EQ(Listings(), 0u);
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        EXPECT_NE(shown.items[0].submenu, 0u);
        EXPECT_EQ(shown.items[0].text, "Docs");
        EXPECT_NE(shown.items[0].bitmap, 0u);  // with its own icon
        EXPECT_EQ(shown.items[1].submenu, 0u); // a program stays an item
        EXPECT_EQ(shown.items[1].id, ID_ENTRY_FIRST + 1);
        const qm::MenuId docs = Open(shown, 0);
        EXPECT_EQ(Texts(docs), (std::vector<std::string>{"開く", "Sub2", "Sub10", "a.txt", "b2.txt",
                                                         "b10.txt", "Readme"}));
        const std::vector<SimMenuItem>& items = Items(docs);
        EXPECT_NE(items[1].submenu, 0u);
        EXPECT_NE(items[2].submenu, 0u);
        std::set<unsigned> ids;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].submenu != 0)
                continue;
            EXPECT_GE(items[i].id, ID_FOLDER_FIRST);
            EXPECT_LE(items[i].id, ID_FOLDER_LAST);
            EXPECT_TRUE(ids.insert(items[i].id).second);
        }
        const qm::MenuId sub2 = os.user().openSubmenu(docs, 1);
        EXPECT_EQ(Texts(sub2), (std::vector<std::string>{"開く", "inner.txt"}));
        // Each depth numbers its items apart: Docs' stay what they were.
        EXPECT_NE(Items(sub2)[1].id, items[3].id);
        EXPECT_EQ(Items(docs)[3].id, items[3].id);
        // The files' icons are asked for once the items show.
        std::set<std::string> icons;
        for (const auto& r : os.icons().requests())
            icons.insert(r.path);
        EXPECT_EQ(icons.count(R"(C:\Docs\Readme.lnk)"), 1u);
        EXPECT_EQ(icons.count(R"(C:\Docs\Sub2\inner.txt)"), 1u);
        return 0;
    });
    os.icons().finishAll();
    os.pump();
}

TEST_F(FolderMenuTest, WhatASubmenuSaysOfEachKindOfFolder) {
    StartWith(true);
    const struct {
        int position;
        std::vector<std::string> texts;
    } cases[] = {
        {2, {"開く", "(空)"}},
        {5, {"開く", "(開けません)"}},
    };
    for (const auto& c : cases) {
        InItemMenu([&](const SimShownMenu& shown) -> unsigned {
            const qm::MenuId sub = Open(shown, c.position);
            EXPECT_EQ(Texts(sub), c.texts);
            EXPECT_TRUE(Items(sub).back().flags & kGrayed);
            return 0;
        });
    }
}

TEST_F(FolderMenuTest, AFolderOfMoreThan200ItemsShows200AndAWayToTheRest) {
    StartWith(true);
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        const qm::MenuId many = Open(shown, 3);
        const std::vector<std::string> texts = Texts(many);
        EXPECT_EQ(texts.size(), 202u);
        EXPECT_EQ(texts[1], "f0.txt");
        EXPECT_EQ(texts[2], "f1.txt");
        EXPECT_EQ(texts[11], "f10.txt"); // by number: f2 ... f9 before it
        EXPECT_EQ(texts[200], "f199.txt");
        EXPECT_EQ(texts.back(), "(さらに表示…)");
        return Items(many).back().id;
    });
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, R"(C:\Many)");
}

TEST_F(FolderMenuTest, ASlowFolderSaysSoAndFillsInOrTimesOut) {
    StartWith(true);
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        const qm::MenuId slow = Open(shown, 4);
        EXPECT_EQ(Texts(slow), (std::vector<std::string>{"開く", "(読み込み中…)"}));
        EXPECT_TRUE(Items(slow)[1].flags & kGrayed);
        os.advance(kFolderTimeoutMs - 100);
        EXPECT_TRUE(os.folders().release(R"(C:\Slow)"));
        const size_t listings = Listings();
        os.pump();
        EXPECT_EQ(Texts(slow), (std::vector<std::string>{"開く", "x.txt"}));
        // Opened again to be laid out with its items, which are not read once more then.
        EXPECT_EQ(os.user().reopened(), 1);
        EXPECT_EQ(Listings(), listings);
        EXPECT_EQ(os.user().openedSubmenus().back(), slow);
        EXPECT_EQ(Texts(slow), (std::vector<std::string>{"開く", "x.txt"}));
        return 0;
    });
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        const qm::MenuId slow = Open(shown, 4);
        os.advance(kFolderTimeoutMs);
        EXPECT_EQ(Texts(slow), (std::vector<std::string>{"開く", "(開けません)"}));
        EXPECT_EQ(os.user().reopened(), 2);
        // An answer after the time is up changes nothing.
        EXPECT_TRUE(os.folders().release(R"(C:\Slow)"));
        os.pump();
        EXPECT_EQ(Texts(slow), (std::vector<std::string>{"開く", "(開けません)"}));
        return 0;
    });
}

TEST_F(FolderMenuTest, EachOpenReadsTheFolderAgain) {
    StartWith(true);
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        const qm::MenuId empty = Open(shown, 2);
        EXPECT_EQ(Texts(empty), (std::vector<std::string>{"開く", "(空)"}));
        os.folders().add(R"(C:\Empty\new.txt)");
        Open(shown, 0); // another submenu in between
        EXPECT_EQ(Texts(Open(shown, 2)), (std::vector<std::string>{"開く", "new.txt"}));
        return 0;
    });
    EXPECT_EQ(Listings(), 3u);
    // And in the next menu too, with the submenus of the last one gone.
    os.folders().add(R"(C:\Empty\newer.txt)");
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        EXPECT_EQ(Texts(Open(shown, 2)),
                  (std::vector<std::string>{"開く", "new.txt", "newer.txt"}));
        return 0;
    });
}

TEST_F(FolderMenuTest, ItemsStartInTheirFolderAsEntriesDo) {
    StartWith(true);
    os.shell().setResult(R"(C:\Docs\b2.txt)", SE_ERR_FNF);
    const struct {
        int item; // in the Docs submenu
        std::set<unsigned> keys;
        std::string file, dir;
        std::optional<std::string> verb;
        const char* message;
    } cases[] = {
        {0, {}, R"(C:\Docs)", R"(C:\Docs)", std::nullopt, nullptr}, // 開く
        {3, {}, R"(C:\Docs\a.txt)", R"(C:\Docs)", std::nullopt, nullptr},
        {6, {VK_CONTROL, VK_SHIFT}, R"(C:\Docs\Readme.lnk)", R"(C:\Docs)", "runas", nullptr},
        {6, {VK_CONTROL}, R"(C:\Docs\Readme.lnk)", R"(C:\Docs)", std::nullopt, nullptr},
        {4, {}, R"(C:\Docs\b2.txt)", R"(C:\Docs)", std::nullopt, "ファイルが見つかりません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t boxes = os.user().messageBoxes().size();
        if (c.message)
            os.user().answerMessageBox(IDOK);
        os.keysDown = c.keys;
        InItemMenu([&](const SimShownMenu& shown) -> unsigned {
            return Items(Open(shown, 0))[static_cast<size_t>(c.item)].id;
        });
        os.keysDown.clear();
        ASSERT_FALSE(os.shell().calls().empty());
        const qm::sim::SimShellCall& call = os.shell().calls().back();
        EXPECT_EQ(call.file, c.file);
        EXPECT_EQ(call.dir, std::optional<std::string>(c.dir));
        EXPECT_EQ(call.verb, c.verb);
        EXPECT_FALSE(call.params);
        EXPECT_EQ(call.owner, Frame()->m_hWnd);
        ASSERT_EQ(os.user().messageBoxes().size(), boxes + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(os.user().messageBoxes().back().text, c.message);
        }
    }
}

TEST_F(FolderMenuTest, WithTheOptionOffAFolderEntryOpensTheFolder) {
    StartWith(false);
    EXPECT_TRUE(os.folders().requests().empty());
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        for (const SimMenuItem& item : shown.items)
            EXPECT_EQ(item.submenu, 0u);
        return ID_ENTRY_FIRST;
    });
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, R"(C:\Docs)");
}

TEST_F(FolderMenuTest, TheDoubleClickOpensAFolderEntry) {
    StartWith(true);
    os.tray().doubleClick();
    os.advance(os.doubleClickTime);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, R"(C:\Docs)");
}

TEST_F(FolderMenuTest, TheProgramEndsWithEveryMenuAndBitmapGone) {
    StartWith(true);
    InItemMenu([&](const SimShownMenu& shown) -> unsigned {
        os.user().openSubmenu(Open(shown, 0), 1);
        return 0;
    });
    os.icons().finishAll();
    os.pump();
    EXPECT_GT(os.icons().liveBitmaps(), 0u);
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    Command(ID_APP_EXIT);
    ExpectRunEndsTheProgram(frame, view);
    EXPECT_EQ(os.icons().liveBitmaps(), 0u);
}

} // namespace
