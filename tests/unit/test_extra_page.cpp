// The extra page (拡張): the start with Windows and the hotkey's controls, read from every form
// the store may hold, saved at OK, nothing at キャンセル; the Run value that follows the choice;
// the hotkey's stored form and its name in messages.
#include "SheetFixture.h"

#include "settings/HotKey.h"

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;

namespace {

constexpr unsigned VK_K = 'K', VK_F5 = 0x74, VK_DELETE_ = 0x2E, VK_MENU_ = 0x12, VK_LWIN_ = 0x5B;
constexpr unsigned MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4, MOD_WIN = 8;
constexpr unsigned HOTKEYF_SHIFT = 1, HOTKEYF_CONTROL = 2, HOTKEYF_ALT = 4, HOTKEYF_EXT = 8;
constexpr unsigned HKM_GETHOTKEY = 0x0402;
constexpr std::size_t kExtra = 2;

constexpr char kInstalledExe[] = "C:\\Program Files\\Quillmoor\\qmoor.exe";
constexpr char kPortableExe[] = "E:\\Quillmoor\\qmoor.exe";
constexpr char kPortableIni[] = "E:\\Quillmoor\\qmoor.ini";
const std::string kQuoted = std::string("\"") + kInstalledExe + "\"";

std::uint32_t Stored(unsigned vk, unsigned modifiers) {
    return vk | modifiers << 16;
}

class ExtraPageTest : public SheetTest {
  protected:
    // The sheet opened from the tray, the extra page's tab clicked.
    void OnExtra(const std::function<void(SimSheet&, SimDialog&)>& user) {
        OpenSheet([&](SimSheet& s) {
            ASSERT_TRUE(s.tab(kExtra));
            user(s, s.page(kExtra));
            if (!s.ended())
                s.cancel();
        });
    }
    unsigned Field(SimDialog& page) {
        return static_cast<unsigned>(
                   os.SendMessage(page.control(IDC_HOTKEY)->id, HKM_GETHOTKEY, 0, 0)) &
               0xFFFF;
    }
    std::string RunValue(RegRoot root = RegRoot::CurrentUser) {
        return os.registry().string(kRunKey, "Quillmoor", root).value_or("<absent>");
    }
    void Restart() {
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        ASSERT_TRUE(Start());
    }
};

TEST_F(ExtraPageTest, IsTheThirdTabInTheSheetsStyle) {
    ASSERT_TRUE(Start());
    OpenSheet([&](SimSheet& s) {
        ASSERT_EQ(s.pageCount(), 3u);
        EXPECT_EQ(s.spec().pages[kExtra].templateId, static_cast<unsigned>(IDD_EXTRA_PAGE));
        EXPECT_FALSE(s.isCreated(kExtra));
        ASSERT_TRUE(s.tab(kExtra));
        SimDialog& page = s.page(kExtra);
        EXPECT_EQ(page.caption(), "拡張");
        EXPECT_EQ(page.text(IDC_AUTOSTART), "Windows の起動時に起動する");
        // The system's hot key control; windres stores the class name in capitals, and
        // Windows finds a class whatever the case of its name.
        EXPECT_EQ(page.control(IDC_HOTKEY)->className, "MSCTLS_HOTKEY32");
        EXPECT_EQ(page.text(IDC_HOTKEY_WIN), "Windows キー");
        EXPECT_EQ(page.text(IDC_HOTKEY_CLEAR), "解除");
        s.cancel();
    });
}

// What the page shows for each form of the stored values, in the registry's profile and in a
// portable copy's file: "Autostart" is on unless 0, absent meaning on for the registry and off
// for the file; a hotkey the program cannot use shows as none.
TEST_F(ExtraPageTest, ShowsEveryStoredFormAsTheProgramTakesIt) {
    const std::optional<std::uint32_t> none;
    struct Autostart {
        std::optional<std::uint32_t> stored;
        bool registryBox, fileBox;
    };
    const Autostart autostarts[] = {
        {none, true, false}, {0, false, false},         {1, true, true},
        {2, true, true},     {0xFFFFFFFFu, true, true},
    };
    struct HotKey {
        const char* what;
        std::optional<std::uint32_t> stored;
        unsigned field; // the control's word: key, and HOTKEYF_ bits in the high byte
        bool win;
    };
    const HotKey hotkeys[] = {
        {"absent", none, 0, false},
        {"0", 0, 0, false},
        {"Ctrl+Alt+K", Stored(VK_K, MOD_CONTROL | MOD_ALT),
         VK_K | (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8, false},
        {"Shift+Win+F5", Stored(VK_F5, MOD_SHIFT | MOD_WIN), VK_F5 | HOTKEYF_SHIFT << 8, true},
        {"Win+K", Stored(VK_K, MOD_WIN), VK_K, true},
        {"Alt+Delete, an extended key", Stored(VK_DELETE_, MOD_ALT),
         VK_DELETE_ | (HOTKEYF_ALT | HOTKEYF_EXT) << 8, false},
        {"MOD_NOREPEAT, unknown here", Stored(VK_K, MOD_CONTROL | 0x4000), 0, false},
        {"an unknown bit", Stored(VK_K, MOD_CONTROL | 0x10), 0, false},
        {"a modifier only", Stored(0x11, MOD_CONTROL), 0, false},
        {"the Windows key only", Stored(VK_LWIN_, MOD_WIN), 0, false},
        {"no key", Stored(0, MOD_CONTROL | MOD_ALT), 0, false},
        {"a code beyond the keys", Stored(0x14B, MOD_CONTROL), 0, false},
        {"no modifier", Stored(VK_K, 0), 0, false},
        {"all bits", 0xFFFFFFFFu, 0, false},
    };
    for (const bool portable : {false, true}) {
        for (size_t i = 0; i < std::max(std::size(autostarts), std::size(hotkeys)); ++i) {
            const Autostart& a = autostarts[i % std::size(autostarts)];
            const HotKey& h = hotkeys[i % std::size(hotkeys)];
            const std::string what =
                std::string(portable ? "file, " : "registry, ") + "Autostart " +
                (a.stored ? std::to_string(*a.stored) : "absent") + ", HotKey " + h.what;
            qm::sim::SimPlatform fresh;
            fresh.user().setUnscriptedHandler([](const std::string& w) { ADD_FAILURE() << w; });
            if (portable) {
                std::string ini;
                if (a.stored)
                    ini += "Autostart=" + std::to_string(*a.stored) + "\r\n";
                if (h.stored)
                    ini += "HotKey=" + std::to_string(*h.stored) + "\r\n";
                fresh.moduleFileName = kPortableExe;
                fresh.files().put(kPortableIni, ini);
            } else {
                if (a.stored)
                    fresh.registry().setDword(kProfileKey, "Autostart", *a.stored);
                if (h.stored)
                    fresh.registry().setDword(kProfileKey, "HotKey", *h.stored);
            }
            CPinlatch20App other;
            other.Attach(fresh);
            ASSERT_TRUE(other.InitInstance()) << what;
            EXPECT_EQ(HotKeyFromStored(h.stored.value_or(0)).vk, h.field & 0xFF) << what;
            fresh.user().onSheet([&](SimSheet& s) {
                ASSERT_TRUE(s.tab(kExtra));
                SimDialog& page = s.page(kExtra);
                EXPECT_EQ(page.checked(IDC_AUTOSTART), portable ? a.fileBox : a.registryBox)
                    << what;
                EXPECT_TRUE(page.enabled(IDC_AUTOSTART)) << what;
                EXPECT_FALSE(page.visible(IDC_AUTOSTART_NOTE)) << what;
                EXPECT_EQ(static_cast<unsigned>(
                              fresh.SendMessage(page.control(IDC_HOTKEY)->id, HKM_GETHOTKEY, 0, 0)),
                          h.field)
                    << what;
                EXPECT_EQ(page.checked(IDC_HOTKEY_WIN), h.win) << what;
                s.cancel();
            });
            fresh.user().pickMenuItem(ID_APP_PROPERTY);
            fresh.tray().rightClick();
            other.m_pMainWnd->DestroyWindow();
            other.ExitInstance();
        }
    }
}

// The page stores at OK what the user changed, in the form the program reads back, and nothing
// at キャンセル or when its tab was never opened: a value left alone stays as it was stored.
TEST_F(ExtraPageTest, OkStoresThePageAndCancelStoresNothing) {
    enum Steps { NoTab, OpenOnly, AutostartOff, TypeCtrlShiftK, WinAndF5, Clear };
    struct Case {
        Steps steps;
        bool ok;
        std::optional<std::uint32_t> autostart, hotkey; // stored afterwards
    };
    const std::optional<std::uint32_t> none;
    const std::uint32_t before = Stored(VK_K, MOD_CONTROL | MOD_ALT);
    const Case cases[] = {
        {NoTab, true, none, before},
        {OpenOnly, true, none, before},
        {AutostartOff, true, 0, before},
        {TypeCtrlShiftK, true, none, Stored(VK_K, MOD_CONTROL | MOD_SHIFT)},
        {WinAndF5, true, none, Stored(VK_F5, MOD_ALT | MOD_WIN)},
        {Clear, true, none, 0},
        {AutostartOff, false, none, before},
        {TypeCtrlShiftK, false, none, before},
        {Clear, false, none, before},
    };
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        const std::string what = "steps " + std::to_string(c.steps) + (c.ok ? " OK" : " Cancel");
        os.registry().erase(kProfileKey, "Autostart");
        os.registry().setDword(kProfileKey, "HotKey", before);
        OpenSheet([&](SimSheet& s) {
            if (c.steps != NoTab) {
                ASSERT_TRUE(s.tab(kExtra));
                SimDialog& page = s.page(kExtra);
                switch (c.steps) {
                case AutostartOff:
                    page.click(IDC_AUTOSTART);
                    break;
                case TypeCtrlShiftK:
                    page.pressHotKey(IDC_HOTKEY, {VK_CONTROL, VK_SHIFT}, VK_K);
                    break;
                case WinAndF5:
                    page.pressHotKey(IDC_HOTKEY, {VK_MENU_}, VK_F5);
                    page.click(IDC_HOTKEY_WIN);
                    break;
                case Clear:
                    page.click(IDC_HOTKEY_CLEAR);
                    EXPECT_EQ(Field(page), 0u) << what;
                    EXPECT_FALSE(page.checked(IDC_HOTKEY_WIN)) << what;
                    break;
                default:
                    break;
                }
                s.tab(0); // leaving the page keeps what it holds
            }
            if (c.ok)
                EXPECT_TRUE(s.ok()) << what;
            else
                s.cancel();
        });
        EXPECT_EQ(os.registry().dword(kProfileKey, "Autostart"), c.autostart) << what;
        EXPECT_EQ(os.registry().dword(kProfileKey, "HotKey"), c.hotkey) << what;
        EXPECT_EQ(ReadHotKeySetting().vk, c.hotkey.value_or(0) & 0xFFFF) << what;
    }
}

// A key without any modifier would be taken from every program's typing: OK refuses it with
// a message, and so does a click on another tab; the sheet stays open on the
// page, nothing is stored. With the Windows key it is a hotkey like any other.
TEST_F(ExtraPageTest, AKeyWithoutModifierIsRefusedAndTheSheetStaysOnThePage) {
    ASSERT_TRUE(Start());
    const std::string text = "キーだけのホットキーは使えません。\nCtrl、Alt、Shift または "
                             "Windows キーと組み合わせてください。";
    OnExtra([&](SimSheet& s, SimDialog& page) {
        page.pressHotKey(IDC_HOTKEY, {}, VK_K);
        EXPECT_EQ(Field(page), VK_K);
        os.user().answerMessageBox(IDOK);
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(s.currentPage(), kExtra);
        os.user().answerMessageBox(IDOK);
        EXPECT_FALSE(s.tab(0));
        EXPECT_EQ(s.currentPage(), kExtra);
        ASSERT_EQ(os.user().messageBoxes().size(), 2u);
        for (const auto& box : os.user().messageBoxes()) {
            EXPECT_EQ(box.text, text);
            EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK | MB_ICONEXCLAMATION));
            EXPECT_EQ(os.topLevel(box.owner), s.window()); // over the sheet
        }
        EXPECT_FALSE(os.registry().dword(kProfileKey, "HotKey"));
        page.click(IDC_HOTKEY_WIN);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(os.registry().dword(kProfileKey, "HotKey"), Stored(VK_K, MOD_WIN));
}

// The box and the user's Run value, with the installer's machine-wide value and without: off
// takes away the user's value naming this program at OK, on writes it; a value naming another
// copy is left alone. While the installer's value starts this program, the box shows on and
// disabled with the line under it, and the page stores nothing of it.
TEST_F(ExtraPageTest, TheBoxDecidesTheUsersRunValueAtOk) {
    struct Case {
        const char* what;
        bool installed;
        bool off;               // "Autostart" 0 stored before the start
        std::string userBefore; // after the start; "" for none
        bool click;
        std::string userAfter;
        std::optional<std::uint32_t> stored;
    };
    const std::string other = "C:\\Tools\\qmoor.exe";
    const Case cases[] = {
        {"on, kept on", false, false, kQuoted, false, kQuoted, std::nullopt},
        {"on, turned off", false, false, kQuoted, true, "<absent>", 0},
        {"on, turned off, another copy's value", false, false, other, true, other, 0},
        {"on, kept on, the value gone meanwhile: the next start writes it", false, false, "", false,
         "<absent>", std::nullopt},
        {"off, turned on", false, true, "", true, kQuoted, 1},
        {"off, turned on, another copy's value replaced", false, true, other, true, kQuoted, 1},
        {"off, kept off, another copy's value", false, true, other, false, other, 0},
        {"installed", true, false, "", false, "<absent>", std::nullopt},
        {"installed, stored off", true, true, "", false, "<absent>", 0},
        {"installed, another copy's value", true, false, other, false, other, std::nullopt},
    };
    for (const Case& c : cases) {
        qm::sim::SimPlatform fresh;
        fresh.moduleFileName = kInstalledExe;
        fresh.user().setUnscriptedHandler([](const std::string& w) { ADD_FAILURE() << w; });
        if (c.installed)
            fresh.registry().setString(kRunKey, "Quillmoor", kQuoted, RegRoot::LocalMachine);
        if (c.off)
            fresh.registry().setDword(kProfileKey, "Autostart", 0);
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance()) << c.what;
        fresh.registry().erase(kRunKey, "Quillmoor");
        if (!c.userBefore.empty())
            fresh.registry().setString(kRunKey, "Quillmoor", c.userBefore);
        fresh.user().onSheet([&](SimSheet& s) {
            ASSERT_TRUE(s.tab(kExtra));
            SimDialog& page = s.page(kExtra);
            EXPECT_EQ(page.checked(IDC_AUTOSTART), c.installed || !c.off) << c.what;
            EXPECT_EQ(page.enabled(IDC_AUTOSTART), !c.installed) << c.what;
            EXPECT_EQ(page.visible(IDC_AUTOSTART_NOTE), c.installed) << c.what;
            EXPECT_EQ(page.text(IDC_AUTOSTART_NOTE), "インストールで全ユーザーに登録済みです。");
            if (c.click)
                page.click(IDC_AUTOSTART);
            EXPECT_TRUE(s.ok()) << c.what;
        });
        fresh.user().pickMenuItem(ID_APP_PROPERTY);
        fresh.tray().rightClick();
        EXPECT_EQ(fresh.registry().string(kRunKey, "Quillmoor").value_or("<absent>"), c.userAfter)
            << c.what;
        EXPECT_EQ(fresh.registry().dword(kProfileKey, "Autostart"), c.stored) << c.what;
        EXPECT_EQ(fresh.registry().openKeys(), 0u) << c.what;
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

// Turned off, no later start writes the value; turned on again, every start writes it as
// before.
TEST_F(ExtraPageTest, TurnedOffNoStartWritesTheValueTurnedOnEveryStartDoes) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(RunValue(), kQuoted);
    OnExtra([&](SimSheet& s, SimDialog& page) {
        page.click(IDC_AUTOSTART);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(RunValue(), "<absent>");
    Restart();
    EXPECT_EQ(RunValue(), "<absent>");
    OnExtra([&](SimSheet& s, SimDialog& page) {
        EXPECT_FALSE(page.checked(IDC_AUTOSTART));
        page.click(IDC_AUTOSTART);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(RunValue(), kQuoted);
    os.registry().erase(kRunKey, "Quillmoor");
    Restart();
    EXPECT_EQ(RunValue(), kQuoted);
    EXPECT_EQ(os.registry().dword(kProfileKey, "Autostart"), 1u);
}

// A portable copy writes no Run value until the user turns the box on; its choice goes into
// qmoor.ini, and the registry holds nothing of the copy but that one value.
TEST_F(ExtraPageTest, APortableCopyWritesTheRunValueOnlyWhileTheBoxIsOn) {
    os.moduleFileName = kPortableExe;
    os.files().put(kPortableIni, "");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(os.registry().keyExists(kRunKey));
    OnExtra([&](SimSheet& s, SimDialog& page) {
        EXPECT_FALSE(page.checked(IDC_AUTOSTART));
        page.click(IDC_AUTOSTART);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(os.files().get(kPortableIni), "Count=0\r\nDoubleClick=0\r\nAutostart=1\r\n");
    EXPECT_EQ(RunValue(), kPortableExe);
    os.registry().erase(kRunKey, "Quillmoor");
    Restart();
    EXPECT_EQ(RunValue(), kPortableExe);
    OnExtra([&](SimSheet& s, SimDialog& page) {
        page.click(IDC_AUTOSTART);
        EXPECT_TRUE(s.ok());
    });
    EXPECT_EQ(RunValue(), "<absent>");
    Restart();
    EXPECT_EQ(RunValue(), "<absent>");
    EXPECT_FALSE(os.registry().keyExists("Software\\Velkor"));
    EXPECT_EQ(os.registry().valueNames(kRunKey), std::vector<std::string>{});
}

// The stored form: the key in the low word, RegisterHotKey's modifiers in the high word.
TEST(HotKeyStore, OnlyUsableCombinationsComeBack) {
    const struct {
        std::uint32_t stored;
        unsigned vk, modifiers;
    } cases[] = {
        {Stored(VK_K, MOD_CONTROL | MOD_ALT), VK_K, MOD_CONTROL | MOD_ALT},
        {Stored(0xFE, MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN), 0xFE, 0xF},
        {Stored(VK_K, MOD_WIN), VK_K, MOD_WIN},
        {0, 0, 0},
        {Stored(VK_K, 0), 0, 0},
        {Stored(VK_K, 0x10), 0, 0},
        {Stored(VK_K, 0x4002), 0, 0},
        {Stored(0xFF, MOD_ALT), 0, 0},
        {Stored(0x100 | VK_K, MOD_ALT), 0, 0},
        {Stored(0, MOD_ALT), 0, 0},
    };
    for (const auto& c : cases) {
        const HotKeySetting got = HotKeyFromStored(c.stored);
        EXPECT_EQ(got.vk, c.vk) << std::hex << c.stored;
        EXPECT_EQ(got.modifiers, c.modifiers) << std::hex << c.stored;
        if (got.vk != 0) {
            EXPECT_EQ(StoredHotKey(got), c.stored);
        }
    }
    for (unsigned vk :
         {0x10u, 0x11u, 0x12u, 0x5Bu, 0x5Cu, 0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u})
        EXPECT_EQ(HotKeyFromStored(Stored(vk, MOD_CONTROL)).vk, 0u) << vk;
    EXPECT_EQ(StoredHotKey({}), 0u);
}

TEST_F(AppTest, HotKeyTextNamesTheModifiersAndTheKeyAsTheLayoutDoes) {
    ASSERT_TRUE(Start());
    const struct {
        HotKeySetting key;
        const char* text;
    } cases[] = {
        {{VK_K, MOD_CONTROL | MOD_ALT}, "Ctrl+Alt+K"},
        {{VK_F5, MOD_SHIFT | MOD_WIN}, "Shift+Win+F5"},
        {{'7', MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN}, "Ctrl+Alt+Shift+Win+7"},
        {{VK_DELETE_, MOD_CONTROL}, "Ctrl+Delete"}, // the key beside Enter, not Num Del
        {{0x21, MOD_ALT}, "Alt+Page Up"},
        {{0x20, MOD_WIN}, "Win+Space"},
        {{0xE8, MOD_CONTROL}, "Ctrl+VK 0xE8"}, // a code the layout has no name for
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotKeyText(c.key), CString(c.text)) << c.text;
}

// The simulated hot key control as the user types into it: the keys held with a key are its
// modifiers, the Windows keys are none of them, a modifier alone changes nothing, Backspace
// alone clears it; each change is one EN_CHANGE, the program's own HKM_SETHOTKEY none.
TEST_F(ExtraPageTest, TheSimulatedHotKeyControlTakesKeysAsWindowsDoes) {
    ASSERT_TRUE(Start());
    OnExtra([&](SimSheet&, SimDialog& page) {
        const qm::WinId field = page.control(IDC_HOTKEY)->id;
        const auto changes = [&] {
            size_t n = 0;
            for (const auto& m : os.messageLog())
                n += m.msg == WM_COMMAND && m.l == static_cast<qm::MsgL>(field) &&
                     (m.w >> 16) == EN_CHANGE;
            return n;
        };
        const size_t start = changes();
        page.pressHotKey(IDC_HOTKEY, {VK_CONTROL, VK_LWIN_}, VK_K);
        EXPECT_EQ(Field(page), VK_K | HOTKEYF_CONTROL << 8);
        page.pressHotKey(IDC_HOTKEY, {VK_MENU_, VK_SHIFT}, VK_DELETE_);
        EXPECT_EQ(Field(page), VK_DELETE_ | (HOTKEYF_ALT | HOTKEYF_SHIFT | HOTKEYF_EXT) << 8);
        page.pressHotKey(IDC_HOTKEY, {VK_CONTROL}, VK_SHIFT);
        EXPECT_EQ(Field(page), VK_DELETE_ | (HOTKEYF_ALT | HOTKEYF_SHIFT | HOTKEYF_EXT) << 8);
        page.pressHotKey(IDC_HOTKEY, {}, 0x08);
        EXPECT_EQ(Field(page), 0u);
        EXPECT_EQ(changes() - start, 3u);
        os.SendMessage(field, 0x0401 /* HKM_SETHOTKEY */, VK_K, 0);
        EXPECT_EQ(Field(page), VK_K);
        EXPECT_EQ(changes() - start, 3u);
    });
}

} // namespace

namespace {

// The start reads the choice with the other options, in the one read of the profile that it
// makes for the list, its first turn of the loop included: the profile file of a portable copy
// is read once, and the registry's profile key is opened once.
TEST_F(ExtraPageTest, TheStartReadsTheChoiceWithTheOtherOptions) {
    for (const bool portable : {false, true}) {
        qm::sim::SimPlatform fresh;
        if (portable) {
            fresh.moduleFileName = kPortableExe;
            fresh.files().put(kPortableIni, "Autostart=1\r\nCount=0\r\n");
        }
        fresh.registry().setDword(kProfileKey, "Count", 0);
        fresh.registry().resetCalls();
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        fresh.pump();
        if (portable) {
            EXPECT_EQ(fresh.files().calls().reads, 1u);
            EXPECT_EQ(fresh.registry().calls().opens, 2u); // the Run keys only
        } else {
            // The profile key, and the two Run keys.
            EXPECT_EQ(fresh.registry().calls().opens, 3u);
        }
        EXPECT_EQ(fresh.registry().string(kRunKey, "Quillmoor").value_or("<absent>"),
                  portable ? kPortableExe : kQuoted);
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

} // namespace

namespace {

// The folder box: off while the value is absent, stored at OK only when changed, nothing at
// キャンセル; the view takes it on after the OK, with the folder entry as a submenu.
TEST_F(ExtraPageTest, TheFolderBoxIsStoredAtOkAndTheMenuFollowsIt) {
    os.folders().add(R"(C:\Docs\a.txt)");
    StoreEntries({{"Docs", R"(C:\Docs)", ""}});
    ASSERT_TRUE(Start());
    os.pump();
    const struct {
        bool click, ok;
        std::optional<std::uint32_t> stored; // afterwards
        bool submenu;
    } cases[] = {
        {false, true, std::nullopt, false},
        {true, false, std::nullopt, false},
        {true, true, 1u, true},
        {false, true, 1u, true},
        {true, true, 0u, false},
    };
    for (const auto& c : cases) {
        const std::optional<std::uint32_t> before = os.registry().dword(kProfileKey, "FolderMenus");
        OnExtra([&](SimSheet& s, SimDialog& page) {
            EXPECT_EQ(page.checked(IDC_FOLDER_MENUS), before.value_or(0) != 0);
            if (c.click)
                page.click(IDC_FOLDER_MENUS);
            if (c.ok) {
                EXPECT_TRUE(s.ok());
            }
        });
        os.pump();
        // The entries' icons tell which of them are folders.
        os.icons().finishAll();
        os.pump();
        EXPECT_EQ(os.registry().dword(kProfileKey, "FolderMenus"), c.stored);
        os.user().onMenu([&](const qm::sim::SimShownMenu& shown) -> unsigned {
            EXPECT_EQ(shown.items.at(0).submenu != 0, c.submenu);
            return 0;
        });
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        os.pump();
    }
}

} // namespace
