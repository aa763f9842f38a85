// The view's icons: the tray icon at the size the shell shows it, and the program icons of
// the item menu, both for the DPI of the monitor the program is on.
#include "tray/View.h"

#include "res/resource.h"

HICON CPinlatch20View::TrayIconForDpi() {
    return AfxGetApp()->LoadIcon(IDI_TRAY, GetSmallIconSize(m_hWnd));
}

LRESULT CPinlatch20View::OnFetchIcons(WPARAM round, LPARAM) {
    m_icons.OnFetch(round, m_table, m_menuItems, GetSmallIconSize(m_hWnd));
    return 0;
}

// The frame has moved to a monitor of another DPI, or the monitor's DPI has changed: the
// notification area wants the icon at its new small-icon size, and the menu opens at the new
// DPI too.
void CPinlatch20View::OnDpiChanged() {
    const HICON icon = TrayIconForDpi();
    if (icon != 0 && icon != m_hTrayIcon) {
        m_hTrayIcon = icon;
        m_nid.hIcon = icon;
        Shell_NotifyIcon(NIM_MODIFY, &m_nid);
    }
    if (GetSmallIconSize(m_hWnd) != m_icons.Size()) {
        m_icons.Release(m_menuItems);
        m_icons.Schedule(*this);
    }
}
