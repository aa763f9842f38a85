// The extra page of the settings sheet (拡張): the start with Windows, the hotkey that opens
// the item menu and whether folder entries show as submenus. All are stored at the sheet's OK,
// nothing at キャンセル.
#pragma once

#include "framework/Afx.h"
#include "settings/HotKey.h"

// Stored beside HotKey: nonzero shows folder entries as submenus of what they hold.
inline constexpr char kFolderMenusEntry[] = "FolderMenus";

// What the user is told of a key typed without a modifier.
extern const char kHotKeyWithoutModifierText[];

class CPLExtra : public CPropertyPage {
  public:
    CPLExtra();
    ~CPLExtra() override = default;

    BOOL m_bAutostart = TRUE;
    // The installer's machine-wide value starts this program: the box shows on, disabled, and
    // the page stores nothing of it.
    BOOL m_bInstalled = FALSE;
    // The field and the Windows-key box together; a key without any modifier is refused when
    // the page is left or confirmed.
    HotKeySetting m_hotKey;
    // Folder entries as submenus of what they hold (FolderMenus); off shows them as items.
    BOOL m_bFolderMenus = FALSE;

  protected:
    // Reads the stored values, and whether the installer's value starts the program.
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnKillActive() override;
    // Stores what the user changed; the Run value follows the box.
    void OnOK() override;
    BOOL OnCommand(WPARAM w, LPARAM l) override;

  private:
    BOOL m_bLoadedAutostart = TRUE;
    DWORD m_loadedHotKey = 0;
    BOOL m_bLoadedFolderMenus = FALSE;
};
