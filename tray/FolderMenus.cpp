#include "tray/FolderMenus.h"

#include "entries/CommandText.h"

#include <cassert>
#include <cstdlib>

namespace {
constexpr unsigned kDirectory = 0x10, kHidden = 0x2, kSystem = 0x4;
constexpr UINT MF_GRAYED_ = 0x0001;
// What one read of a folder takes in at most, hidden items included.
constexpr size_t kFolderReadLimit = 4096;

// Folders first, then files, each in Explorer's order.
int CompareItems(const void* a, const void* b) {
    const auto* x = *static_cast<const qm::FolderItem* const*>(a);
    const auto* y = *static_cast<const qm::FolderItem* const*>(b);
    const unsigned dx = x->attributes & kDirectory, dy = y->attributes & kDirectory;
    if (dx != dy)
        return dx ? -1 : 1;
    return AfxOs().CompareNamesLogically(x->name, y->name);
}
} // namespace

CFolderMenus::~CFolderMenus() {
    assert(m_slots.empty());
}

void CFolderMenus::Probe(const EntryTable& table, bool on) {
    if (!m_probeDue && on == m_probeOn)
        return;
    m_probeDue = false;
    m_probeOn = on;
    m_probeFirst = m_nextTicket;
    m_nextTicket += ENTRY_SLOT_COUNT;
    if (!on) {
        if (m_known != 0)
            m_view->PostMessage(WM_FOLDERSFOUND);
        m_known = 0;
        return;
    }
    for (int i = 0; i < table.count && i < ENTRY_SLOT_COUNT; ++i) {
        const CString file = SplitCommandText(table.files[i]).file;
        if (IsSeparator(table.names[i]) || file.IsEmpty())
            continue;
        AfxOs().ListFolder(file.str(), 0, this, m_probeFirst + static_cast<unsigned>(i));
    }
}

[[gnu::noinline]] CFolderMenus::Slot& CFolderMenus::NewSlot(HMENU_ menu, HMENU_ sub,
                                                            const std::string& path) {
    Slot& slot = m_slots.emplace_back();
    slot.menu = menu;
    slot.sub = sub;
    slot.path = path;
    return slot;
}

HMENU_ CFolderMenus::MakeMenu(const CString& path) {
    const HMENU_ sub = AfxOs().CreatePopupMenu();
    if (sub != 0)
        NewSlot(0, sub, path.str());
    return sub;
}

void CFolderMenus::Shutdown() {
    Reset();
    AfxOs().CancelFolderLists(this);
}

void CFolderMenus::Reset() {
    CancelFileIcons(this);
    m_posted = false;
    for (const Slot& slot : m_slots) {
        // An entry's submenu takes its own along.
        if (slot.menu == 0)
            AfxOs().DestroyMenu(slot.sub);
        if (slot.bitmap != 0)
            DeleteObject(slot.bitmap);
    }
    m_slots.clear();
}

CFolderMenus::Slot* CFolderMenus::FindMenu(HMENU_ menu) {
    for (Slot& slot : m_slots)
        if (slot.sub == menu && menu != 0)
            return &slot;
    return nullptr;
}

void CFolderMenus::Empty(HMENU_ menu) {
    while (AfxOs().RemoveMenu(menu, 0, MF_BYPOSITION)) {
    }
    // The slots in it, in its submenus, and so on: each slot comes after the one whose
    // submenu holds it, as they were made.
    size_t kept = 0;
    for (size_t n = 0; n < m_slots.size(); ++n) {
        Slot& slot = m_slots[n];
        slot.gone = slot.menu == menu;
        for (size_t m = 0; m < n && !slot.gone; ++m)
            slot.gone = m_slots[m].gone && m_slots[m].sub == slot.menu;
        if (!slot.gone)
            continue;
        if (slot.sub != 0 && slot.menu == menu)
            AfxOs().DestroyMenu(slot.sub); // with the submenus in it
        if (slot.bitmap != 0)
            DeleteObject(slot.bitmap); // no item shows it any more
    }
    for (size_t n = 0; n < m_slots.size(); ++n)
        if (!m_slots[n].gone) {
            if (kept != n)
                m_slots[kept] = static_cast<Slot&&>(m_slots[n]);
            ++kept;
        }
    m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(kept), m_slots.end());
}

void CFolderMenus::Add(HMENU_ menu, const std::string& text, const std::string& path,
                       std::uint64_t iconTicket) {
    // The next free command, round the range.
    UINT command = m_nextCommand;
    for (size_t n = 0; n < m_slots.size(); ++n) {
        if (m_slots[n].command == command) {
            command = command == ID_FOLDER_LAST ? ID_FOLDER_FIRST : command + 1;
            n = static_cast<size_t>(-1);
        }
    }
    m_nextCommand = command == ID_FOLDER_LAST ? ID_FOLDER_FIRST : command + 1;
    if (!AfxOs().AppendMenu(menu, MF_STRING, command, text))
        return;
    Slot& slot = NewSlot(menu, 0, path);
    slot.command = command;
    slot.ticket = iconTicket;
    if (iconTicket != 0)
        AfxOs().FetchFileIcon(path, GetSmallIconSize(m_view->m_hWnd), this, iconTicket);
}

BOOL CFolderMenus::OnInitMenuPopup(HMENU_ menu) {
    if (FindMenu(menu) == nullptr)
        return FALSE;
    Empty(menu);
    const std::string path = FindMenu(menu)->path.str();
    Add(menu, "開く", path, 0);
    AfxOs().AppendMenu(menu, MF_STRING | MF_GRAYED_, 0, "(読み込み中…)");
    Slot* slot = FindMenu(menu);
    slot->ticket = m_nextTicket++;
    slot->asked = GetTickCount();
    AfxOs().ListFolder(path, kFolderReadLimit, this, slot->ticket);
    AfxOs().AwaitFolderList(kFolderWaitMs);
    ArmTimer();
    return TRUE;
}

void CFolderMenus::ArmTimer() {
    const DWORD now = GetTickCount();
    DWORD wait = 0;
    for (const Slot& slot : m_slots) {
        if (slot.sub == 0 || slot.ticket == 0)
            continue;
        const DWORD gone = now - slot.asked;
        const DWORD left = gone >= kFolderTimeoutMs ? 1 : kFolderTimeoutMs - gone;
        wait = wait != 0 && wait < left ? wait : left;
    }
    m_view->KillTimer(kFolderTimer);
    if (wait != 0)
        m_view->SetTimer(kFolderTimer, wait);
}

void CFolderMenus::Unreadable(Slot& slot) {
    slot.ticket = 0; // a late answer is dropped
    AfxOs().RemoveMenu(slot.sub, 1, MF_BYPOSITION);
    AfxOs().AppendMenu(slot.sub, MF_STRING | MF_GRAYED_, 0, "(開けません)");
}

void CFolderMenus::OnTimer() {
    const DWORD now = GetTickCount();
    for (Slot& slot : m_slots)
        if (slot.sub != 0 && slot.ticket != 0 && now - slot.asked >= kFolderTimeoutMs)
            Unreadable(slot);
    ArmTimer();
}

void CFolderMenus::OnFolderListed(std::uint64_t ticket, bool read,
                                  std::vector<qm::FolderItem>& items) {
    if (ticket - m_probeFirst < ENTRY_SLOT_COUNT) {
        const std::uint64_t bit = std::uint64_t(1) << (ticket - m_probeFirst);
        const std::uint64_t known = read ? m_known | bit : m_known & ~bit;
        if (known != m_known && !m_posted)
            m_view->PostMessage(WM_FOLDERSFOUND);
        m_posted = m_posted || known != m_known;
        m_known = known;
        return;
    }
    for (Slot& slot : m_slots) {
        if (slot.sub == 0 || slot.ticket != ticket || ticket == 0)
            continue;
        if (!read) {
            Unreadable(slot);
        } else {
            slot.ticket = 0;
            AfxOs().RemoveMenu(slot.sub, 1, MF_BYPOSITION);
            Fill(slot.sub, slot.path.str(), items); // which adds slots
        }
        ArmTimer();
        return;
    }
}

void CFolderMenus::Fill(HMENU_ menu, std::string path, std::vector<qm::FolderItem>& items) {
    const qm::FolderItem** shown = new const qm::FolderItem*[items.size() + 1];
    size_t count = 0;
    for (const qm::FolderItem& item : items)
        if ((item.attributes & (kHidden | kSystem)) == 0)
            shown[count++] = &item;
    qm::Platform& os = AfxOs();
    if (count == 0)
        os.AppendMenu(menu, MF_STRING | MF_GRAYED_, 0, "(空)");
    std::qsort(shown, count, sizeof shown[0], CompareItems);
    std::string full = path;
    if (full.back() != '\\')
        full += '\\';
    const size_t base = full.size();
    for (size_t i = 0; i < count && i < kFolderMenuItems; ++i) {
        const std::string& name = shown[i]->name;
        full.resize(base);
        full += name;
        if (shown[i]->attributes & kDirectory) {
            const HMENU_ sub = os.CreatePopupMenu();
            if (os.AppendSubmenu(menu, sub, 0, name))
                NewSlot(menu, sub, full);
            else
                os.DestroyMenu(sub);
            continue;
        }
        // A shortcut by its name alone, as Explorer shows it.
        const size_t n = name.size();
        const char* tail = name.c_str() + n - 4;
        const bool link = n > 4 && tail[0] == '.' && (tail[1] | 0x20) == 'l' &&
                          (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'k';
        Add(menu, link ? name.substr(0, n - 4) : name, full, m_nextTicket++);
    }
    if (count > kFolderMenuItems || items.size() >= kFolderReadLimit)
        Add(menu, "(さらに表示…)", path, 0);
    delete[] shown;
}

void CFolderMenus::OnFileIcon(std::uint64_t ticket, qm::BitmapId bitmap) {
    for (Slot& slot : m_slots) {
        if (slot.sub == 0 && slot.ticket == ticket && slot.bitmap == 0 && bitmap != 0 &&
            AfxOs().SetMenuItemBitmap(slot.menu, slot.command, bitmap)) {
            slot.bitmap = bitmap;
            return;
        }
    }
    if (bitmap != 0)
        DeleteObject(bitmap);
}

BOOL CFolderMenus::Command(UINT id, CString* file, CString* folder) const {
    for (const Slot& slot : m_slots) {
        if (slot.command == id && slot.sub == 0) {
            *file = slot.path;
            // A file's own folder: up to its last backslash, which a drive's root keeps.
            const int cut = slot.path.ReverseFind('\\');
            *folder = slot.ticket == 0 ? slot.path : slot.path.Left(cut == 2 ? 3 : cut);
            return TRUE;
        }
    }
    return FALSE;
}
