// The settings sheet: its pages, the start-up option, and what the view does with the
// sheet's outcome, from the command menu and at start-up.
#include "SheetFixture.h"

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;
using namespace page_actions;

namespace {

TEST_F(SheetTest, OpensOnTheMenuPageWithItsCaptionThreeTabsAndNoApply) {
    StartWith(kPQR);
    OpenSheet([&](SimSheet& s) {
        EXPECT_EQ(s.caption(), "Quillmoorのプロパティ");
        EXPECT_EQ(s.flags() & PSH_NOAPPLYNOW, PSH_NOAPPLYNOW);
        ASSERT_EQ(s.pageCount(), 3u);
        EXPECT_EQ(s.spec().pages[0].templateId, static_cast<unsigned>(IDD_MENU_PAGE));
        EXPECT_EQ(s.spec().pages[1].templateId, static_cast<unsigned>(IDD_OPTION_PAGE));
        EXPECT_EQ(s.spec().pages[2].templateId, static_cast<unsigned>(IDD_EXTRA_PAGE));
        EXPECT_EQ(s.currentPage(), 0u);
        EXPECT_FALSE(s.isCreated(1));
        EXPECT_EQ(s.page(0).caption(), "メニュー");
        EXPECT_EQ(Rows(s.page(0)), (std::vector<std::string>{"P", "Q", "R"}));
        EXPECT_TRUE(s.tab(1));
        EXPECT_EQ(s.page(1).caption(), "オプション");
        s.cancel();
    });
    ASSERT_EQ(os.user().sheets().size(), 1u);
    // No parent of its own: it is owned by the hidden main frame, which it disables.
    EXPECT_EQ(os.user().sheets()[0].parent, Frame()->m_hWnd);
    EXPECT_TRUE(os.IsWindowEnabled(Frame()->m_hWnd));
}

// The program shows no window but the sheet: while it is open it has a button on the taskbar
// and a place in the task switcher, with the program's icon drawn at the sizes of the DPI,
// though the hidden frame owns it.
TEST_F(SheetTest, WhileOpenItHasATaskbarButtonWithTheProgramsIcon) {
    StartWith(kPQR);
    EXPECT_FALSE(os.onTaskbar(Frame()->m_hWnd));
    for (unsigned dpi : {96u, 144u}) {
        os.changeDpi(dpi);
        const std::string what = std::to_string(dpi) + " DPI";
        qm::WinId sheet = 0;
        OpenSheet([&](SimSheet& s) {
            sheet = s.window();
            const qm::sim::SimWindow* w = os.window(sheet);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->owner, Frame()->m_hWnd) << what;
            EXPECT_EQ(w->exStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW) << what;
            EXPECT_TRUE(os.onTaskbar(sheet)) << what;
            EXPECT_EQ(s.flags() & PSH_USEICONID, PSH_USEICONID) << what;
            EXPECT_EQ(w->iconId, static_cast<unsigned>(IDR_MAINFRAME)) << what;
            EXPECT_EQ(os.iconSize(w->bigIcon), static_cast<int>(32 * dpi / 96)) << what;
            EXPECT_EQ(os.iconSize(w->smallIcon), static_cast<int>(16 * dpi / 96)) << what;
            s.cancel();
        });
        ASSERT_NE(sheet, 0u) << what;
        EXPECT_FALSE(os.onTaskbar(sheet)) << what << ": gone with the sheet";
    }
}

TEST_F(SheetTest, OptionIsStoredOnOkOnlyWhenItsTabWasOpened) {
    enum Steps { NoTab, OpenOnly, Toggle, ToggleAndBack };
    struct Case {
        std::optional<std::uint32_t> stored;
        Steps steps;
        bool ok;
        std::optional<std::uint32_t> after;
    };
    const std::optional<std::uint32_t> none;
    const Case cases[] = {
        {none, NoTab, true, none},      {7, NoTab, true, 7},
        {none, OpenOnly, true, 0},      {none, Toggle, true, 1},
        {none, ToggleAndBack, true, 1}, {1, Toggle, true, 0},
        {7, OpenOnly, true, 1},         {none, Toggle, false, none},
        {1, ToggleAndBack, false, 1},   {0, Toggle, false, 0},
    };
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.stored.value_or(99)) + " steps " +
                                 std::to_string(c.steps) + (c.ok ? " OK" : " Cancel");
        os.registry().erase(kProfileKey, "AutoPropertyRun");
        if (c.stored)
            os.registry().setDword(kProfileKey, "AutoPropertyRun", *c.stored);
        OpenSheet([&](SimSheet& s) {
            if (c.steps != NoTab) {
                s.tab(1);
                // The box shows the stored value, read afresh for each sheet.
                EXPECT_EQ(s.page(1).checked(IDC_AUTO_PROPERTY), c.stored.value_or(0) != 0) << what;
            }
            if (c.steps == Toggle || c.steps == ToggleAndBack)
                s.page(1).click(IDC_AUTO_PROPERTY);
            if (c.steps == ToggleAndBack)
                s.tab(0);
            if (c.ok)
                EXPECT_TRUE(s.ok()) << what;
            else
                s.cancel();
        });
        EXPECT_EQ(os.registry().dword(kProfileKey, "AutoPropertyRun"), c.after) << what;
    }
    EXPECT_EQ(os.user().sheets().size(), std::size(cases));
}

TEST_F(SheetTest, AboutFromTheOptionPageOpensOverTheSheetAndReturnsToIt) {
    StartWith(kPQR);
    OpenSheet([&](SimSheet& s) {
        s.tab(1);
        s.page(1).click(IDC_AUTO_PROPERTY);
        os.user().onDialog(IDD_ABOUTBOX, [&](SimDialog& about) {
            // Modal over the sheet: the sheet takes no input while the box is up.
            EXPECT_FALSE(os.IsWindowEnabled(s.window()));
            about.press(IDOK);
        });
        s.page(1).click(ID_APP_ABOUT);
        ASSERT_EQ(os.user().dialogs().size(), 1u);
        EXPECT_EQ(os.topLevel(os.user().dialogs()[0].parent), s.window());
        EXPECT_TRUE(os.IsWindowEnabled(s.window()));
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(s.currentPage(), 1u);
        EXPECT_TRUE(s.page(1).checked(IDC_AUTO_PROPERTY));
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(os.registry().dword(kProfileKey, "AutoPropertyRun"), 1u);
}

TEST_F(SheetTest, ExitFromTheOptionPageEndsTheProgramStoringNothingOfTheSheet) {
    StartWith(kPQR, 1);
    const qm::WinId view = ViewWindow();
    OpenSheet([&](SimSheet& s) {
        s.page(0).selectRow(IDC_ENTRY_LIST, 0);
        Delete(os, s.page(0), IDOK);
        s.page(0).selectRow(IDC_DOUBLECLICK_COMBO, 0);
        s.tab(1);
        s.page(1).click(IDC_AUTO_PROPERTY);
        s.page(1).click(ID_APP_EXIT);
        EXPECT_TRUE(s.ended());
    });
    EXPECT_EQ(app.Run(), 0); // the program's own loop, which closes the frame after the sheet
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(os.tray().has(view, 1));
    // What the view held is saved at exit as always; the page's edits are not.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_EQ(StoredDoubleClick(), 1u);
    EXPECT_FALSE(os.registry().dword(kProfileKey, "AutoPropertyRun"));
}

TEST_F(SheetTest, OkTakesOverThePagesTableAndTheNextItemMenuShowsIt) {
    StartWith(kPQR, 0);
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q", "R"}));
    OpenSheet([&](SimSheet& s) {
        SimDialog& page = s.page(0);
        page.selectRow(IDC_ENTRY_LIST, 1);
        Delete(os, page, IDOK);
        page.selectRow(IDC_ENTRY_LIST, 1);
        page.click(IDC_MOVE_UP);
        EXPECT_EQ(Rows(page), (std::vector<std::string>{"R", "P"}));
        page.selectRow(IDC_DOUBLECLICK_COMBO, 1);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"R", "P"}));
    EXPECT_EQ(StoredDoubleClick(), 1u);
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"R", "P"}));
    os.user().pickMenuItem(ID_ENTRY_FIRST);
    os.tray().leftClick();
    os.advance(os.doubleClickTime);
    os.tray().doubleClick();
    ASSERT_EQ(os.shell().calls().size(), 2u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\r.exe");
    EXPECT_EQ(os.shell().calls()[1].file, "C:\\p.exe"); // the page's double-click choice
}

TEST_F(SheetTest, OkOnAShorterListLeavesTheRemovedEntriesOutOfMenuAndSave) {
    std::vector<Entry> five = kPQR;
    five.push_back({"S", "C:\\s.exe", ""});
    five.push_back({"T", "C:\\t.exe", ""});
    StartWith(five, 4);
    OpenSheet([&](SimSheet& s) {
        for (int i = 0; i < 2; ++i) {
            s.page(0).selectRow(IDC_ENTRY_LIST, 3);
            Delete(os, s.page(0), IDOK);
        }
        // The double-click choice now designates no entry, and the list shows none.
        EXPECT_EQ(s.page(0).listSelection(IDC_DOUBLECLICK_COMBO), -1);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(View()->Table().count, 3);
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q", "R"}));
    os.tray().doubleClick();
    EXPECT_TRUE(os.shell().calls().empty());
    Frame()->DestroyWindow();
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_EQ(StoredDoubleClick(), 4u);
}

TEST_F(SheetTest, CancelChangesNeitherTheMenuNorTheProfileWhateverWasEdited) {
    StartWith(kPQR, 2);
    OpenSheet([&](SimSheet& s) {
        SimDialog& page = s.page(0);
        Register(os, page, {"N", "C:\\n.exe", ""});
        page.selectRow(IDC_ENTRY_LIST, 0);
        page.click(IDC_MOVE_DOWN);
        page.selectRow(IDC_ENTRY_LIST, 2);
        Delete(os, page, IDOK);
        page.selectRow(IDC_ENTRY_LIST, 0);
        Change(os, page, {"Q2", "C:\\q2.exe", ""});
        page.selectRow(IDC_DOUBLECLICK_COMBO, 0);
        EXPECT_EQ(Rows(page), (std::vector<std::string>{"Q2", "P", "N"}));
        s.tab(1);
        s.page(1).click(IDC_AUTO_PROPERTY);
        s.cancel();
    });
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_EQ(StoredDoubleClick(), 2u);
    EXPECT_FALSE(os.registry().dword(kProfileKey, "AutoPropertyRun"));
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q", "R"}));
    os.tray().doubleClick();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\r.exe");
}

TEST_F(SheetTest, APropertyCommandWhileASheetIsOpenOpensNoSecondSheet) {
    StartWith(kPQR);
    OpenSheet([&](SimSheet& s) {
        s.page(0).selectRow(IDC_ENTRY_LIST, 2);
        os.user().pickMenuItem(ID_APP_PROPERTY);
        os.tray().rightClick();
        EXPECT_TRUE(os.user().shownMenus().back().delivered);
        EXPECT_EQ(os.user().sheets().size(), 1u);
        // The open sheet is as it was.
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(s.page(0).listSelection(IDC_ENTRY_LIST), 2);
        page_actions::Register(os, s.page(0), {"N", "C:\\n.exe", ""});
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q", "N", "R"}));
    // Once it has closed, the command opens a sheet again.
    OpenSheet([](SimSheet& s) { s.cancel(); });
    EXPECT_EQ(os.user().sheets().size(), 2u);
}

TEST_F(SheetTest, AnItemChosenWhileTheSheetIsOpenStartsFromTheViewsTable) {
    StartWith(kPQR, 1);
    OpenSheet([&](SimSheet& s) {
        SimDialog& page = s.page(0);
        page.selectRow(IDC_ENTRY_LIST, 0);
        Delete(os, page, IDOK);
        page.selectRow(IDC_ENTRY_LIST, 0);
        Change(os, page, {"X", "C:\\x.exe", ""});
        EXPECT_EQ(Rows(page), (std::vector<std::string>{"X", "R"}));
        // The tray still shows and starts what the view holds.
        EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"P", "Q", "R"}));
        os.user().pickMenuItem(ID_ENTRY_FIRST);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        os.tray().doubleClick();
        s.cancel();
    });
    ASSERT_EQ(os.shell().calls().size(), 2u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\p.exe");
    EXPECT_EQ(os.shell().calls()[1].file, "C:\\q.exe");
}

TEST_F(SheetTest, StartUpOptionOpensTheSheetBeforeTheFrameIsTheMainWindow) {
    StoreEntries(kPQR, 2);
    os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    os.user().onSheet([&](SimSheet& s) {
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_EQ(os.user().sheets().back().parent, 0u);
        EXPECT_EQ(Rows(s.page(0)), (std::vector<std::string>{"P", "Q", "R"}));

        // The tray is live: its menus open with no owner and no choice reaches the program;
        // a double click still starts the double-click entry.
        os.user().pickMenuItem(ID_APP_PROPERTY);
        os.tray().rightClick();
        os.user().pickMenuItem(ID_ENTRY_FIRST);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(os.user().shownMenus()[i].owner, 0u);
            EXPECT_FALSE(os.user().shownMenus()[i].delivered);
        }
        EXPECT_EQ(os.user().sheets().size(), 1u);
        os.tray().doubleClick();
        os.advance(os.doubleClickTime);
        ASSERT_EQ(os.shell().calls().size(), 1u);
        EXPECT_EQ(os.shell().calls()[0].file, "C:\\r.exe");
        EXPECT_EQ(os.shell().calls()[0].owner, 0u);

        // The About box needs no main window.
        s.tab(1);
        EXPECT_TRUE(s.page(1).checked(IDC_AUTO_PROPERTY));
        os.user().onDialog(IDD_ABOUTBOX, [](SimDialog& d) { d.press(IDOK); });
        s.page(1).click(ID_APP_ABOUT);
        EXPECT_EQ(os.user().dialogs().size(), 1u);

        s.tab(0);
        s.page(0).selectRow(IDC_ENTRY_LIST, 0);
        Register(os, s.page(0), {"N", "C:\\n.exe", ""});
        EXPECT_TRUE(s.ok());
    });
    ASSERT_TRUE(Start());
    EXPECT_EQ(os.user().sheets().size(), 1u);
    EXPECT_EQ(app.m_pMainWnd, Frame());
    EXPECT_FALSE(os.window(Frame()->m_hWnd)->everVisible);
    EXPECT_EQ(ItemMenu(), (std::vector<std::string>{"N", "P", "Q", "R"}));
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"N", "P", "Q", "R"}));
    EXPECT_EQ(os.registry().dword(kProfileKey, "AutoPropertyRun"), 1u);
    // Afterwards the tray works normally.
    os.user().pickMenuItem(ID_ENTRY_FIRST);
    os.tray().leftClick();
    os.advance(os.doubleClickTime);
    ASSERT_EQ(os.shell().calls().size(), 2u);
    EXPECT_EQ(os.shell().calls()[1].file, "C:\\n.exe");
}

TEST_F(SheetTest, StartUpOptionOffOrAbsentOpensNoSheetAndAnyOtherValueOpensIt) {
    struct Case {
        std::optional<std::uint32_t> stored;
        bool opens;
    };
    for (const Case c : {Case{std::nullopt, false}, Case{0, false}, Case{1, true}, Case{2, true},
                         Case{0xFFFFFFFF, true}}) {
        qm::sim::SimPlatform fresh;
        qm::sim::ReportFailuresToGtest(fresh);
        if (c.stored)
            fresh.registry().setDword(kProfileKey, "AutoPropertyRun", *c.stored);
        if (c.opens)
            fresh.user().onSheet([](SimSheet& s) { s.cancel(); });
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        EXPECT_EQ(fresh.user().sheets().size(), c.opens ? 1u : 0u) << c.stored.value_or(99);
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
        // Reading it at start-up writes nothing back.
        EXPECT_EQ(fresh.registry().dword(kProfileKey, "AutoPropertyRun"), c.stored);
    }
}

} // namespace
