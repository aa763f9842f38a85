#include "settings/PLExtra.h"

#include "settings/Autostart.h"
#include "res/resource.h"

namespace {
// The hot key control's messages; its modifiers are HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2,
// HOTKEYF_ALT 4 and HOTKEYF_EXT 8 (a key of the extended set) in the answer's high byte.
constexpr UINT HKM_SETHOTKEY = 0x0401, HKM_GETHOTKEY = 0x0402;
constexpr unsigned HOTKEYF_EXT = 0x8;

// Shift and Alt change places between the control's bits and RegisterHotKey's, Ctrl is bit 1 in
// both: the one exchange turns either into the other.
unsigned SwapShiftAlt(unsigned bits) {
    return (bits & 1) << 2 | (bits & 2) | (bits & 4) >> 2;
}
} // namespace

const char kHotKeyWithoutModifierText[] = "キーだけのホットキーは使えません。\nCtrl、Alt、Shift "
                                          "または Windows キーと組み合わせてください。";

CPLExtra::CPLExtra() : CPropertyPage(IDD_EXTRA_PAGE) {}

BOOL CPLExtra::OnInitDialog() {
    // Read when the page is first shown: a sheet closed without it reads and stores nothing.
    {
        CProfileSection profile(*AfxGetApp(), "", FALSE);
        m_bAutostart = m_bLoadedAutostart = AutostartChosen(profile) ? TRUE : FALSE;
        m_hotKey = ReadHotKeySetting(profile);
        m_loadedHotKey = StoredHotKey(m_hotKey);
        m_bFolderMenus = m_bLoadedFolderMenus =
            profile.GetInt(kFolderMenusEntry, 0) != 0 ? TRUE : FALSE;
    }
    m_bInstalled = InstallerStartsProgram() ? TRUE : FALSE;
    m_bAutostart |= m_bInstalled;
    const BOOL focus = CPropertyPage::OnInitDialog();
    qm::Platform& os = AfxOs();
    if (m_bInstalled)
        os.EnableWindow(os.GetDlgItem(m_hWnd, IDC_AUTOSTART), false);
    else
        os.ShowWindow(os.GetDlgItem(m_hWnd, IDC_AUTOSTART_NOTE), SW_HIDE);
    return focus;
}

void CPLExtra::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AUTOSTART, m_bAutostart);
    DDX_Check(pDX, IDC_FOLDER_MENUS, m_bFolderMenus);
    qm::Platform& os = AfxOs();
    const qm::WinId field = os.GetDlgItem(m_hWnd, IDC_HOTKEY);
    BOOL win = (m_hotKey.modifiers & kHotKeyWin) ? TRUE : FALSE;
    DDX_Check(pDX, IDC_HOTKEY_WIN, win);
    if (pDX->m_bSaveAndValidate) {
        const unsigned word = static_cast<unsigned>(os.SendMessage(field, HKM_GETHOTKEY, 0, 0));
        const unsigned vk = word & 0xFF;
        m_hotKey = {vk, vk == 0 ? 0 : SwapShiftAlt(word >> 8 & 7) | (win ? kHotKeyWin : 0)};
    } else {
        const unsigned vk = m_hotKey.vk;
        const unsigned flags =
            SwapShiftAlt(m_hotKey.modifiers & 7) | (IsExtendedKey(vk) ? HOTKEYF_EXT : 0);
        os.SendMessage(field, HKM_SETHOTKEY, vk | flags << 8, 0);
    }
}

BOOL CPLExtra::OnKillActive() {
    if (!CPropertyPage::OnKillActive())
        return FALSE;
    // A key alone would be taken from every program's typing as long as Quillmoor runs.
    if (m_hotKey.vk != 0 && m_hotKey.modifiers == 0) {
        AfxMessageBox(kHotKeyWithoutModifierText, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

BOOL CPLExtra::OnCommand(WPARAM w, LPARAM l) {
    // 解除 (BN_CLICKED is 0): the page is read, the hotkey taken away, and the page written
    // back, so the other box keeps what the user made of it.
    if (w != IDC_HOTKEY_CLEAR || l == 0)
        return CPropertyPage::OnCommand(w, l);
    UpdateData(TRUE);
    m_hotKey = {};
    UpdateData(FALSE);
    return TRUE;
}

void CPLExtra::OnOK() {
    // Only what the user changed is stored: a value that the page shows as the program takes it
    // stays as it is, and a store that could not be read is not overwritten with defaults.
    const DWORD hotKey = StoredHotKey(m_hotKey);
    const bool autostart = !m_bInstalled && m_bAutostart != m_bLoadedAutostart;
    {
        CProfileSection profile(*AfxGetApp(), "", TRUE);
        // Data exchange leaves 0 or 1 in the box's member, so that is all the page stores.
        if (autostart)
            profile.WriteInt(kAutostartEntry, m_bAutostart);
        if (hotKey != m_loadedHotKey)
            profile.WriteInt(kHotKeyEntry, static_cast<int>(hotKey));
        if (m_bFolderMenus != m_bLoadedFolderMenus)
            profile.WriteInt(kFolderMenusEntry, m_bFolderMenus);
    }
    if (autostart)
        ApplyAutostart(m_bAutostart != FALSE);
}
