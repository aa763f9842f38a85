#include "app/AboutDlg.h"

#include "res/resource.h"

namespace {
constexpr UINT STM_SETICON = 0x0170;
}

const MsgMapEntry CAboutDlg::messageEntries[] = {
    MapMessage<&CAboutDlg::OnDpiChanged>(WM_DPICHANGED),
};
const MessageMap CAboutDlg::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);
const MessageMap* CAboutDlg::GetMessageMap() const {
    return &messageMap;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}

BOOL CAboutDlg::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    ShowIconForDpi();
    return result;
}

LRESULT CAboutDlg::OnDpiChanged(WPARAM w, LPARAM l) {
    // The dialog manager moves and scales the box and its controls first.
    const LRESULT result = DefWindowProc(WM_DPICHANGED, w, l);
    ShowIconForDpi();
    return result;
}

void CAboutDlg::ShowIconForDpi() {
    // The icon control is the template's first control without an identity of its own, so it
    // is the first that the lookup finds. The template stores that identity in 16 bits, which
    // the window may hold as 0xFFFF or, widened with its sign, as -1.
    CWnd* picture = GetDlgItem(static_cast<UINT>(IDC_STATIC) & 0xFFFF);
    if (picture == nullptr) {
        picture = GetDlgItem(static_cast<UINT>(IDC_STATIC));
    }
    if (picture == nullptr) {
        return;
    }
    // The static control takes the icon's size and keeps its top left corner. The icons are
    // the application's, kept for the whole run, so the one it hands back stays.
    const HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME, GetIconSize(m_hWnd));
    if (icon != 0) {
        picture->SendMessage(STM_SETICON, static_cast<WPARAM>(icon), 0);
    }
}
