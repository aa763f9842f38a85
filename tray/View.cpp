#include "tray/View.h"

#include "app/App.h"
#include "entries/CommandText.h"
#include "entries/EntryStorage.h"
#include "entries/NameUuid.h"
#include "res/resource.h"
#include "settings/PLOption.h"
#include "settings/PLProperty.h"
#include "tray/HotKey.h"

#include <cstring>

namespace {
// Right after log-on the shell may not take icons yet; the add is tried again this often until
// the icon is there, for as long as it takes: the program is of no use without it, and a
// refused add costs the shell next to nothing.
constexpr UINT kTrayRetryTimer = 4;
constexpr UINT kTrayRetryMs = 1500;
constexpr DWORD kTrayRecordSize = 88;
// The namespace of the icon's GUID, ours alone: a0a7508e-071a-4623-8a50-6ef9b48ef886.
constexpr std::uint8_t kTrayGuidSpace[16] = {0xa0, 0xa7, 0x50, 0x8e, 0x07, 0x1a, 0x46, 0x23,
                                             0x8a, 0x50, 0x6e, 0xf9, 0xb4, 0x8e, 0xf8, 0x86};

// One settings sheet at a time, in the whole process: while one runs its modal loop the tray
// stays live and may ask for another.
BOOL s_bSheetOpen = FALSE;
CPropertySheet* s_pOpenSheet = nullptr; // the sheet while s_bSheetOpen is set
} // namespace

const CRuntimeClass CPinlatch20View::classCPinlatch20View = {
    "CPinlatch20View", &CreateObjectOf<CPinlatch20View>, &CView::classCView};

const MsgMapEntry CPinlatch20View::messageEntries[] = {
    MapMessage<&CPinlatch20View::OnDestroy>(WM_DESTROY),
    MapMessage<&CPinlatch20View::OnCreate>(WM_CREATE),
    MapCommand<&CPinlatch20View::ShowSettingsSheet>(ID_APP_PROPERTY),
    MapCommandRange<&CPinlatch20View::OnEntryCommand>(ID_ENTRY_FIRST, ID_ENTRY_LAST),
    MapCommandRange<&CPinlatch20View::OnEntryCommand>(ID_FOLDER_FIRST, ID_FOLDER_LAST),
    MapMessage<&CPinlatch20View::OnFetchIcons>(WM_FETCHICONS),
    MapMessage<&CPinlatch20View::OnDpiChanged>(WM_DPICHANGED_AFTERPARENT),
};
const MessageMap CPinlatch20View::messageMap = MakeMessageMap(&CView::messageMap, messageEntries);
const MessageMap* CPinlatch20View::GetMessageMap() const {
    return &messageMap;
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
    // Windows 11 keeps the user's choice of the taskbar or its overflow for an icon by the
    // icon's GUID; without one it goes by the program's path, the icon's id, tip and image, and
    // forgets the choice when they change. The GUID is the name-based UUID (version 5) in the
    // namespace above of the program file's full path, upper-cased as Windows compares file
    // names, in UTF-16LE (ProgramFileKey): the same on every start of one copy, whatever the
    // case of the path it was started by, and another for a copy elsewhere. Windows ties the
    // GUID of an unsigned program to the path that first used it and refuses it from any
    // other, which a GUID of the path never meets; should it still be refused, AddTrayIcon goes
    // without it.
    std::string key = AfxOs().ProgramFileKey();
    if (!key.empty()) {
        key.insert(0, reinterpret_cast<const char*>(kTrayGuidSpace), sizeof kTrayGuidSpace);
        m_nid.guidItem = qm::NameUuid(qm::Sha1(key));
        m_trayGuid = NIF_GUID;
    }
    AddTrayIcon();
    // A restarted shell announces itself with this message; the icon must then be added again.
    m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");

    m_menuItems.CreatePopupMenu();
    m_folders.SetView(this);
    m_icons.m_folders = &m_folders;
    m_menuCommands.CreatePopupMenu();
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ(&A)");
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_PROPERTY, "ﾌﾟﾛﾊﾟﾃｨ(&P)");
    m_menuCommands.AppendMenu(MF_STRING, ID_APP_EXIT, "終了(&E)");

    UINT showSheet = 0;
    {
        // The start reads the profile once, a portable copy's file too: the list, the options
        // and the hotkey all come from this one read.
        CProfileSection profile(*AfxGetApp(), "", FALSE);
        const StoreRead read = LoadEntries(m_table, profile);
        m_storeRead = read != StoreRead::Unreadable;
        // Whether folder entries show as submenus of what they hold: known before the first
        // icons tell which entries are folders.
        m_folders.m_on = profile.GetInt(kFolderMenusEntry, 0) != 0;
        RebuildItemMenu();
        // Said once the program runs, over nothing of its own: not a silent empty menu.
        if (read != StoreRead::Read)
            PostMessage(WM_STORENOTICE, static_cast<WPARAM>(read));
        // A store that could not be read holds a choice unknown here: the start writes nothing.
        OnTrayIconAdded(m_storeRead && AutostartChosen(profile));
        showSheet = profile.GetInt(kAutoPropertyRunEntry, 0);
        m_storedHotKey = StoredHotKey(ReadHotKeySetting(profile));
    }
    if (showSheet)
        ShowSettingsSheet();

    DragAcceptFiles(TRUE);
    // Registered once the program runs: nothing of it stands between the start and the icon.
    PostMessage(WM_HOTKEYSTART);
    return 0;
}

void CPinlatch20View::OnDestroy() {
    CView::OnDestroy();
    KillTimer(kTrayRetryTimer);
    if (m_hotKeyHeld)
        UnregisterHotKey(m_hWnd, kHotKeyId);
    // A refused write is not reported here: this runs while the frame is being destroyed,
    // at log-off too (WM_ENDSESSION), where a message box would hold up the end of the session
    // and be taken down with it. The store still loads as a list the user had. And a save at
    // exit has anything to write only after an earlier save failed (and the sheet said so)
    // or the profile was changed from outside. A store that could not be read is not written:
    // the view's table is not the user's list.
    if (m_storeRead)
        SaveEntries(m_table);
    Shell_NotifyIcon(NIM_DELETE, &m_nid);
    while (m_menuItems.RemoveMenu(0, MF_BYPOSITION)) {
    }
    m_folders.Reset();
    m_menuItems.DestroyMenu();
    m_menuCommands.DestroyMenu();
    m_icons.Release(m_menuItems);
}

void CPinlatch20View::RebuildItemMenu() {
    while (m_menuItems.RemoveMenu(0, MF_BYPOSITION)) {
    }
    m_icons.Release(m_menuItems);
    m_folders.Reset();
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
    else if (message == WM_STORENOTICE)
        OnStoreNotice(w);
    else if (message == WM_HOTKEYSTART)
        UpdateHotKey();
    else if (message == WM_INITMENUPOPUP)
        m_folders.OnInitMenuPopup(static_cast<HMENU_>(w));
    else if (message == WM_UNINITMENUPOPUP)
        m_folders.OnUninitMenuPopup(static_cast<HMENU_>(w));
    else if (message == WM_HOTKEY && w == kHotKeyId)
        OnHotKey();
    else if (message == WM_SETTINGCHANGE && m_menuThemeKnown) {
        // "ImmersiveColorSet" after the theme of apps changed, SPI_SETHIGHCONTRAST, and every
        // other setting: only a real change of the menus' theme is passed on.
        const qm::MenuTheme theme = ReadMenuTheme();
        if (theme != m_menuTheme) {
            m_menuTheme = theme;
            SetMenuTheme(theme);
        }
    }

    else if (message == WM_HIDETIP && m_popupOpen && !m_tipHidden) {
        NOTIFYICONDATA tip = m_nid;
        // An empty text, and so no NIF_SHOWTIP from the platform; the icon as the shell knows
        // it (by its GUID where it took one).
        tip.uFlags = NIF_TIP | (m_nid.uFlags & NIF_GUID);
        tip.szTip[0] = '\0';
        m_tipHidden = Shell_NotifyIcon(NIM_MODIFY, &tip) != FALSE;
    }
    return CView::WindowProc(message, w, l);
}

void CPinlatch20View::AddTrayIcon() {
    // By the icon's GUID first, after a restarted shell too; a shell that refuses it takes the
    // icon by window and id, as the calls after it name it then: the icon always shows.
    for (const UINT guid : {m_trayGuid, 0u}) {
        m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | guid;
        // An add that timed out may still have put the icon there: then it takes a modify.
        if (Shell_NotifyIcon(NIM_ADD, &m_nid) || Shell_NotifyIcon(NIM_MODIFY, &m_nid)) {
            KillTimer(kTrayRetryTimer);
            // Every new icon starts with the oldest protocol, after a restarted shell too.
            Shell_NotifyIcon(NIM_SETVERSION, &m_nid);
            m_iconUp = true;
            if (m_menuAtIcon) {
                m_menuAtIcon = false;
                OnItemMenuRequest();
            }
            return;
        }
    }
    m_iconUp = false;
    SetTimer(kTrayRetryTimer, kTrayRetryMs);
}

void CPinlatch20View::OnTrayMessage(WPARAM w, LPARAM l) {
    const UINT event = LOWORD_(static_cast<std::uintptr_t>(l));
    // From version 4 on the shell gives the event's place in wParam and the icon's id in
    // lParam's high word; a bare mouse message carries neither.
    if (HIWORD_(static_cast<std::uintptr_t>(l)) == kTrayIconId) {
        m_eventPt.x = GET_X_LPARAM_(w);
        m_eventPt.y = GET_Y_LPARAM_(w);
    } else {
        GetCursorPos(&m_eventPt);
    }
    CClickRules::Heard heard;
    heard.message = event;
    heard.time = GetTickCount();
    heard.pt = m_eventPt;
    heard.inMenu = m_popupOpen;
    // A menu asked for from the keyboard opens at the place the notification gives, the icon.
    POINT anchor;
    anchor.x = GET_X_LPARAM_(w);
    anchor.y = GET_Y_LPARAM_(w);
    const bool keyboard = event == NIN_SELECT || event == NIN_KEYSELECT || event == WM_CONTEXTMENU;
    OnClickAct(m_clicks.Notify(heard), keyboard ? &anchor : nullptr);
}

// The rules of the icon's clicks and keys, and how they reach the program: ClickRules.h.
void CPinlatch20View::OnClickAct(CClickRules::Act act, const POINT* anchor) {
    switch (act) {
    case CClickRules::Act::ItemMenu:
        ReloadUnreadStore();
        // With no entry yet the item menu would be empty: the command menu shows instead, with
        // the settings item where a list is made.
        ShowPopup(m_table.count > 0 ? m_menuItems : m_menuCommands, anchor);
        break;
    case CClickRules::Act::CommandMenu:
        ShowPopup(m_menuCommands, anchor);
        break;
    case CClickRules::Act::Start:
        // Inside the menu's loop the entry starts once the menu has closed (ShowPopup).
        if (m_popupOpen)
            EndMenu();
        else
            LaunchEntry(m_table.doubleClickIndex);
        break;
    case CClickRules::Act::None:
        break;
    }
}

qm::MenuTheme CPinlatch20View::ReadMenuTheme() {
    if (IsHighContrastOn())
        return qm::MenuTheme::System;
    HKEY key = 0;
    CString data;
    DWORD type = 0;
    bool dark = false;
    if (RegOpenKeyEx(HKEY_CURRENT_USER,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                     KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        // A REG_DWORD's four bytes as stored: 0 for the dark theme.
        dark = RegQueryValueEx(key, "AppsUseLightTheme", nullptr, &type, &data) == ERROR_SUCCESS &&
               type == REG_DWORD && data.GetLength() == 4 &&
               std::memcmp(data.GetString(), "\0\0\0\0", 4) == 0;
        RegCloseKey(key);
    }
    return dark ? qm::MenuTheme::Dark : qm::MenuTheme::Light;
}

void CPinlatch20View::ReloadUnreadStore() {
    if (m_storeRead)
        return;
    m_storeRead = LoadEntries(m_table) != StoreRead::Unreadable;
    if (m_storeRead)
        RebuildItemMenu();
}

void CPinlatch20View::OnStoreNotice(WPARAM read) {
    const char* text =
        static_cast<StoreRead>(read) == StoreRead::TooLarge
            ? "保存されているメニューを読み込めませんでした。設定ファイルが大きすぎます。\n\n"
              "メニューは空の状態で始まります。元のファイルは、次に保存するときに "
              "qmoor.ini.bak として残します。"
            : "保存されているメニューを読み込めませんでした。ほかのプログラムが使用中の"
              "可能性があります。\n\n保存されているメニューは書き換えません。アイコンを"
              "クリックすると、もう一度読み込みます。";
    // Only while it still holds: a click may have read the store meanwhile.
    if (static_cast<StoreRead>(read) == StoreRead::TooLarge || !m_storeRead)
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CPinlatch20View::UpdateHotKey() {
    const DWORD wanted = m_storedHotKey;
    if (wanted == m_hotKey)
        return; // unchanged: the one registered stays, and a refused one is not asked again
    if (m_hotKeyHeld)
        UnregisterHotKey(m_hWnd, kHotKeyId);
    m_hotKey = wanted;
    m_hotKeyHeld = false;
    if (wanted == 0)
        return;
    const LONG result = RegisterHotKey(m_hWnd, kHotKeyId, wanted >> 16, wanted & 0xFFFF);
    m_hotKeyHeld = result == ERROR_SUCCESS;
    if (m_hotKeyHeld)
        return;
    // The stored value stays as it is: the user changes it on the page.
    std::string text = "ホットキー ";
    text += HotKeyText(wanted).str();
    text += " を登録できませんでした。";
    if (result == ERROR_HOTKEY_ALREADY_REGISTERED)
        text += "ほかのプログラムが使用しています。";
    text += "\n\nホットキーなしで動作します。";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CPinlatch20View::OnHotKey() {
    // Pressed again while a menu of the view is open: it closes, as a second click would.
    if (m_popupOpen) {
        EndMenu();
        return;
    }
    // As for a left click, the command menu with no entry yet; at the pointer, and with the
    // keyboard in it as for Enter on the icon, its first item selected.
    POINT at;
    GetCursorPos(&at);
    ReloadUnreadStore();
    ShowPopup(m_table.count > 0 ? m_menuItems : m_menuCommands, &at,
              TPM_LEFTALIGN | qm::kTrackSelectFirst);
}

void CPinlatch20View::OnTimer(UINT id) {
    KillTimer(id);
    if (id == kTrayRetryTimer)
        AddTrayIcon();
    else if (id == kFolderTimer)
        m_folders.OnTimer();
}

// A menu over the icon would take the second press of a double click, which then chooses the
// item under it or nothing, and the menu stays open. So a click's menu goes beside the icon,
// as the shell's own menus do: clear of the icon's rectangle, or where the shell cannot tell
// it (Wine's answers E_NOTIMPL), of a small icon's square around the press, and of the
// rectangle around it in which a second press makes a double click; on the side away from the
// screen's edge nearest to it, along which the notification area lies; at the click along that
// edge. Windows would move a menu anchored at the click off the rectangle itself (rcExclude,
// TPM_VERTICAL across a bar at the top or the bottom), but Wine ignores the rectangle and only
// pushes a menu that sticks out back onto the screen, over the icon: so the anchor is put at the
// rectangle's side already, and the rectangle is still passed on for a menu that does not fit
// there.
void CPinlatch20View::PlaceBesideIcon(POINT click, UINT* flags, POINT* at, TPMPARAMS* params) {
    RECT& r = params->rcExclude;
    NOTIFYICONIDENTIFIER icon;
    icon.hWnd = m_hWnd;
    icon.uID = kTrayIconId;
    if (Shell_NotifyIconGetRect(&icon, &r) != S_OK || click.x < r.left || click.x >= r.right ||
        click.y < r.top || click.y >= r.bottom) {
        // The icon around the click is at least as large as a small icon, and the pointer
        // rests on it.
        const int smallIcon = GetSmallIconSize(m_hWnd);
        int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
        cx = cx > smallIcon ? cx : smallIcon;
        cy = cy > smallIcon ? cy : smallIcon;
        r.left = click.x - cx / 2;
        r.top = click.y - cy / 2;
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    const RECT screen = MonitorRectFromPoint(click);
    const LONG left = r.left - screen.left, right = screen.right - r.right;
    const LONG top = r.top - screen.top, bottom = screen.bottom - r.bottom;
    const bool toLeft = right < left, above = bottom < top;
    const bool vertical = (above ? bottom : top) <= (toLeft ? right : left);
    *flags = (toLeft ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | (above ? TPM_BOTTOMALIGN : TPM_TOPALIGN) |
             (vertical ? TPM_VERTICAL : TPM_HORIZONTAL);
    at->x = vertical ? click.x : (toLeft ? r.left : r.right);
    at->y = vertical ? (above ? r.top : r.bottom) : click.y;
}

void CPinlatch20View::ShowPopup(CMenu& menu, const POINT* anchor, UINT anchorFlags) {
    // A notification-area menu closes on a click elsewhere only when its owner's thread has
    // the foreground. Windows never makes a child window the foreground window, so it is the
    // frame around the view that is brought forward.
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetForegroundWindow();
    // A tip that shows while the menu is open covers its lowest items. The standard tip of a
    // version-4 icon shows only while the latest modify asks for it (NIF_SHOWTIP, which the
    // platform adds to NIF_TIP with a text), and Wine's shell, which ignores the flag, shows
    // any text the icon has; so until the menu has closed the icon's text is empty, which turns
    // the tip off on both. The modify waits on the shell, which is still busy with the click,
    // so it is posted and made inside the menu's loop, once the menu shows: a tip takes far
    // longer to come.
    PostMessage(WM_HIDETIP);
    // Each menu is drawn in the theme the settings ask for now; they are read at the first
    // menu, not at start-up, which they would only slow down.
    if (!m_menuThemeKnown) {
        m_menuTheme = ReadMenuTheme();
        m_menuThemeKnown = true;
    }
    SetMenuTheme(m_menuTheme);
    m_popupOpen = true;
    UINT flags = TPM_RIGHTALIGN | TPM_TOPALIGN;
    POINT at;
    TPMPARAMS params;
    const TPMPARAMS* clear = nullptr;
    if (anchor) {
        // A menu opened from the keyboard belongs at the icon, wherever the mouse happens to be;
        // the hotkey's at the pointer, with its top left corner there.
        flags = anchorFlags | TPM_TOPALIGN;
        at = *anchor;
    } else {
        // A left click's press, which a second one must follow to make a double click; else
        // where the shell's notification puts the click.
        const CClickRules::Press& press = m_clicks.LastPress();
        PlaceBesideIcon(press.valid ? press.pt : m_eventPt, &flags, &at, &params);
        clear = &params;
    }
    menu.TrackPopupMenuEx(flags | TPM_LEFTBUTTON, at.x, at.y, AfxGetApp()->m_pMainWnd, clear);
    m_popupOpen = false;
    // The rules hear of the close before anything here waits on the shell: the shell's
    // notifications are sent messages, handled while this thread waits on its own call to the
    // shell (the tip's modify below), and the release of the press that ended the menu may be
    // among them. Only the item menu of a left click has a first press that a second one can
    // follow.
    qm::MenuPress ended;
    const bool endedByPress = GetMenuEndingPress(&ended) != FALSE;
    const CClickRules::Act act =
        m_clicks.MenuClosed(GetTickCount(), endedByPress ? &ended : nullptr,
                            &menu == &m_menuItems && anchor == nullptr);
    if (m_tipHidden && m_hWnd != 0) { // not closed inside the loop, which removed the icon
        m_tipHidden = false;
        NOTIFYICONDATA tip = m_nid;
        // Only the text back: the shell copies no icon.
        tip.uFlags = NIF_TIP | (m_nid.uFlags & NIF_GUID);
        Shell_NotifyIcon(NIM_MODIFY, &tip);
    }
    // Lets the menu close when the user clicks elsewhere (a notification-area menu needs its
    // window to receive a message after the menu loop ends).
    PostMessage(WM_NULL);
    if (m_hWnd == 0)
        return; // the menu's command ended the program
    OnClickAct(act);
}

void CPinlatch20View::OnEntryCommand(UINT id) {
    // Ctrl+Shift with the choice, by Enter or by the click, starts the entry as administrator,
    // as Windows' own lists do. The keys are read now: the command comes right after the choice.
    const BOOL asAdmin = (GetKeyState(VK_CONTROL) & 0x8000) && (GetKeyState(VK_SHIFT) & 0x8000);
    // An item of a folder's submenu starts as an entry does.
    CString file, folder;
    if (id < ID_FOLDER_FIRST)
        LaunchEntry(static_cast<int>(id - ID_ENTRY_FIRST), asAdmin);
    else if (m_folders.Command(id, &file, &folder))
        LaunchFile(file, CString(), folder, asAdmin);
}

BOOL CPinlatch20View::OnComeForward() {
    // A sheet opened inside the menu's loop would stand beside a menu that stays up.
    if (m_popupOpen) {
        if (CFrameWnd* frame = GetParentFrame())
            frame->SendMessage(WM_CANCELMODE); // the menu's owner; ends the menu
        return FALSE;
    }
    ShowSettingsSheet();
    return TRUE;
}

BOOL CPinlatch20View::OnItemMenuRequest() {
    if (m_popupOpen)
        return OnComeForward(); // which closes that menu first
    if (!m_iconUp) {
        // The program's menus belong to its icon; the shell may refuse it for a while at log-on.
        m_menuAtIcon = true;
        return TRUE;
    }
    // Where the shortcut was clicked or the key pressed; the icon may be far from there.
    POINT pointer;
    GetCursorPos(&pointer);
    OnClickAct(CClickRules::Act::ItemMenu, &pointer);
    return TRUE;
}

void CPinlatch20View::BringOpenSheetForward() {
    if (s_pOpenSheet)
        if (const HWND_ page = s_pOpenSheet->ModalOwner())
            BringToFront(page); // the sheet, or the box it has open
}

void CPinlatch20View::ShowSettingsSheet() {
    if (s_bSheetOpen) {
        // A second sheet would edit the list beside the first; the open one is shown instead.
        BringOpenSheetForward();
        return;
    }
    s_bSheetOpen = TRUE;
    ReloadUnreadStore();
    if (m_storeBehind)
        m_storeBehind = !SaveEntries(m_table);
    {
        CPLProperty sheet(nullptr);
        s_pOpenSheet = &sheet;
        // A confirmed sheet whose list could not be stored (the page has told the user) is
        // taken as not confirmed: the view keeps its table, which its next save writes again.
        const int result = sheet.DoModal();
        // Only a list the view read is its to write again; a store the user chose to keep
        // (its list unread, the sheet's not stored) stays as it is.
        if (result == IDOK && sheet.m_menuPage.m_bSaveFailed && m_storeRead)
            m_storeBehind = true;
        if (result == IDOK && sheet.m_menuPage.m_bSaved) {
            m_storeRead = true; // the store holds the page's table now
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
        s_pOpenSheet = nullptr;
        // Every page has saved what it holds: the hotkey the extra page stored is applied, not
        // when the sheet ended the program.
        if (result == IDOK && m_hWnd != 0) {
            CProfileSection profile(*AfxGetApp(), "", FALSE);
            m_storedHotKey = StoredHotKey(ReadHotKeySetting(profile));
            const bool folders = profile.GetInt(kFolderMenusEntry, 0) != 0;
            if (folders != m_folders.m_on) {
                m_folders.m_on = folders;
                RebuildItemMenu(); // the icons' look-up tells the folders again
            }
            UpdateHotKey();
        }
    }
    s_bSheetOpen = FALSE;
}

BOOL CPinlatch20View::LaunchEntry(int index, BOOL asAdmin) {
    // An index that designates no entry (a stale double-click choice, a stored value out of
    // range) starts nothing: the shell would otherwise get a removed entry's or empty strings.
    if (!DesignatesEntry(m_table, index))
        return TRUE;
    // Windows' shell takes the file text as one name; a text "PATH" REST is split here, before
    // the path's environment variables are expanded, so that no value can make parameters of
    // a part of it. The parameters go to the program as written.
    const CommandText command = SplitCommandText(m_table.files[index]);
    LaunchFile(ExpandEnvironmentStrings(command.file), command.params,
               ExpandEnvironmentStrings(m_table.folders[index]), asAdmin);
    return TRUE;
}

void CPinlatch20View::LaunchFile(const CString& file, const CString& params, const CString& folder,
                                 BOOL asAdmin) {
    const HINSTANCE_ result = ShellExecute(
        HandleOf(AfxGetApp()->m_pMainWnd), asAdmin ? "runas" : nullptr, file.GetString(),
        params.IsEmpty() ? nullptr : params.GetString(), folder.GetString(), SW_SHOWNORMAL);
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
}
