// The view: tray icon, the two popup menus and starting entries.
#include "AppFixture.h"

#include "entries/EntryStorage.h"

#include <functional>
#include <iterator>

using qm::sim::kProfileKey;
using qm::sim::SimMenuItem;

namespace {

class TrayTest : public AppTest {
  protected:
    void StartWith(const std::vector<Entry>& entries, int doubleClick = 0) {
        StoreEntries(entries, doubleClick);
        ASSERT_TRUE(Start());
    }
    const qm::TrayIcon* Icon() { return os.tray().find(ViewWindow(), 1); }

    // The user's clicks on the icon (SimClick: ms after the previous press, offset from the
    // first press, time held, right button), and what they show and start. A menu is "items"
    // or "commands", with how it ended: "/press" for a press outside it, "/program" when the
    // program ended it; a menu closed by the user's script is none of these.
    struct ClickCase {
        const char* what;
        std::vector<qm::sim::SimClick> clicks;
        std::vector<std::string> shown;
        int scripts = 0; // menus the user closes by hand
        size_t launches = 0;
        bool busy = false;
        bool redeliver = false;
    };
    static qm::sim::SimClick After(unsigned ms, int dx = 0, unsigned hold = 0, bool right = false) {
        qm::sim::SimClick c;
        c.after = ms;
        c.dx = dx;
        c.hold = hold;
        c.right = right;
        return c;
    }
    // Runs each case on the view started already, under a shell that heeds NIF_SHOWTIP and
    // under one that ignores it (Wine's); `launched` is the file a launch starts.
    void RunClickCases(const std::vector<ClickCase>& cases, const std::string& launched) {
        os.cursorX = 1200;
        os.cursorY = 1000;
        for (const bool wine : {false, true})
            for (const ClickCase& c : cases) {
                os.tray().ignoresShowTip = wine;
                SCOPED_TRACE(std::string(c.what) + (wine ? ", the shell ignores NIF_SHOWTIP" : ""));
                RunClickCase(c, launched);
            }
        os.tray().ignoresShowTip = false;
    }
    void RunClickCase(const ClickCase& c, const std::string& launched) {
        const size_t menus = os.user().shownMenus().size();
        const size_t launches = os.shell().calls().size();
        for (int i = 0; i < c.scripts; ++i)
            os.user().dismissMenu();
        os.tray().redeliverMenuPress = c.redeliver;
        os.cursorX = 1200;
        os.tray().clicks(c.clicks, c.busy);
        os.advance(4 * os.doubleClickTime);
        std::vector<std::string> shown;
        for (size_t i = menus; i < os.user().shownMenus().size(); ++i) {
            const auto& m = os.user().shownMenus()[i];
            std::string name =
                m.items.size() == 3 && m.items[0].id == ID_APP_ABOUT ? "commands" : "items";
            if (m.endedByPress)
                name += "/press";
            if (m.endedByProgram)
                name += "/program";
            shown.push_back(name);
            // No tip over the menu, and the tip back once it has closed.
            EXPECT_FALSE(m.tipShown) << "menu " << i - menus;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(os.tray().tipShows());
        EXPECT_EQ(Icon()->tip, "Quillmoor");
        EXPECT_TRUE(os.user().pendingScripts().empty());
        const size_t started = os.shell().calls().size() - launches;
        EXPECT_EQ(started, c.launches);
        if (started) {
            EXPECT_EQ(os.shell().calls().back().file, launched);
        }
        // Afterwards a click is a new click.
        os.user().dismissMenu();
        os.tray().leftClick();
        EXPECT_EQ(os.user().shownMenus().size(), menus + c.shown.size() + 1);
        os.advance(4 * os.doubleClickTime);
    }
    // The single click's menu opens once the double-click time has passed.
    void LeftClickAndWait() {
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
    }
};

const std::vector<Entry> kThree = {
    {"Notepad", "C:\\WINDOWS\\NOTEPAD.EXE", "C:\\WINDOWS"},
    {"<separater>", "C:\\sep.exe", "C:\\sepdir"},
    {"Save && &Run", "C:\\Program Files\\My Tools\\run me.exe", ""},
};

TEST_F(TrayTest, CreationAddsTheIconAndBuildsBothMenus) {
    StartWith(kThree);
    const qm::TrayIcon* icon = Icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->recordSize, 88u);
    EXPECT_EQ(icon->flags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_GUID);
    EXPECT_EQ(icon->callbackMessage, 800u);
    EXPECT_EQ(icon->tip, "Quillmoor");
    // The icon's image for the small-icon size of the monitor's DPI, 16 pixels at 96 DPI.
    EXPECT_EQ(icon->icon, os.LoadIconAtSize(IDI_TRAY, 16));
    EXPECT_NE(icon->icon, 0u);
    EXPECT_TRUE(os.window(ViewWindow())->acceptsFiles);

    os.user().dismissMenu();
    os.tray().rightClick();
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    const std::vector<SimMenuItem> commands = {{MF_STRING, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ(&A)"},
                                               {MF_STRING, ID_APP_PROPERTY, "ﾌﾟﾛﾊﾟﾃｨ(&P)"},
                                               {MF_STRING, ID_APP_EXIT, "終了(&E)"}};
    const auto& shown = os.user().shownMenus()[0].items;
    ASSERT_EQ(shown.size(), commands.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].flags, commands[i].flags);
        EXPECT_EQ(shown[i].id, commands[i].id);
        EXPECT_EQ(shown[i].text, commands[i].text);
    }
}

TEST_F(TrayTest, ItemMenuFollowsTheSlotsWithSeparatorsAndNamesUnchanged) {
    StartWith(kThree);
    os.user().dismissMenu();
    LeftClickAndWait();
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    const auto& items = os.user().shownMenus()[0].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 800u);
    EXPECT_EQ(items[0].text, "Notepad");
    EXPECT_EQ(items[1].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(items[2].id, 802u); // the separator used up 801
    EXPECT_EQ(items[2].text, "Save && &Run");
}

TEST_F(TrayTest, EmptyTableLeftClickShowsTheCommandMenuAndItsChoiceWorks) {
    ASSERT_TRUE(Start());
    os.user().onSheet([](qm::sim::SimSheet& sheet) { sheet.cancel(); });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    LeftClickAndWait();
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    const auto& m = os.user().shownMenus()[0];
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].id, ID_APP_ABOUT);
    EXPECT_EQ(m.items[1].id, ID_APP_PROPERTY);
    EXPECT_EQ(m.items[2].id, ID_APP_EXIT);
    EXPECT_EQ(m.owner, Frame()->m_hWnd);
    EXPECT_TRUE(m.delivered);
    EXPECT_EQ(os.user().sheets().size(), 1u); // its settings item opens the sheet
}

TEST_F(TrayTest, PopupsOpenBesideTheClickOwnedByTheFrame) {
    StartWith(kThree);
    os.cursorX = 700;
    os.cursorY = 580;
    for (bool left : {true, false}) {
        os.user().dismissMenu();
        os.clearMessageLog();
        if (left)
            LeftClickAndWait();
        else
            os.tray().rightClick();
        const auto& m = os.user().shownMenus().back();
        // Not off the icon's rectangle, the shell's word, as the click is not on it: off a
        // small icon's square around the click (16 pixels, more than the double-click
        // rectangle's 4), with a corner beside it.
        ASSERT_TRUE(m.exclude.has_value());
        EXPECT_EQ(std::vector<int>(
                      {m.exclude->left, m.exclude->top, m.exclude->right, m.exclude->bottom}),
                  std::vector<int>({692, 572, 708, 588}));
        EXPECT_FALSE(m.screen.left < 708 && m.screen.right > 692 && m.screen.top < 588 &&
                     m.screen.bottom > 572);
        EXPECT_TRUE(m.screen.left == 700 || m.screen.right == 700);
        EXPECT_EQ(m.owner, Frame()->m_hWnd);
        // The view is a child window, which cannot be the foreground window: its frame is.
        EXPECT_EQ(os.foregroundWindow(), Frame()->m_hWnd);
        // The null message after the menu loop, so the menu closes on a click elsewhere.
        bool nullPosted = false;
        for (const auto& msg : os.messageLog())
            nullPosted |= msg.win == ViewWindow() && msg.msg == WM_NULL;
        EXPECT_TRUE(nullPosted);
    }
    EXPECT_EQ(os.user().shownMenus().size(), 2u);
}

TEST_F(TrayTest, SingleClickOpensTheItemMenuOnTheButtonUpAtOnce) {
    StartWith(kThree);
    os.user().dismissMenu();
    const std::uint64_t before = os.now();
    os.tray().leftClick();
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    EXPECT_EQ(os.user().shownMenus()[0].items.size(), 3u);
    EXPECT_EQ(os.now(), before); // no time has had to pass
    // Pressing without releasing shows nothing.
    os.tray().send(WM_LBUTTONDOWN);
    os.advance(5 * os.doubleClickTime);
    EXPECT_EQ(os.user().shownMenus().size(), 1u);
}

// The cursor's double-click rectangle is 4 by 4, the double-click time 500 ms.
TEST_F(TrayTest, ClickSequencesAndWhatTheyShowAndStart) {
    const qm::sim::SimClick first;
    auto after = [](unsigned ms, int dx = 0, unsigned hold = 0, bool right = false) {
        return After(ms, dx, hold, right);
    };
    const std::vector<ClickCase> cases = {
        {"a single click", {first}, {"items"}, 1},
        {"a double click", {first, after(100)}, {"items/press"}, 0, 1},
        {"a double click, its second press held: the shell's lone button-up shows nothing",
         {first, after(100, 0, 60)},
         {"items/press"},
         0,
         1},
        {"a double click with the second press 1 pixel off",
         {first, after(100, 1)},
         {"items/press"},
         0,
         1},
        {"the second press just outside the double-click rectangle",
         {first, after(100, 2)},
         {"items/press"}},
        {"the second press just after the double-click time", {first, after(500)}, {"items/press"}},
        {"the second press just inside the double-click time",
         {first, after(499)},
         {"items/press"},
         0,
         1},
        {"a triple click", {first, after(100), after(100)}, {"items/press"}, 0, 1},
        // As SendInput clicks under Wine: each button held 30 ms, so the release of a press that
        // a menu took reaches the shell after the menu has closed.
        {"a triple click, each press held",
         {after(0, 0, 30), after(110, 0, 30), after(110, 0, 30)},
         {"items/press"},
         0,
         1},
        {"a quadruple click, each press held: two double clicks",
         {after(0, 0, 30), after(110, 0, 30), after(110, 0, 30), after(110, 0, 30)},
         {"items/press"},
         0,
         2},
        {"five clicks, each press held: two double clicks and a click that opens nothing",
         {after(0, 0, 30), after(110, 0, 30), after(110, 0, 30), after(110, 0, 30),
          after(110, 0, 30)},
         {"items/press"},
         0,
         2},
        {"a click, then a double click while its menu is open: the first press closes the "
         "menu, the second makes the double click",
         {after(0, 0, 30), after(600, 0, 30), after(110, 0, 30)},
         {"items/press"},
         0,
         1},
        {"a triple click, the third a double-click time later: a new click",
         {first, after(100), after(500)},
         {"items/press", "items"},
         1,
         1},
        {"a left click, then a right click", {first, after(200, 0, 0, true)}, {"items/press"}},
        {"a left click, then a right click held: its release brings the command menu",
         {first, after(200, 0, 60, true)},
         {"items/press", "commands"},
         1},
        {"a double click while the program is held up: the shell's double click comes inside "
         "the menu's loop",
         {first, after(100)},
         {"items/program"},
         0,
         1,
         true},
        {"a double click whose second press Windows also passes on to the shell",
         {first, after(100)},
         {"items/press"},
         0,
         1,
         false,
         true},
        {"a quadruple click, each press held, the press that ended the menu passed on too",
         {after(0, 0, 30), after(110, 0, 30), after(110, 0, 30), after(110, 0, 30)},
         {"items/press"},
         0,
         2,
         false,
         true},
        {"the same just outside the rectangle",
         {first, after(100, 2)},
         {"items/press"},
         0,
         0,
         false,
         true},
        {"the same, the second press held",
         {first, after(100, 0, 60)},
         {"items/press"},
         0,
         1,
         false,
         true},
    };
    StartWith(kThree, 2);
    RunClickCases(cases, kThree[2].file.str());
}

// With no entry a left click leads to the command menu, whose settings item is where a list is
// made; the gestures keep their rules: one menu each, a double click starts nothing and leaves
// no menu open.
TEST_F(TrayTest, EmptyTableClickSequencesShowTheCommandMenu) {
    const qm::sim::SimClick first;
    auto after = [](unsigned ms, int dx = 0, unsigned hold = 0, bool right = false) {
        return After(ms, dx, hold, right);
    };
    const std::vector<ClickCase> cases = {
        {"a single click", {first}, {"commands"}, 1},
        {"a double click", {first, after(100)}, {"commands/press"}},
        {"a double click, its second press held", {first, after(100, 0, 60)}, {"commands/press"}},
        {"a triple click", {first, after(100), after(100)}, {"commands/press"}},
        {"a double click while the program is held up",
         {first, after(100)},
         {"commands/program"},
         0,
         0,
         true},
        {"a double click whose second press Windows also passes on to the shell",
         {first, after(100)},
         {"commands/press"},
         0,
         0,
         false,
         true},
        {"a left click, then a right click held: its release brings the command menu again",
         {first, after(200, 0, 60, true)},
         {"commands/press", "commands"},
         1},
    };
    // A double-click index stored with the empty list designates no entry.
    StartWith({}, 0);
    RunClickCases(cases, "");

    // The keyboard's item-menu gestures likewise, at the icon; the shell's second
    // NIN_KEYSELECT of Enter shows nothing.
    os.tray().anchorX = 1500;
    os.tray().anchorY = 1040;
    for (const int gesture : {0, 1, 2, 3}) {
        const bool enter = gesture % 2 == 0;
        os.tray().ignoresShowTip = gesture >= 2;
        SCOPED_TRACE(std::string(enter ? "Enter" : "Space") +
                     (gesture >= 2 ? ", the shell ignores NIF_SHOWTIP" : ""));
        const size_t before = os.user().shownMenus().size();
        os.user().dismissMenu();
        if (enter)
            os.tray().pressEnter();
        else
            os.tray().pressSpace();
        os.advance(4 * os.doubleClickTime);
        ASSERT_EQ(os.user().shownMenus().size(), before + 1);
        const auto& m = os.user().shownMenus().back();
        ASSERT_EQ(m.items.size(), 3u);
        EXPECT_EQ(m.items[0].id, ID_APP_ABOUT);
        EXPECT_EQ(m.x, 1500);
        EXPECT_EQ(m.y, 1040);
        EXPECT_FALSE(m.tipShown);
        EXPECT_TRUE(os.tray().tipShows());
        EXPECT_TRUE(os.user().pendingScripts().empty());
    }
    EXPECT_TRUE(os.shell().calls().empty());
}

// What qmoor.exe met under Wine of real clicks on its icon at 1013,757, 110 ms from press to
// press where the case says no other, each held 30 ms, with the double-click time at 500 ms;
// tests/e2e/test_tray_multiclick.cpp writes it down from the program's marks. Each line is ms from
// the first, the shell's callback, or with `ended` a press that ended the item menu (its time is
// the input's). The shell never hears of a press that a menu took, so it pairs the next one with
// the press before: the third press of a triple click comes as WM_LBUTTONDBLCLK, the fourth as a
// bare WM_LBUTTONDOWN. Windows counts the third press as a new click and the fourth as its double
// click's second.
TEST_F(TrayTest, ClickSequencesRecordedUnderWine) {
    struct Heard {
        unsigned at;
        unsigned message;
        bool ended = false;
    };
    struct HeardCase {
        const char* what;
        std::vector<Heard> heard;
        size_t starts;
        bool menuLeftOpen;
    };
    constexpr unsigned kDown = WM_LBUTTONDOWN, kUp = WM_LBUTTONUP, kDbl = WM_LBUTTONDBLCLK,
                       kSel = NIN_SELECT, kMove = WM_MOUSEMOVE;
    constexpr bool kEnded = true;
    const std::vector<HeardCase> cases = {
        {"the first click of a triple click: the menu stays for the user",
         {{2, kDown}, {33, kUp}, {64, kSel}},
         0,
         true},
        {"the first two clicks of a triple click",
         {{2, kDown},
          {33, kUp},
          {64, kSel},
          {110, kDown, kEnded},
          {116, kMove},
          {146, kUp},
          {146, kSel}},
         1,
         false},
        {"a triple click, run 1",
         {{2, kDown},
          {33, kUp},
          {64, kSel},
          {110, kDown, kEnded},
          {116, kMove},
          {146, kUp},
          {146, kSel},
          {222, kDbl},
          {253, kUp},
          {253, kSel}},
         1,
         false},
        {"a triple click, run 2",
         {{2, kDown},
          {33, kUp},
          {50, kSel},
          {111, kDown, kEnded},
          {117, kMove},
          {149, kUp},
          {149, kSel},
          {222, kDbl},
          {253, kUp},
          {254, kSel}},
         1,
         false},
        {"a triple click, run 3",
         {{1, kDown},
          {32, kUp},
          {45, kSel},
          {111, kDown, kEnded},
          {117, kMove},
          {147, kUp},
          {148, kSel},
          {222, kDbl},
          {253, kUp},
          {253, kSel}},
         1,
         false},
        {"a triple click on a slow machine: the second press closed the menu only at +150, and "
         "the shell sent its release while the program waited on the shell",
         {{2, kDown},
          {33, kUp},
          {50, kSel},
          {150, kDown, kEnded},
          {151, kUp},
          {151, kSel},
          {222, kDbl},
          {253, kUp},
          {254, kSel}},
         1,
         false},
        {"a quadruple click, run 1",
         {{1, kDown},
          {32, kUp},
          {59, kSel},
          {110, kDown, kEnded},
          {115, kMove},
          {145, kUp},
          {146, kSel},
          {221, kDbl},
          {251, kUp},
          {252, kSel},
          {331, kDown},
          {362, kUp},
          {375, kSel}},
         2,
         false},
        {"a quadruple click, run 2",
         {{2, kDown},
          {33, kUp},
          {47, kSel},
          {110, kDown, kEnded},
          {114, kMove},
          {142, kUp},
          {142, kSel},
          {221, kDbl},
          {252, kUp},
          {252, kSel},
          {331, kDown},
          {362, kUp},
          {377, kSel}},
         2,
         false},
        {"a quadruple click, run 3",
         {{2, kDown},
          {34, kUp},
          {47, kSel},
          {111, kDown, kEnded},
          {117, kMove},
          {146, kUp},
          {146, kSel},
          {222, kDbl},
          {253, kUp},
          {253, kSel},
          {333, kDown},
          {364, kUp},
          {379, kSel}},
         2,
         false},
        {"a click, then a double click over its menu: presses at 0, 693 and 803 ms",
         {{2, kDown},
          {33, kUp},
          {59, kSel},
          {701, kDown, kEnded},
          {706, kMove},
          {737, kUp},
          {737, kSel},
          {811, kDown},
          {842, kUp},
          {842, kSel}},
         1,
         false},
    };
    StartWith(kThree, 2);
    os.tray().ignoresShowTip = true; // as Wine's shell
    for (const HeardCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<qm::sim::SimHeard> heard;
        for (const Heard& h : c.heard)
            heard.push_back({h.at, h.message, 1013, 757, h.ended});
        const size_t menus = os.user().shownMenus().size();
        const size_t launches = os.shell().calls().size();
        os.tray().replay(heard);
        os.advance(4 * os.doubleClickTime);
        bool leftOpen = false;
        for (size_t i = menus; i < os.user().shownMenus().size(); ++i) {
            leftOpen |= os.user().shownMenus()[i].leftOpen;
            EXPECT_FALSE(os.user().shownMenus()[i].tipShown) << "menu " << i - menus;
        }
        EXPECT_EQ(leftOpen, c.menuLeftOpen);
        EXPECT_TRUE(os.tray().tipShows());
        EXPECT_EQ(os.shell().calls().size() - launches, c.starts);
        for (size_t i = launches; i < os.shell().calls().size(); ++i)
            EXPECT_EQ(os.shell().calls()[i].file, kThree[2].file.str());
        // Afterwards a click is a new click.
        const size_t before = os.user().shownMenus().size();
        os.user().dismissMenu();
        os.tray().leftClick();
        EXPECT_EQ(os.user().shownMenus().size(), before + 1);
        os.advance(4 * os.doubleClickTime);
    }
}

TEST_F(TrayTest, DoubleClickStartsTheDoubleClickEntryAndLeavesNoMenu) {
    StartWith(kThree, 2);
    os.tray().doubleClick();
    os.advance(5 * os.doubleClickTime);
    // The first click's menu was open; the second press closed it.
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    EXPECT_EQ(os.user().shownMenus()[0].endedByPress, static_cast<unsigned>(WM_LBUTTONDOWN));
    EXPECT_EQ(os.user().shownMenus()[0].chosen, 0u);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, kThree[2].file.str());

    // Each double click starts it again; a later single click still opens the menu.
    os.tray().doubleClick();
    os.advance(5 * os.doubleClickTime);
    EXPECT_EQ(os.shell().calls().size(), 2u);
    os.user().dismissMenu();
    LeftClickAndWait();
    EXPECT_EQ(os.user().shownMenus().size(), 3u);
}

TEST_F(TrayTest, DoubleClickOverTheOpenSheetStartsTheEntryOnce) {
    StartWith(kThree, 0);
    os.user().onSheet([&](qm::sim::SimSheet& sheet) {
        os.tray().doubleClick();
        EXPECT_EQ(os.shell().calls().size(), 1u);
        EXPECT_FALSE(sheet.ended());
        sheet.cancel();
    });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    os.tray().rightClick();
    os.advance(5 * os.doubleClickTime);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, kThree[0].file.str());
    ASSERT_EQ(os.user().shownMenus().size(), 2u);
    EXPECT_NE(os.user().shownMenus()[1].endedByPress, 0u);
}

TEST_F(TrayTest, ADoubleClickOnASeparatorEntryStartsItsFile) {
    StartWith(kThree, 1);
    os.tray().send(WM_LBUTTONDBLCLK);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\sep.exe");
    EXPECT_EQ(os.shell().calls()[0].dir, std::optional<std::string>("C:\\sepdir"));
}

TEST_F(TrayTest, DoubleClickIndexThatDesignatesNoEntryStartsNothing) {
    for (int index : {3, 49, 50, -1, 100000}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        fresh.registry().setDword(kProfileKey, "Count", 3);
        fresh.registry().setDword(kProfileKey, "DoubleClick", static_cast<std::uint32_t>(index));
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        fresh.tray().send(WM_LBUTTONDBLCLK);
        EXPECT_TRUE(fresh.shell().calls().empty()) << index;
        EXPECT_TRUE(fresh.user().messageBoxes().empty()) << index;
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
        // Kept as read: the stored value is what the view had.
        EXPECT_EQ(fresh.registry().dword(kProfileKey, "DoubleClick"),
                  static_cast<std::uint32_t>(index));
    }
}

TEST_F(TrayTest, OtherMouseMessagesDoNothing) {
    StartWith(kThree);
    for (UINT m :
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MOUSEMOVE + 9})
        os.tray().send(m);
    os.advance(5 * os.doubleClickTime);
    EXPECT_TRUE(os.user().shownMenus().empty());
    EXPECT_TRUE(os.shell().calls().empty());
}

TEST_F(TrayTest, ChoosingAnItemStartsThatSlotThroughTheShell) {
    StartWith(kThree);
    os.user().pickMenuItem(802);
    LeftClickAndWait();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    const auto& call = os.shell().calls()[0];
    EXPECT_EQ(call.owner, Frame()->m_hWnd);
    EXPECT_FALSE(call.verb);
    // Passed whole, unquoted: the blanks are part of the file, not parameters.
    EXPECT_EQ(call.file, "C:\\Program Files\\My Tools\\run me.exe");
    EXPECT_FALSE(call.params);
    EXPECT_EQ(call.dir, std::optional<std::string>("")); // empty, not null
    EXPECT_EQ(call.show, SW_SHOWNORMAL);

    os.user().pickMenuItem(800);
    LeftClickAndWait();
    ASSERT_EQ(os.shell().calls().size(), 2u);
    EXPECT_EQ(os.shell().calls()[1].file, "C:\\WINDOWS\\NOTEPAD.EXE");
    EXPECT_EQ(os.shell().calls()[1].dir, std::optional<std::string>("C:\\WINDOWS"));
    EXPECT_TRUE(os.user().messageBoxes().empty());
}

TEST_F(TrayTest, ShellFailuresAreReportedByTheirMessage) {
    StartWith(kThree);
    const std::string unexpected = "予期せぬエラーです。実行できませんでした。";
    const std::pair<std::uintptr_t, std::string> cases[] = {
        {0, "メモリ不足です。"},
        {2, "ファイルが見つかりません。"},
        {3, "指定されたパスが見つかりません。"},
        {11, "不正な実行ファイルです。ファイルがこわれているかもしれません。"},
        {8, unexpected},
        {26, unexpected},
        {27, unexpected},
        {28, unexpected},
        {29, unexpected},
        {30, unexpected},
        {31, unexpected},
        {32, unexpected},
        {1, ""},
        {4, ""},
        {5, ""},
        {7, ""},
        {9, ""},
        {10, ""},
        {12, ""},
        {25, ""},
        {33, ""},
        {42, ""},
    };
    for (const auto& [result, text] : cases) {
        os.shell().setResult(kThree[0].file.str(), result);
        const size_t before = os.user().messageBoxes().size();
        if (!text.empty())
            os.user().answerMessageBox(IDOK);
        EXPECT_TRUE(View()->LaunchEntry(0));
        const auto& boxes = os.user().messageBoxes();
        if (text.empty()) {
            EXPECT_EQ(boxes.size(), before) << result;
        } else {
            ASSERT_EQ(boxes.size(), before + 1) << result;
            EXPECT_EQ(boxes.back().text, text) << result;
            EXPECT_EQ(boxes.back().type, MB_OK);
            EXPECT_EQ(boxes.back().caption, "Quillmoor");
        }
    }
    // Launching never changes the table.
    EXPECT_EQ(View()->Table().count, 3);
}

TEST_F(TrayTest, CommandMenuRoutesVersionAndExitToTheApplication) {
    StartWith(kThree, 2);
    os.user().onDialog(IDD_ABOUTBOX, [](qm::sim::SimDialog& d) { d.press(IDOK); });
    os.user().pickMenuItem(ID_APP_ABOUT);
    os.tray().rightClick();
    ASSERT_EQ(os.user().dialogs().size(), 1u);

    os.user().onSheet([](qm::sim::SimSheet& sheet) { sheet.cancel(); });
    os.user().pickMenuItem(ID_APP_PROPERTY);
    os.tray().rightClick();
    ASSERT_EQ(os.user().sheets().size(), 1u);

    const qm::WinId view = ViewWindow();
    os.user().pickMenuItem(ID_APP_EXIT);
    os.tray().rightClick();
    EXPECT_EQ(os.RunMessageLoop(), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(os.tray().has(view, 1));
    EXPECT_EQ(os.liveMenus(), 0u);
    // The view's table, double-click index included, is what the profile holds.
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 3u);
    EXPECT_EQ(os.registry().dword(kProfileKey, "DoubleClick"), 2u);
    EXPECT_EQ(os.registry().string(kProfileKey, "Name2"), "Save && &Run");
}

TEST_F(TrayTest, RestartedShellGetsTheIconBackAlsoWhenElevated) {
    for (bool elevated : {false, true}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        fresh.elevated = elevated;
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        fresh.tray().restartShell();
        ASSERT_EQ(fresh.tray().icons().size(), 1u) << elevated;
        EXPECT_EQ(fresh.tray().icons()[0].callbackMessage, 800u);
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

TEST_F(TrayTest, IconRefusedByTheShellIsNoObstacle) {
    os.tray().refuseAdd();
    StartWith(kThree);
    EXPECT_EQ(Icon(), nullptr);
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_NE(app.m_pMainWnd, nullptr);
}

// A modal loop inside one of the view's handlers keeps the tray live, so the frame can be
// closed from inside it while that handler, and the frame's that routed a command to it, are
// still on the stack. The program must then end as after a plain exit; under the sanitizer a
// handler that returns into a deleted view or frame fails the test.
class CloseInsideModalTest : public TrayTest, public ::testing::WithParamInterface<int> {};

const char* const kCloseInsideModal[] = {
    "ExitFromTheCommandMenuWhileAFailureBoxFromTheItemMenuIsOpen",
    "ExitFromTheCommandMenuWhileAFailureBoxFromADoubleClickIsOpen",
    "ExitFromTheCommandMenuWhileTheAboutBoxIsOpen",
    "CloseSentToTheFrameWhileTheItemMenuIsOpen",
    "ClosePostedToTheFrameWhileTheCommandMenuIsOpen",
    "LogOffWhileAFailureBoxIsOpen",
    "LogOffWhileTheItemMenuIsOpen",
    "LogOffWhileTheCommandMenuIsOpen",
};

TEST_P(CloseInsideModalTest, EndsTheProgramAsAnExitWould) {
    StartWith(kThree, 0);
    os.shell().setResult(kThree[0].file.str(), SE_ERR_FNF);
    const qm::WinId frame = Frame()->m_hWnd;
    const qm::WinId view = ViewWindow();
    auto exitFromCommandMenu = [this] {
        os.user().pickMenuItem(ID_APP_EXIT);
        os.tray().rightClick();
    };
    auto exitInsideBox = [&](const qm::sim::SimMessageBox&) {
        exitFromCommandMenu();
        return IDOK;
    };
    switch (GetParam()) {
    case 0:
        os.user().pickMenuItem(800);
        os.user().onMessageBox(exitInsideBox);
        LeftClickAndWait();
        break;
    case 1:
        os.user().onMessageBox(exitInsideBox);
        os.tray().doubleClick();
        break;
    case 2:
        os.user().pickMenuItem(ID_APP_ABOUT);
        os.user().onDialog(IDD_ABOUTBOX, [&](qm::sim::SimDialog&) { exitFromCommandMenu(); });
        os.tray().rightClick();
        break;
    case 3:
        os.user().onMenu([&](const qm::sim::SimShownMenu&) {
            os.SendMessage(frame, WM_CLOSE, 0, 0);
            return 0u;
        });
        LeftClickAndWait();
        break;
    case 4:
        // As a polite task kill does it.
        os.user().onMenu([&](const qm::sim::SimShownMenu&) {
            os.PostMessage(frame, WM_CLOSE, 0, 0);
            return 0u;
        });
        os.tray().rightClick();
        break;
    case 5:
        os.user().pickMenuItem(800);
        os.user().onMessageBox([&](const qm::sim::SimMessageBox&) {
            EXPECT_EQ(os.SendMessage(frame, WM_QUERYENDSESSION, 0, 0), TRUE);
            os.SendMessage(frame, WM_ENDSESSION, TRUE, 0);
            return IDOK;
        });
        LeftClickAndWait();
        break;
    case 6:
    case 7: {
        // The session may end as soon as the message returns: saved and gone by then, while
        // the menu is still open.
        constexpr qm::MsgL kLogOff = static_cast<qm::MsgL>(0x80000000u); // ENDSESSION_LOGOFF
        os.registry().setDword(kProfileKey, "Count", 0);
        os.user().onMenu([&](const qm::sim::SimShownMenu&) {
            EXPECT_EQ(os.SendMessage(frame, WM_QUERYENDSESSION, 0, kLogOff), TRUE);
            os.SendMessage(frame, WM_ENDSESSION, TRUE, kLogOff);
            EXPECT_FALSE(os.tray().has(view, 1));
            EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 3u);
            return 0u;
        });
        if (GetParam() == 6)
            LeftClickAndWait();
        else
            os.tray().rightClick();
        break;
    }
    }
    EXPECT_TRUE(os.user().pendingScripts().empty());
    // No menu's loop swallowed the quit that ends the program.
    EXPECT_EQ(os.user().quitsLostInMenus(), 0);
    // Whether the frame closed at once or the modal loops were unwound first.
    ExpectRunEndsTheProgram(frame, view);
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 3u);
    EXPECT_EQ(os.registry().string(kProfileKey, "Name2"), "Save && &Run");
}

INSTANTIATE_TEST_SUITE_P(Tray, CloseInsideModalTest,
                         ::testing::Range(0, static_cast<int>(std::size(kCloseInsideModal))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kCloseInsideModal[info.param]);
                         });

// At log-off the table is saved and the icon removed at once, with nothing shown; a log-off
// that was called off changes nothing.
TEST_F(TrayTest, EndOfSessionSavesTheTableAndRemovesTheIcon) {
    StartWith(kThree, 2);
    const qm::WinId frame = Frame()->m_hWnd;
    const qm::WinId view = ViewWindow();
    os.registry().setDword(kProfileKey, "Count", 0);
    EXPECT_EQ(os.SendMessage(frame, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(os.SendMessage(frame, WM_ENDSESSION, FALSE, 0), 0);
    os.pump();
    EXPECT_TRUE(os.tray().has(view, 1));
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 0u);
    EXPECT_FALSE(os.quitPending());

    EXPECT_EQ(os.SendMessage(frame, WM_ENDSESSION, TRUE, 0), 0);
    // Done before the message returns: the session may end at any moment after it.
    EXPECT_FALSE(os.tray().has(view, 1));
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 3u);
    EXPECT_EQ(os.registry().dword(kProfileKey, "DoubleClick"), 2u);
    EXPECT_EQ(os.registry().string(kProfileKey, "Name2"), "Save && &Run");
    EXPECT_EQ(os.liveMenus(), 0u);
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_TRUE(os.user().dialogs().empty());
    EXPECT_EQ(os.RunMessageLoop(), 0);
}

} // namespace
