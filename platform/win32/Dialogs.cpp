#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"

#include "platform/Placement.h"

#include <cassert>
#include <cstring>

namespace qm {

namespace {

// Comfortably above the longest path Windows accepts (32767 characters), so a chosen file
// never comes back cut short.
constexpr DWORD kFileNameCapacity = 32768;

// ---- where the modal windows open ---------------------------------------------------------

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
    ScreenRect over{};
    HMONITOR monitor;
    if (p.sheet) {
        monitor = SheetMonitor();
    } else {
        // Over a window the user can see; one opened over none stays where the system puts it.
        // A top-level window is visible with its WS_VISIBLE style, all that IsWindowVisible
        // tests of one.
        const HWND root = p.over != nullptr ? GetAncestor(p.over, GA_ROOT) : nullptr;
        if (root == nullptr || (GetWindowLongPtrW(root, GWL_STYLE) & WS_VISIBLE) == 0 ||
            Minimized(root)) {
            p.following = false;
            return;
        }
        RECT r{};
        GetWindowRect(root, &r);
        over = ToScreen(r);
        // The monitor that MonitorFromWindow would name for a window that is not minimized: the
        // one with the most of its rectangle.
        monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    }
    const ScreenRect work = WorkArea(monitor);
    if (p.sheet) {
        over = work;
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

// ---- dialog procedures --------------------------------------------------------------------

// What the system's dialog code expects of a dialog's start: a WM_CREATE (which the dialog
// manager never gives a dialog procedure) and then WM_INITDIALOG. The init parameter is this
// backend's own business, so the sink sees 0 in its place. Returns false when WM_CREATE
// refused the window. Inlined into both trampolines: as a function of its own, with its
// unwind entry, it cost more than its body.
[[gnu::always_inline]] inline bool StartDialog(HWND dialog, WindowSink* sink, WPARAM focus,
                                               INT_PTR* result) {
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
    const SheetSpec* spec = nullptr;
};
SheetRun* g_sheet = nullptr;

// The sheet's window is made with its own extended styles, from the template that the callback
// may change before the window exists (a DLGTEMPLATEEX: version, 0xFFFF, help id, extended
// styles; a DLGTEMPLATE: styles, extended styles), and has its large icon before it is first
// shown: the taskbar and the task switcher read both when it appears. The small one in its
// caption is the sheet's own (PSH_USEICONID), at the size of its monitor. The callback runs
// only inside PropertySheet's call, with the record of that sheet in place.
int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM l) noexcept {
    const SheetSpec& spec = *g_sheet->spec;
    if (msg == PSCB_PRECREATE) {
        auto* words = reinterpret_cast<WORD*>(l);
        *reinterpret_cast<DWORD UNALIGNED*>(words + (words[1] == 0xFFFF ? 4 : 2)) |= spec.exStyle;
    } else if (msg == PSCB_INITIALIZED) {
        SendMessageW(sheet, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(ProgramIcon(spec.iconId)));
    }
    return 0;
}

INT_PTR PageReply(HWND page, LONG_PTR value) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, value);
    return TRUE;
}

// A page is a child of its sheet, so its parent (GetAncestor's, as GetParent's for a child
// window) is the sheet.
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
            PostMessageW(GetAncestor(page, GA_PARENT), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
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
        if (hdr->hwndFrom == GetAncestor(page, GA_PARENT)) {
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
    header.dwFlags =
        (PSH_PROPSHEETPAGE | PSH_USECALLBACK | spec.flags) & ~static_cast<DWORD>(PSH_MODELESS);
    header.hwndParent = As<HWND>(spec.parent);
    header.hInstance = Exe();
    header.pszIcon = MAKEINTRESOURCEW(spec.iconId);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = spec.startPage;
    header.ppsp = pages.data();
    header.pfnCallback = SheetCallback;

    // PropertySheetW's own result tells "something was changed", not "closed with OK", and
    // it differs between comctl32 versions; what the pages heard does not.
    SheetRun run;
    run.spec = &spec;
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
    const std::wstring initial = spec.fileName ? Widen(*spec.fileName) : std::wstring();
    std::wstring file(initial.size() < kFileNameCapacity ? kFileNameCapacity : initial.size() + 1,
                      L'\0');
    std::memcpy(file.data(), initial.data(), initial.size() * sizeof(wchar_t));
    // The filter is pairs separated by zero characters; the list ends with an empty one.
    std::optional<std::wstring> filter = Widen(spec.filter);
    if (filter) {
        filter->push_back(L'\0');
        filter->push_back(L'\0');
    }
    const std::optional<std::wstring> title = Widen(spec.title);
    const std::optional<std::wstring> defaultExt = Widen(spec.defaultExt);
    const std::optional<std::wstring> initialDir = Widen(spec.initialDir);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = As<HWND>(spec.owner);
    ofn.lpstrFilter = OrNull(filter);
    ofn.nFilterIndex = filter ? 1 : 0;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = OrNull(initialDir);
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

} // namespace qm
