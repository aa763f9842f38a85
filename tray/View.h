// The view: the whole visible front end. It owns the tray icon, the item menu (left click),
// the command menu (right click) and its own copy of the entry table, and starts entries.
#pragma once

#include "entries/EntryTable.h"
#include "framework/Afx.h"
#include "tray/ItemMenuIcons.h"

// The tray icon's callback message. It lies below WM_USER, which is safe only because it
// goes to the view, a child window: top-level windows get system messages of this number.
constexpr UINT WM_TRAYICON = 800;
constexpr UINT ID_ENTRY_FIRST = 800;
constexpr UINT ID_ENTRY_LAST = 849;
constexpr UINT kTrayIconId = 1;

class CPinlatch20View : public CView {
  public:
    CPinlatch20View() = default;
    ~CPinlatch20View() override = default;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override;
    void OnDraw() override {}

    void OnTrayNotify(UINT mouseMessage);
    void RebuildItemMenu();
    BOOL LaunchEntry(int index);
    // Runs the settings sheet; after an OK the view takes over the menu page's table.
    void ShowSettingsSheet();

    const EntryTable& Table() const { return m_table; }
    const CItemMenuIcons& ItemIcons() const { return m_icons; }

    static const CRuntimeClass classCPinlatch20View;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCPinlatch20View; }
    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnProperty();
    void OnEntryCommand(UINT id);

    // Icons and DPI (ViewIcons.cpp)
    LRESULT OnFetchIcons(WPARAM round, LPARAM);
    void OnDpiChanged();

  private:
    HICON TrayIconForDpi();
    void ShowPopup(CMenu& menu);
    void OnTimer(UINT id);
    void CancelPendingClick();

    NOTIFYICONDATA m_nid;
    HICON m_hTrayIcon = 0;
    POINT m_ptCursor;
    EntryTable m_table;
    CMenu m_menuItems;
    CMenu m_menuCommands;

    // A single click shows the item menu only once the double-click time has passed without
    // a second click, so that a double click is never swallowed by an open menu.
    bool m_clickPending = false;
    // The button-up that follows a double click belongs to it, not to a new click.
    bool m_swallowNextUp = false;
    UINT m_taskbarCreated = 0;
    CItemMenuIcons m_icons; // the item menu's program icons
};
