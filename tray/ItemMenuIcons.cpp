#include "tray/ItemMenuIcons.h"

#include "settings/EntryPaths.h"
#include "tray/View.h"

#include <cassert>

CItemMenuIcons::~CItemMenuIcons() {
    // The view releases the icons when its window goes; nothing may be left for later.
    assert(m_bitmaps.empty() && m_requests.empty());
}

void CItemMenuIcons::Release(CMenu& menu) {
    CancelFileIcons(this);
    MENUITEMINFO none;
    none.fMask = MIIM_BITMAP;
    none.hbmpItem = 0;
    // A bitmap must not be freed while an item still shows it; items already removed from
    // the menu, or a menu already destroyed, refuse this, which is as good.
    if (menu.m_hMenu != 0) {
        for (UINT command : m_shown)
            menu.SetMenuItemInfo(command, &none);
    }
    m_shown.clear();
    for (HBITMAP_ bitmap : m_bitmaps)
        DeleteObject(bitmap);
    m_bitmaps.clear();
    m_requests.clear();
    m_menu = nullptr;
    ++m_round; // a WM_FETCHICONS still queued is stale now
}

void CItemMenuIcons::Schedule(CWnd& view) {
    view.PostMessage(WM_FETCHICONS, static_cast<WPARAM>(++m_round));
}

void CItemMenuIcons::OnFetch(WPARAM round, const EntryTable& table, CMenu& menu, int size) {
    if (round != m_round || m_menu != nullptr)
        return;
    m_menu = &menu;
    m_size = size;
    m_firstTicket = m_nextTicket;
    for (int i = 0; i < table.count && i < ENTRY_SLOT_COUNT; ++i) {
        // A command line shows its program's icon; the path's variables expanded as for the
        // start.
        const CString file = ExpandedPath(table.files[i]);
        if (IsSeparator(table.names[i]) || file.IsEmpty())
            continue;
        const UINT command = ID_ENTRY_FIRST + static_cast<UINT>(i);
        size_t r = 0;
        while (r < m_requests.size() && m_requests[r].file != file)
            ++r;
        if (r == m_requests.size())
            m_requests.push_back({file, {}});
        m_requests[r].commands.push_back(command);
    }
    for (const Request& request : m_requests)
        FetchFileIcon(request.file, size, this, m_nextTicket++);
}

void CItemMenuIcons::OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap, bool folder) {
    if (m_menu == nullptr || ticket < m_firstTicket ||
        ticket - m_firstTicket >= m_requests.size()) {
        if (bitmap != 0)
            DeleteObject(bitmap); // an answer for a round that is over
        return;
    }
    const Request& request = m_requests[ticket - m_firstTicket];
    if (folder && m_folders->m_on)
        for (UINT command : request.commands)
            m_folders->AttachEntry(m_menu->m_hMenu, command, request.file);
    if (bitmap == 0)
        return;
    m_bitmaps.push_back(bitmap);
    MENUITEMINFO info;
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = bitmap;
    for (UINT command : request.commands) {
        if (m_menu->SetMenuItemInfo(command, &info))
            m_shown.push_back(command);
    }
}
