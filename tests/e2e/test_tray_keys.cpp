// The tray icon from the keyboard on the real program: the shell's keyboard notifications,
// posted to the view in the form the version-4 protocol gives them, open the menus at the
// icon; the shell's second word on a gesture opens no second menu; and what Wine's own
// notification area sends for real clicks, on an icon of this runner and on the program's.
#include "harness.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;

// A notification as the shell sends it to an icon of version 4: the event and the icon's id
// in lParam, the anchor's screen position in wParam.
void PostNotification(HWND view, UINT event, POINT anchor) {
    PostMessageW(view, kTrayMessage,
                 MAKEWPARAM(static_cast<WORD>(anchor.x), static_cast<WORD>(anchor.y)),
                 MAKELPARAM(event, kTrayIconId));
}

constexpr int kEntries = 8;

bool IsItemMenu(HWND menu) {
    // Menu items cannot be read from another process under Wine; the item menu's eight
    // entries make it much taller than the command menu's three items.
    RECT r{};
    GetWindowRect(menu, &r);
    return r.bottom - r.top > 11 * GetSystemMetrics(SM_CYMENU) / 2;
}

std::string Where(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool TopRightAt(HWND menu, POINT p) {
    RECT r{};
    GetWindowRect(menu, &r);
    return std::abs(r.right - p.x) <= 3 && std::abs(r.top - p.y) <= 3;
}

// Entries that start the marker program.
void WriteEntries() {
    const std::string marker = HelperExe("qmmarker.exe");
    const std::string temp = DirectoryOf(marker);
    std::vector<Slot> slots;
    for (int i = 0; i < kEntries; ++i)
        slots.push_back({"entry " + std::to_string(i), marker, temp});
    WriteSlots(slots);
}

// Sequences of notifications posted to the view, each with the menu it must open (once), and
// where: at the anchor for the keyboard, at the cursor for the mouse.
void KeyboardNotifications() {
    WriteEntries();
    Qmoor q = LaunchQmoor();

    const POINT cursor = {420, 380};
    const POINT anchor = {900, 260};
    const int dct = static_cast<int>(GetDoubleClickTime());
    const struct {
        const char* what;
        std::function<void()> post;
        bool items;
        bool atAnchor;

    } cases[] = {
        {"Enter: NIN_KEYSELECT twice",
         [&] {
             PostNotification(q.view, NIN_KEYSELECT, anchor);
             PostNotification(q.view, NIN_KEYSELECT, anchor);
         },
         true, true},
        {"Space: NIN_KEYSELECT once", [&] { PostNotification(q.view, NIN_KEYSELECT, anchor); },
         true, true},
        {"Shift+F10: WM_CONTEXTMENU", [&] { PostNotification(q.view, WM_CONTEXTMENU, anchor); },
         false, true},
        {"a right click: the bare WM_RBUTTONUP, then the shell's WM_CONTEXTMENU",
         [&] {
             PostTray(q.view, WM_RBUTTONDOWN);
             PostTray(q.view, WM_RBUTTONUP);
             PostNotification(q.view, WM_CONTEXTMENU, cursor);
         },
         false, false},
        {"a left click: the bare WM_LBUTTONUP, then the shell's NIN_SELECT",
         [&] {
             PostTray(q.view, WM_LBUTTONDOWN);
             PostTray(q.view, WM_LBUTTONUP);
             PostNotification(q.view, NIN_SELECT, cursor);
         },
         true, false},
    };
    bool shot = false;
    for (const auto& c : cases) {
        const std::string what = c.what;
        PlacePointer(cursor);
        const double start = TimeNowMs();
        c.post();
        HWND menu = WaitForMenu(q.process, 5000);
        const double elapsed = TimeNowMs() - start;
        Require(menu != nullptr, "a menu opens for " + what);
        Check(IsItemMenu(menu) == c.items,
              (c.items ? "the item menu" : "the command menu") + std::string(" for ") + what);
        Check(elapsed < dct, "the menu comes at once for " + what + ", after " +
                                 std::to_string(static_cast<int>(elapsed)) + " ms");
        // The keyboard's menu with its top right corner at the icon, a click's beside it.
        const POINT at = c.atAnchor ? anchor : cursor;
        Check(c.atAnchor ? TopRightAt(menu, at) : MenuBesideClick(menu, at),
              what + ": the menu " + (c.atAnchor ? "with its top right corner at (" : "beside (") +
                  std::to_string(at.x) + "," + std::to_string(at.y) + "), but it spans " +
                  Where(menu));
        if (!shot && c.atAnchor) {
            Screenshot("item-menu-from-keyboard");
            shot = true;
        }
        // Keyboard-navigable as ever.
        MenuKey(menu, VK_ESCAPE);
        Require(WaitMenuClosed(menu, 3000), "the menu closes with Esc, " + what);
        HWND second = WaitForMenu(q.process, 2 * dct + 300);
        Check(second == nullptr, "no second menu for " + what);
        if (second) {
            MenuKey(second, VK_ESCAPE);
            WaitMenuClosed(second, 3000);
        }
    }

    // Enter, Down, Enter: the first entry starts from the keyboard-opened menu.
    PostNotification(q.view, NIN_KEYSELECT, anchor);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "item menu opens on Enter");
    MenuKey(menu, VK_DOWN);
    MenuKey(menu, VK_RETURN);
    const double deadline = TimeNowMs() + 5000;
    while (ReadMarker().empty() && TimeNowMs() < deadline)
        Sleep(20);
    CheckEq(ReadMarker().size(), 1, "the entry chosen with Down, Enter started");
    ExitQmoor(q);
}

// ---- Wine's notification area ----------------------------------------------------------

bool WaitIcon(POINT* centre, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        if (IconAt(CaptureNotificationArea(), centre))
            return true;
        if (TimeNowMs() > deadline)
            return false;
        Sleep(50);
    }
}

void MouseButton(POINT at, DWORD down, DWORD up) {
    SetCursorPos(at.x, at.y);
    INPUT clicks[2] = {};
    for (INPUT& in : clicks) {
        in.type = INPUT_MOUSE;
        in.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    clicks[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | down;
    clicks[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | up;
    SendInput(2, clicks, sizeof(INPUT));
}

// The pointer moved away from the notification area for real. Left resting on a tray icon,
// it makes the next GetCursorPos of another process under Wine report the icon's place for a
// while, whatever SetCursorPos said since.
void MouseAway() {
    PlacePointer({512, 300});
    Sleep(200);
}

constexpr UINT kProbeMessage = WM_APP + 7;
std::vector<std::pair<WPARAM, LPARAM>>* g_probeLog = nullptr;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kProbeMessage && g_probeLog) {
        g_probeLog->push_back({w, l});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

// Pumps the runner's own messages for a while and tells what the probe icon heard, moves
// left out.
std::vector<UINT> Heard(std::vector<std::pair<WPARAM, LPARAM>>& log, int ms, std::string* text) {
    const double deadline = TimeNowMs() + ms;
    MSG msg;
    while (TimeNowMs() < deadline) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    std::vector<UINT> events;
    text->clear();
    for (const auto& [w, l] : log) {
        const UINT event = LOWORD(l);
        if (event == WM_MOUSEMOVE)
            continue;
        events.push_back(event);
        *text += (text->empty() ? "" : ", ") + TrayEventName(event) + " (id " +
                 std::to_string(HIWORD(l)) + ", at " + std::to_string(GET_X_LPARAM(w)) + "," +
                 std::to_string(GET_Y_LPARAM(w)) + ")";
    }
    log.clear();
    return events;
}

bool Contains(const std::vector<UINT>& events, UINT event) {
    for (UINT e : events)
        if (e == event)
            return true;
    return false;
}

// What Wine's notification area sends to an icon of version 4 for real mouse clicks and for
// keys pressed while the taskbar has the focus; then the program's own icon clicked for real
// opens each menu once.
void WineShellNotifications() {
    std::vector<std::pair<WPARAM, LPARAM>> log;
    g_probeLog = &log;
    WNDCLASSW cls{};
    cls.lpfnWndProc = ProbeProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"QmTrayProbe";
    RegisterClassW(&cls);
    HWND probe = CreateWindowW(L"QmTrayProbe", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                               nullptr, cls.hInstance, nullptr);
    Require(probe != nullptr, "probe window created");

    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = probe;
    nid.uID = 7;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = kProbeMessage;
    nid.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcscpy(nid.szTip, L"probe");
    Require(Shell_NotifyIconW(NIM_ADD, &nid), "probe icon added");
    nid.uVersion = NOTIFYICON_VERSION_4;
    Check(Shell_NotifyIconW(NIM_SETVERSION, &nid) != FALSE, "Wine's shell takes version 4");
    POINT icon{};
    Require(WaitIcon(&icon, 3000), "the probe icon shows in the notification area");
    Note("probe icon at " + std::to_string(icon.x) + "," + std::to_string(icon.y));

    std::string text;
    MouseButton(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    std::vector<UINT> left = Heard(log, 800, &text);
    Note("Wine's shell, left click on a version-4 icon: " + text);
    Check(Contains(left, WM_LBUTTONUP), "a real left click gives WM_LBUTTONUP");
    MouseButton(icon, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    std::vector<UINT> right = Heard(log, 800, &text);
    Note("Wine's shell, right click on a version-4 icon: " + text);
    Check(Contains(right, WM_RBUTTONUP), "a real right click gives WM_RBUTTONUP");

    // Wine knows no Win+B; the nearest a user comes is the taskbar in the foreground, then
    // the arrow keys, Enter, Space and the context-menu key.
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    SetForegroundWindow(tray);
    Sleep(200);
    for (WORD vk : {VK_LEFT, VK_RIGHT, VK_RETURN, VK_SPACE, VK_APPS})
        KeyInput(vk);
    std::vector<UINT> keys = Heard(log, 800, &text);
    Note("Wine's shell, keys with the taskbar in the foreground: " +
         (text.empty() ? std::string("nothing") : text));
    MouseAway();
    Shell_NotifyIconW(NIM_DELETE, &nid);
    DestroyWindow(probe);
    g_probeLog = nullptr;
    Sleep(500);

    // The program's own icon, clicked for real, once it is the only one.
    WriteEntries();
    Qmoor q = LaunchQmoor();
    POINT own{};
    Sleep(500);
    Require(WaitIcon(&own, 3000), "qmoor.exe's icon shows");
    Note("qmoor.exe's icon at " + std::to_string(own.x) + "," + std::to_string(own.y));
    const int dct = static_cast<int>(GetDoubleClickTime());
    const struct {
        const char* what;
        DWORD down, up;
        bool items;
    } clicks[] = {
        {"a real right click", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, false},
        {"a real left click", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, true},
    };
    for (const auto& c : clicks) {
        const std::string what = c.what;
        MouseButton(own, c.down, c.up);
        HWND menu = WaitForMenu(q.process, 5000);
        Require(menu != nullptr, "a menu opens on " + what + " on qmoor.exe's icon");
        Check(IsItemMenu(menu) == c.items,
              what + " opens the " + (c.items ? "item" : "command") + " menu");
        MenuKey(menu, VK_ESCAPE);
        Require(WaitMenuClosed(menu, 3000), "menu closes with Esc after " + what);
        HWND second = WaitForMenu(q.process, 2 * dct + 300);
        Check(second == nullptr, "no second menu after " + what);
        if (second) {
            MenuKey(second, VK_ESCAPE);
            WaitMenuClosed(second, 3000);
        }
    }
    MouseAway();
    ExitQmoor(q);
}

// ---- the menus' theme ----------------------------------------------------------------------

// With apps set to the dark theme, both menus still open, show and start entries. What the
// program may ask of this Wine is noted: the build it reports and uxtheme's ordinals 135
// (SetPreferredAppMode) and 136 (FlushMenuThemes), which the program looks up only from build
// 17763 on (Wine 8's prefix says Windows 7, build 7601; Wine 10's Windows 10, build 19043).
void DarkMenus() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto get = reinterpret_cast<GetVersion>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    Require(get && get(&version) == 0, "RtlGetVersion answers");
    HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
    const bool both = uxtheme && GetProcAddress(uxtheme, MAKEINTRESOURCEA(135)) &&
                      GetProcAddress(uxtheme, MAKEINTRESOURCEA(136));
    Note("Wine " + WineVersion() + ": Windows " + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + " build " +
         std::to_string(version.dwBuildNumber) + "; uxtheme's ordinals 135 and 136 " +
         (both ? "both there" : "not both there") +
         (version.dwBuildNumber >= 17763 ? ", so the program asks for the dark mode"
                                         : ", and the program looks for none of them"));
    HKEY key = nullptr;
    const wchar_t* personalize =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    Require(RegCreateKeyExW(HKEY_CURRENT_USER, personalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS,
            "the theme's key opens");
    const DWORD dark = 0;
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dark),
                   sizeof dark);
    WriteEntries();
    DeleteFileW(Wide(MarkerFile()).c_str());
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    const bool shown = WaitTrayIcons(1, &icons, 5000);
    Check(shown, "qmoor.exe's icon shows, the only one");
    if (shown) {
        const POINT icon = icons[0];
        PlacePointer(icon);
        Sleep(300);
        RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        HWND menu = WaitForMenu(q.process, 3000);
        Check(menu != nullptr && IsItemMenu(menu), "a click opens the item menu, apps dark");
        if (menu) {
            Sleep(300);
            Screenshot("dark-item-menu");
            MenuKey(menu, VK_DOWN);
            MenuKey(menu, VK_RETURN);
            const double deadline = TimeNowMs() + 5000;
            while (ReadMarker().empty() && TimeNowMs() < deadline)
                Sleep(20);
            CheckEq(ReadMarker().size(), 1, "the entry chosen from the dark item menu started");
        }
        Sleep(GetDoubleClickTime() + 200);
        RealClick(icon, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        menu = WaitForMenu(q.process, 3000);
        Check(menu != nullptr && !IsItemMenu(menu), "a right click opens the command menu");
        if (menu) {
            Sleep(300);
            Screenshot("dark-command-menu");
            MenuKey(menu, VK_ESCAPE);
            WaitMenuClosed(menu, 3000);
        }
        MouseAway();
    }
    ExitQmoor(q);
    RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
}

const Test kTests[] = {
    {"tray.dark_menus", DarkMenus},
    {"tray.keyboard_notifications", KeyboardNotifications},
    {"tray.wine_shell_notifications", WineShellNotifications},
};
Registrar registrar(kTests);

} // namespace
