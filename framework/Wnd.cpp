#include "framework/Wnd.h"

#include "framework/AfxState.h"
#include "framework/WinApp.h"

#include <vector>

namespace {
// A modal loop inside a handler (a message box, a popup menu, a dialog) keeps dispatching, so a
// window can be destroyed while handlers are still on the stack: its own, or the frame's that
// routed a command to the view. Its object's last clean-up (which deletes frames and views)
// therefore waits until the outermost message being handled, of any window, has returned.
int g_handlerDepth = 0;
afx::Immortal<std::vector<CWnd*>> g_awaiting;
std::vector<CWnd*>& AwaitingCleanup() {
    return g_awaiting.get();
}

void CleanUpDestroyed() {
    std::vector<CWnd*>& awaiting = AwaitingCleanup();
    while (!awaiting.empty()) {
        CWnd* wnd = awaiting.front();
        awaiting.erase(awaiting.begin());
        wnd->PostNcDestroy(); // may delete wnd
    }
}
} // namespace

CWnd::~CWnd() {
    // An object that goes away by other means (a dialog on its caller's stack) is forgotten.
    std::vector<CWnd*>& awaiting = AwaitingCleanup();
    size_t kept = 0;
    for (CWnd* wnd : awaiting) {
        if (wnd != this)
            awaiting[kept++] = wnd;
    }
    while (awaiting.size() > kept)
        awaiting.pop_back();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    (void)cs;
    return TRUE;
}

BOOL CWnd::CreateEx(qm::WindowKind kind, CREATESTRUCT& cs, UINT menuId, UINT iconId) {
    qm::WindowSpec spec;
    spec.kind = kind;
    spec.parent = cs.hwndParent;
    spec.style = cs.style;
    spec.exStyle = cs.dwExStyle;
    spec.x = cs.x;
    spec.y = cs.y;
    spec.cx = cs.cx;
    spec.cy = cs.cy;
    spec.title = cs.lpszName.str();
    spec.menuId = menuId;
    spec.iconId = iconId;
    m_createRecord = cs;
    bool destroyed = false;
    m_pDestroyedFlag = &destroyed;
    const qm::WinId win = AfxOs().CreateWindow(spec, this);
    if (win == 0) {
        // A window that got as far as WM_NCDESTROY has already cleaned up after itself.
        if (!destroyed)
            PostNcDestroy();
        return FALSE;
    }
    m_pDestroyedFlag = nullptr;
    m_hWnd = win;
    return TRUE;
}

qm::MsgResult CWnd::OnWindowMessage(qm::WinId win, unsigned msg, qm::MsgW w, qm::MsgL l) {
    if (m_hWnd == 0)
        m_hWnd = win;
    ++g_handlerDepth;
    const LRESULT result = WindowProc(msg, w, l);
    if (msg == WM_NCDESTROY) {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this) {
            app->m_pMainWnd = nullptr;
            afx::PostQuit();
        }
        m_hWnd = 0;
        if (m_pDestroyedFlag)
            *m_pDestroyedFlag = true;
        m_pDestroyedFlag = nullptr;
        AwaitingCleanup().push_back(this);
    }
    // Nothing of this object is touched from here on: the clean-up may delete it.
    if (--g_handlerDepth == 0)
        CleanUpDestroyed();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COMMAND) {
        if (OnCommand(w, l))
            return 0;
        return DefWindowProc(message, w, l);
    }
    if (const MsgMapEntry* e = FindEntry(message, 0, 0)) {
        if (message == WM_CREATE)
            l = reinterpret_cast<LPARAM>(&m_createRecord);
        if (e->code == afx::kCreateThunk)
            return e->thunk.create(*this, reinterpret_cast<CREATESTRUCT*>(l));
        return e->thunk.message(*this, w, l);
    }
    return DefWindowProc(message, w, l);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM w, LPARAM l) {
    if (m_hWnd == 0)
        return 0; // a handler that outlived its window: no window, no default
    return AfxOs().DefaultProc(m_hWnd, message, w, l);
}

BOOL CWnd::OnCommand(WPARAM w, LPARAM l) {
    const UINT id = LOWORD_(w);
    UINT code = HIWORD_(w);
    if (l == 0)
        code = 0; // menus (0) and accelerators (1) are both plain commands
    return OnCmdMsg(id, code);
}

int CWnd::OnCreate(LPCREATESTRUCT cs) {
    (void)cs;
    return static_cast<int>(DefWindowProc(WM_CREATE, 0, 0));
}

void CWnd::OnDestroy() {
    DefWindowProc(WM_DESTROY, 0, 0);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == 0)
        return FALSE;
    AfxOs().DestroyWindow(m_hWnd);
    return TRUE;
}

void CWnd::ShowWindow(int cmd) {
    AfxOs().ShowWindow(m_hWnd, cmd);
}
BOOL CWnd::SetForegroundWindow() {
    return AfxOs().SetForegroundWindow(m_hWnd) ? TRUE : FALSE;
}
BOOL CWnd::PostMessage(UINT message, WPARAM w, LPARAM l) {
    // Without a window Win32 would post to the thread's queue instead.
    if (m_hWnd == 0)
        return FALSE;
    return AfxOs().PostMessage(m_hWnd, message, w, l) ? TRUE : FALSE;
}
LRESULT CWnd::SendMessage(UINT message, WPARAM w, LPARAM l) {
    return AfxOs().SendMessage(m_hWnd, message, w, l);
}
void CWnd::SetRedraw(BOOL redraw) {
    SendMessage(WM_SETREDRAW, static_cast<WPARAM>(redraw));
}
void CWnd::RedrawWindow() {
    AfxOs().RedrawWindow(m_hWnd);
}
void CWnd::SetWindowText(const CString& text) {
    AfxOs().SetWindowText(m_hWnd, text.str());
}
CString CWnd::GetWindowText() const {
    return CString(AfxOs().GetWindowText(m_hWnd));
}
BOOL CWnd::EnableWindow(BOOL enable) {
    const bool was = AfxOs().IsWindowEnabled(m_hWnd);
    AfxOs().EnableWindow(m_hWnd, enable != FALSE);
    return was ? FALSE : TRUE; // like Win32: non-zero when it was disabled
}
void CWnd::DragAcceptFiles(BOOL accept) {
    AfxOs().DragAcceptFiles(m_hWnd, accept != FALSE);
}
void CWnd::SetTimer(UINT id, UINT ms) {
    AfxOs().SetTimer(m_hWnd, id, ms);
}
void CWnd::KillTimer(UINT id) {
    AfxOs().KillTimer(m_hWnd, id);
}

CWnd* CWnd::GetDlgItem(UINT id) {
    const qm::WinId item = AfxOs().GetDlgItem(m_hWnd, id);
    if (item == 0)
        return nullptr;
    if (!m_tempItem)
        m_tempItem = std::make_unique<CWnd>();
    m_tempItem->m_hWnd = item;
    return m_tempItem.get();
}

HWND_ HandleOf(const CWnd* wnd) {
    return wnd ? wnd->m_hWnd : 0;
}

CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::CreatePopupMenu() {
    m_hMenu = AfxOs().CreatePopupMenu();
    return m_hMenu != 0;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, LPCSTR text) {
    return AfxOs().AppendMenu(m_hMenu, flags, id, text ? text : "") ? TRUE : FALSE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    return AfxOs().RemoveMenu(m_hMenu, position, flags) ? TRUE : FALSE;
}

BOOL CMenu::SetMenuItemInfo(UINT id, const MENUITEMINFO* info) {
    if (info == nullptr || (info->fMask & MIIM_BITMAP) == 0)
        return FALSE;
    return AfxOs().SetMenuItemBitmap(m_hMenu, id, info->hbmpItem) ? TRUE : FALSE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
    return TrackPopupMenuEx(flags, x, y, owner, nullptr);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, const TPMPARAMS* params) {
    afx::MenuLoopScope loop(m_hMenu);
    qm::ScreenRect exclude;
    if (params) {
        const RECT& r = params->rcExclude;
        exclude = {r.left, r.top, r.right, r.bottom};
    }
    return AfxOs().TrackPopupMenu(m_hMenu, flags, x, y, HandleOf(owner),
                                  params ? &exclude : nullptr)
               ? TRUE
               : FALSE;
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == 0)
        return FALSE;
    // A menu whose loop still runs further up the stack is destroyed once that loop is over.
    const bool ok = afx::DeferMenuDestroy(m_hMenu) || AfxOs().DestroyMenu(m_hMenu);
    m_hMenu = 0;
    return ok ? TRUE : FALSE;
}
