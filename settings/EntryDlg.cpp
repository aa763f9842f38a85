#include "settings/EntryDlg.h"

#include "entries/EntryTable.h"
#include "res/resource.h"
#include "settings/EntryPaths.h"

const MsgMapEntry CEntryDlg::messageEntries[] = {
    MapNotify<&CEntryDlg::OnBrowse>(BN_CLICKED, IDC_ENTRY_BROWSE),
    MapNotify<&CEntryDlg::OnSeparator>(BN_CLICKED, IDC_ENTRY_SEPARATOR),
    MapMessage<&CEntryDlg::OnCreate>(WM_CREATE),
    MapMessage<&CEntryDlg::OnDestroy>(WM_DESTROY),
    MapNotify<&CEntryDlg::OnChangeFile>(EN_CHANGE, IDC_ENTRY_FILE),
    MapNotify<&CEntryDlg::OnChangeDerived>(EN_CHANGE, IDC_ENTRY_NAME),
    MapNotify<&CEntryDlg::OnChangeDerived>(EN_CHANGE, IDC_ENTRY_FOLDER),
};
const MessageMap CEntryDlg::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);
const MessageMap* CEntryDlg::GetMessageMap() const {
    return &messageMap;
}

CEntryDlg::CEntryDlg(CWnd* pParent) : CDialog(IDD_ENTRY, pParent) {
    m_strFile = "";
    m_strName = "";
    m_bSeparator = FALSE;
    m_strFolder = "";
}

CEntryDlg::~CEntryDlg() = default;

void CEntryDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ENTRY_FILE, m_strFile);
    DDX_Text(pDX, IDC_ENTRY_NAME, m_strName);
    DDX_Check(pDX, IDC_ENTRY_SEPARATOR, m_bSeparator);
    DDX_Text(pDX, IDC_ENTRY_FOLDER, m_strFolder);
}

void CEntryDlg::DeriveName(CString& name) const {
    name = DeriveEntryName(m_strFile);
}

void CEntryDlg::DeriveFolder(CString& folder) const {
    folder = DeriveEntryFolder(m_strFile);
}

// Runs before the controls exist, on the strings the caller set: each flag starts on exactly
// when its field already holds what the derivation gives for the program file.
int CEntryDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    m_bSeparator = IsSeparator(m_strName);
    m_bAutoFolder = TRUE;
    m_bAutoName = TRUE;
    CString derived;
    DeriveName(derived);
    if (m_strName != derived)
        m_bAutoName = FALSE;
    DeriveFolder(derived);
    if (m_strFolder != derived)
        m_bAutoFolder = FALSE;
    return 0;
}

BOOL CEntryDlg::OnInitDialog() {
    const BOOL focus = CDialog::OnInitDialog();
    if (AfxGetApp()->UsesProfileFile())
        GetDlgItem(IDC_ENTRY_PORTABLE_HINT)->ShowWindow(SW_SHOW);
    return focus;
}

void CEntryDlg::OnDestroy() {
    CDialog::OnDestroy();
    if (m_bSeparator)
        m_strName = SEPARATOR_MARKER;
}

// After every edit of the file field, keystroke by keystroke. The exchanges are the dialog's
// own writes, so they start no further derivation and end no automatic field.
void CEntryDlg::OnChangeFile() {
    UpdateData(TRUE);
    if (m_bAutoName)
        DeriveName(m_strName);
    if (m_bAutoFolder)
        DeriveFolder(m_strFolder);
    UpdateData(FALSE);
}

void CEntryDlg::OnChangeDerived(UINT id) {
    if (id == IDC_ENTRY_NAME)
        m_bAutoName = FALSE;
    else
        m_bAutoFolder = FALSE;
}

void CEntryDlg::OnBrowse() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, nullptr,
                    nullptr);
    dlg.m_ofn.lpstrTitle = "参照";
    // What the user typed into the other fields must be in the members before they are
    // written back, and before they say where the dialog opens.
    UpdateData(TRUE);
    // The dialog opens in the folder of the program typed so far or, when that is not there,
    // in the working folder; each only as a whole path (a drive's C:\... or a share's
    // \\server\...), never as one that the program's own current folder would complete.
    // Otherwise it opens where the system chooses.
    const CString path = ExpandEnvironmentStrings(m_strFile);
    const CString typed = path.Left(path.ReverseFind('\\') + 1);
    const CString folder = ExpandEnvironmentStrings(m_strFolder);
    for (const CString* dir : {&typed, &folder}) {
        const std::string& text = dir->str();
        if (text.size() > 1 &&
            (text[1] == ':' ? text[2] == '\\' : text[0] == '\\' && text[1] == '\\') &&
            AfxOs().FolderExists(text)) {
            dlg.m_ofn.lpstrInitialDir = text.c_str();
            break;
        }
    }
    if (dlg.DoModal() == IDOK) {
        m_strFile = StoredChosenPath(dlg.GetPathName());
        UpdateData(FALSE);
    }
    OnChangeFile();
}

// The click has already toggled the automatic check box; the flag follows its mark.
void CEntryDlg::OnSeparator() {
    if (!m_bSeparator) {
        m_bSeparator = TRUE;
        return;
    }
    m_bSeparator = FALSE;
    if (IsSeparator(GetDlgItemText(IDC_ENTRY_NAME))) {
        SetDlgItemText(IDC_ENTRY_NAME, "");
        m_strName.Empty();
    }
}
