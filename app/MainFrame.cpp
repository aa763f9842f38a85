#include "app/MainFrame.h"

const CRuntimeClass CMainFrame::classCMainFrame = {"CMainFrame", &CreateObjectOf<CMainFrame>,
                                                   &CFrameWnd::classCFrameWnd};

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // A caption and nothing else: no system menu, no sizing border, no title updates.
    cs.style = WS_CAPTION;
    m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");
    return CFrameWnd::PreCreateWindow(cs);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM w, LPARAM l) {
    // Elevated, the frame would not hear a restarted shell (which runs at a lower integrity
    // level) unless the message is let through; done before the view adds its icon.
    if (message == WM_CREATE && m_taskbarCreated != 0)
        ChangeWindowMessageFilterEx(m_hWnd, m_taskbarCreated, MSGFLT_ALLOW, nullptr);
    // The shell announces a new taskbar to top-level windows only; the tray icon belongs to
    // the view, which must hear it to add its icon again.
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        if (CView* view = GetActiveView())
            view->SendMessage(message, w, l);
    }
    return CFrameWnd::WindowProc(message, w, l);
}
