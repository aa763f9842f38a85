// The folders of the item menu as cascading menus, with the option on: an entry whose file is
// a folder shows what the folder holds, subfolders as submenus of their own.
//
// A submenu is filled each time it opens (WM_INITMENUPOPUP), never before: what it shows is
// what the folder holds then. The folder is read off the GUI thread (Platform::ListFolder), so
// a share that does not answer never holds up the menu: the submenu says it is being read and
// fills in when the answer comes, or says it cannot be opened after kFolderTimeoutMs. The
// items' icons come after the items, as the entries' do.
#pragma once

#include "entries/EntryTable.h"
#include "framework/Afx.h"

#include <cstdint>
#include <vector>

// The commands of the folders' items, clear of the entries' (800 to 849) and of the command
// menu's (from 57664 on).
constexpr UINT ID_FOLDER_FIRST = 0x7000;
constexpr UINT ID_FOLDER_LAST = 0x7FFF;
// The view's timer of the folders that are slow to answer.
constexpr UINT kFolderTimer = 5;
constexpr DWORD kFolderTimeoutMs = 3000;
// How long the opening of a submenu waits for its folder: a local one is read by then, and the
// submenu shows with its items.
constexpr unsigned kFolderWaitMs = 30;
// A submenu shows at most this many items of a folder; "(さらに表示…)" opens the rest.
constexpr size_t kFolderMenuItems = 200;
// Posted to the view when the probe of the entries found other folders than the menu shows.
constexpr UINT WM_FOLDERSFOUND = WM_APP + 7;
// Stored beside HotKey: nonzero shows folder entries as submenus.
inline constexpr char kFolderMenusEntry[] = "FolderMenus";

class CFolderMenus : public qm::FolderSink, public qm::IconSink {
  public:
    CFolderMenus() = default;
    ~CFolderMenus();
    CFolderMenus(const CFolderMenus&) = delete;
    CFolderMenus& operator=(const CFolderMenus&) = delete;

    // The window that gets the timer and WM_FOLDERSFOUND.
    void SetView(CWnd* view) { m_view = view; }
    // Whether the latest probe found the file of the table's entry `index` to be a folder.
    bool IsKnownFolder(int index) const { return (m_known >> index & 1) != 0; }
    // The table changed: what the last probe found is no longer known, and the next Probe asks.
    void ForgetFolders() {
        m_known = 0;
        m_probeDue = true;
    }
    // With the option `on`, asks which of the table's files are folders, off the GUI thread,
    // when the table or the option changed since the last probe; each answer that changes
    // what is known posts WM_FOLDERSFOUND (once until the next Reset), so that a folder that
    // is slow to answer holds up none of the others. With `on` false the set is emptied
    // (posting WM_FOLDERSFOUND when it held any).
    void Probe(const EntryTable& table, bool on);
    bool On() const { return m_probeOn; }
    // A new, empty submenu for the folder `path`, for the item menu.
    HMENU_ MakeMenu(const CString& path);
    // Every submenu and item goes, with the icons (the item menu has taken its items off); the
    // probe goes on.
    void Reset();
    // Reset, and no answer comes any more: the view's window is going.
    void Shutdown();
    // WM_INITMENUPOPUP: fills `menu` when it is one of the folders'; FALSE otherwise.
    BOOL OnInitMenuPopup(HMENU_ menu);
    // kFolderTimer: the folders that have not answered in time say so.
    void OnTimer();
    // The path and working folder of the item with command `id`: its folder, or the folder
    // itself for 開く and (さらに表示…); FALSE when there is none.
    BOOL Command(UINT id, CString* file, CString* folder) const;

    void OnFolderListed(std::uint64_t ticket, bool read,
                        std::vector<qm::FolderItem>& items) override;
    void OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap) override;

  private:
    // A folder's submenu (`sub` set, `ticket` its listing awaited) or a command item of one
    // (`ticket` its icon's; 0 for an item that opens the folder itself), in `menu`.
    struct Slot {
        HMENU_ menu = 0; // where it is; 0 for an entry's submenu
        HMENU_ sub = 0;
        UINT command = 0;
        CString path;
        std::uint64_t ticket = 0;
        DWORD asked = 0;
        HBITMAP_ bitmap = 0;
        bool gone = false; // Empty's mark
    };
    Slot* FindMenu(HMENU_ menu);
    // The one place that makes slots.
    Slot& NewSlot(HMENU_ menu, HMENU_ sub, const std::string& path);
    // Takes every item off `menu`, and the submenus in it away with their own.
    void Empty(HMENU_ menu);
    void Add(HMENU_ menu, const std::string& text, const std::string& path,
             std::uint64_t iconTicket);
    void Fill(HMENU_ menu, std::string path, std::vector<qm::FolderItem>& items);
    // "(開けません)" in place of "(読み込み中…)".
    void Unreadable(Slot& slot);
    void ArmTimer();

    CWnd* m_view = nullptr;
    std::vector<Slot> m_slots;
    UINT m_nextCommand = ID_FOLDER_FIRST;
    std::uint64_t m_nextTicket = 1;
    // The probe: its first ticket (one per entry, by index), the answers awaited, and the
    // entries found to be folders, one bit each.
    std::uint64_t m_probeFirst = 0;
    std::uint64_t m_known = 0;
    bool m_probeDue = true, m_probeOn = false, m_posted = false;
};
