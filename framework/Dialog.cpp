#include "framework/Dialog.h"

#include "framework/AfxState.h"
#include "framework/WinApp.h"

namespace {
// Keeps a window on the modal stack for the length of one modal call.
class ModalScope {
  public:
    explicit ModalScope(CWnd* wnd) { afx::ModalStack().push_back(wnd); }
    ~ModalScope() { afx::ModalStack().pop_back(); }

  private:
    afx::ModalDepthScope depth_;
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

qm::WinId OwnerFor(CWnd* parent) {
    return parent ? parent->m_hWnd : afx::DefaultOwner();
}
} // namespace

// ---- controls

namespace {
// A list or combo box message whose answer is an index or a count.
int Ask(const CWnd& control, UINT message, int index = 0) {
    return static_cast<int>(
        AfxOs().SendMessage(control.m_hWnd, message, static_cast<WPARAM>(index), 0));
}
int Insert(const CWnd& control, UINT message, int index, const CString& text) {
    return static_cast<int>(
        AfxOs().SendTextMessage(control.m_hWnd, message, static_cast<WPARAM>(index), text.str()));
}
} // namespace

int CListBox::GetSel(int index) const {
    return Ask(*this, LB_GETSEL, index);
}
int CListBox::SetCurSel(int index) {
    return Ask(*this, LB_SETCURSEL, index);
}
int CListBox::GetCurSel() const {
    return Ask(*this, LB_GETCURSEL);
}
int CListBox::GetCount() const {
    return Ask(*this, LB_GETCOUNT);
}
int CListBox::InsertString(int index, const CString& text) {
    return Insert(*this, LB_INSERTSTRING, index, text);
}
void CListBox::ResetContent() {
    Ask(*this, LB_RESETCONTENT);
}

int CComboBox::SetCurSel(int index) {
    return Ask(*this, CB_SETCURSEL, index);
}
int CComboBox::GetCurSel() const {
    return Ask(*this, CB_GETCURSEL);
}
int CComboBox::GetCount() const {
    return Ask(*this, CB_GETCOUNT);
}
int CComboBox::InsertString(int index, const CString& text) {
    return Insert(*this, CB_INSERTSTRING, index, text);
}
void CComboBox::ResetContent() {
    Ask(*this, CB_RESETCONTENT);
}

// ---- dialog

const MsgMapEntry CDialog::messageEntries[] = {
    MapCommand<&CDialog::OnEndButton>(IDOK),
    MapCommand<&CDialog::OnEndButton>(IDCANCEL),
};
const MessageMap CDialog::messageMap = MakeMessageMap(&CWnd::messageMap, messageEntries);
const MessageMap* CDialog::GetMessageMap() const {
    return &messageMap;
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(templateId), m_pParentWnd(parent) {}

int CDialog::DoModal() {
    const qm::WinId owner = OwnerFor(m_pParentWnd);
    ModalScope scope(this);
    const int result = AfxOs().DialogBox(m_lpszTemplateName, owner, this);
    m_hWnd = 0;
    return result;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        // The dialog's own writes into its controls are not the user's edits.
        if (m_bInUpdateData && l != 0)
            return 0;
        break;
    case WM_NCDESTROY:
        for (CWnd* control : m_boundControls)
            control->m_hWnd = 0;
        m_boundControls.clear();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, w, l);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM w, LPARAM l) {
    return AfxOs().DefaultProc(m_hWnd, message, w, l);
}

BOOL CDialog::OnCmdMsg(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    if (code != 0)
        return FALSE; // notifications stay with the dialog
    if (m_pParentWnd && m_pParentWnd->OnCmdMsg(id, code))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    const BOOL was = m_bInUpdateData;
    m_bInUpdateData = TRUE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    m_bInUpdateData = was;
    return TRUE;
}

CString CDialog::GetDlgItemText(int id) const {
    qm::Platform& os = AfxOs();
    return CString(os.GetWindowText(os.GetDlgItem(m_hWnd, static_cast<unsigned>(id))));
}

void CDialog::SetDlgItemText(int id, const CString& text) {
    qm::Platform& os = AfxOs();
    const BOOL was = m_bInUpdateData;
    m_bInUpdateData = TRUE;
    os.SetWindowText(os.GetDlgItem(m_hWnd, static_cast<unsigned>(id)), text.str());
    m_bInUpdateData = was;
}

void CDialog::EndDialog(int result) {
    AfxOs().EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnEndButton(UINT id) {
    if (id == IDOK)
        OnOK();
    else
        OnCancel();
}

void CDialog::BindControl(CWnd& control, UINT id) {
    if (control.m_hWnd != 0)
        return;
    control.m_hWnd = AfxOs().GetDlgItem(m_hWnd, id);
    m_boundControls.push_back(&control);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    qm::Platform& os = AfxOs();
    const qm::WinId item = os.GetDlgItem(pDX->m_pDlgWnd->m_hWnd, static_cast<unsigned>(id));
    // A field that already shows the text is left alone: rewriting it would put the caret of
    // a field that the user is typing into back at its start.
    if (pDX->m_bSaveAndValidate)
        value = CString(os.GetWindowText(item));
    else if (os.GetWindowText(item) != value.str())
        os.SetWindowText(item, value.str());
}

void DDX_Check(CDataExchange* pDX, int id, BOOL& value) {
    qm::Platform& os = AfxOs();
    const qm::WinId item = os.GetDlgItem(pDX->m_pDlgWnd->m_hWnd, static_cast<unsigned>(id));
    if (pDX->m_bSaveAndValidate)
        value = os.SendMessage(item, BM_GETCHECK, 0, 0) == BST_CHECKED ? TRUE : FALSE;
    else
        os.SendMessage(item, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    pDX->m_pDlgWnd->BindControl(control, static_cast<UINT>(id));
}

// ---- property pages and sheets

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId, nullptr) {
    (void)captionId; // the tab shows the template's caption
}

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

qm::MsgResult CPropertyPage::SheetLink::OnWindowMessage(qm::WinId win, unsigned msg, qm::MsgW w,
                                                        qm::MsgL l) {
    return m_page.CWnd::OnWindowMessage(win, msg, w, l);
}
void CPropertyPage::SheetLink::OnPageSetActive() {
    m_page.OnSetActive();
}
bool CPropertyPage::SheetLink::OnPageKillActive() {
    return m_page.OnKillActive() != FALSE;
}
void CPropertyPage::SheetLink::OnPageApply() {
    m_page.OnOK();
}
void CPropertyPage::SheetLink::OnPageReset() {
    m_page.OnCancel();
}

BOOL CPropertyPage::OnCmdMsg(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    if (code != 0)
        return FALSE;
    if (m_pSheet)
        return m_pSheet->RouteFromPage(id, code);
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_captionId(captionId), m_pParentWnd(parent) {
    m_psh.nStartPage = selectPage;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    page->m_pSheet = this;
    m_pages.push_back(page);
}

int CPropertySheet::DoModal() {
    qm::Platform& os = AfxOs();
    qm::SheetSpec spec;
    spec.caption = os.LoadString(m_captionId).value_or("");
    spec.parent = OwnerFor(m_pParentWnd);
    spec.flags = m_psh.dwFlags;
    spec.startPage = m_psh.nStartPage;
    spec.iconId = m_psh.pszIcon;
    spec.exStyle = m_dwExStyle;
    for (CPropertyPage* page : m_pages)
        spec.pages.push_back({page->m_lpszTemplateName, &page->Sink()});
    ModalScope scope(this);
    return os.PropertySheet(spec);
}

HWND_ CPropertySheet::ModalOwner() const {
    for (const CPropertyPage* page : m_pages) {
        if (page->m_hWnd != 0)
            return page->m_hWnd;
    }
    return 0;
}

BOOL CPropertySheet::RouteFromPage(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    // The sheet's owner is its parent or, without one, the application's main window.
    CWinApp* app = AfxGetApp();
    CWnd* owner = m_pParentWnd ? m_pParentWnd : (app ? app->m_pMainWnd : nullptr);
    if (owner)
        return owner->OnCmdMsg(id, code);
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

// ---- file dialog

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_pParentWnd(parent) {
    m_ofn.Flags = flags;
    m_spec.open = openFileDialog != FALSE;
    if (defExt)
        m_spec.defaultExt = defExt;
    if (fileName)
        m_spec.fileName = fileName;
    if (filter)
        m_spec.filter = filter;
}

int CFileDialog::DoModal() {
    // Every field that m_ofn gives is set anew: the members may have changed since a last run.
    qm::FileDialogSpec& spec = m_spec;
    spec.flags = m_ofn.Flags;
    spec.initialDir.reset();
    if (m_ofn.lpstrInitialDir)
        spec.initialDir.emplace(m_ofn.lpstrInitialDir);
    spec.title.reset();
    if (m_ofn.lpstrTitle)
        spec.title.emplace(m_ofn.lpstrTitle);
    spec.owner = OwnerFor(m_pParentWnd);
    afx::ModalDepthScope modal;
    const std::optional<std::string> path = AfxOs().FileDialog(spec);
    if (!path)
        return IDCANCEL;
    m_strPath = CString(*path);
    return IDOK;
}
