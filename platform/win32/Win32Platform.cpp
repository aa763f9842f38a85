#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/IconWorker.h"
#include "platform/win32/Marks.h"
#include "platform/win32/MenuIcons.h"
#include "platform/win32/SystemLibrary.h"

#include "platform/Placement.h"
#include "platform/Utf.h"

#include <cassert>
#include <cwchar>
#include <utility>

namespace qm {
namespace {

// Control ID of a frame's client view; the window that the frame's layout looks for.
constexpr UINT kViewControlId = 0xE900;

constexpr wchar_t kFrameClass[] = L"QuillmoorFrame";
constexpr wchar_t kViewClass[] = L"QuillmoorView";

// Atom of the system's dialog class: dialogs and property pages both belong to it.
constexpr ULONG_PTR kDialogClassAtom = 0x8002;

// Comfortably above the longest path Windows accepts (32767 characters), so a chosen file
// never comes back cut short.
constexpr DWORD kFileNameCapacity = 32768;

// The first buffer of a registry read: a path of 2,000 characters and its zero fit.
constexpr std::size_t kFirstQueryBytes = 4096;

template <class H> H As(Handle h) {
    return reinterpret_cast<H>(h);
}
template <class H> Handle Id(H h) {
    return reinterpret_cast<Handle>(h);
}

HINSTANCE Exe() {
    return GetModuleHandleW(nullptr);
}

// The program's texts are UTF-8 whatever the ANSI code page is; the system's are UTF-16.
// Both conversions take explicit lengths, so an embedded zero (a REG_SZ's terminator, the
// separators of a filter) is converted like any other character.
std::wstring Widen(const char* text, std::size_t size) {
    return Utf8ToUtf16<wchar_t>(text, size);
}

std::wstring Widen(const std::string& text) {
    return Widen(text.data(), text.size());
}

std::string Narrow(const wchar_t* text, std::size_t size) {
    return Utf16ToUtf8(text, size);
}

std::string Narrow(const std::wstring& text) {
    return Narrow(text.data(), text.size());
}
std::string Narrow(const wchar_t* text) {
    return Narrow(text, wcslen(text));
}

// Null for "not given", so the API applies its own default; an empty text is still a text.
const wchar_t* OrNull(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

std::optional<std::wstring> Widen(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return Widen(*text);
}

bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

HKEY RootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// ---- libraries loaded on first use -------------------------------------------------------

// The common controls, the common dialogs and COM serve the sheets, the dialogs and the
// commands the user starts. A tray program spends most of its life showing none of them, and
// as imports they would be loaded (and their classes registered) on every start, before the
// frame exists. So each is loaded when first wanted and then kept for the life of the process,
// from the system folder (SystemLibrary.h).

// Loaded from the GUI thread while the exe's own activation context is active, so the
// manifest decides which comctl32 comes: version 6, as it would have been for an import.
// Everything that makes windows of the system's controls (dialogs, sheets, message boxes)
// calls this first: user32 might fetch the versioned classes on its own when a dialog asks
// for them, but whether it does is the system's business, so it is not left to chance.
HMODULE CommonControls() {
    static const HMODULE module = [] {
        const HMODULE loaded = SystemLibrary(L"comctl32.dll");
        if (const auto init =
                Proc<decltype(&InitCommonControlsEx)>(loaded, "InitCommonControlsEx")) {
            INITCOMMONCONTROLSEX icc{};
            icc.dwSize = sizeof(icc);
            icc.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
            init(&icc);
        }
        return loaded;
    }();
    return module;
}

HMODULE CommonDialogs() {
    static const HMODULE module = SystemLibrary(L"comdlg32.dll");
    return module;
}

HMODULE Com() {
    static const HMODULE module = SystemLibrary(L"ole32.dll");
    return module;
}

// ---- where the modal windows open ---------------------------------------------------------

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

// Windows 7 and later tell where an icon is.
bool IconRect(HWND window, UINT id, RECT* r) {
    const auto getRect = Shell().notifyIconGetRect;
    NOTIFYICONIDENTIFIER icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = id;
    return getRect != nullptr && SUCCEEDED(getRect(&icon, r)) && r->right > r->left &&
           r->bottom > r->top;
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

ScreenRect ToScreen(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

ScreenRect WorkArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        RECT r{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        return ToScreen(r);
    }
    return ToScreen(info.rcWork);
}

void MoveCentred(HWND win, const ScreenRect& over, const ScreenRect& work) {
    RECT r{};
    GetWindowRect(win, &r);
    const ScreenRect to = CentreInside(r.right - r.left, r.bottom - r.top, over, work);
    if (to.left != r.left || to.top != r.top) {
        SetWindowPos(win, nullptr, to.left, to.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// One modal call of ours, whose window is placed when it first becomes active: by then the
// window has its size (a sheet sizes itself to its pages, a message box to its text), and it
// has not been painted yet. Should it change its size on its own afterwards (Wine's file dialog
// does, once its folder view is in), it is centred again, until the user moves or sizes it.
struct Placement {
    HWND over = nullptr; // the window it opens over; none for the settings sheet
    bool sheet = false;
    HWND window = nullptr; // the first top-level dialog window created during the call
    bool done = false;
    bool following = true; // false from the user's first move or resize of it on
    bool placing = false;
    SIZE placedSize{};
    Placement* outer = nullptr;
};
Placement* g_placement = nullptr;
HHOOK g_placementHook = nullptr;
HHOOK g_resizeHook = nullptr;

void Place(HWND win, Placement& p) {
    ScreenRect over, work;
    if (p.sheet) {
        work = WorkArea(SheetMonitor());
        over = work;
    } else {
        // Over a window the user can see; one opened over none stays where the system puts it.
        const HWND root = p.over != nullptr ? GetAncestor(p.over, GA_ROOT) : nullptr;
        if (root == nullptr || !IsWindowVisible(root) || IsIconic(root)) {
            p.following = false;
            return;
        }
        RECT r{};
        GetWindowRect(root, &r);
        over = ToScreen(r);
        work = WorkArea(MonitorFromWindow(root, MONITOR_DEFAULTTONEAREST));
    }
    p.placing = true;
    MoveCentred(win, over, work);
    // A move onto a monitor of another DPI rescales the window (per-monitor awareness): what it
    // has become is centred once more.
    MoveCentred(win, over, work);
    p.placing = false;
    RECT r{};
    GetWindowRect(win, &r);
    p.placedSize = {r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK PlacementHook(int code, WPARAM w, LPARAM l) noexcept {
    Placement* const p = g_placement;
    const HWND win = reinterpret_cast<HWND>(w);
    if (p != nullptr && !p->done) {
        if (code == HCBT_CREATEWND && p->window == nullptr) {
            const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(l)->lpcs;
            if ((create->style & WS_CHILD) == 0 &&
                GetClassLongPtrW(win, GCW_ATOM) == kDialogClassAtom) {
                p->window = win;
            }
        } else if (code == HCBT_ACTIVATE && win == p->window) {
            p->done = true;
            Place(win, *p);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK ResizeHook(int code, WPARAM w, LPARAM l) noexcept {
    Placement* const p = g_placement;
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(l);
    if (code == HC_ACTION && p != nullptr && p->done && p->following && !p->placing &&
        m->hwnd == p->window) {
        if (m->message == WM_ENTERSIZEMOVE) {
            p->following = false;
        } else if (m->message == WM_WINDOWPOSCHANGED) {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(m->lParam);
            if ((pos->flags & SWP_NOSIZE) == 0 &&
                (pos->cx != p->placedSize.cx || pos->cy != p->placedSize.cy)) {
                Place(p->window, *p);
            }
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// For the length of one modal call: the window it shows is placed over `over`, or for the
// sheet in the work area the user looks at.
class PlacementScope {
  public:
    PlacementScope(HWND over, bool sheet) {
        p_.over = over;
        p_.sheet = sheet;
        p_.outer = g_placement;
        g_placement = &p_;
        if (g_placementHook == nullptr) {
            const DWORD thread = GetCurrentThreadId();
            g_placementHook = SetWindowsHookExW(WH_CBT, PlacementHook, nullptr, thread);
            g_resizeHook = SetWindowsHookExW(WH_CALLWNDPROCRET, ResizeHook, nullptr, thread);
        }
    }
    ~PlacementScope() {
        g_placement = p_.outer;
        if (g_placement == nullptr && g_placementHook != nullptr) {
            UnhookWindowsHookEx(g_placementHook);
            g_placementHook = nullptr;
            if (g_resizeHook != nullptr) {
                UnhookWindowsHookEx(g_resizeHook);
                g_resizeHook = nullptr;
            }
        }
    }
    PlacementScope(const PlacementScope&) = delete;
    PlacementScope& operator=(const PlacementScope&) = delete;

  private:
    Placement p_;
};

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

// ---- dialog procedures --------------------------------------------------------------------

// What the system's dialog code expects of a dialog's start: a WM_CREATE (which the dialog
// manager never gives a dialog procedure) and then WM_INITDIALOG. The init parameter is this
// backend's own business, so the sink sees 0 in its place. Returns false when WM_CREATE
// refused the window.
bool StartDialog(HWND dialog, WindowSink* sink, WPARAM focus, INT_PTR* result) {
    if (sink->OnWindowMessage(Id(dialog), WM_CREATE, 0, 0) == -1) {
        return false;
    }
    *result = sink->OnWindowMessage(Id(dialog), WM_INITDIALOG, focus, 0);
    return true;
}

INT_PTR ForwardToSink(HWND dialog, WindowSink* sink, UINT msg, WPARAM w, LPARAM l) {
    const INT_PTR result = sink->OnWindowMessage(Id(dialog), msg, w, l);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
    }
    return result;
}

INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT msg, WPARAM w, LPARAM l) noexcept {
    if (msg == WM_INITDIALOG) {
        auto* sink = reinterpret_cast<WindowSink*>(l);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sink));
        INT_PTR result = FALSE;
        if (!StartDialog(dialog, sink, w, &result)) {
            EndDialog(dialog, -1);
            return FALSE;
        }
        return result;
    }
    auto* sink = reinterpret_cast<WindowSink*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (sink == nullptr) {
        return FALSE;
    }
    return ForwardToSink(dialog, sink, msg, w, l);
}

// How the sheet that is running now ended, as its pages saw it. One sheet at a time runs on
// the one GUI thread; a nested one saves and restores the outer record.
struct SheetRun {
    bool applied = false; // a page heard PSN_APPLY: the sheet was confirmed
    bool failed = false;  // a page refused its creation
};
SheetRun* g_sheet = nullptr;

INT_PTR PageReply(HWND page, LONG_PTR value) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK PageTrampoline(HWND page, UINT msg, WPARAM w, LPARAM l) noexcept {
    if (msg == WM_INITDIALOG) {
        auto* sink = reinterpret_cast<PageSink*>(reinterpret_cast<PROPSHEETPAGEW*>(l)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(sink));
        INT_PTR result = FALSE;
        if (!StartDialog(page, sink, w, &result)) {
            // A page cannot fail its own creation once the sheet has made it; the sheet is
            // closed instead, and reports the failure.
            if (g_sheet != nullptr) {
                g_sheet->failed = true;
            }
            PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            return FALSE;
        }
        return result;
    }
    auto* sink = reinterpret_cast<PageSink*>(GetWindowLongPtrW(page, DWLP_USER));
    if (sink == nullptr) {
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        if (hdr->hwndFrom == GetParent(page)) {
            switch (hdr->code) {
            case PSN_SETACTIVE:
                sink->OnPageSetActive();
                return PageReply(page, 0);
            case PSN_KILLACTIVE:
                return PageReply(page, sink->OnPageKillActive() ? FALSE : TRUE);
            case PSN_APPLY:
                if (g_sheet != nullptr) {
                    g_sheet->applied = true;
                }
                sink->OnPageApply();
                return PageReply(page, PSNRET_NOERROR);
            case PSN_RESET:
                sink->OnPageReset();
                return PageReply(page, 0);
            default:
                break;
            }
        }
    }
    return ForwardToSink(page, sink, msg, w, l);
}

} // namespace

// ---- construction -------------------------------------------------------------------------

// Nothing is loaded or set up here beyond what every start needs; see the helpers above.
Win32Platform::Win32Platform() {
    StartMarks();
    LoadShell();
}

Win32Platform::~Win32Platform() {
    icons_.reset();
    if (instanceRecord_ != nullptr) {
        UnmapViewOfFile(instanceRecord_);
    }
    if (instance_ != nullptr) {
        CloseHandle(instance_);
    }
    for (const auto& sized : sizedIcons_) {
        DestroyIcon(As<HICON>(std::get<2>(sized)));
    }
    if (comReady_) {
        Proc<decltype(&CoUninitialize)>(Com(), "CoUninitialize")();
    }
}

void Win32Platform::EnsureCom() {
    if (comTried_) {
        return;
    }
    comTried_ = true;
    // The shell may hand a ShellExecute to COM extensions, and the file dialog hosts the
    // shell's namespace: both want a single-threaded apartment on the GUI thread. Once set
    // up it stays until the platform goes, since later calls come from the same thread.
    const auto init = Proc<decltype(&CoInitializeEx)>(Com(), "CoInitializeEx");
    if (init == nullptr) {
        return;
    }
    const HRESULT hr = init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    comReady_ = SUCCEEDED(hr);
}

// ---- process and resources ----------------------------------------------------------------

std::string Win32Platform::ModuleFileName() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            buf.resize(n);
            return Narrow(buf);
        }
        buf.resize(buf.size() * 2); // the name was cut: it fills the whole buffer
    }
}

std::string Win32Platform::CurrentDirectory() {
    DWORD need = GetCurrentDirectoryW(0, nullptr);
    while (need != 0) {
        std::wstring buf(need, L'\0');
        const DWORD n = GetCurrentDirectoryW(need, buf.data());
        if (n < need) { // the directory may change between the two calls
            buf.resize(n);
            return Narrow(buf);
        }
        need = n;
    }
    return {};
}

std::vector<std::string> Win32Platform::CommandLineArgs() {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = Shell().commandLineToArgv(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return args;
    }
    for (int i = 1; i < argc; ++i) {
        args.push_back(Narrow(argv[i]));
    }
    LocalFree(argv);
    return args;
}

std::optional<std::string> Win32Platform::LoadString(unsigned id) {
    // With a zero buffer size LoadStringW hands out the resource's own text: no copy, no limit.
    const wchar_t* text = nullptr;
    const int n = LoadStringW(Exe(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) {
        return std::nullopt;
    }
    return Narrow(text, static_cast<std::size_t>(n));
}

IconId Win32Platform::LoadIcon(unsigned id) {
    return Id(LoadIconW(Exe(), MAKEINTRESOURCEW(id)));
}

IconId Win32Platform::LoadIconAtSize(unsigned id, int size) {
    for (const auto& sized : sizedIcons_) {
        if (std::get<0>(sized) == id && std::get<1>(sized) == size) {
            return std::get<2>(sized);
        }
    }
    // Not shared (LR_SHARED would hand back the first size loaded for every later size); kept
    // here until the end instead, one per size the monitors have asked for.
    const HANDLE icon =
        LoadImageW(Exe(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    if (icon == nullptr) {
        return 0;
    }
    sizedIcons_.emplace_back(id, size, Id(icon));
    return Id(icon);
}

AccelId Win32Platform::LoadAccelerators(unsigned id) {
    return Id(LoadAcceleratorsW(Exe(), MAKEINTRESOURCEW(id)));
}

bool Win32Platform::CanOpenFile(const std::string& path) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

bool Win32Platform::FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> Win32Platform::ReadFileBytes(const std::string& path,
                                                        std::size_t limit) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string data;
    bool ok = true;
    while (data.size() < limit) {
        const std::size_t at = data.size();
        const DWORD want = static_cast<DWORD>(limit - at < 65536 ? limit - at : 65536);
        data.resize(at + want);
        DWORD got = 0;
        ok = ::ReadFile(file, &data[at], want, &got, nullptr) != FALSE;
        data.resize(at + (ok ? got : 0));
        if (!ok || got == 0)
            break;
    }
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return data;
}

bool Win32Platform::WriteFileThrough(const std::string& path, const std::string& data) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < data.size();) {
        const DWORD want = static_cast<DWORD>(data.size() - at < 65536 ? data.size() - at : 65536);
        DWORD put = 0;
        ok = ::WriteFile(file, data.data() + at, want, &put, nullptr) != FALSE && put == want;
        at += put;
    }
    ok = ok && FlushFileBuffers(file) != FALSE;
    return CloseHandle(file) != FALSE && ok;
}

bool Win32Platform::CopyFileOver(const std::string& from, const std::string& to) {
    return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE) != FALSE;
}

bool Win32Platform::MoveFileOver(const std::string& from, const std::string& to) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32Platform::RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != FALSE;
}

// ---- registry -----------------------------------------------------------------------------

long Win32Platform::RegCreateKey(RegRoot root, const std::string& path, unsigned access,
                                 KeyId* key) {
    HKEY hkey = nullptr;
    const LONG rc = RegCreateKeyExW(RootKey(root), Widen(path).c_str(), 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, access, nullptr, &hkey, nullptr);
    *key = rc == ERROR_SUCCESS ? Id(hkey) : 0;
    return rc;
}

long Win32Platform::RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    HKEY hkey = nullptr;
    const LONG rc = RegOpenKeyExW(RootKey(root), Widen(path).c_str(), 0, access, &hkey);
    *key = rc == ERROR_SUCCESS ? Id(hkey) : 0;
    return rc;
}

long Win32Platform::RegSetValue(KeyId key, const std::string& name, unsigned type,
                                const std::string& data) {
    const std::wstring wname = Widen(name);
    if (IsTextType(type)) {
        // Every byte the caller counted is converted, its terminating zero included, so the
        // stored value ends exactly where the caller's did.
        const std::wstring text = Widen(data);
        return RegSetValueExW(As<HKEY>(key), wname.c_str(), 0, type,
                              reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    return RegSetValueExW(As<HKEY>(key), wname.c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

long Win32Platform::RegQueryValue(KeyId key, const std::string& name, RegValue* value) {
    const std::wstring wname = Widen(name);
    DWORD type = 0;
    // One query into a buffer on the stack that holds the texts of ordinary entries and the
    // long paths of deep folders alike; only a longer value takes a second one, with the size
    // the first reported (and more, should the value have grown in between).
    alignas(wchar_t) BYTE first[kFirstQueryBytes];
    DWORD got = sizeof first;
    LONG rc = RegQueryValueExW(As<HKEY>(key), wname.c_str(), nullptr, &type, first, &got);
    std::string bytes;
    const BYTE* data = first;
    while (rc == ERROR_MORE_DATA) {
        bytes.resize(got > bytes.size() ? got : 2 * bytes.size() + 2);
        got = static_cast<DWORD>(bytes.size());
        rc = RegQueryValueExW(As<HKEY>(key), wname.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(bytes.data()), &got);
        data = reinterpret_cast<const BYTE*>(bytes.data());
    }
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    value->type = type;
    if (IsTextType(type)) {
        value->data = Narrow(reinterpret_cast<const wchar_t*>(data), got / sizeof(wchar_t));
    } else {
        value->data.assign(reinterpret_cast<const char*>(data), got);
    }
    return ERROR_SUCCESS;
}

long Win32Platform::RegDeleteValue(KeyId key, const std::string& name) {
    return ::RegDeleteValueW(As<HKEY>(key), Widen(name).c_str());
}

void Win32Platform::RegCloseKey(KeyId key) {
    if (key != 0) {
        ::RegCloseKey(As<HKEY>(key));
    }
}

bool Win32Platform::SameFileName(const std::string& a, const std::string& b) {
    const std::wstring wa = Widen(a), wb = Widen(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string Win32Platform::FileIdentity(const std::string& path) {
    std::wstring whole = Widen(path);
    std::wstring key;
    // Where the file's name starts, with its backslash; the folder ends there.
    std::size_t name = whole.rfind(L'\\');
    if (name != std::wstring::npos) {
        // The folder with its backslash, so that "C:\" is the root. Its attributes only, with
        // every kind of sharing, which no other program's handle refuses; backup semantics
        // open a folder.
        const wchar_t kept = whole[name + 1];
        whole[name + 1] = L'\0';
        const HANDLE folder =
            CreateFileW(whole.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        whole[name + 1] = kept;
        if (folder != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            // A file system without ids (some redirectors) gives 0 for every file.
            if (GetFileInformationByHandle(folder, &info) &&
                (info.nFileIndexHigh | info.nFileIndexLow) != 0) {
                // Each half-byte as one of the capitals A to P, which the casing leaves as
                // they are.
                for (const DWORD part :
                     {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}) {
                    for (int shift = 28; shift >= 0; shift -= 4) {
                        key.push_back(static_cast<wchar_t>(L'A' + ((part >> shift) & 0xF)));
                    }
                }
            } else {
                // The path with every link and drive mapping resolved ("\\?\..."), which no
                // id can be mistaken for; first its size, with the zero.
                const DWORD size =
                    GetFinalPathNameByHandleW(folder, nullptr, 0, FILE_NAME_NORMALIZED);
                key.resize(size);
                const DWORD got = size == 0 ? 0
                                            : GetFinalPathNameByHandleW(folder, key.data(), size,
                                                                        FILE_NAME_NORMALIZED);
                key.resize(got < size ? got : 0);
            }
            CloseHandle(folder);
        }
    }
    if (key.empty()) {
        name = 0; // the last resort: the path's text
    }
    key.append(whole.data() + name, whole.size() - name);
    // Upper-cased unit by unit by the table that the file system's comparison without case
    // uses, as CompareStringOrdinal does (the casing without LCMAP_LINGUISTIC_CASING).
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return Narrow(key);
}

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

void Win32Platform::SetWindowText(WinId win, const std::string& text) {
    SetWindowTextW(As<HWND>(win), Widen(text).c_str());
}

std::string Win32Platform::GetWindowText(WinId win) {
    const HWND hwnd = As<HWND>(win);
    const int length = GetWindowTextLengthW(hwnd); // may be more than the text, never less
    if (length <= 0) {
        return {};
    }
    std::wstring buf(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, buf.data(), length + 1);
    return Narrow(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Win32Platform::EnableWindow(WinId win, bool enable) {
    ::EnableWindow(As<HWND>(win), enable ? TRUE : FALSE);
}

bool Win32Platform::IsWindowEnabled(WinId win) {
    return ::IsWindowEnabled(As<HWND>(win)) != FALSE;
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
    path.resize(copied);
    return Narrow(path);
}

void Win32Platform::FinishDrop(DropId drop) {
    Shell().dragFinish(As<HDROP>(drop));
}

bool Win32Platform::KeyDown(unsigned vk) {
    const int key = static_cast<int>(vk);
    return ((::GetKeyState(key) | ::GetAsyncKeyState(key)) & 0x8000) != 0;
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
            (msg.hwnd == accelWindow || IsChild(accelWindow, msg.hwnd)) &&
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

// ---- modal user interface -----------------------------------------------------------------

int Win32Platform::DialogBox(unsigned templateId, WinId parent, WindowSink* sink) {
    assert(sink != nullptr);
    CommonControls();
    PlacementScope placement(As<HWND>(parent), false);
    return static_cast<int>(DialogBoxParamW(Exe(), MAKEINTRESOURCEW(templateId), As<HWND>(parent),
                                            DialogTrampoline, reinterpret_cast<LPARAM>(sink)));
}

void Win32Platform::EndDialog(WinId dialog, int result) {
    ::EndDialog(As<HWND>(dialog), result);
}

int Win32Platform::PropertySheet(const SheetSpec& spec) {
    const auto propertySheet = Proc<decltype(&PropertySheetW)>(CommonControls(), "PropertySheetW");
    if (propertySheet == nullptr) {
        return -1;
    }
    std::vector<PROPSHEETPAGEW> pages(spec.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PROPSHEETPAGEW& page = pages[i];
        page.dwSize = sizeof(page);
        page.dwFlags = PSP_DEFAULT;
        page.hInstance = Exe();
        page.pszTemplate = MAKEINTRESOURCEW(spec.pages[i].templateId);
        page.pfnDlgProc = PageTrampoline;
        page.lParam = reinterpret_cast<LPARAM>(spec.pages[i].sink);
    }
    const std::wstring caption = Widen(spec.caption);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = (PSH_PROPSHEETPAGE | spec.flags) & ~static_cast<DWORD>(PSH_MODELESS);
    header.hwndParent = As<HWND>(spec.parent);
    header.hInstance = Exe();
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = spec.startPage;
    header.ppsp = pages.data();

    // PropertySheetW's own result tells "something was changed", not "closed with OK", and
    // it differs between comctl32 versions; what the pages heard does not.
    SheetRun run;
    SheetRun* const outer = g_sheet;
    g_sheet = &run;
    PlacementScope placement(nullptr, true);
    const INT_PTR rc = propertySheet(&header);
    g_sheet = outer;
    if (rc < 0 || run.failed) {
        return -1;
    }
    return run.applied ? IDOK : IDCANCEL;
}

std::optional<std::string> Win32Platform::FileDialog(const FileDialogSpec& spec) {
    CommonControls();
    const auto run = Proc<decltype(&GetOpenFileNameW)>(
        CommonDialogs(), spec.open ? "GetOpenFileNameW" : "GetSaveFileNameW");
    if (run == nullptr) {
        return std::nullopt;
    }
    EnsureCom();
    std::wstring file(kFileNameCapacity, L'\0');
    if (spec.fileName) {
        const std::wstring initial = Widen(*spec.fileName);
        if (initial.size() >= file.size()) {
            file.resize(initial.size() + 1, L'\0');
        }
        initial.copy(file.data(), initial.size());
    }
    // The filter is pairs separated by zero characters; the list ends with an empty one.
    std::optional<std::wstring> filter = Widen(spec.filter);
    if (filter) {
        filter->append(2, L'\0');
    }
    const std::optional<std::wstring> title = Widen(spec.title);
    const std::optional<std::wstring> defaultExt = Widen(spec.defaultExt);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = As<HWND>(spec.owner);
    ofn.lpstrFilter = OrNull(filter);
    ofn.nFilterIndex = filter ? 1 : 0;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = OrNull(title);
    ofn.lpstrDefExt = OrNull(defaultExt);
    ofn.Flags = spec.flags;
    PlacementScope placement(ofn.hwndOwner, false);
    const BOOL ok = run(&ofn);
    if (!ok) {
        return std::nullopt;
    }
    return Narrow(file.c_str());
}

int Win32Platform::MessageBox(WinId owner, const std::string& text, const std::string& caption,
                              unsigned type) {
    CommonControls();
    PlacementScope placement(As<HWND>(owner), false);
    return MessageBoxW(As<HWND>(owner), Widen(text).c_str(), Widen(caption).c_str(), type);
}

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
struct MenuPressWatch {
    HHOOK hook = nullptr;
    bool seen = false;
    MenuPress press;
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
    if (code == MSGF_MENU && msg && !t_menuWatch.seen && IsButtonPress(msg->message)) {
        // Presses on the menu itself choose items; only one outside every menu window counts.
        const HWND under = WindowFromPoint(msg->pt);
        wchar_t name[16] = {};
        // Ordinal: a class name is an identifier, not a word of the user's language (and the
        // backend imports this comparison already, for file names).
        const bool onMenu = under && GetClassNameW(under, name, 16) &&
                            CompareStringOrdinal(name, -1, L"#32768", -1, FALSE) == CSTR_EQUAL;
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
    if (outer)
        t_menuWatch.hook =
            SetWindowsHookExW(WH_MSGFILTER, MenuFilterProc, nullptr, GetCurrentThreadId());
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    if (exclude)
        params.rcExclude = {exclude->left, exclude->top, exclude->right, exclude->bottom};
    MarkInput("menu", 1, x, y, GetTickCount());
    const bool ok = ::TrackPopupMenuEx(As<HMENU>(menu), flags, x, y, As<HWND>(owner),
                                       exclude ? &params : nullptr) != FALSE;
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
    // by one of the thread's own.
    ::PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    return ended;
}

bool Win32Platform::SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) {
    return SetMenuItemIcon(As<HMENU>(menu), id, As<HBITMAP>(bitmap));
}

// ---- DPI ----------------------------------------------------------------------------------

namespace {
// A metric at the DPI of the window: Windows 10 1607 and later know a DPI per window; before,
// there is the system's alone.
int MetricForWindow(HWND win, int metric) {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto dpiForWindow = Proc<UINT(WINAPI*)(HWND)>(user, "GetDpiForWindow");
    const auto metricForDpi = Proc<int(WINAPI*)(int, UINT)>(user, "GetSystemMetricsForDpi");
    if (dpiForWindow != nullptr && metricForDpi != nullptr) {
        const UINT dpi = dpiForWindow(win);
        if (dpi != 0) {
            return metricForDpi(metric, dpi);
        }
    }
    return GetSystemMetrics(metric);
}
} // namespace

int Win32Platform::SmallIconSize(WinId win) {
    return MetricForWindow(As<HWND>(win), SM_CXSMICON);
}

int Win32Platform::IconSize(WinId win) {
    return MetricForWindow(As<HWND>(win), SM_CXICON);
}

// ---- program icons ------------------------------------------------------------------------

void Win32Platform::FetchFileIcon(const std::string& path, int size, IconSink* sink,
                                  std::uint64_t ticket) {
    if (!icons_) {
        icons_ = std::make_unique<IconWorker>();
    }
    icons_->Fetch(Widen(path), size, sink, ticket);
}

void Win32Platform::CancelFileIcons(IconSink* sink) {
    if (icons_) {
        icons_->Cancel(sink);
    }
}

void Win32Platform::DeleteBitmap(BitmapId bitmap) {
    if (bitmap != 0) {
        DeleteObject(As<HBITMAP>(bitmap));
    }
}

// ---- one running copy ---------------------------------------------------------------------

// What the first copy keeps in its named object: who it is and where it listens. Written only
// by that copy, read by later starts.
struct InstanceRecord {
    volatile LONG pid;
    volatile LONG64 window;
};

namespace {

// A later start waits this long for a copy that is still starting to publish its window.
constexpr DWORD kInstanceWaitMs = 3000;
constexpr DWORD kInstancePollMs = 20;

// The token's user; a SID never takes more than SECURITY_MAX_SID_SIZE bytes.
struct TokenUserSid {
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid() { return reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid; }
};

bool ReadTokenUser(HANDLE process, TokenUserSid* user) {
    DWORD size = 0;
    // This process's own token needs no handle from Windows 8 on (its pseudo-handle, what
    // GetCurrentProcessToken returns); before that the query fails and the token is opened.
    if (process == GetCurrentProcess() &&
        GetTokenInformation(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)), TokenUser,
                            user->buffer, sizeof user->buffer, &size)) {
        return true;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return false;
    }
    const bool ok =
        GetTokenInformation(token, TokenUser, user->buffer, sizeof user->buffer, &size) != FALSE;
    CloseHandle(token);
    return ok;
}

// The owner that the object's security says, compared with the user. The owner of an object
// that someone else made cannot be set to our SID without a privilege that only
// administrators hold, so this tells ours from a squatter's.
bool OwnedBy(HANDLE object, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    const bool ours = owner != nullptr && EqualSid(owner, user);
    LocalFree(sd);
    return ours;
}

// The window belongs to process `pid`, the one the record names, in this log-on session, and
// that process runs as `user`. Only the user's own processes can write the record; the token
// is asked as well where it may be read (an elevated copy's is closed to a start that is not).
bool WindowOfUser(HWND window, DWORD pid, PSID user) {
    DWORD owner = 0;
    if (window == nullptr || pid == 0 || GetWindowThreadProcessId(window, &owner) == 0 ||
        owner != pid) {
        return false;
    }
    DWORD mine = 0;
    DWORD theirs = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &mine) ||
        !ProcessIdToSessionId(pid, &theirs) || mine != theirs) {
        return false;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    TokenUserSid theirUser;
    const bool same = !ReadTokenUser(process, &theirUser) || EqualSid(theirUser.sid(), user);
    CloseHandle(process);
    return same;
}

// The process that holds the name has ended (its object lives on in our handle only).
bool ProcessEnded(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

} // namespace

InstanceClaim Win32Platform::ClaimInstance(const std::string& name, WinId* window) {
    *window = 0;
    if (instance_ != nullptr) {
        return InstanceClaim::First;
    }
    TokenUserSid user;
    LPWSTR sidText = nullptr;
    if (!ReadTokenUser(GetCurrentProcess(), &user) ||
        !ConvertSidToStringSidW(user.sid(), &sidText)) {
        return InstanceClaim::Alone;
    }
    const std::wstring sid(sidText);
    LocalFree(sidText);
    // Local\ is this log-on session's namespace, so copies in other sessions never meet; the
    // SID keeps apart the copies of users who share a session (a program run as another user).
    const std::wstring objectName = L"Local\\" + Widen(name) + L"." + sid;
    const DWORD start = GetTickCount();
    for (;;) {
        // Owned by the user and open to no one else. The owner is given, not left to the
        // token's default, which is Administrators when elevated (and a group under Wine).
        const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &sd, nullptr)) {
            return InstanceClaim::Alone;
        }
        // One call makes the object or opens the one that is there: the first copy's start
        // asks the object manager once.
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                            sizeof(InstanceRecord), objectName.c_str());
        const DWORD error = GetLastError();
        LocalFree(sd);
        const bool created = mapping != nullptr && error != ERROR_ALREADY_EXISTS;
        if (mapping == nullptr) {
            // Opening takes all access, which an elevated first copy's object refuses to a start
            // that is not elevated; read access is all a later start needs. Another user's
            // object refuses both.
            if (error != ERROR_ACCESS_DENIED) {
                return InstanceClaim::Alone;
            }
            mapping = OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, objectName.c_str());
            if (mapping == nullptr) {
                return InstanceClaim::Alone;
            }
        }
        if (!created && !OwnedBy(mapping, user.sid())) {
            CloseHandle(mapping);
            return InstanceClaim::Alone;
        }
        auto* record = static_cast<InstanceRecord*>(
            MapViewOfFile(mapping, created ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                          sizeof(InstanceRecord)));
        if (record == nullptr) {
            CloseHandle(mapping);
            return InstanceClaim::Alone;
        }
        if (created) {
            InterlockedExchange(&record->pid, static_cast<LONG>(GetCurrentProcessId()));
            instance_ = mapping;
            instanceRecord_ = record;
            return InstanceClaim::First;
        }
        bool retry = false;
        for (;;) {
            // Plain reads: the view is read-only, where even a compare-exchange faults.
            const HWND published = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(record->window));
            const DWORD pid = static_cast<DWORD>(record->pid);
            if (WindowOfUser(published, pid, user.sid())) {
                *window = Id(published);
                break;
            }
            if (GetTickCount() - start >= kInstanceWaitMs) {
                break;
            }
            // A copy that ended while we looked: once our handle is closed the name is free.
            if (pid != 0 && ProcessEnded(pid)) {
                retry = true;
                break;
            }
            Sleep(kInstancePollMs);
        }
        UnmapViewOfFile(record);
        CloseHandle(mapping);
        if (!retry) {
            return InstanceClaim::Running;
        }
    }
}

void Win32Platform::PublishInstanceWindow(WinId window) {
    if (instanceRecord_ != nullptr) {
        InterlockedExchange64(&instanceRecord_->window, static_cast<LONG64>(window));
    }
}

void Win32Platform::AllowForegroundTo(WinId window) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(As<HWND>(window), &pid) != 0) {
        AllowSetForegroundWindow(pid);
    }
}

void Win32Platform::BringToFront(WinId win) {
    const HWND root = GetAncestor(As<HWND>(win), GA_ROOT);
    if (root == nullptr) {
        return;
    }
    if (IsIconic(root)) {
        ::ShowWindow(root, SW_RESTORE);
    }
    const HWND popup = GetLastActivePopup(root);
    ::SetForegroundWindow(popup != nullptr && ::IsWindowEnabled(popup) ? popup : root);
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
    // nothing, so a tip given is always a tip shown.
    if (icon.flags & NIF_TIP) {
        nid.uFlags |= NIF_SHOWTIP;
    }
    nid.uVersion = icon.version;
    nid.uCallbackMessage = icon.callbackMessage;
    nid.hIcon = As<HICON>(icon.icon);
    const std::wstring tip = Widen(icon.tip);
    const std::size_t room = sizeof(nid.szTip) / sizeof(nid.szTip[0]) - 1;
    tip.copy(nid.szTip, tip.size() < room ? tip.size() : room);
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
