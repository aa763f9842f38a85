// The icon's tip and the popup menus, with the real pointer on the icon in Wine's taskbar:
// while a menu is open no tip shows, however long the pointer rests on the icon, and once the
// menu has closed the tip is back with the icon's text. And with an empty list a left click
// opens the command menu.
#include "harness.h"

namespace {

using namespace e2e;

// The visible tooltip windows on the screen (the shell's tip is one).
struct Tip {
    HWND window;
    RECT rect;
};
std::vector<Tip> VisibleTips() {
    std::vector<Tip> tips;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); w;
         w = FindWindowExW(nullptr, w, L"tooltips_class32", nullptr)) {
        RECT r{};
        if (IsWindowVisible(w) && GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top)
            tips.push_back({w, r});
    }
    return tips;
}

// The first tip that shows within `timeoutMs`.
std::optional<Tip> WaitTip(int timeoutMs) {
    const double start = TimeNowMs();
    do {
        const std::vector<Tip> tips = VisibleTips();
        if (!tips.empty())
            return tips.front();
        Sleep(20);
    } while (TimeNowMs() - start < timeoutMs);
    return std::nullopt;
}

std::string Describe(const Tip& t) {
    return "tip \"" + TextOf(t.window) + "\" (" + std::to_string(t.rect.left) + "," +
           std::to_string(t.rect.top) + ")-(" + std::to_string(t.rect.right) + "," +
           std::to_string(t.rect.bottom) + ")";
}

// A tip over the menu's rectangle, or within a tip's height of it, at any moment within `ms`.
std::optional<Tip> TipByMenu(HWND menu, int ms) {
    const double start = TimeNowMs();
    do {
        RECT m{};
        GetWindowRect(menu, &m);
        InflateRect(&m, 32, 32);
        for (const Tip& t : VisibleTips()) {
            RECT both{};
            if (IntersectRect(&both, &t.rect, &m))
                return t;
        }
        Sleep(20);
    } while (TimeNowMs() - start < ms);
    return std::nullopt;
}

// The hand does not hold still: the pointer leaves the icon upwards, beside the menu, and comes
// back onto it, as on the way to the menu and back.
void WaverOverIcon(POINT icon) {
    for (int i = 0; i < 3; ++i) {
        MouseInput({icon.x, icon.y - 25}, 0);
        Sleep(60);
        MouseInput({icon.x, icon.y - 1}, 0);
        Sleep(30);
        MouseInput(icon, 0);
        Sleep(120);
    }
}

// The pointer leaves the icon for a while and comes back onto it from beside it, as a hand
// does; the shell then starts its tip's delay afresh.
void PointerOntoIcon(POINT icon) {
    MouseInput({icon.x - 40, icon.y - 200}, 0);
    Sleep(600);
    MouseInput({icon.x - 1, icon.y}, 0);
    Sleep(30);
    MouseInput(icon, 0);
}

// The pointer comes onto the icon from above and, when `rest`, waits there until the tip
// shows; then a click of `down`/`up` opens a menu. Without the wait the click comes before the
// shell's delay for the tip has run out.
HWND MenuOnIcon(const Qmoor& q, POINT icon, DWORD down, DWORD up, bool rest,
                const std::string& what, bool* tipBefore) {
    PointerOntoIcon(icon);
    *tipBefore = rest ? WaitTip(4000).has_value() : !VisibleTips().empty();
    Screenshot("tip-before-" + what);
    if (!rest)
        Sleep(100);
    RealClick(icon, down, up);
    return WaitForMenu(q.process, 3000);
}

// The pointer comes onto the icon again and rests there: the tip shows, with the icon's text.
void TipIsBack(POINT icon, const std::string& what) {
    PointerOntoIcon(icon);
    const std::optional<Tip> back = WaitTip(4000);
    Screenshot("tip-after-" + what);
    Require(back.has_value(), "the tip shows again once the menu has closed (" + what + ")");
    CheckEq(TextOf(back->window), "Quillmoor", "the tip's text after the menu (" + what + ")");
    MouseInput({icon.x - 40, icon.y - 200}, 0);
}

// While the menu is open the pointer rests on the icon where it was, then wavers over it and
// rests again, each time far longer than the shell's delay for its tip (about half a second, a
// second after a click under Wine): no tip comes over or beside the menu. A tip that showed
// already when a menu opened without a press (`tipShowing`) is Wine's to take down: its shell
// leaves the window up until the pointer moves, but the icon has no text for it by then.
void NoTipWhileOpen(HWND menu, POINT icon, const std::string& what, bool tipShowing = false) {
    const std::optional<Tip> still = TipByMenu(menu, 1600);
    Screenshot("tip-menu-" + what);
    // On a loaded machine the shell's tip may come up in the moment of the click itself, before
    // the menu has taken its text away: then too the window stays, blank.
    if (still && (tipShowing || TextOf(still->window).empty())) {
        Note("Wine keeps up the tip that showed before the menu opened: " + Describe(*still));
        CheckEq(TextOf(still->window), "", "the text of that tip while the menu is open");
    } else {
        Check(!still, "no tip by the open menu of the " + what +
                          " while the pointer rests: " + (still ? Describe(*still) : ""));
    }
    WaverOverIcon(icon);
    const std::optional<Tip> wavered = TipByMenu(menu, 1600);
    if (wavered)
        Screenshot("tip-menu-wavered-" + what);
    // A loaded machine's shell may keep that blank window up through the wavering as well; a
    // tip with any text is one that came while the menu was open.
    if (wavered && TextOf(wavered->window).empty())
        Note("Wine still keeps up the blank tip after the pointer wavered: " + Describe(*wavered));
    else
        Check(!wavered, "no tip by the open menu of the " + what +
                            " after the pointer wavered: " + (wavered ? Describe(*wavered) : ""));
}

void TipAndMenu(const std::string& what, DWORD down, DWORD up, bool rest) {
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    Sleep(300);
    bool tipBefore = false;
    HWND menu = MenuOnIcon(q, icon, down, up, rest, what, &tipBefore);
    if (rest)
        Check(tipBefore, "the tip shows while the pointer rests on the icon (" + what + ")");
    else
        Check(!tipBefore, "no tip yet when the button goes down (" + what + ")");
    Require(menu != nullptr, "the " + what + " opens the menu");
    NoTipWhileOpen(menu, icon, what);
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "the menu closes with Esc");
    TipIsBack(icon, what);
    ExitQmoor(q);
}

void OneEntry() {
    WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", 1);
    WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name0", "entry 0");
    WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File0", HelperExe("qmmarker.exe"));
    WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder0", TempPath());
}

void TipQuickRightClick() {
    TipAndMenu("quick-right-click", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, false);
}

void TipQuickLeftClick() {
    OneEntry();
    TipAndMenu("quick-left-click", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, false);
}

void TipShownThenRightClick() {
    TipAndMenu("right-click-after-tip", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, true);
}

void TipShownThenLeftClick() {
    OneEntry();
    TipAndMenu("left-click-after-tip", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, true);
}

// No entry yet: a real left click on the icon shows the command menu, whose settings item is
// where a list begins; a double click starts nothing and leaves no menu.
void EmptyListLeftClick() {
    // The real clicks leave the pointer on the icon; later tests that only set the cursor
    // would then get the icon's place from Wine: the pointer goes away by real input, however
    // this test ends.
    struct Away {
        ~Away() { MouseInput({512, 300}, 0); }
    } away;
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    Sleep(300);
    RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    HWND menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "a left click with an empty list opens a menu");
    Screenshot("empty-list-left-click");
    RECT r{};
    GetWindowRect(menu, &r);
    const int rows = (r.bottom - r.top) / GetSystemMetrics(SM_CYMENU);
    Check(rows >= 2 && rows < 6,
          "a menu of three items, " + std::to_string(r.bottom - r.top) + " pixels high");
    // Its P is the settings item: the sheet opens, where a list is made.
    MenuKey(menu, 'P');
    HWND sheet = WaitForDialog(q.process, 5000);
    Require(sheet != nullptr, "P in that menu opens the settings sheet: it is the command menu");
    ClickButton(sheet, IDCANCEL);
    Check(WaitWindowGone(sheet, 5000), "the sheet closes with Cancel");
    // Esc closes the menu of another click. A press within the double-click time of the first
    // one makes a double click in the shell's eyes, however quickly the sheet came and went:
    // the next click waits that time out.
    Sleep(GetDoubleClickTime() + 100);
    RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "the next left click opens it again");
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "the menu closes with Esc");
    Sleep(GetDoubleClickTime() + 300);

    // A double click: the first click's menu, which the second press closes; nothing else.
    RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    Sleep(GetDoubleClickTime() / 4 > 60 ? GetDoubleClickTime() / 4 : 60);
    RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    Sleep(GetDoubleClickTime() + 400);
    HWND left = VisibleMenuOf(q.process.pid);
    Check(left == nullptr, "a double click with an empty list leaves no menu open");
    if (left) {
        MenuKey(left, VK_ESCAPE);
        WaitMenuClosed(left, 3000);
    }
    Check(!WaitForDialog(q.process, 0), "no message box, no sheet");
    CheckEq(ReadMarker().size(), 0, "nothing started");
    ExitQmoor(q);
}

// The context-menu key on the icon (as the shell tells of it to a version-4 icon) while the
// pointer rests there and the tip shows: no press has popped the tip. No tip comes once the
// pointer has moved, and the tip comes back after the menu.
void TipShownThenContextKey() {
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    Sleep(300);
    PointerOntoIcon(icon);
    Check(WaitTip(4000).has_value(), "the tip shows while the pointer rests on the icon");
    PostMessageW(q.view, kTrayMessage, MAKEWPARAM(icon.x, icon.y),
                 MAKELPARAM(WM_CONTEXTMENU, kTrayIconId));
    HWND menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "the context-menu key opens the command menu");
    NoTipWhileOpen(menu, icon, "context-key", true);
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "the menu closes with Esc");
    TipIsBack(icon, "context-key");
    ExitQmoor(q);
}

const Test kTests[] = {
    {"tray.tip_shown_then_context_key", TipShownThenContextKey},
    {"tray.tip_quick_right_click", TipQuickRightClick},
    {"tray.tip_quick_left_click", TipQuickLeftClick},
    {"tray.tip_shown_then_right_click", TipShownThenRightClick},
    {"tray.tip_shown_then_left_click", TipShownThenLeftClick},
    {"tray.empty_list_left_click", EmptyListLeftClick},
};
Registrar registrar(kTests);

} // namespace
