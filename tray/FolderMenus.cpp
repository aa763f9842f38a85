#include "tray/FolderMenus.h"

#include <cassert>
#include <cstring>

namespace {
constexpr UINT MF_GRAYED_ = 0x0001;

std::string InFolder(const char* folder, const char* name) {
    std::string path = folder;
    // A drive's root ends in its backslash already.
    if (path.back() != '\\')
        path += '\\';
    return path += name;
}

// What follows a listed name: the next one, its kind first.
const char* Next(const char* name) {
    return name + std::strlen(name) + 1;
}
} // namespace

CFolderMenus::~CFolderMenus() {
    assert(m_subs[0].empty());
}

unsigned CFolderMenus::Find(HMENU_ menu, size_t* offset) const {
    unsigned depth = 0;
    for (; depth < kDepths; ++depth)
        for (size_t i = 0; i < m_subs[depth].size(); i += 2)
            if (m_subs[depth][i] == menu) {
                *offset = m_subs[depth][i + 1];
                return depth;
            }
    return depth;
}

void CFolderMenus::AttachEntry(HMENU_ menu, UINT id, const CString& path) {
    qm::Platform& os = AfxOs();
    const HMENU_ sub = os.CreatePopupMenu();
    if (os.SetMenuItemSubmenu(menu, id, sub)) {
        m_subs[0].push_back(sub);
        m_subs[0].push_back(m_entries.size());
        m_entries.append(path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    } else {
        os.DestroyMenu(sub);
    }
}

void CFolderMenus::Reset() {
    CancelFileIcons(this);
    Clear(0);
    m_awaited = m_open = m_keep = 0;
    m_view->KillTimer(kFolderTimer);
    for (size_t i = 0; i < m_subs[0].size(); i += 2)
        AfxOs().DestroyMenu(m_subs[0][i]); // the entries' submenus, emptied
    m_subs[0].clear();
    m_entries.clear();
}

void CFolderMenus::Clear(unsigned depth) {
    qm::Platform& os = AfxOs();
    while (m_menus[depth] != 0 && os.RemoveMenu(m_menus[depth], 0, MF_BYPOSITION)) {
    }
    // The submenus in it go, with theirs in them: all those of the depths below.
    if (depth + 1 < kDepths)
        for (size_t i = 0; i < m_subs[depth + 1].size(); i += 2)
            os.DestroyMenu(m_subs[depth + 1][i]);
    for (unsigned d = depth; d < kDepths; ++d) {
        if (d > depth)
            m_subs[d].clear();
        // No item shows these any more.
        for (HBITMAP_ bitmap : m_bitmaps[d])
            DeleteObject(bitmap);
        m_bitmaps[d].clear();
        m_menus[d] = 0;
    }
}

UINT CFolderMenus::AddItem(unsigned depth, const char* text, unsigned position, const char* name) {
    qm::Platform& os = AfxOs();
    const UINT command = ID_FOLDER_FIRST + depth * 256 + position;
    os.AppendMenu(m_menus[depth], MF_STRING, command, text);
    if (position == 0)
        return command;
    // Its icon comes after the submenu shows: the room for it is there from the start.
    const int size = GetSmallIconSize(m_view->m_hWnd);
    os.SetMenuItemBitmap(m_menus[depth], command, static_cast<qm::BitmapId>(size));
    FetchFileIcon(InFolder(m_names[depth].c_str(), name), size, this, m_tickets[depth] + position);
    return command;
}

void CFolderMenus::OnInitMenuPopup(HMENU_ menu) {
    size_t offset = 0;
    const unsigned depth = Find(menu, &offset);
    if (depth == kDepths)
        return;
    m_open = menu;
    if (menu == m_keep) {
        m_keep = 0; // opened again to show its answer
        return;
    }
    Clear(depth);
    // The folder is named at the depth above, which stays as it is.
    std::string& path = m_names[depth];
    if (depth != 0) {
        path = InFolder(m_names[depth - 1].c_str(), m_names[depth - 1].c_str() + offset + 1);
    } else {
        path = m_entries.c_str() + offset;
        CancelFileIcons(this); // another entry's folder: nothing of the last one shows
    }
    m_menus[depth] = menu;
    m_tickets[depth] = m_nextTicket;
    m_nextTicket += 256;
    AddItem(depth, "開く", 0, nullptr);
    Settle(menu, "(読み込み中…)");
    m_awaited = menu;
    m_listing = m_nextTicket++;
    m_listed = false;
    AfxOs().ListFolder(path, this, m_listing);
    m_waiting = true;
    AfxOs().AwaitBackground(kFolderWaitMs, m_listed);
    m_waiting = false;
    if (!m_listed)
        m_view->SetTimer(kFolderTimer, kFolderTimeoutMs);
}

void CFolderMenus::OnUninitMenuPopup(HMENU_ menu) {
    if (menu == m_open)
        m_open = 0;
}

void CFolderMenus::OnTimer() {
    const HMENU_ menu = m_awaited;
    if (menu != 0) {
        Settle(menu, "(開けません)");
        Relayout(menu);
    }
}

void CFolderMenus::Relayout(HMENU_ menu) {
    // Shown already: laid out again with what it holds now.
    if (!m_waiting && menu == m_open) {
        m_keep = menu;
        AfxOs().ReopenSubmenu(m_view->m_hWnd);
    }
}

void CFolderMenus::Settle(HMENU_ menu, const char* text) {
    m_awaited = 0; // a later answer is dropped
    m_listed = true;
    m_view->KillTimer(kFolderTimer);
    AfxOs().RemoveMenu(menu, 1, MF_BYPOSITION); // none yet when the first is put
    if (text != nullptr)
        AfxOs().AppendMenu(menu, MF_STRING | MF_GRAYED_, 0, text);
}

void CFolderMenus::OnFolderListed(std::uint64_t ticket, bool read, const std::string& names) {
    const HMENU_ menu = m_awaited;
    size_t offset = 0;
    const unsigned depth = Find(menu, &offset);
    if (ticket != m_listing || depth == kDepths)
        return;
    Settle(menu, read ? names.empty() ? "(空)" : nullptr : "(開けません)");
    std::string& held = m_names[depth];
    held += '\0';
    const size_t start = held.size();
    held += names;
    const char* end = held.c_str() + held.size();
    unsigned position = 1;
    for (const char* p = held.c_str() + start; read && p < end; p = Next(p), ++position) {
        if (position > kFolderMenuItems) {
            AddItem(depth, "(さらに表示…)", 0, nullptr);
            break;
        }
        const char* name = p + 1;
        // A shortcut by its name alone, as Explorer shows it.
        const size_t n = std::strlen(name);
        std::uint32_t tail = 0; // the last four bytes, ".lnk" in any case
        if (n > 4)
            std::memcpy(&tail, name + n - 4, 4);
        const bool link = *p == ' ' && (tail | 0x20202000) == 0x6B6E6C2E;
        const UINT command =
            AddItem(depth, std::string(name, link ? n - 4 : n).c_str(), position, name);
        // A subfolder opens its own submenu, which keeps the item's command for its icon.
        if (*p == '/' && depth + 1 < kDepths) {
            const HMENU_ sub = AfxOs().CreatePopupMenu();
            m_subs[depth + 1].push_back(sub);
            m_subs[depth + 1].push_back(static_cast<size_t>(p - held.c_str()));
            AfxOs().SetMenuItemSubmenu(menu, command, sub);
        }
    }
    Relayout(menu);
}

void CFolderMenus::OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap, bool) {
    for (unsigned depth = 0; bitmap != 0 && depth < kDepths; ++depth) {
        const std::uint64_t position = ticket - m_tickets[depth];
        if (m_menus[depth] != 0 && ticket > m_tickets[depth] && position < 256 &&
            AfxOs().SetMenuItemBitmap(m_menus[depth],
                                      ID_FOLDER_FIRST + depth * 256 + UINT(position), bitmap)) {
            m_bitmaps[depth].push_back(bitmap);
            return;
        }
    }
    if (bitmap != 0)
        DeleteObject(bitmap);
}

BOOL CFolderMenus::Command(UINT id, CString* file, CString* folder) const {
    // Below the range, the difference wraps round to a depth past the last.
    const UINT depth = (id - ID_FOLDER_FIRST) / 256, position = (id - ID_FOLDER_FIRST) % 256;
    if (depth >= kDepths || m_menus[depth] == 0)
        return FALSE;
    const std::string& held = m_names[depth];
    *folder = held.c_str();
    *file = *folder;
    // The folder, then its names: the one at the position.
    const char* p = held.c_str() + folder->GetLength() + 1;
    for (UINT i = 1; i < position && p < held.c_str() + held.size(); ++i)
        p = Next(p);
    if (position != 0 && p < held.c_str() + held.size())
        *file = InFolder(held.c_str(), p + 1);
    return TRUE;
}
