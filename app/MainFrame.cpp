#include "app/MainFrame.h"

#include "app/App.h"
#include "tray/View.h"

namespace {
constexpr UINT kComeForwardRetryTimer = 1;
constexpr UINT kItemMenuRetryTimer = 2;
constexpr UINT kComeForwardRetryMs = 50;
} // namespace

const CRuntimeClass CMainFrame::classCMainFrame = {"CMainFrame", &CreateObjectOf<CMainFrame>,
                                                   &CFrameWnd::classCFrameWnd};

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // A caption and nothing else: no system menu, no sizing border, no title updates.
    cs.style = WS_CAPTION;
    m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");
    m_comeForward = RegisterWindowMessage(kComeForwardMessage);
    return CFrameWnd::PreCreateWindow(cs);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM w, LPARAM l) {
    // Elevated, the frame would not hear a restarted shell (which runs at a lower integrity
    // level) unless the message is let through; done before the view adds its icon.
    if (message == WM_CREATE && m_taskbarCreated != 0)
        ChangeWindowMessageFilterEx(m_hWnd, m_taskbarCreated, MSGFLT_ALLOW, nullptr);
    if (message == WM_CREATE && m_comeForward != 0) {
        // Later starts find the frame from here on, before the view and its start-up sheet
        // exist. An elevated copy lets a later start that is not elevated ask it too; the
        // request only brings the settings or the item menu forward.
        ChangeWindowMessageFilterEx(m_hWnd, m_comeForward, MSGFLT_ALLOW, nullptr);
        PublishInstanceWindow(m_hWnd);
    }
    if (message == WM_DESTROY)
        PublishInstanceWindow(0); // an ending copy has nothing to show
    if (message == m_comeForward && m_comeForward != 0) {
        // The view becomes the active view only once its creation is over, and the start-up
        // sheet runs inside it: until then the open sheet is all there is to bring forward.
        // A request for the menu then brings that sheet forward too. Any other request is
        // taken as the oldest one, come forward, as copies before the menu's took them all.
        auto* view = DownCast<CPinlatch20View>(GetActiveView(), RUNTIME_CLASS(CPinlatch20View));
        const bool menu = w == kRequestItemMenu;
        if (!view)
            CPinlatch20View::BringOpenSheetForward();
        else if (!(menu ? view->OnItemMenuRequest() : view->OnComeForward()))
            SetTimer(menu ? kItemMenuRetryTimer : kComeForwardRetryTimer,
                     kComeForwardRetryMs); // once the menu has closed
        return 0;
    }
    if (message == WM_TIMER && (w == kComeForwardRetryTimer || w == kItemMenuRetryTimer)) {
        KillTimer(static_cast<UINT>(w));
        return SendMessage(m_comeForward,
                           w == kItemMenuRetryTimer ? kRequestItemMenu : kRequestComeForward);
    }
    // The frame is never shown, so when it becomes active for a popup menu, or inactive
    // again, its caption and menu bar are not drawn anew (DefWindowProc's -1). Wine 8 draws
    // them on the hidden window through its X11 driver's glyph cache, whose tables grow with
    // the highest glyph number drawn: the menu bar's kanji cost the first tray menu 1 MB.
    if (message == WM_NCACTIVATE)
        l = -1;
    // The popup menus are the frame's; the item menu's first-letter search is the view's.
    if (message == WM_MENUCHAR)
        if (auto* view =
                DownCast<CPinlatch20View>(GetActiveView(), RUNTIME_CLASS(CPinlatch20View))) {
            LRESULT result = 0;
            if (view->OnMenuChar(w, l, &result))
                return result;
        }
    // The shell announces a new taskbar to top-level windows only; the tray icon belongs to
    // the view, which must hear it to add its icon again.
    // Setting changes, the theme of apps and high contrast among them, too.
    // And a submenu opening or closing: the folders' are filled as they open.
    if ((message == m_taskbarCreated && m_taskbarCreated != 0) || message == WM_SETTINGCHANGE ||
        message == WM_INITMENUPOPUP || message == WM_UNINITMENUPOPUP) {
        if (CView* view = GetActiveView())
            view->SendMessage(message, w, l);
    }
    return CFrameWnd::WindowProc(message, w, l);
}
