// The view: the whole visible front end. It owns the tray icon, the item menu (left click),
// the command menu (right click) and its own copy of the entry table, and starts entries.
#pragma once

#include "entries/EntryTable.h"
#include "framework/Afx.h"
#include "tray/ClickRules.h"
#include "tray/FolderMenus.h"
#include "tray/ItemMenuIcons.h"

// The tray icon's callback message. It lies below WM_USER, which is safe only because it
// goes to the view, a child window: top-level windows get system messages of this number.
constexpr UINT WM_TRAYICON = 800;
constexpr UINT ID_ENTRY_FIRST = 800;
constexpr UINT ID_ENTRY_LAST = 849;
constexpr UINT kTrayIconId = 1;
// Posted before a popup menu opens: the icon's tip goes off once the menu shows.
constexpr UINT WM_HIDETIP = WM_APP + 2;
// Posted at start when the stored list could not be read: the user is told once the icon is up
// and the program has started (wParam: the StoreRead of the load).
constexpr UINT WM_STORENOTICE = WM_APP + 3;
// Posted at start: the stored hotkey is read and registered once the program runs.
constexpr UINT WM_HOTKEYSTART = WM_APP + 6;
// The id of the view's one hotkey (tray/HotKey.h).
constexpr int kHotKeyId = 1;

class CPinlatch20View : public CView {
  public:
    CPinlatch20View() = default;
    ~CPinlatch20View() override = default;

    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override;
    void OnDraw() override {}

    // The tray icon's callback: the event in lParam's low word (the icon's id is in its high
    // word with the version-4 protocol, 0 from programs that post the bare mouse message).
    void OnTrayMessage(WPARAM w, LPARAM l);
    void RebuildItemMenu();
    // With asAdmin the shell starts the entry elevated (its "runas" verb).
    BOOL LaunchEntry(int index, BOOL asAdmin = FALSE);
    // Starts `file` through the shell in `folder`, as an entry starts; a failure is told.
    void LaunchFile(const CString& file, const CString& params, const CString& folder,
                    BOOL asAdmin);
    // Runs the settings sheet; after an OK the view takes over the menu page's table. With a
    // sheet open already, that one comes to the front instead.
    void ShowSettingsSheet();
    // A later start of the program asks this copy to come forward. FALSE while a popup menu
    // is open: the menu is asked to close, and the request must come again after its loop.
    BOOL OnComeForward();
    // A start with /menu asks for the item menu: at the pointer, or the command menu with no
    // entry yet, as a left click shows them; once the icon is up, when it is not yet. FALSE
    // while a popup menu is open, as for OnComeForward.
    BOOL OnItemMenuRequest();
    static void BringOpenSheetForward();
    // WM_MENUCHAR, which the frame passes on: it owns the popup menus. In the item menu a
    // character that is no item's access key finds the next entry whose name begins with it
    // (ViewMenuChar.cpp); FALSE for any other menu, which keeps the system's answer.
    BOOL OnMenuChar(WPARAM w, LPARAM l, LRESULT* result);

    const EntryTable& Table() const { return m_table; }
    const CItemMenuIcons& ItemIcons() const { return m_icons; }
    const CFolderMenus& FolderMenus() const { return m_folders; }

    static const CRuntimeClass classCPinlatch20View;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCPinlatch20View; }
    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnEntryCommand(UINT id);

    // Icons and DPI (ViewIcons.cpp)
    LRESULT OnFetchIcons(WPARAM round, LPARAM);
    void OnDpiChanged();

  private:
    HICON TrayIconForDpi();
    // Beside the icon at the click, or at `anchor` when given: with its top right corner
    // there, or as `anchorFlags` say.
    void ShowPopup(CMenu& menu, const POINT* anchor = nullptr, UINT anchorFlags = TPM_RIGHTALIGN);
    // The flags, the anchor and the rectangle to keep clear for a menu of the click at `click`.
    void PlaceBesideIcon(POINT click, UINT* flags, POINT* at, TPMPARAMS* params);
    // Adds the icon and asks for the protocol with keyboard notifications. m_nid's flags keep
    // NIF_GUID while the shell knows the icon by its GUID, so every later call names it.
    void AddTrayIcon();
    void OnTimer(UINT id);
    // After a load that could not read the store, the next left click, Enter on the icon or
    // the settings command reads it again; once that succeeds the view goes on as usual.
    void ReloadUnreadStore();
    void OnStoreNotice(WPARAM read);
    // The stored hotkey, read at start and after each OK of the settings sheet (m_storedHotKey):
    // registered when it differs from the one read before, the old one unregistered; when
    // another program holds it the user is told, and the program goes on without one.
    void UpdateHotKey();
    // The hotkey pressed: the item menu at the pointer, or the open menu closed.
    void OnHotKey();
    // The popup menus' theme from the user's settings: dark where apps use the dark theme,
    // as Windows has it under high contrast. Read at the first menu and again when a setting
    // changes (WM_SETTINGCHANGE, which the frame passes on).
    qm::MenuTheme ReadMenuTheme();

    // What the click rules ask for, done; a menu at `anchor` when given, else beside the click.
    void OnClickAct(CClickRules::Act act, const POINT* anchor = nullptr);

    NOTIFYICONDATA m_nid;
    UINT m_trayGuid = 0; // NIF_GUID once m_nid.guidItem holds the icon's GUID
    HICON m_hTrayIcon = 0;
    EntryTable m_table;
    CMenu m_menuItems;
    CMenu m_menuCommands;

    CClickRules m_clicks;
    // Where the shell's latest notification puts the cursor.
    POINT m_eventPt = {0, 0};
    UINT m_taskbarCreated = 0;

    // One of the popup menus runs its loop.
    bool m_popupOpen = false;
    bool m_tipHidden = false;  // the tip is off while the popup is open
    bool m_iconUp = false;     // the shell took the latest add of the icon
    bool m_menuAtIcon = false; // an item menu asked for before that: shown once it is up
    qm::MenuTheme m_menuTheme = qm::MenuTheme::System;
    bool m_menuThemeKnown = false;
    // The last sheet's OK could not store the list, so the store may hold less than the view
    // (the leading entries of a list). The next sheet writes the view's list first and so
    // starts from it, never from what the cut save left.
    bool m_storeBehind = false;
    // FALSE while the store could not be read (held open by another program, a key that
    // refuses to open): the view's empty table is then no list of the user's, and no save
    // writes it over the one that is stored.
    bool m_storeRead = true;
    CItemMenuIcons m_icons;      // the item menu's program icons
    CFolderMenus m_folders;      // the folder entries' submenus, with the option on
    char16_t m_menuCharLead = 0; // the first half of a character typed in the item menu
    DWORD m_storedHotKey = 0;    // the stored hotkey as last read, 0 for none (ValidHotKey)
    DWORD m_hotKey = 0;          // the one UpdateHotKey last took up
    bool m_hotKeyHeld = false;   // m_hotKey is registered
};
