// The folders of the item menu as cascading menus, with the option on: an entry whose file is
// a folder shows what the folder holds, subfolders as submenus of their own.
//
// The item menu learns which entries are folders from their icons' look-up. A submenu is
// filled each time it opens (WM_INITMENUPOPUP), never before: what it shows is what the
// folder holds then. The folder is read off the GUI thread (Platform::ListFolder); the opening
// waits kFolderWaitMs for it, so that a local folder shows complete. A folder that takes
// longer (a share that does not answer, a drive that spins up) shows "(読み込み中…)" until its
// answer comes, or "(開けません)" after kFolderTimeoutMs; the open submenu is then opened
// again, since a menu is laid out only as it opens. The items' icons come after the items, as
// the entries' do.
//
// One submenu of each depth is open at a time, so the items' commands are numbered by depth:
// 256 of them for each, ID_FOLDER_FIRST + 256 × depth + position, and a depth's names are
// those of the submenu that opened last at that depth. Opening another submenu of a depth
// empties the one before it, with the submenus below it.
#pragma once

#include "framework/Afx.h"

#include <cstdint>
#include <vector>

// The commands of the folders' items, clear of the entries' (800 to 849) and of the command
// menu's (from 57664 on).
constexpr UINT ID_FOLDER_FIRST = 0x7000;
constexpr UINT ID_FOLDER_LAST = 0x7FFF;
// The view's timer of a folder that is slow to answer.
constexpr UINT kFolderTimer = 5;
constexpr DWORD kFolderTimeoutMs = 3000;
constexpr unsigned kFolderWaitMs = 30;
// A submenu shows at most this many items of a folder; "(さらに表示…)" opens the rest.
constexpr size_t kFolderMenuItems = 200;

class CFolderMenus : public qm::IconSink {
  public:
    CFolderMenus() = default;
    ~CFolderMenus();
    CFolderMenus(const CFolderMenus&) = delete;
    CFolderMenus& operator=(const CFolderMenus&) = delete;

    // The window that gets the timer and whose menus these are.
    void SetView(CWnd* view) { m_view = view; }
    // Whether folder entries show as submenus.
    bool m_on = false;
    // The entry's item `id` of `menu`, whose file `path` is a folder, opens a submenu of it.
    void AttachEntry(HMENU_ menu, UINT id, const CString& path);
    // Every submenu and icon goes; the item menu has taken its items off.
    void Reset();
    // WM_INITMENUPOPUP and WM_UNINITMENUPOPUP of the view's menus.
    void OnInitMenuPopup(HMENU_ menu);
    void OnUninitMenuPopup(HMENU_ menu);
    // kFolderTimer: the folder awaited has not answered in time.
    void OnTimer();
    // The path and working folder of the item with command `id`: the folder itself for 開く
    // and "(さらに表示…)", else a file or folder in it; FALSE for none.
    BOOL Command(UINT id, CString* file, CString* folder) const;

    void OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap, bool folder) override;
    void OnFolderListed(std::uint64_t ticket, bool read, const std::string& names) override;

  private:
    static constexpr unsigned kDepths = (ID_FOLDER_LAST - ID_FOLDER_FIRST + 1) / 256;
    // The submenu filled at `depth` and those below it are emptied.
    void Clear(unsigned depth);
    // An item of the submenu at the depth: the folder itself for position 0 (no icon), else
    // the name at that position in it. Its command.
    UINT AddItem(unsigned depth, const char* text, unsigned position, const char* name);
    // The submenu's second row, after 開く, says `text` (grayed; none: that row taken off), and
    // no folder is awaited any more: a later answer is dropped.
    void Settle(HMENU_ menu, const char* text);
    // A submenu that shows already opens again, laid out for what it holds now.
    void Relayout(HMENU_ menu);
    // The depth of the folder submenu `menu`, and where its folder is named: an entry's in
    // m_entries, a subfolder's in m_names of the depth above; kDepths for none.
    unsigned Find(HMENU_ menu, size_t* offset) const;

    CWnd* m_view = nullptr;
    std::string m_entries; // the entries' folders, each ended by a NUL
    // At each depth, the submenu filled last there: its menu, its folder and what the
    // folder's listing said (the folder, a NUL, then OnFolderListed's names), its icons'
    // first ticket and the icons its items show. Only one submenu of a depth shows at a time.
    HMENU_ m_menus[kDepths] = {};
    std::string m_names[kDepths];
    std::uint64_t m_tickets[kDepths] = {};
    std::vector<HBITMAP_> m_bitmaps[kDepths];
    // The folder submenus at each depth, two values each: the menu and where its folder is
    // named. Those below depth 0 are all in the submenu filled at the depth above.
    std::vector<std::uint64_t> m_subs[kDepths];
    std::uint64_t m_nextTicket = 1;
    HMENU_ m_awaited = 0;        // the submenu whose folder is being read
    std::uint64_t m_listing = 0; // its listing's ticket
    bool m_listed = false;       // its answer has come
    bool m_waiting = false;      // the opening waits for it now
    HMENU_ m_open = 0;           // the innermost of these submenus open now
    HMENU_ m_keep = 0;           // opened again for its answer: not read again then
};
