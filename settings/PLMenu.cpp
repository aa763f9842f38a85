#include "settings/PLMenu.h"

#include "entries/EntryStorage.h"
#include "res/resource.h"
#include "settings/DropEntries.h"
#include "settings/EntryDlg.h"

#include <string>
#include <vector>

// What the user is told when the list could not be stored at the sheet's OK.
const char kSaveFailedText[] = "メニューの設定を保存できませんでした。";
const char kReplaceUnreadText[] =
    "保存されているメニューを読み込めませんでした。\n\nこの画面のメニューで置き換えますか？"
    "\n\n［いいえ］を選ぶと、保存されているメニューをそのまま残し、ここでの変更は保存しません。";

CString DeleteConfirmationText(const CString& name, const CString& file, const CString& folder) {
    // Assembled, not formatted into a buffer: the strings are the user's and have no limit,
    // and a '%' in them is a character like any other.
    std::string text = "[登録名:";
    text += name.str();
    text += "]\n[ﾌｧｲﾙ名:";
    text += file.str();
    text += "]\n[実行ﾌｫﾙﾀﾞ:";
    text += folder.str();
    text += "]\n削除してよろしいですか?";
    return CString(std::move(text));
}

const MsgMapEntry CPLMenu::messageEntries[] = {
    MapMessage<&CPLMenu::OnCreate>(WM_CREATE),
    MapNotify<&CPLMenu::OnChange>(BN_CLICKED, IDC_CHANGE),
    MapNotify<&CPLMenu::OnDelete>(BN_CLICKED, IDC_DELETE),
    MapNotify<&CPLMenu::OnRegister>(BN_CLICKED, IDC_REGISTER),
    MapNotify<&CPLMenu::OnMove>(BN_CLICKED, IDC_MOVE_UP),
    MapNotify<&CPLMenu::OnMove>(BN_CLICKED, IDC_MOVE_DOWN),
    MapNotify<&CPLMenu::OnChange>(LBN_DBLCLK, IDC_ENTRY_LIST),
    MapMessage<&CPLMenu::OnVKeyToItem>(WM_VKEYTOITEM),
    MapNotify<&CPLMenu::OnKillfocusEntryList>(LBN_KILLFOCUS, IDC_ENTRY_LIST),
    MapNotify<&CPLMenu::OnSetfocusEntryList>(LBN_SETFOCUS, IDC_ENTRY_LIST),
    MapNotify<&CPLMenu::OnSelchangeDoubleClick>(CBN_SELCHANGE, IDC_DOUBLECLICK_COMBO),
    MapMessage<&CPLMenu::OnDropFiles>(WM_DROPFILES),
};
const MessageMap CPLMenu::messageMap = MakeMessageMap(&CPropertyPage::messageMap, messageEntries);
const MessageMap* CPLMenu::GetMessageMap() const {
    return &messageMap;
}

CPLMenu::CPLMenu() : CPropertyPage(IDD_MENU_PAGE) {}

void CPLMenu::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DOUBLECLICK_COMBO, m_comboDoubleClick);
    DDX_Control(pDX, IDC_ENTRY_LIST, m_listEntries);
}

int CPLMenu::OnCreate(LPCREATESTRUCT cs) {
    if (CPropertyPage::OnCreate(cs) == -1)
        return -1;
    m_table.count = 0;
    m_table.doubleClickIndex = 0;
    return 0;
}

BOOL CPLMenu::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_bStoreRead = LoadEntries(m_table) != StoreRead::Unreadable;
    RefreshLists();
    // The template stays as it is; the page takes files from Explorer all the same.
    DragAcceptFiles(TRUE);
    return TRUE;
}

int CPLMenu::GetFirstSelected() {
    for (int i = 0; i < m_table.count && i < ENTRY_SLOT_COUNT; ++i) {
        if (m_listEntries.GetSel(i) > 0)
            return i;
    }
    return -1;
}

void CPLMenu::RefreshLists(int select) {
    // A list that draws itself draws again for every row that goes in, which made each move in
    // a long list slow. Both are filled without drawing and then drawn once, the selection and
    // the scrolling it brings included.
    CWnd* const lists[] = {&m_listEntries, &m_comboDoubleClick};
    for (CWnd* list : lists)
        list->SetRedraw(FALSE);
    m_listEntries.ResetContent();
    m_comboDoubleClick.ResetContent();
    for (int i = 0; i < m_table.count && i < ENTRY_SLOT_COUNT; ++i) {
        m_listEntries.InsertString(i, m_table.names[i]);
        m_comboDoubleClick.InsertString(i, m_table.names[i]);
    }
    m_comboDoubleClick.SetCurSel(m_table.doubleClickIndex);
    m_listEntries.SetCurSel(select);
    for (CWnd* list : lists) {
        list->SetRedraw(TRUE);
        list->RedrawWindow();
    }
    UpdateRegisterButton();
}

void CPLMenu::UpdateRegisterButton() {
    qm::Platform& os = AfxOs();
    if (const HWND_ button = os.GetDlgItem(m_hWnd, IDC_REGISTER))
        os.EnableWindow(button, m_table.count <= ENTRY_SLOT_COUNT);
}

void CPLMenu::OnRegister() {
    CEntryDlg dlg;
    if (dlg.DoModal() != IDOK)
        return;
    m_table.InsertBefore(GetFirstSelected(), dlg.m_strName, dlg.m_strFile, dlg.m_strFolder);
    RefreshLists();
}

void CPLMenu::OnDelete() {
    UpdateData(TRUE);
    const int i = GetFirstSelected();
    if (i == -1)
        return;
    const CString text =
        DeleteConfirmationText(m_table.names[i], m_table.files[i], m_table.folders[i]);
    if (AfxMessageBox(text, MB_OKCANCEL) != IDOK)
        return;
    m_table.Remove(i);
    UpdateData(FALSE);
    RefreshLists();
}

void CPLMenu::OnChange() {
    CEntryDlg dlg;
    const int i = GetFirstSelected();
    if (i == -1)
        return;
    dlg.m_strName = m_table.names[i];
    dlg.m_strFile = m_table.files[i];
    dlg.m_strFolder = m_table.folders[i];
    if (dlg.DoModal() != IDOK)
        return;
    UpdateData(TRUE);
    if (dlg.m_strName.IsEmpty())
        return;
    m_table.Replace(i, dlg.m_strName, dlg.m_strFile, dlg.m_strFolder);
    // The row just changed stays selected: it is where the user was.
    RefreshLists(i);
    UpdateData(FALSE);
}

// The list was made to ask about its keys (LBS_WANTKEYBOARDINPUT). -2 tells it the key was
// dealt with, -1 that it does its own thing (arrows, Home, End, letters).
LRESULT CPLMenu::OnVKeyToItem(WPARAM w, LPARAM l) {
    if (LOWORD_(w) != VK_DELETE || l == 0 || static_cast<HWND_>(l) != m_listEntries.m_hWnd)
        return -1;
    OnDelete();
    return -2;
}

void CPLMenu::OnMove(UINT id) {
    const int i = GetFirstSelected();
    const bool up = id == IDC_MOVE_UP;
    if (up ? i <= 0 : i == -1 || i + 1 >= m_table.count)
        return;
    if (up)
        m_table.MoveUp(i);
    else
        m_table.MoveDown(i);
    RefreshLists(up ? i - 1 : i + 1);
}

void CPLMenu::OnSelchangeDoubleClick() {
    m_table.doubleClickIndex = m_comboDoubleClick.GetCurSel();
}

LRESULT CPLMenu::OnDropFiles(WPARAM w, LPARAM l) {
    (void)l;
    const HDROP drop = static_cast<HDROP>(w);
    const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr);
    // A path is read only when its turn comes: the table takes at most 49, and a drop of ten
    // thousand stops at the first that does not fit.
    const auto path = [drop](int i) {
        CString file;
        DragQueryFile(drop, static_cast<UINT>(i), &file);
        return file;
    };
    int first = -1;
    const int added = InsertDroppedFiles(m_table, GetFirstSelected(),
                                         count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(count),
                                         path, &first);
    DragFinish(drop);
    if (added == 0)
        return 0;
    // One row can be selected: the first of the new ones, the rest follow it.
    RefreshLists(first);
    return 0;
}

BOOL CPLMenu::MayReplaceStore() {
    if (m_bStoreRead)
        return TRUE;
    // The list the user edited began empty because the store could not be read. A store that
    // can be read now and holds no entry loses nothing; otherwise the user decides.
    EntryTable stored;
    if (LoadEntries(stored) == StoreRead::Read && stored.count == 0)
        return TRUE;
    return AfxMessageBox(kReplaceUnreadText, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES
               ? TRUE
               : FALSE;
}

void CPLMenu::OnOK() {
    m_bSaved = FALSE;
    m_bSaveFailed = FALSE;
    if (MayReplaceStore()) {
        m_bSaved = SaveEntries(m_table);
        m_bSaveFailed = !m_bSaved;
        // The user asked for this save and waits for it, so a refusal is said here, once,
        // over the sheet. The store then loads as the list it held or the leading entries of
        // one.
        if (!m_bSaved)
            AfxMessageBox(kSaveFailedText, MB_OK);
    }
    CPropertyPage::OnOK();
}
