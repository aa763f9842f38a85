#include "tray/View.h"

#include "entries/CommandText.h"
#include "entries/EntryStorage.h"
#include "res/resource.h"
#include "settings/PLOption.h"
#include "settings/PLProperty.h"

namespace {
constexpr UINT kSingleClickTimer = 1;
constexpr UINT kDoubleClickTailTimer = 2;
constexpr UINT kFollowUpTimer = 3;
// Right after log-on the shell may not take icons yet; the add is tried again this often until
// the icon is there, for as long as it takes: the program is of no use without it, and a
// refused add costs the shell next to nothing.
constexpr UINT kTrayRetryTimer = 4;
constexpr UINT kTrayRetryMs = 1500;
constexpr DWORD kTrayRecordSize = 88;

// One settings sheet at a time, in the whole process: while one runs its modal loop the tray
// stays live and may ask for another.
BOOL s_bSheetOpen = FALSE;
} // namespace

const CRuntimeClass CPinlatch20View::classCPinlatch20View = {
    "CPinlatch20View", &CreateObjectOf<CPinlatch20View>, &CView::classCView};

const MsgMapEntry CPinlatch20View::messageEntries[] = {
    MapMessage<&CPinlatch20View::OnDestroy>(WM_DESTROY),
    MapMessage<&CPinlatch20View::OnCreate>(WM_CREATE),
    MapCommand<&CPinlatch20View::OnProperty>(ID_APP_PROPERTY),
    MapCommandRange<&CPinlatch20View::OnEntryCommand>(ID_ENTRY_FIRST, ID_ENTRY_LAST),
    MapMessage<&CPinlatch20View::OnFetchIcons>(WM_FETCHICONS),
    MapMessage<&CPinlatch20View::OnDpiChanged>(WM_DPICHANGED_AFTERPARENT),
};
const MessageMap CPinlatch20View::messageMap = MakeMessageMap(&CView::messageMap, messageEntries);
const MessageMap* CPinlatch20View::GetMessageMap() const {
    return &messageMap;
}

BOOL CPinlatch20View::PreCreateWindow(CREATESTRUCT& cs) {
    return CView::PreCreateWindow(cs);
}

int CPinlatch20View::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;

    m_hTrayIcon = TrayIconForDpi();
    m_nid.cbSize = kTrayRecordSize;
    m_nid.hWnd = m_hWnd;
    m_nid.uID = kTrayIconId;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAYICON;
    m_nid.hIcon = m_hTrayIcon;
    lstrcpyn(m_nid.szTip, "Quillmoor", sizeof m_nid.szTip);
    m_nid.uVersion = NOTIFYICON_VERSION_4;
    AddTrayIcon();
    // A restarted shell announces itself with this message; the icon must then be added again.
    m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");

    m_menuItems.CreatePopupMenu();
    m_menuCommands.CreatePopupMenu();
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ(&A)");
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_PROPERTY, "ﾌﾟﾛﾊﾟﾃｨ(&P)");
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_EXIT, "終了(&E)");

    LoadEntries(m_table);
    RebuildItemMenu();

    {
        // A page object without a window reads the stored option.
        CPLOption option;
        if (option.m_bAutoPropertyRun)
            ShowSettingsSheet();
    }

    DragAcceptFiles(TRUE);
    return 0;
}

void CPinlatch20View::OnDestroy() {
    CView::OnDestroy();
    KillTimer(kSingleClickTimer);
    KillTimer(kDoubleClickTailTimer);
    KillTimer(kFollowUpTimer);
    SaveEntries(m_table);
    Shell_NotifyIcon(NIM_DELETE, &m_nid);
    m_menuItems.DestroyMenu();
    m_menuCommands.DestroyMenu();
    m_icons.Release(m_menuItems);
}

void CPinlatch20View::RebuildItemMenu() {
    while (m_menuItems.RemoveMenu(0, MF_BYPOSITION)) {
    }
    m_icons.Release(m_menuItems);
    for (int i = 0; i < m_table.count && i < ENTRY_SLOT_COUNT; ++i) {
        if (IsSeparator(m_table.names[i]))
            m_menuItems.AppendMenu(MF_SEPARATOR, 0, nullptr);
        else
            m_menuItems.AppendMenu(MF_STRING, ID_ENTRY_FIRST + static_cast<UINT>(i),
                                   m_table.names[i].GetString());
    }
    m_icons.Schedule(*this);
}

LRESULT CPinlatch20View::WindowProc(UINT message, WPARAM w, LPARAM l) {
    if (message == WM_TRAYICON)
        OnTrayMessage(w, l);
    else if (message == WM_TIMER)
        OnTimer(static_cast<UINT>(w));
    else if (message == m_taskbarCreated && m_taskbarCreated != 0)
        AddTrayIcon();
    return CView::WindowProc(message, w, l);
}

void CPinlatch20View::AddTrayIcon() {
    // An add that timed out may still have put the icon there: then it takes a modify.
    if (!Shell_NotifyIcon(NIM_ADD, &m_nid) && !Shell_NotifyIcon(NIM_MODIFY, &m_nid)) {
        SetTimer(kTrayRetryTimer, kTrayRetryMs);
        return;
    }
    KillTimer(kTrayRetryTimer);
    // Every new icon starts with the oldest protocol, after a restarted shell too.
    Shell_NotifyIcon(NIM_SETVERSION, &m_nid);
}

void CPinlatch20View::OnTrayMessage(WPARAM w, LPARAM l) {
    const UINT event = LOWORD_(static_cast<std::uintptr_t>(l));
    switch (event) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_CONTEXTMENU: {
        POINT anchor;
        anchor.x = GET_X_LPARAM_(w);
        anchor.y = GET_Y_LPARAM_(w);
        OnTrayKey(event, anchor);
        break;
    }
    default:
        OnTrayNotify(event);
        break;
    }
}

void CPinlatch20View::OnTrayKey(UINT notification, POINT anchor) {
    if (m_popupOpen || notification == m_followUp) {
        if (notification == m_followUp) {
            m_followUp = 0;
            KillTimer(kFollowUpTimer);
        }
        return;
    }
    // A click waiting out the double-click time would bring a second item menu.
    CancelPendingClick();
    if (notification == WM_CONTEXTMENU) {
        m_followUp = 0;
        ShowPopup(m_menuCommands, &anchor);
    } else {
        // Enter comes as two NIN_KEYSELECTs.
        m_followUp = NIN_KEYSELECT;
        ShowPopup(m_menuItems, &anchor);
    }
    if (m_followUp != 0)
        ExpectFollowUp(m_followUp);
}

void CPinlatch20View::ExpectFollowUp(UINT notification) {
    if (m_hWnd == 0)
        return; // the menu's command ended the program
    m_followUp = notification;
    SetTimer(kFollowUpTimer, GetDoubleClickTime());
}

void CPinlatch20View::OnTrayNotify(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        ExpectFollowUp(NIN_SELECT);
        if (m_swallowNextUp) {
            m_swallowNextUp = false;
            KillTimer(kDoubleClickTailTimer);
            break;
        }
        if (!m_clickPending) {
            m_clickPending = true;
            SetTimer(kSingleClickTimer, GetDoubleClickTime());
        }
        break;
    case WM_RBUTTONDOWN:
        // A right click ends the wait for a second left click: the item menu would otherwise
        // open in the middle of it and take the command menu's place.
        CancelPendingClick();
        break;
    case WM_RBUTTONUP:
        CancelPendingClick();
        KillTimer(kFollowUpTimer);
        m_followUp = WM_CONTEXTMENU;
        ShowPopup(m_menuCommands);
        if (m_followUp != 0)
            ExpectFollowUp(m_followUp);
        break;
    case WM_LBUTTONDBLCLK:
        CancelPendingClick();
        m_swallowNextUp = true;
        SetTimer(kDoubleClickTailTimer, GetDoubleClickTime());
        LaunchEntry(m_table.doubleClickIndex);
        break;
    default:
        break;
    }
}

void CPinlatch20View::CancelPendingClick() {
    if (m_clickPending) {
        m_clickPending = false;
        KillTimer(kSingleClickTimer);
    }
}

void CPinlatch20View::OnTimer(UINT id) {
    KillTimer(id);
    if (id == kSingleClickTimer && m_clickPending) {
        m_clickPending = false;
        ShowPopup(m_menuItems);
    } else if (id == kDoubleClickTailTimer) {
        m_swallowNextUp = false;
    } else if (id == kFollowUpTimer) {
        m_followUp = 0;
    } else if (id == kTrayRetryTimer) {
        AddTrayIcon();
    }
}

void CPinlatch20View::ShowPopup(CMenu& menu, const POINT* anchor) {
    // A notification-area menu closes on a click elsewhere only when its owner's thread has
    // the foreground. Windows never makes a child window the foreground window, so it is the
    // frame around the view that is brought forward.
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetForegroundWindow();
    GetCursorPos(&m_ptCursor);
    // A menu opened from the keyboard belongs at the icon, wherever the mouse happens to be.
    const POINT at = anchor ? *anchor : m_ptCursor;
    m_popupOpen = true;
    menu.TrackPopupMenu(TPM_RIGHTALIGN | TPM_LEFTBUTTON | TPM_TOPALIGN, at.x, at.y,
                        AfxGetApp()->m_pMainWnd);
    m_popupOpen = false;
    // Lets the menu close when the user clicks elsewhere (a notification-area menu needs its
    // window to receive a message after the menu loop ends).
    PostMessage(WM_NULL);
}

void CPinlatch20View::OnEntryCommand(UINT id) {
    // Ctrl+Shift with the choice, by Enter or by the click, starts the entry as administrator,
    // as Windows' own lists do. The keys are read now: the command comes right after the choice.
    const BOOL asAdmin = (GetKeyState(VK_CONTROL) & 0x8000) && (GetKeyState(VK_SHIFT) & 0x8000);
    LaunchEntry(static_cast<int>(id - ID_ENTRY_FIRST), asAdmin);
}

void CPinlatch20View::OnProperty() {
    ShowSettingsSheet();
}

void CPinlatch20View::ShowSettingsSheet() {
    if (s_bSheetOpen)
        return;
    s_bSheetOpen = TRUE;
    {
        CPLProperty sheet(nullptr);
        if (sheet.DoModal() == IDOK) {
            const EntryTable& page = sheet.m_menuPage.m_table;
            m_table.count = page.count;
            m_table.doubleClickIndex = page.doubleClickIndex;
            for (int i = 0; i < page.count && i < ENTRY_SLOT_COUNT; ++i) {
                m_table.names[i] = page.names[i];
                m_table.files[i] = page.files[i];
                m_table.folders[i] = page.folders[i];
            }
            RebuildItemMenu();
        }
    }
    s_bSheetOpen = FALSE;
}

BOOL CPinlatch20View::LaunchEntry(int index, BOOL asAdmin) {
    // An index that designates no entry (a stale double-click choice, a stored value out of
    // range) starts nothing: the shell would otherwise get a removed entry's or empty strings.
    if (!DesignatesEntry(m_table, index))
        return TRUE;
    // Windows' shell takes the file text as one name; a text "PATH" REST is split here.
    const CommandText command = SplitCommandText(m_table.files[index]);
    const CString& folder = m_table.folders[index];
    const HINSTANCE_ result = ShellExecute(
        HandleOf(AfxGetApp()->m_pMainWnd), asAdmin ? "runas" : nullptr, command.file.GetString(),
        command.params.IsEmpty() ? nullptr : command.params.GetString(), folder.GetString(),
        SW_SHOWNORMAL);
    const char* message = nullptr;
    switch (result) {
    case 0:
        message = "メモリ不足です。";
        break;
    case SE_ERR_FNF:
        message = "ファイルが見つかりません。";
        break;
    case SE_ERR_PNF:
        message = "指定されたパスが見つかりません。";
        break;
    case ERROR_BAD_FORMAT:
        message = "不正な実行ファイルです。ファイルがこわれているかもしれません。";
        break;
    case SE_ERR_OOM:
    case SE_ERR_SHARE:
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
    case SE_ERR_NOASSOC:
    case SE_ERR_DLLNOTFOUND:
        message = "予期せぬエラーです。実行できませんでした。";
        break;
    case ERROR_CANCELLED: // the user said no to the elevation: nothing to tell
    default:
        break;
    }
    if (message)
        AfxMessageBox(message, MB_OK, 0);
    return TRUE;
}
