// The item menu's program icons: fetched in the background, set on the items as they arrive,
// dropped when they come too late, freed with the menu; and both kinds of icon at the DPI.
#include "AppFixture.h"

#include <functional>

using qm::sim::kProfileKey;
using qm::sim::SimMenuItem;

namespace {

class ItemIconsTest : public AppTest {
  protected:
    // The item menu as the user sees it now.
    std::vector<SimMenuItem> ShownItems() {
        os.user().dismissMenu();
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        EXPECT_FALSE(os.user().shownMenus().empty());
        return os.user().shownMenus().empty() ? std::vector<SimMenuItem>{}
                                              : os.user().shownMenus().back().items;
    }
    // The path and size a bitmap shows; "" for none.
    std::string Picture(qm::BitmapId bitmap) {
        if (bitmap == 0)
            return "";
        const qm::sim::SimBitmap* b = os.icons().bitmap(bitmap);
        if (b == nullptr || b->deleted)
            return "freed bitmap";
        return b->path + " @" + std::to_string(b->size);
    }
    std::vector<std::string> Pictures() {
        std::vector<std::string> out;
        for (const SimMenuItem& item : ShownItems())
            out.push_back(Picture(item.bitmap));
        return out;
    }
    // The settings sheet confirmed with OK after the stored table was changed behind it: the
    // menu page loads the new table, and the view takes it over and rebuilds its menu.
    void ConfirmSheetWith(const std::vector<Entry>& entries) {
        StoreEntries(entries);
        os.user().onSheet([](qm::sim::SimSheet& s) { EXPECT_TRUE(s.ok()); });
        Command(ID_APP_PROPERTY);
    }
};

const std::vector<Entry> kEntries = {
    {"Editor", "C:\\Tools\\edit.exe", "C:\\Tools"},
    {"<separater>", "C:\\Tools\\sep.exe", ""},
    {"Notes", "C:\\Docs\\notes.txt", "C:\\Docs"},
    {"Editor again", "C:\\Tools\\edit.exe", ""},
    {"No file", "", ""},
    {"Share", "\\\\far-away\\share\\tool.exe", ""},
};

TEST_F(ItemIconsTest, MenuIsBuiltFirstAndTakesEachIconAsItArrives) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    // The start asks the shell for nothing: the icons wait for the message loop.
    EXPECT_TRUE(os.icons().requests().empty());
    os.pump();
    // One request per distinct file at the small-icon size; separators and empty files none.
    const std::vector<std::string> asked = {"C:\\Tools\\edit.exe", "C:\\Docs\\notes.txt",
                                            "\\\\far-away\\share\\tool.exe"};
    EXPECT_EQ(os.icons().waiting(), asked);
    for (const auto& r : os.icons().requests())
        EXPECT_EQ(r.size, 16) << r.path;

    // Nothing has arrived: the menu opens at once, without icons.
    EXPECT_EQ(Pictures(), std::vector<std::string>(6, ""));

    ASSERT_TRUE(os.icons().finish("C:\\Tools\\edit.exe"));
    os.pump();
    const std::string edit = "C:\\Tools\\edit.exe @16";
    EXPECT_EQ(Pictures(), (std::vector<std::string>{edit, "", "", edit, "", ""}));

    // The share never answers; the document's icon still comes, and the menu still opens.
    ASSERT_TRUE(os.icons().finish("C:\\Docs\\notes.txt"));
    os.pump();
    const std::string notes = "C:\\Docs\\notes.txt @16";
    EXPECT_EQ(Pictures(), (std::vector<std::string>{edit, "", notes, edit, "", ""}));
    EXPECT_EQ(os.icons().liveBitmaps(), 2u);

    // Texts and commands are those of a menu without icons.
    const std::vector<SimMenuItem> items = ShownItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].text, "Editor");
    EXPECT_EQ(items[0].id, 800u);
    EXPECT_EQ(items[1].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(items[5].id, 805u);
}

TEST_F(ItemIconsTest, AnEntryWithoutAnIconFromTheShellShowsNone) {
    StoreEntries({{"Odd", "C:\\odd.bin", ""}});
    ASSERT_TRUE(Start());
    os.pump();
    ASSERT_TRUE(os.icons().finish("C:\\odd.bin", false));
    os.pump();
    EXPECT_EQ(Pictures(), std::vector<std::string>{""});
}

TEST_F(ItemIconsTest, AnswersFromBeforeARebuildAreDroppedAndFreed) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    os.pump();
    ASSERT_TRUE(os.icons().finish("C:\\Tools\\edit.exe"));
    os.pump();
    // Finished by the worker, but not yet handed over when the sheet is confirmed.
    ASSERT_TRUE(os.icons().finish("C:\\Docs\\notes.txt"));
    ConfirmSheetWith({{"Notes", "C:\\Docs\\notes.txt", ""}, {"Calc", "C:\\calc.exe", ""}});
    os.pump();

    // The old round is gone: its bitmaps freed, its requests cancelled, and the new table's
    // files asked for again.
    EXPECT_EQ(os.icons().liveBitmaps(), 0u);
    EXPECT_EQ(os.icons().waiting(),
              (std::vector<std::string>{"C:\\Docs\\notes.txt", "C:\\calc.exe"}));
    EXPECT_FALSE(os.icons().finish("\\\\far-away\\share\\tool.exe"));
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"", ""}));

    os.icons().finishAll();
    os.pump();
    EXPECT_EQ(Pictures(),
              (std::vector<std::string>{"C:\\Docs\\notes.txt @16", "C:\\calc.exe @16"}));
}

TEST_F(ItemIconsTest, OnlyTheLastOfQuickRebuildsAsksTheShell) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    // Three rebuilds before the loop gets to the first round.
    for (int i = 0; i < 3; ++i)
        View()->RebuildItemMenu();
    os.pump();
    EXPECT_EQ(os.icons().requests().size(), 3u);
}

TEST_F(ItemIconsTest, NoBitmapOutlivesItsMenu) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    for (int round = 0; round < 5; ++round) {
        os.pump();
        os.icons().finishAll();
        os.pump();
        EXPECT_EQ(os.icons().liveBitmaps(), 3u) << round;
        ConfirmSheetWith(kEntries);
    }
    os.pump();
    os.icons().finish("C:\\Tools\\edit.exe");
    os.pump();
    // An answer finished by the worker but not handed over as the program ends.
    os.icons().finish("C:\\Docs\\notes.txt");
    os.user().pickMenuItem(ID_APP_EXIT);
    os.tray().rightClick();
    EXPECT_EQ(os.RunMessageLoop(), 0);
    EXPECT_EQ(os.liveMenus(), 0u);
    EXPECT_EQ(os.icons().liveBitmaps(), 0u);
    // And nothing answers after the end (the simulator would fail the test on a dead sink).
    EXPECT_FALSE(os.icons().finish("\\\\far-away\\share\\tool.exe"));
}

// The icons are the items' own bitmaps, which the system draws: the item menu with all its
// icons looks like the command menu beside it, both in the visual styles (and dark where the
// system is), at 96 and at 144 DPI.
TEST_F(ItemIconsTest, TheItemMenuWithIconsIsThemedLikeTheCommandMenu) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    for (unsigned dpi : {96u, 144u}) {
        os.changeDpi(dpi);
        os.pump();
        os.icons().finishAll();
        os.pump();
        const std::vector<std::string> pictures = Pictures();
        ASSERT_EQ(pictures.size(), kEntries.size()) << dpi;
        EXPECT_EQ(pictures[0], "C:\\Tools\\edit.exe @" + std::to_string(dpi / 6)) << dpi;
        EXPECT_TRUE(os.user().shownMenus().back().themed) << "item menu at " << dpi;
        os.user().dismissMenu();
        os.tray().rightClick();
        EXPECT_TRUE(os.user().shownMenus().back().themed) << "command menu at " << dpi;
    }
}

TEST_F(ItemIconsTest, BothIconsFollowTheDpi) {
    StoreEntries(kEntries);
    ASSERT_TRUE(Start());
    os.pump();
    os.icons().finishAll();
    os.pump();
    const qm::TrayIcon* tray = os.tray().find(ViewWindow(), 1);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(os.iconSize(tray->icon), 16);

    os.changeDpi(144);
    tray = os.tray().find(ViewWindow(), 1);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(os.iconSize(tray->icon), 24);
    EXPECT_EQ(os.tray().history().back().first, static_cast<unsigned>(NIM_MODIFY));
    // The 16-pixel bitmaps are gone; the icons come again at 24 pixels.
    EXPECT_EQ(os.icons().liveBitmaps(), 0u);
    ASSERT_EQ(os.icons().waiting().size(), 3u);
    os.icons().finishAll();
    os.pump();
    EXPECT_EQ(Pictures()[0], "C:\\Tools\\edit.exe @24");

    // The same DPI again changes nothing.
    const size_t asked = os.icons().requests().size();
    os.changeDpi(144);
    EXPECT_EQ(os.icons().requests().size(), asked);
    EXPECT_EQ(os.icons().liveBitmaps(), 3u);
}

TEST_F(ItemIconsTest, TheIconsOfTheStartUpSheetComeAfterItsOk) {
    StoreEntries(kEntries);
    os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    os.user().onSheet([&](qm::sim::SimSheet& s) {
        // The sheet's own loop delivers what is posted while it is open: the first round.
        os.pump();
        EXPECT_EQ(os.icons().waiting().size(), 3u);
        EXPECT_TRUE(s.ok());
    });
    ASSERT_TRUE(Start());
    os.pump();
    // The OK rebuilt the menu: the first round was cancelled and a second one asked.
    EXPECT_EQ(os.icons().requests().size(), 6u);
    EXPECT_EQ(os.icons().waiting().size(), 3u);
}

} // namespace

// Paths that may keep the shell waiting (a share, a network or removable drive, a shortcut)
// are asked for apart from the local ones: one that never answers holds back no other icon,
// neither of its own menu nor of the menus built after it. Local icons come in order.
TEST_F(ItemIconsTest, ASlowPathDelaysOnlyItsOwnIcon) {
    os.icons().blockingDrives = "Z";
    StoreEntries({{"Share", "\\\\far-away\\share\\tool.exe", ""},
                  {"Mapped", "Z:\\tool.exe", ""},
                  {"Link", "C:\\Links\\tool.lnk", ""},
                  {"Editor", "C:\\Tools\\edit.exe", ""},
                  {"Calc", "C:\\calc.exe", ""}});
    ASSERT_TRUE(Start());
    os.pump();
    for (const std::string path :
         {"\\\\far-away\\share\\tool.exe", "Z:\\tool.exe", "C:\\Links\\tool.lnk"})
        EXPECT_TRUE(os.icons().mayBlock(path)) << path;
    EXPECT_FALSE(os.icons().mayBlock("C:\\Tools\\edit.exe"));

    ASSERT_TRUE(os.icons().finish("C:\\Links\\tool.lnk"));
    ASSERT_TRUE(os.icons().finish("C:\\Tools\\edit.exe"));
    ASSERT_TRUE(os.icons().finish("C:\\calc.exe"));
    os.pump();
    EXPECT_EQ(Pictures(),
              (std::vector<std::string>{"", "", "C:\\Links\\tool.lnk @16",
                                        "C:\\Tools\\edit.exe @16", "C:\\calc.exe @16"}));

    // A later menu: the share still does not answer, the new local icon comes all the same.
    ConfirmSheetWith(
        {{"Share", "\\\\far-away\\share\\tool.exe", ""}, {"Notes", "C:\\Docs\\notes.txt", ""}});
    os.pump();
    ASSERT_TRUE(os.icons().finish("C:\\Docs\\notes.txt"));
    os.pump();
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"", "C:\\Docs\\notes.txt @16"}));
    ASSERT_TRUE(os.icons().finish("\\\\far-away\\share\\tool.exe"));
    os.pump();
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"\\\\far-away\\share\\tool.exe @16",
                                                    "C:\\Docs\\notes.txt @16"}));
}

// The local icons come in the order asked for: the simulated shell refuses
// to answer them out of order.
TEST_F(ItemIconsTest, LocalIconsCannotOvertakeEachOther) {
    StoreEntries({{"Editor", "C:\\Tools\\edit.exe", ""}, {"Calc", "C:\\calc.exe", ""}});
    ASSERT_TRUE(Start());
    os.pump();
    std::vector<std::string> failures;
    os.user().setUnscriptedHandler([&](const std::string& f) { failures.push_back(f); });
    EXPECT_FALSE(os.icons().finish("C:\\calc.exe"));
    EXPECT_EQ(failures.size(), 1u);
}

// Each local icon comes on a turn of the loop of its own: a command posted meanwhile waits
// for one icon at most, not for all that are done.
TEST_F(ItemIconsTest, APostedCommandWaitsForOneIconAtMost) {
    StoreEntries({{"Editor", "C:\\Tools\\edit.exe", "C:\\Tools"},
                  {"Calc", "C:\\calc.exe", ""},
                  {"Notes", "C:\\Docs\\notes.txt", ""}});
    ASSERT_TRUE(Start());
    os.pump();
    ASSERT_EQ(os.icons().finishAll(), 3u);
    size_t deliveredAtLaunch = 99;
    os.shell().onExecute([&](const qm::sim::SimShellCall&) {
        deliveredAtLaunch = 0;
        for (const auto& r : os.icons().requests())
            deliveredAtLaunch += r.state == qm::sim::SimIconRequest::State::Delivered ? 1 : 0;
        return qm::sim::SimShell::kSuccess;
    });
    ASSERT_TRUE(os.PostMessage(Frame()->m_hWnd, WM_COMMAND, ID_ENTRY_FIRST, 0));
    os.pump();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_LE(deliveredAtLaunch, 1u);
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"C:\\Tools\\edit.exe @16", "C:\\calc.exe @16",
                                                    "C:\\Docs\\notes.txt @16"}));
}
