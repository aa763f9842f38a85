// The hotkey that opens the item menu: the stored value, its registration at start and after
// the settings sheet's OK, a combination that another program or Windows holds, the press and
// what it opens in each state of the program, and the end of the program. The program runs on
// a machine with a second process, which can hold combinations of its own.
#include "app/App.h"
#include "app/MainFrame.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimPlatform.h"
#include "res/resource.h"
#include "tray/HotKey.h"
#include "tray/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimHotKeys;
using qm::sim::SimMachine;
using qm::sim::SimMessageBox;
using qm::sim::SimPlatform;
using qm::sim::SimSheet;
using qm::sim::SimShownMenu;

namespace {

constexpr DWORD Combination(UINT modifiers, UINT vk) {
    return (modifiers << 16) | vk;
}
constexpr UINT kCtrlAlt = MOD_CONTROL | MOD_ALT;
constexpr DWORD kCtrlAltK = Combination(kCtrlAlt, 'K');

// The other program's window, which notes the WM_HOTKEYs it hears.
struct QuietSink : qm::WindowSink {
    std::vector<unsigned> heard;
    qm::MsgResult OnWindowMessage(qm::WinId, unsigned msg, qm::MsgW, qm::MsgL) override {
        if (msg == WM_HOTKEY)
            heard.push_back(msg);
        return 0;
    }
};

class HotKeyTest : public ::testing::Test {
  protected:
    HotKeyTest() {
        for (SimPlatform* p : {&os, &other})
            p->user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        os.cursorX = 700;
        os.cursorY = 400;
    }
    ~HotKeyTest() override {
        app.Attach(os);
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }

    void StoreEntries(int count) {
        os.registry().setDword(kProfileKey, "Count", static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            os.registry().setString(kProfileKey, "Name" + n, "P" + n);
            os.registry().setString(kProfileKey, "File" + n, "C:\\p" + n + ".exe");
            os.registry().setString(kProfileKey, "Folder" + n, "C:\\");
        }
    }
    void StoreHotKey(DWORD value) { os.registry().setDword(kProfileKey, "HotKey", value); }
    // Started, and its first turn of the loop taken, where the stored hotkey is read.
    void Start() {
        app.Attach(os);
        ASSERT_TRUE(app.InitInstance());
        os.pump();
    }
    CPinlatch20View* View() const {
        auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        return frame ? dynamic_cast<CPinlatch20View*>(frame->GetActiveView()) : nullptr;
    }
    qm::WinId ViewWindow() const { return View() ? View()->m_hWnd : 0; }
    SimHotKeys& Keys() { return os.hotKeys(); }
    // Whether our view holds the combination.
    bool Ours(DWORD hotKey) {
        const SimHotKeys::Held* h = Keys().holder(hotKey >> 16, hotKey & 0xFFFF);
        return h && h->process == &os && h->window == ViewWindow() && h->id == kHotKeyId;
    }
    // The other program's window, holding `hotKey` when given.
    qm::WinId OtherWindow(std::optional<DWORD> hotKey = std::nullopt) {
        if (!otherWindow)
            otherWindow = other.CreateWindow(qm::WindowSpec{}, &otherSink);
        if (hotKey) {
            EXPECT_EQ(other.RegisterHotKey(otherWindow, 7, *hotKey >> 16, *hotKey & 0xFFFF), 0);
        }
        return otherWindow;
    }
    void Press(DWORD hotKey, bool repeat = false) {
        Keys().press(hotKey >> 16, hotKey & 0xFFFF, repeat);
        os.pump();
    }
    std::size_t Menus() { return os.user().shownMenus().size(); }
    const SimShownMenu& LastMenu() { return os.user().shownMenus().back(); }
    static bool IsItemMenu(const SimShownMenu& m) {
        return !m.items.empty() && m.items[0].id == ID_ENTRY_FIRST;
    }

    SimMachine machine;
    SimPlatform os{machine};
    SimPlatform other{machine}; // another program in the session
    QuietSink otherSink;
    qm::WinId otherWindow = 0;
    CPinlatch20App app;
};

TEST(HotKeyValue, OnlyAKeyWithKnownModifiersIsAHotKey) {
    struct Case {
        DWORD stored;
        bool valid;
    };
    const Case cases[] = {
        {0, false},
        {Combination(kCtrlAlt, 'K'), true},
        {Combination(MOD_WIN | MOD_SHIFT, 0x70), true},                        // Win+Shift+F1
        {Combination(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN, 'Z'), true}, // all four
        {Combination(MOD_CONTROL, 0x03), true},                                // Ctrl+Break
        {'K', false},                                                          // no modifier
        {Combination(kCtrlAlt, 0), false},                                     // no key
        {Combination(kCtrlAlt | 0x10, 'K'), false},                            // an unknown bit
        {Combination(kCtrlAlt | MOD_NOREPEAT, 'K'), false},                    // no modifier either
        {Combination(kCtrlAlt, VK_SHIFT), false},                              // modifier-only keys
        {Combination(kCtrlAlt, VK_CONTROL), false},
        {Combination(kCtrlAlt, VK_MENU), false},
        {Combination(kCtrlAlt, VK_LWIN), false},
        {Combination(kCtrlAlt, VK_RWIN), false},
        {Combination(kCtrlAlt, 0xA0), false}, // left Shift
        {Combination(kCtrlAlt, 0xA5), false}, // right Alt
        {Combination(kCtrlAlt, 0x01), false}, // the left mouse button
        {Combination(kCtrlAlt, 0x06), false}, // the second X button
        {Combination(kCtrlAlt, 0xFF), false}, // no key has it
        {Combination(kCtrlAlt, 0x1FF), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidHotKey(c.stored), c.valid ? c.stored : 0u) << std::hex << c.stored;
}

// What Windows does with the calls, as the simulator keeps them.
TEST(SimHotKeyTable, FollowsWindowsRules) {
    SimMachine machine;
    SimPlatform a{machine}, b{machine};
    QuietSink sinkA, sinkB;
    const qm::WinId wa = a.CreateWindow(qm::WindowSpec{}, &sinkA);
    const qm::WinId wb = b.CreateWindow(qm::WindowSpec{}, &sinkB);
    SimHotKeys& keys = machine.hotKeys();
    EXPECT_EQ(a.RegisterHotKey(wa, 1, kCtrlAlt, 'K'), 0);
    // Held: by another process, by another id of the same window, by Windows.
    EXPECT_EQ(b.RegisterHotKey(wb, 1, kCtrlAlt, 'K'), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_EQ(a.RegisterHotKey(wa, 2, kCtrlAlt, 'K'), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_EQ(b.RegisterHotKey(wb, 1, MOD_WIN, 'L'), ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_EQ(b.RegisterHotKey(wb, 1, MOD_WIN, 'E'), ERROR_HOTKEY_ALREADY_REGISTERED);
    // Another process's window is none of this one's.
    EXPECT_EQ(b.RegisterHotKey(wa, 3, kCtrlAlt, 'J'), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(a.RegisterHotKey(wa, 3, 0x10, 'J'), ERROR_INVALID_PARAMETER);
    // The modifiers must match exactly; a key held down posts once (MOD_NOREPEAT).
    EXPECT_EQ(keys.press(MOD_CONTROL, 'K'), nullptr);
    ASSERT_NE(keys.press(kCtrlAlt, 'K'), nullptr);
    keys.press(kCtrlAlt, 'K', true);
    a.pump();
    ASSERT_EQ(sinkA.heard.size(), 1u);
    EXPECT_EQ(sinkA.heard[0], WM_HOTKEY);
    // The same window and id again keeps the first beside the new one (Vista on); an
    // unregistration takes the older.
    EXPECT_EQ(a.RegisterHotKey(wa, 1, kCtrlAlt, 'J'), 0);
    EXPECT_NE(keys.holder(kCtrlAlt, 'K'), nullptr);
    EXPECT_TRUE(a.UnregisterHotKey(wa, 1));
    EXPECT_EQ(keys.holder(kCtrlAlt, 'K'), nullptr);
    EXPECT_NE(keys.holder(kCtrlAlt, 'J'), nullptr);
    EXPECT_TRUE(a.UnregisterHotKey(wa, 1));
    EXPECT_FALSE(a.UnregisterHotKey(wa, 1));
    // A destroyed window, an ended process: their combinations are free again.
    EXPECT_EQ(a.RegisterHotKey(wa, 1, kCtrlAlt, 'K'), 0);
    a.DestroyWindow(wa);
    EXPECT_EQ(b.RegisterHotKey(wb, 1, kCtrlAlt, 'K'), 0);
    {
        SimPlatform c{machine};
        QuietSink sinkC;
        EXPECT_EQ(c.RegisterHotKey(c.CreateWindow(qm::WindowSpec{}, &sinkC), 1, kCtrlAlt, 'Q'), 0);
    }
    EXPECT_EQ(keys.holder(kCtrlAlt, 'Q'), nullptr);
}

// A stored value that is no hotkey costs nothing: no call at all, no message.
class NoHotKeyTest : public HotKeyTest,
                     public ::testing::WithParamInterface<std::optional<DWORD>> {};

TEST_P(NoHotKeyTest, NothingIsRegistered) {
    if (GetParam())
        StoreHotKey(*GetParam());
    StoreEntries(2);
    Start();
    EXPECT_EQ(Keys().callsOf(os), 0u);
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_EQ(Keys().held().size(), machine.hotKeys().held().size());
}

INSTANTIATE_TEST_SUITE_P(HotKey, NoHotKeyTest,
                         ::testing::Values(std::nullopt, std::optional<DWORD>(0),
                                           std::optional<DWORD>('K'),
                                           std::optional<DWORD>(Combination(kCtrlAlt, 0)),
                                           std::optional<DWORD>(Combination(kCtrlAlt | 0x20, 'K')),
                                           std::optional<DWORD>(Combination(kCtrlAlt, VK_SHIFT)),
                                           std::optional<DWORD>(Combination(MOD_WIN, VK_LWIN))));

// The icon first; the hotkey once the program runs, from the registry or a portable copy's
// file, with a key held down posting once.
class HotKeyStoreTest : public HotKeyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HotKeyStoreTest, RegisteredOnceTheProgramRuns) {
    if (GetParam())
        os.files().put("C:\\Program Files\\Quillmoor\\qmoor.ini",
                       "HotKey=" + std::to_string(kCtrlAltK) + "\r\n");
    else
        StoreHotKey(kCtrlAltK);
    app.Attach(os);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(os.tray().icons().size(), 1u);
    EXPECT_EQ(Keys().callsOf(os), 0u) << "before the program runs";
    os.pump();
    ASSERT_EQ(Keys().callsOf(os), 1u);
    EXPECT_TRUE(Ours(kCtrlAltK));
    EXPECT_TRUE(Keys().holder(kCtrlAlt, 'K')->noRepeat);
    EXPECT_TRUE(os.user().messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyStoreTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });

// A press: the item menu at the pointer, in front, with its first item selected; with an empty
// list the command menu, as for a left click.
class HotKeyPressTest : public HotKeyTest, public ::testing::WithParamInterface<int> {};

TEST_P(HotKeyPressTest, OpensTheItemMenuAtThePointerWithTheKeyboardInIt) {
    const bool itemMenu = GetParam() > 0;
    StoreEntries(GetParam());
    StoreHotKey(kCtrlAltK);
    Start();
    qm::WinId foreground = 0;
    os.user().onMenu([&](const SimShownMenu&) {
        foreground = os.foregroundWindow();
        return itemMenu ? ID_ENTRY_FIRST + 1 : ID_APP_ABOUT;
    });
    if (!itemMenu)
        os.user().onDialog(IDD_ABOUTBOX, [](SimDialog& d) { d.press(IDOK); });
    Press(kCtrlAltK);
    ASSERT_EQ(Menus(), 1u);
    const SimShownMenu& m = LastMenu();
    EXPECT_EQ(IsItemMenu(m), itemMenu);
    EXPECT_EQ(m.x, 700);
    EXPECT_EQ(m.y, 400);
    EXPECT_EQ(m.flags & (TPM_RIGHTALIGN | TPM_BOTTOMALIGN), 0u) << "top left at the pointer";
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(foreground, app.m_pMainWnd->m_hWnd) << "the menu in front";
    if (itemMenu) {
        ASSERT_EQ(os.shell().calls().size(), 1u);
        EXPECT_EQ(os.shell().calls()[0].file, "C:\\p1.exe");
    } else {
        EXPECT_EQ(os.user().dialogs().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyPressTest, ::testing::Values(3, 0),
                         [](const auto& info) { return info.param ? "Entries" : "EmptyList"; });

// Pressed again while a menu of the view is open, the item menu of the hotkey or the command
// menu of a right click: the menu closes and no other opens. The key's auto-repeat does not.
TEST_F(HotKeyTest, PressWhileAMenuIsOpenClosesIt) {
    StoreEntries(2);
    StoreHotKey(kCtrlAltK);
    Start();
    for (const bool rightClick : {false, true}) {
        SCOPED_TRACE(rightClick ? "command menu" : "item menu");
        const std::size_t before = Menus();
        os.user().onMenu([&](const SimShownMenu&) {
            Keys().press(kCtrlAlt, 'K');
            return 0u;
        });
        if (rightClick)
            os.tray().rightClick();
        else
            Press(kCtrlAltK);
        os.pump();
        ASSERT_EQ(Menus(), before + 1);
        EXPECT_TRUE(LastMenu().endedByProgram);
    }
    // Held down: the repeats post nothing, and the user's Esc closes the menu.
    os.user().onMenu([&](const SimShownMenu&) {
        Keys().press(kCtrlAlt, 'K', true);
        return 0u;
    });
    const std::size_t before = Menus();
    Press(kCtrlAltK);
    ASSERT_EQ(Menus(), before + 1);
    EXPECT_FALSE(LastMenu().endedByProgram);
}

// Held by another program or by Windows at start: one message that names the combination and
// says another program uses it; the program runs on without a hotkey and keeps the value.
struct TakenCase {
    const char* what;
    DWORD hotKey;
    bool otherProgram;
    const char* named;
};
const TakenCase kTaken[] = {
    {"OtherProgram", kCtrlAltK, true, "Ctrl+Alt+K"},
    {"Windows", Combination(MOD_WIN, 'E'), false, "Win+E"},
    {"OtherProgramNamedKey", Combination(MOD_CONTROL | MOD_SHIFT | MOD_WIN, 0x24), true,
     "Ctrl+Shift+Win+Home"},
};
class HotKeyTakenTest : public HotKeyTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(HotKeyTakenTest, IsToldOnceAtStartAndTheProgramRunsWithout) {
    const TakenCase& c = GetParam();
    StoreEntries(2);
    StoreHotKey(c.hotKey);
    if (c.otherProgram)
        OtherWindow(c.hotKey);
    std::string text;
    os.user().onMessageBox([&](const SimMessageBox& box) {
        text = box.text;
        return IDOK;
    });
    Start();
    os.advance(5000);
    ASSERT_EQ(os.user().messageBoxes().size(), 1u);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_NE(text.find("ほかのプログラムが使用しています"), std::string::npos) << text;
    EXPECT_FALSE(Ours(c.hotKey));
    EXPECT_EQ(os.registry().dword(kProfileKey, "HotKey"), c.hotKey);
    // Its press goes to the holder; here nothing opens.
    Press(c.hotKey);
    other.pump();
    EXPECT_EQ(Menus(), 0u);
    EXPECT_EQ(otherSink.heard.size(), c.otherProgram ? 1u : 0u);
    // The icon works as ever.
    os.user().dismissMenu();
    os.tray().leftClick();
    EXPECT_EQ(Menus(), 1u);
}

INSTANTIATE_TEST_SUITE_P(HotKey, HotKeyTakenTest, ::testing::ValuesIn(kTaken),
                         [](const auto& info) { return std::string(info.param.what); });

// After each OK the value is read again: a changed one replaces the old, an unchanged one is
// left alone, a removed one unregisters; Cancel changes nothing; a new one that is taken is
// told, and the old one is free all the same.
TEST_F(HotKeyTest, TheSheetsOkRegistersWhatChanged) {
    StoreEntries(1);
    Start();
    const DWORD kCtrlAltJ = Combination(kCtrlAlt, 'J');
    const DWORD kTaken = Combination(MOD_ALT | MOD_SHIFT, 'T');
    OtherWindow(kTaken);
    struct Step {
        const char* what;
        std::optional<DWORD> stored; // what the page stores; nothing: the value removed
        bool ok;
        DWORD held;        // ours afterwards, 0 for none
        std::size_t calls; // RegisterHotKey calls in all, so far
        std::size_t boxes; // message boxes so far
    };
    const Step steps[] = {
        {"set", kCtrlAltK, true, kCtrlAltK, 1, 0},
        {"unchanged", kCtrlAltK, true, kCtrlAltK, 1, 0},
        {"changed, cancelled", kCtrlAltJ, false, kCtrlAltK, 1, 0},
        {"changed", kCtrlAltJ, true, kCtrlAltJ, 2, 0},
        {"taken", kTaken, true, 0, 3, 1},
        {"taken, unchanged", kTaken, true, 0, 3, 1},
        {"removed", std::nullopt, true, 0, 3, 1},
        {"set again", kCtrlAltK, true, kCtrlAltK, 4, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        os.user().onSheet([&](SimSheet& sheet) {
            if (s.stored)
                StoreHotKey(*s.stored);
            else
                os.registry().erase(kProfileKey, "HotKey");
            if (s.ok)
                sheet.ok();
            else
                sheet.cancel();
        });
        if (s.boxes > os.user().messageBoxes().size())
            os.user().answerMessageBox(IDOK);
        View()->ShowSettingsSheet();
        EXPECT_EQ(Keys().callsOf(os), s.calls);
        EXPECT_EQ(os.user().messageBoxes().size(), s.boxes);
        for (const DWORD k : {kCtrlAltK, kCtrlAltJ, kTaken})
            EXPECT_EQ(Ours(k), k == s.held) << std::hex << k;
    }
    // The old combinations are free for others again.
    EXPECT_EQ(other.RegisterHotKey(OtherWindow(), 8, kCtrlAlt, 'J'), 0);
    EXPECT_NE(os.user().messageBoxes()[0].text.find("Alt+Shift+T"), std::string::npos);
}

// The start reads the stored hotkey with the list and registers it on its first turn of the
// loop. A sheet that the start opens (AutoPropertyRun) comes before that turn: what its OK
// stored is what the turn leaves registered, not the value read before the sheet.
TEST_F(HotKeyTest, TheSheetOfTheStartDecidesTheHotKeyOfTheFirstTurn) {
    const DWORD kCtrlAltJ = Combination(kCtrlAlt, 'J');
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        StoreEntries(1);
        StoreHotKey(kCtrlAltJ);
        os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
        os.user().onSheet([&](SimSheet& sheet) {
            StoreHotKey(kCtrlAltK); // as the extra page stores it
            if (ok)
                sheet.ok();
            else
                sheet.cancel();
        });
        const std::size_t calls = Keys().callsOf(os);
        Start();
        EXPECT_EQ(Ours(kCtrlAltK), ok);
        EXPECT_EQ(Ours(kCtrlAltJ), !ok);
        EXPECT_EQ(Keys().callsOf(os) - calls, 1u);
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }
}

// While a modal window of ours is up the hotkey does what a left click on the icon does then:
// during the settings sheet, the About box, a message box and the entry editor alike, the item
// menu opens (its choice starts the entry).
TEST_F(HotKeyTest, WhileAModalWindowIsUpThePressDoesWhatTheIconsClickDoes) {
    StoreEntries(2);
    StoreHotKey(kCtrlAltK);
    os.shell().setResult("C:\\p0.exe", SE_ERR_FNF);
    Start();
    // Inside the modal window: the hotkey, then a left click on the icon, each dismissed.
    std::vector<std::string> shown;
    auto both = [&] {
        for (const bool hotKey : {true, false}) {
            const std::size_t before = Menus();
            os.user().dismissMenu();
            if (hotKey)
                Press(kCtrlAltK);
            else
                os.tray().leftClick();
            os.pump();
            std::string what = hotKey ? "hotkey:" : "click:";
            if (Menus() == before + 1)
                what += IsItemMenu(LastMenu()) ? "items" : "commands";
            else
                what += std::to_string(Menus() - before);
            shown.push_back(what);
        }
        os.advance(1000); // past the double-click time
    };
    const std::vector<std::string> expected = {"hotkey:items", "click:items"};
    // The settings sheet, and the entry editor opened from its menu page.
    os.user().onSheet([&](SimSheet& sheet) {
        both();
        EXPECT_EQ(shown, expected) << "the sheet";
        shown.clear();
        os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
            both();
            d.press(IDCANCEL);
        });
        sheet.page(0).press(IDC_REGISTER);
        EXPECT_EQ(shown, expected) << "the entry editor";
        shown.clear();
        sheet.cancel();
    });
    View()->ShowSettingsSheet();
    // The About box.
    os.user().onDialog(IDD_ABOUTBOX, [&](SimDialog& d) {
        both();
        d.press(IDOK);
    });
    app.OnAppAbout();
    EXPECT_EQ(shown, expected) << "the About box";
    shown.clear();
    // A message box: the start of an entry that failed.
    os.user().onMessageBox([&](const SimMessageBox&) {
        both();
        return IDOK;
    });
    View()->LaunchEntry(0);
    EXPECT_EQ(shown, expected) << "a message box";
}

// At exit the combination is unregistered: another program can have it afterwards.
TEST_F(HotKeyTest, TheEndOfTheProgramFreesTheCombination) {
    StoreEntries(1);
    StoreHotKey(kCtrlAltK);
    Start();
    ASSERT_TRUE(Ours(kCtrlAltK));
    EXPECT_EQ(other.RegisterHotKey(OtherWindow(), 7, kCtrlAlt, 'K'),
              ERROR_HOTKEY_ALREADY_REGISTERED);
    os.user().pickMenuItem(ID_APP_EXIT);
    os.tray().rightClick();
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(Keys().holder(kCtrlAlt, 'K'), nullptr);
    EXPECT_EQ(other.RegisterHotKey(OtherWindow(), 7, kCtrlAlt, 'K'), 0);
}

} // namespace
