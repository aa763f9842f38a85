#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"
#include "platform/win32/Marks.h"
#include "platform/win32/MenuIcons.h"

#include <cassert>

namespace qm {

namespace {

// Control ID of a frame's client view; the window that the frame's layout looks for.
constexpr UINT kViewControlId = 0xE900;

constexpr wchar_t kFrameClass[] = L"QuillmoorFrame";
constexpr wchar_t kViewClass[] = L"QuillmoorView";

// ---- window procedure ---------------------------------------------------------------------

// The one window procedure of the program's own windows. The sink travels in lpCreateParams
// and is kept in the window from WM_NCCREATE on; the few messages before it (WM_GETMINMAXINFO
// comes first) have nobody to hear them yet. An exception must not unwind through the system's
// frames, hence noexcept: it ends the program where it happened.
LRESULT CALLBACK WindowTrampoline(HWND hwnd, UINT msg, WPARAM w, LPARAM l) noexcept {
    WindowSink* sink;
    if (msg == WM_NCCREATE) {
        sink = static_cast<WindowSink*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(sink));
    } else {
        sink = reinterpret_cast<WindowSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (sink == nullptr) {
        return DefWindowProcW(hwnd, msg, w, l);
    }
    NoteTrayCallback(hwnd, msg, w, l);
    // The program icons of a popup menu that this window owns are the backend's to draw.
    if ((msg == WM_MEASUREITEM || msg == WM_DRAWITEM) && MenuIconMessage(msg, l)) {
        return TRUE;
    }
    const LRESULT result = sink->OnWindowMessage(Id(hwnd), msg, w, l);
    if (msg == WM_MENUCHAR) {
        MenuCharAnswered(hwnd, l, result);
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    }
    return result;
}

// Classes are process-wide, so registration is too.
ATOM RegisterOnce(WindowKind kind) {
    static ATOM frameClass = 0;
    static ATOM viewClass = 0;
    ATOM& atom = kind == WindowKind::Frame ? frameClass : viewClass;
    if (atom != 0) {
        return atom;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS: the view owns the tray icon, and the shell reports double clicks only to
    // windows whose class asks for them.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowTrampoline;
    wc.hInstance = Exe();
    // No cursor: neither window is ever shown, so the pointer never rests on one (loading
    // the arrow took 0.1 to 0.2 ms per class under Wine).
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (kind == WindowKind::Frame) {
        // No class icon, `iconId` notwithstanding: the program's frame is never shown, and
        // nothing reads the icon of a hidden window. It would cost the start more than the
        // rest of the class: given only the large icon, the system builds the small one from
        // it (2.3 to 3.3 ms under Wine), and loading both from the resource still takes 1.4.
        wc.lpszClassName = kFrameClass;
    } else {
        wc.lpszClassName = kViewClass;
    }
    atom = RegisterClassExW(&wc);
    return atom;
}

} // namespace

// ---- windows and messages -----------------------------------------------------------------

WinId Win32Platform::CreateWindow(const WindowSpec& spec, WindowSink* sink) {
    assert(sink != nullptr);
    const bool frame = spec.kind == WindowKind::Frame;
    Mark(frame ? "frame" : "view");
    if (RegisterOnce(spec.kind) == 0) {
        return 0;
    }
    int x = spec.x, y = spec.y, cx = spec.cx, cy = spec.cy;
    DWORD style = spec.style;
    HMENU menu = nullptr;
    if (frame) {
        if (cx == 0 && cy == 0) {
            x = y = cx = cy = CW_USEDEFAULT;
        }
        if (spec.menuId != 0) {
            menu = LoadMenuW(Exe(), MAKEINTRESOURCEW(spec.menuId));
        }
    } else {
        // Without WS_CHILD the control ID would be taken for a menu handle.
        style |= WS_CHILD;
        menu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kViewControlId));
    }
    const HWND hwnd =
        CreateWindowExW(spec.exStyle, frame ? kFrameClass : kViewClass, Widen(spec.title).c_str(),
                        style, x, y, cx, cy, As<HWND>(spec.parent), menu, Exe(), sink);
    if (hwnd == nullptr && frame && menu != nullptr) {
        ::DestroyMenu(menu); // a window that never came to be does not take its menu along
    }
    if (!frame) {
        Mark("made");
    }
    return Id(hwnd);
}

void Win32Platform::DestroyWindow(WinId win) {
    ::DestroyWindow(As<HWND>(win));
}

bool Win32Platform::IsWindow(WinId win) {
    return ::IsWindow(As<HWND>(win)) != FALSE;
}

void Win32Platform::ShowWindow(WinId win, int cmd) {
    ::ShowWindow(As<HWND>(win), cmd);
}

bool Win32Platform::SetForegroundWindow(WinId win) {
    return ::SetForegroundWindow(As<HWND>(win)) != FALSE;
}

// The program's windows are all its own process's, and for those SetWindowTextW,
// GetWindowTextLengthW and GetWindowTextW send these messages and do nothing else: sent here,
// they need no imports of their own.
void Win32Platform::SetWindowText(WinId win, const std::string& text) {
    SendTextMessage(win, WM_SETTEXT, 0, text);
}

std::string Win32Platform::GetWindowText(WinId win) {
    const HWND hwnd = As<HWND>(win);
    // The length may be more than the text, never less.
    const auto length = static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0) {
        return {};
    }
    std::wstring buf(static_cast<std::size_t>(length) + 1, L'\0');
    const auto n = static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                                 reinterpret_cast<LPARAM>(buf.data())));
    return Narrow(buf.data(), n > 0 && n <= length ? static_cast<std::size_t>(n) : 0);
}

void Win32Platform::EnableWindow(WinId win, bool enable) {
    ::EnableWindow(As<HWND>(win), enable ? TRUE : FALSE);
}

bool Win32Platform::IsWindowEnabled(WinId win) {
    return Enabled(As<HWND>(win));
}

WinId Win32Platform::GetDlgItem(WinId dialog, unsigned id) {
    return Id(::GetDlgItem(As<HWND>(dialog), static_cast<int>(id)));
}

MsgResult Win32Platform::SendMessage(WinId win, unsigned msg, MsgW w, MsgL l) {
    return SendMessageW(As<HWND>(win), msg, w, l);
}

MsgResult Win32Platform::SendTextMessage(WinId win, unsigned msg, MsgW w, const std::string& text) {
    const std::wstring wide = Widen(text);
    return SendMessageW(As<HWND>(win), msg, w, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Win32Platform::RedrawWindow(WinId win) {
    ::RedrawWindow(As<HWND>(win), nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool Win32Platform::PostMessage(WinId win, unsigned msg, MsgW w, MsgL l) {
    return PostMessageW(As<HWND>(win), msg, w, l) != FALSE;
}

MsgResult Win32Platform::DefaultProc(WinId win, unsigned msg, MsgW w, MsgL l) {
    const HWND hwnd = As<HWND>(win);
    // A dialog procedure declines a message by returning FALSE; the dialog manager then does
    // what DefWindowProc would, and calling DefWindowProc here would do it twice.
    if (GetClassLongPtrW(hwnd, GCW_ATOM) == kDialogClassAtom) {
        return FALSE;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

void Win32Platform::DragAcceptFiles(WinId win, bool accept) {
    Shell().dragAcceptFiles(As<HWND>(win), accept ? TRUE : FALSE);
}

// DragQueryFileW walks the drop's list of paths from its start on every call, so a path is
// fetched only when asked for: reading all of 10,000 paths would cost 10,000 walks.
std::size_t Win32Platform::DroppedFileCount(DropId drop) {
    return Shell().dragQueryFile(As<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
}

std::optional<std::string> Win32Platform::DroppedFile(DropId drop, std::size_t index) {
    const HDROP handle = As<HDROP>(drop);
    if (index >= 0xFFFFFFFF)
        return std::nullopt;
    const UINT i = static_cast<UINT>(index);
    // The length comes without the terminating zero, and a path may be longer than MAX_PATH.
    const UINT length = Shell().dragQueryFile(handle, i, nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring path(length + 1, L'\0');
    const UINT copied = Shell().dragQueryFile(handle, i, path.data(), length + 1);
    return Narrow(path.data(), copied);
}

void Win32Platform::FinishDrop(DropId drop) {
    Shell().dragFinish(As<HDROP>(drop));
}

bool Win32Platform::KeyDown(unsigned vk) {
    const int key = static_cast<int>(vk);
    return ((::GetKeyState(key) | ::GetAsyncKeyState(key)) & 0x8000) != 0;
}

long Win32Platform::RegisterHotKey(WinId win, int id, unsigned modifiers, unsigned vk) {
    // A key held down posts one WM_HOTKEY, not one per repeat: a second one would close the
    // menu that the first opened.
    if (::RegisterHotKey(As<HWND>(win), id, modifiers | MOD_NOREPEAT, vk))
        return 0;
    return static_cast<long>(GetLastError());
}

bool Win32Platform::UnregisterHotKey(WinId win, int id) {
    return ::UnregisterHotKey(As<HWND>(win), id) != FALSE;
}

std::string Win32Platform::KeyName(unsigned vk, bool extended) {
    // Looked up when needed, not imported: user32 is loaded already, every version of it has
    // both, and the program names a key only in its settings.
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto toScan = Proc<decltype(&MapVirtualKeyW)>(user, "MapVirtualKeyW");
    const auto keyName = Proc<decltype(&GetKeyNameTextW)>(user, "GetKeyNameTextW");
    // The name goes by the scan code in bits 16 to 23, the extended set by bit 24.
    const LONG code =
        static_cast<LONG>(toScan(vk, MAPVK_VK_TO_VSC) << 16 | (extended ? 1u << 24 : 0u));
    wchar_t name[64];
    const int length = keyName(code, name, 64);
    return Narrow(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool Win32Platform::GetCursorPos(int* x, int* y) {
    POINT pt{};
    if (!::GetCursorPos(&pt)) {
        return false;
    }
    *x = pt.x;
    *y = pt.y;
    return true;
}

unsigned Win32Platform::RegisterWindowMessage(const std::string& name) {
    return RegisterWindowMessageW(Widen(name).c_str());
}

void Win32Platform::AllowMessageFromShell(WinId win, unsigned msg) {
    // An elevated process's windows hear only the messages they let through from the shell,
    // which runs at a lower integrity level. Windows before 7 lack the call, and filter
    // nothing per window; user32 is loaded in any case.
    const auto allow = Proc<decltype(&ChangeWindowMessageFilterEx)>(GetModuleHandleW(L"user32.dll"),
                                                                    "ChangeWindowMessageFilterEx");
    if (allow != nullptr) {
        allow(As<HWND>(win), msg, MSGFLT_ALLOW, nullptr);
    }
}

void Win32Platform::SetTimer(WinId win, unsigned id, unsigned ms) {
    ::SetTimer(As<HWND>(win), id, ms, nullptr);
}

void Win32Platform::KillTimer(WinId win, unsigned id) {
    ::KillTimer(As<HWND>(win), id);
}

unsigned Win32Platform::DoubleClickTime() {
    return GetDoubleClickTime();
}

void Win32Platform::DoubleClickSize(int* cx, int* cy) {
    *cx = GetSystemMetrics(SM_CXDOUBLECLK);
    *cy = GetSystemMetrics(SM_CYDOUBLECLK);
}

unsigned Win32Platform::TickCount() {
    return GetTickCount();
}

void Win32Platform::SetAccelerators(WinId win, AccelId accel) {
    accelWindow_ = win;
    accel_ = accel;
}

int Win32Platform::RunMessageLoop() {
    Mark("loop");
    MSG msg{};
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(msg.wParam);
        }
        if (got == -1) {
            return -1;
        }
        const HWND accelWindow = As<HWND>(accelWindow_);
        if (accel_ != 0 && accelWindow != nullptr &&
            // The frame or one of its descendants, which is what IsChild tells of a top-level
            // window: the root of their chain of parents is the frame.
            GetAncestor(msg.hwnd, GA_ROOT) == accelWindow &&
            TranslateAcceleratorW(accelWindow, As<HACCEL>(accel_), &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Platform::PostQuitMessage(int code) {
    ::PostQuitMessage(code);
}

} // namespace qm
