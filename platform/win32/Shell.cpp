#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"
#include "platform/win32/Marks.h"

#include <cstring>

namespace qm {

namespace {

// ---- the tray icon's anchor ---------------------------------------------------------------

// The program's tray icon as the shell knows it, and where its last callback came from. The
// settings sheet opens on the icon's monitor once the user has used the icon; before that (the
// sheet that opens at start-up) on the pointer's.
struct TrayAnchor {
    HWND window = nullptr;
    UINT id = 0;
    UINT message = 0;
    UINT version = 0;
    bool heard = false;
    POINT at{};
};
TrayAnchor g_tray;

void NoteTrayIcon(unsigned op, const TrayIcon& icon) {
    const HWND window = As<HWND>(icon.window);
    const bool same = window == g_tray.window && icon.id == g_tray.id;
    switch (op) {
    case NIM_ADD:
    case NIM_MODIFY:
        if (icon.flags & NIF_MESSAGE) {
            if (!same) {
                g_tray = TrayAnchor{};
            }
            g_tray.window = window;
            g_tray.id = icon.id;
            g_tray.message = icon.callbackMessage;
        }
        break;
    case NIM_SETVERSION:
        if (same) {
            g_tray.version = icon.version;
        }
        break;
    case NIM_DELETE:
        if (same) {
            g_tray = TrayAnchor{};
        }
        break;
    default:
        break;
    }
}

// Windows 7 and later tell where an icon is. Inlined into its two callers: a little more code,
// but no unwind entry of its own, and the unwind tables are nearer their budget than the code.
[[gnu::always_inline]] inline bool IconRect(HWND window, UINT id, RECT* r) {
    const auto getRect = Shell().notifyIconGetRect;
    NOTIFYICONIDENTIFIER icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = id;
    return getRect != nullptr && SUCCEEDED(getRect(&icon, r)) && r->right > r->left &&
           r->bottom > r->top;
}

} // namespace

void NoteTrayCallback(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == 0 || msg != g_tray.message || hwnd != g_tray.window) {
        return;
    }
    // From version 4 on the shell says where the event was; before, it was where the pointer was.
    const DWORD pos = g_tray.version >= 4 ? static_cast<DWORD>(w) : GetMessagePos();
    g_tray.at = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    g_tray.heard = true;
    // The event is lParam's low word from version 4 on, before that all of lParam.
    MarkInput("tray", LOWORD(l), g_tray.at.x, g_tray.at.y, GetTickCount());
}

HMONITOR SheetMonitor() {
    if (g_tray.heard) {
        // The icon's own place, or else the place of its last event.
        RECT r{};
        if (IconRect(g_tray.window, g_tray.id, &r)) {
            return MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
        }
        return MonitorFromPoint(g_tray.at, MONITOR_DEFAULTTONEAREST);
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    return MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST);
}

// ---- shell --------------------------------------------------------------------------------

ScreenRect Win32Platform::MonitorArea(int x, int y) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromPoint({x, y}, MONITOR_DEFAULTTONEAREST), &info))
        return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return ToScreen(info.rcMonitor);
}

bool Win32Platform::NotifyIconRect(WinId window, unsigned id, ScreenRect* rect) {
    RECT r{};
    if (!IconRect(As<HWND>(window), id, &r))
        return false;
    *rect = ToScreen(r);
    return true;
}

bool Win32Platform::NotifyIcon(unsigned op, const TrayIcon& icon) {
    NoteTrayIcon(op, icon);
    // The caller's record size describes the caller's record; the shell must be told ours.
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = As<HWND>(icon.window);
    nid.uID = icon.id;
    nid.uFlags = icon.flags;
    // An icon of version 4 shows its tip only when asked to; for older ones the flag means
    // nothing, so a tip given is always a tip shown. An empty text turns the tip off.
    if ((icon.flags & NIF_TIP) && !icon.tip.empty()) {
        nid.uFlags |= NIF_SHOWTIP;
    }
    nid.uVersion = icon.version;
    nid.uCallbackMessage = icon.callbackMessage;
    nid.hIcon = As<HICON>(icon.icon);
    // The same layout; the shell reads it only with NIF_GUID.
    static_assert(sizeof(nid.guidItem) == sizeof(icon.guid), "a GUID in the system's layout");
    std::memcpy(&nid.guidItem, &icon.guid, sizeof(nid.guidItem));
    const std::wstring tip = Widen(icon.tip);
    const std::size_t room = sizeof(nid.szTip) / sizeof(nid.szTip[0]) - 1;
    std::memcpy(nid.szTip, tip.data(), (tip.size() < room ? tip.size() : room) * sizeof(wchar_t));
    if (op == NIM_ADD) {
        Mark("icon-add");
    }
    const bool done = Shell().notifyIcon(op, &nid) != FALSE;
    if (op == NIM_ADD) {
        Mark("icon");
    }
    return done;
}

std::uintptr_t Win32Platform::ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                           const std::string& file,
                                           const std::optional<std::string>& params,
                                           const std::optional<std::string>& dir, int show) {
    EnsureCom();
    MarkInput("start", 0, 0, 0, GetTickCount());
    const std::optional<std::wstring> wverb = Widen(verb);
    const std::optional<std::wstring> wparams = Widen(params);
    const std::optional<std::wstring> wdir = Widen(dir);
    const std::wstring wfile = Widen(file);
    if (!verb) {
        const HINSTANCE result = Shell().execute(As<HWND>(owner), nullptr, wfile.c_str(),
                                                 OrNull(wparams), OrNull(wdir), show);
        return reinterpret_cast<std::uintptr_t>(result);
    }
    // ShellExecute reports a declined elevation prompt like any refusal; only the extended
    // call's last error tells it apart.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = As<HWND>(owner);
    info.lpVerb = OrNull(wverb);
    info.lpFile = wfile.c_str();
    info.lpParameters = OrNull(wparams);
    info.lpDirectory = OrNull(wdir);
    info.nShow = show;
    if (Shell().executeEx(&info))
        return reinterpret_cast<std::uintptr_t>(info.hInstApp);
    if (GetLastError() == ERROR_CANCELLED)
        return ERROR_CANCELLED;
    const std::uintptr_t result = reinterpret_cast<std::uintptr_t>(info.hInstApp);
    // A failure always has a value of 32 or below, even where the shell left none.
    return result > 32 ? SE_ERR_ACCESSDENIED : result;
}

} // namespace qm
