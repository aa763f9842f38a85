#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"
#include "platform/win32/Marks.h"
#include "platform/win32/MenuIcons.h"
#include "platform/win32/SystemLibrary.h"

namespace qm {

// ---- menus --------------------------------------------------------------------------------

MenuId Win32Platform::CreatePopupMenu() {
    return Id(::CreatePopupMenu());
}

bool Win32Platform::AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) {
    // Only a string item's last argument is a text; for the others it is a handle or nothing.
    const bool isText = (flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) == 0;
    const std::wstring wide = Widen(text);
    return AppendMenuW(As<HMENU>(menu), flags, id, isText ? wide.c_str() : nullptr) != FALSE;
}

bool Win32Platform::RemoveMenu(MenuId menu, unsigned position, unsigned flags) {
    return ::RemoveMenu(As<HMENU>(menu), position, flags) != FALSE;
}

bool Win32Platform::SetMenuItemSubmenu(MenuId menu, unsigned id, MenuId submenu) {
    return SetMenuItemIcon(As<HMENU>(menu), id, nullptr, As<HMENU>(submenu));
}

void Win32Platform::ReopenSubmenu(WinId owner) {
    // The menu's loop reads the keyboard's messages of this thread whichever window they are
    // for: Left closes the innermost submenu, Right opens the item that opened it again.
    PostMessageW(As<HWND>(owner), WM_KEYDOWN, VK_LEFT, 0);
    PostMessageW(As<HWND>(owner), WM_KEYDOWN, VK_RIGHT, 0);
}

bool Win32Platform::DestroyMenu(MenuId menu) {
    return ::DestroyMenu(As<HMENU>(menu)) != FALSE;
}

// The press that ends a popup menu's loop.
//
// While a popup menu is tracked, the menu window holds the mouse capture, so a press anywhere
// outside the menu comes to this thread, addressed to the menu window, and not to the window
// under the cursor. Windows documents that a menu's modal loop passes every message it reads
// through the thread's WH_MSGFILTER hooks with the code MSGF_MENU (MessageProc, CallMsgFilter),
// and that a click outside a notification-area menu closes it when the menu's window is in the
// foreground (TrackPopupMenu); it does not say whether the press then also reaches the window
// under the cursor. Wine 8 ends the menu and leaves the press in this thread's queue,
// still addressed to the menu: the shell never hears of it, and a menu opened before the thread
// has read it ends on it once more (the same input time). The release, when it comes after the
// menu has closed, goes to the shell, which tells the icon of a lone button-up. When the menu is
// slow to take the capture, the press goes to the shell instead, and its double click arrives
// inside the menu's loop as a tray notification.
// The hook below sees the press in both systems, notes it and ends the menu itself, so that
// the loop ends on it in every version alike.
namespace {
constexpr ATOM kMenuClassAtom = 0x8000; // #32768, the menus' own window class
struct MenuPressWatch {
    HHOOK hook = nullptr;
    bool seen = false;
    MenuPress press;
    DWORD opened = 0; // when the latest menu opened, on the input's clock
};
// The program tracks its menus on its one GUI thread; the hook itself is that thread's only.
MenuPressWatch t_menuWatch;

bool IsButtonPress(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK MenuFilterProc(int code, WPARAM w, LPARAM l) {
    const MSG* msg = reinterpret_cast<const MSG*>(l);
    // The modifiers of the hotkey that opened the menu, pressed before it opened: with this
    // thread in the foreground they come to its queue, behind the WM_HOTKEY posted for the key
    // that followed them, and the menu's loop reads them only now. They are not the menu's:
    // Alt would close it at once. The loop skips them.
    const WPARAM key = msg ? msg->wParam : 0;
    if (code == MSGF_MENU && msg && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP &&
        ((key >= VK_SHIFT && key <= VK_MENU) || key == VK_LWIN || key == VK_RWIN) &&
        static_cast<LONG>(msg->time - t_menuWatch.opened) <= 0)
        return TRUE;
    if (code == MSGF_MENU && msg && !t_menuWatch.seen && IsButtonPress(msg->message)) {
        // Presses on the menu itself choose items; only one outside every menu window counts.
        // A menu window is of the system's class #32768, whose atom is that number.
        const HWND under = WindowFromPoint(msg->pt);
        const bool onMenu = under && GetClassLongPtrW(under, GCW_ATOM) == kMenuClassAtom;
        if (!onMenu) {
            t_menuWatch.seen = true;
            t_menuWatch.press.message = msg->message;
            t_menuWatch.press.x = msg->pt.x;
            t_menuWatch.press.y = msg->pt.y;
            t_menuWatch.press.time = static_cast<unsigned>(msg->time);
            MarkInput("press", msg->message, msg->pt.x, msg->pt.y, msg->time);
            ::EndMenu();
        }
    }
    return CallNextHookEx(t_menuWatch.hook, code, w, l);
}
} // namespace

bool Win32Platform::TrackPopupMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                                   const ScreenRect* exclude) {
    // A menu's loop inside another's (from a message it dispatched) keeps the outer hook.
    const bool outer = t_menuWatch.hook == nullptr;
    t_menuWatch.seen = false;
    t_menuWatch.opened = GetTickCount();
    if (outer)
        t_menuWatch.hook =
            SetWindowsHookExW(WH_MSGFILTER, MenuFilterProc, nullptr, GetCurrentThreadId());
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    if (exclude)
        params.rcExclude = {exclude->left, exclude->top, exclude->right, exclude->bottom};
    MarkInput("menu", 1, x, y, GetTickCount());
    // The menu's loop takes the keyboard's messages of this thread from its queue, whichever
    // window they are for: a Down waiting there selects the first item as the menu opens.
    if (flags & kTrackSelectFirst)
        PostMessageW(As<HWND>(owner), WM_KEYDOWN, VK_DOWN, 0);
    const bool ok = ::TrackPopupMenuEx(As<HMENU>(menu), flags & ~kTrackSelectFirst, x, y,
                                       As<HWND>(owner), exclude ? &params : nullptr) != FALSE;
    MarkInput("menu", 0, x, y, GetTickCount());
    if (outer && t_menuWatch.hook) {
        UnhookWindowsHookEx(t_menuWatch.hook);
        t_menuWatch.hook = nullptr;
    }
    return ok;
}

bool Win32Platform::MenuEndingPress(MenuPress* press) {
    if (!t_menuWatch.seen)
        return false;
    *press = t_menuWatch.press;
    return true;
}

bool Win32Platform::EndMenu() {
    const bool ended = ::EndMenu() != FALSE;
    // The menu's loop notices the request at its next message; when the menu's window went
    // with its owner, the message that EndMenu posted to it went too, so the loop is woken
    // by one of the thread's own (posted to no window, a message is the thread's).
    ::PostMessageW(nullptr, WM_NULL, 0, 0);
    return ended;
}

int Win32Platform::HighlightedMenuItem(MenuId menu) {
    // Not imported: asked for only while a menu is open, and each import costs the image bytes.
    const auto state =
        Proc<decltype(&GetMenuState)>(GetModuleHandleW(L"user32.dll"), "GetMenuState");
    // GetMenuState answers -1 past the last item.
    for (UINT i = 0;; ++i) {
        const UINT flags = state(As<HMENU>(menu), i, MF_BYPOSITION);
        if (flags == static_cast<UINT>(-1))
            break;
        if (flags & MF_HILITE)
            return static_cast<int>(i);
    }
    return -1;
}

// Wine's menus take MNC_SELECT as they take MNC_IGNORE: they beep and leave the highlight
// where it was. Its HiliteMenuItem moves a popup menu's highlight as the menu's own keys do
// (Windows documents it for menu bars), and Enter then chooses that item; so under Wine the
// selection the owner asked for is made here. Windows does it itself.
void MenuCharAnswered(HWND owner, LPARAM menu, LRESULT answer) {
    if (HIWORD(answer) != MNC_SELECT || !UnderWine())
        return;
    Proc<decltype(&HiliteMenuItem)>(GetModuleHandleW(L"user32.dll"), "HiliteMenuItem")(
        owner, reinterpret_cast<HMENU>(menu), LOWORD(answer), MF_BYPOSITION | MF_HILITE);
}

bool Win32Platform::SameTextForUser(const std::string& a, const std::string& b) {
    // Vista's kernel32 has it; looked up when needed rather than imported, like GetMenuState.
    const auto compare =
        Proc<decltype(&CompareStringEx)>(GetModuleHandleW(L"kernel32.dll"), "CompareStringEx");
    const std::wstring wa = Widen(a), wb = Widen(b);
    return compare(LOCALE_NAME_USER_DEFAULT,
                   NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE, wa.c_str(),
                   static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), nullptr,
                   nullptr, 0) == CSTR_EQUAL;
}

bool Win32Platform::SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) {
    if (!SetMenuItemIcon(As<HMENU>(menu), id, As<HBITMAP>(bitmap)))
        return false;
    if (bitmap < kIconRoom || t_menuWatch.hook == nullptr)
        return true; // nothing new to show, or no menu open
    // A menu that is open shows the icon only when it draws its items again: neither Windows
    // nor Wine does that for a changed item by itself. Every menu window of the desktop is
    // the system's class #32768; another program's is only drawn once more.
    for (HWND open = nullptr;
         (open = FindWindowExW(nullptr, open, MAKEINTATOM(kMenuClassAtom), nullptr));)
        ::RedrawWindow(open, nullptr, nullptr, RDW_INVALIDATE);
    return true;
}

// ---- the menus' theme (MenuTheme.h) ----------------------------------------------------------

namespace {

// The build of the Windows that runs the program, as it is (RtlGetVersion, which no
// compatibility setting of the program changes; GetVersionEx would say 8 for a program that
// declares no later version). Inlined into its one caller: GCC keeps it apart otherwise, at
// the cost of an unwind entry.
[[gnu::always_inline]] inline unsigned WindowsBuild() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto get = Proc<GetVersion>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    return get && get(&version) == 0 && version.dwMajorVersion >= 10 ? version.dwBuildNumber : 0;
}

struct AppModeCalls {
    bool looked = false;
    unsigned build = 0;
    int(WINAPI* preferredAppMode)(int) = nullptr;
    void(WINAPI* flushMenuThemes)() = nullptr;
};

} // namespace

void Win32Platform::SetMenuTheme(MenuTheme theme) {
    static AppModeCalls calls; // the GUI thread's
    if (!calls.looked) {
        calls.looked = true;
        calls.build = WindowsBuild();
        if (calls.build >= kFirstBuildWithAppModes) {
            const HMODULE uxtheme = SystemLibrary(L"uxtheme.dll");
            calls.preferredAppMode =
                Proc<int(WINAPI*)(int)>(uxtheme, MAKEINTRESOURCEA(kUxThemePreferredAppMode));
            calls.flushMenuThemes =
                Proc<void(WINAPI*)()>(uxtheme, MAKEINTRESOURCEA(kUxThemeFlushMenuThemes));
        }
    }
    const int mode = AppModeArgument(calls.build, theme);
    if (mode < 0 || !calls.preferredAppMode || !calls.flushMenuThemes)
        return;
    calls.preferredAppMode(mode);
    calls.flushMenuThemes();
}

bool Win32Platform::HighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

} // namespace qm
