// The program icons of the item menu: each entry's file's small icon, as the shell shows it,
// left of the entry's name.
//
// The icons are fetched in the background, never on the way to the menu: the menu is built
// without them and shows whatever has arrived when it opens. Every rebuild of the menu starts
// a new round, and what arrives for an older round is dropped.
#pragma once

#include "entries/EntryTable.h"
#include "framework/Afx.h"
#include "tray/FolderMenus.h"

#include <cstdint>
#include <vector>

// Posted to the view by Schedule; wParam is the round it was posted for.
constexpr UINT WM_FETCHICONS = WM_APP + 1;

class CItemMenuIcons : public qm::IconSink {
  public:
    CItemMenuIcons() = default;
    ~CItemMenuIcons();
    CItemMenuIcons(const CItemMenuIcons&) = delete;
    CItemMenuIcons& operator=(const CItemMenuIcons&) = delete;

    // Drops the round: its icons still on their way are cancelled, and its bitmaps are taken
    // off the items of `menu` (where they still are) and freed.
    void Release(CMenu& menu);
    // Starts a new round once the view's message loop gets to it: posts WM_FETCHICONS, so
    // that neither the program's start nor a rebuild waits for the shell.
    void Schedule(CWnd& view);
    // WM_FETCHICONS: asks for the icons of the table's entries at `size` pixels, one request
    // per distinct file; they go onto `menu`'s items as they arrive. A stale round does nothing.
    void OnFetch(WPARAM round, const EntryTable& table, CMenu& menu, int size);

    int Size() const { return m_size; }
    // Bitmaps held for the items now: one per distinct file whose icon has arrived.
    size_t Held() const { return m_bitmaps.size(); }

    // The entries that are folders open their submenus, when these show; set by the view
    // before the first round.
    CFolderMenus* m_folders = nullptr;

    // qm::IconSink
    void OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap, bool folder) override;

  private:
    struct Request {
        CString file;
        std::vector<UINT> commands; // the items of every entry with this file
    };

    CMenu* m_menu = nullptr;
    std::uint64_t m_round = 0;
    std::uint64_t m_firstTicket = 0; // of the round's first request
    std::uint64_t m_nextTicket = 1;
    std::vector<Request> m_requests; // by ticket - m_firstTicket
    std::vector<HBITMAP_> m_bitmaps;
    std::vector<UINT> m_shown; // commands whose items show a bitmap
    int m_size = 0;
};
