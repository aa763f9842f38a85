#include "framework/WinApp.h"

#include "framework/AfxState.h"
#include "platform/Entry.h"

#include <cstring>

namespace afx {
CWinApp*& CurrentApp() {
    static CWinApp* app = nullptr;
    return app;
}
std::vector<CWnd*>& ModalStack() {
    static std::vector<CWnd*> stack;
    return stack;
}
int& ModalDepth() {
    static int depth = 0;
    return depth;
}
void RequestExit() {
    CWinApp* app = CurrentApp();
    if (ModalDepth() > 0 || !app || !app->m_pMainWnd) {
        // Without a main window (a sheet shown during start-up) there is nothing to close yet:
        // the quit waits in the queue, and start-up ends into it.
        if (app)
            app->Os().PostQuitMessage(0);
        return;
    }
    app->m_pMainWnd->DestroyWindow();
}
qm::WinId DefaultOwner() {
    for (auto it = ModalStack().rbegin(); it != ModalStack().rend(); ++it) {
        if (const qm::WinId owner = (*it)->ModalOwner())
            return owner;
    }
    CWinApp* app = CurrentApp();
    return app ? HandleOf(app->m_pMainWnd) : 0;
}
} // namespace afx

CWinApp* AfxGetApp() {
    return afx::CurrentApp();
}

qm::Platform& AfxOs() {
    return AfxGetApp()->Os();
}

int qm::QmMain(qm::Platform& os) {
    CWinApp* app = AfxGetApp();
    return app ? app->Start(os) : -1;
}

// ---- command line

void CCommandLineInfo::ParseParam(const char* param, BOOL isFlag, BOOL isLast) {
    (void)isLast;
    if (!isFlag && m_strFileName.IsEmpty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

// ---- application

const MsgMapEntry CWinApp::messageEntries[] = {
    MapCommand<&CWinApp::OnAppExit>(afx::kIdAppExit),
};
const MessageMap CWinApp::messageMap = MakeMessageMap(&CCmdTarget::messageMap, messageEntries);
const MessageMap* CWinApp::GetMessageMap() const {
    return &messageMap;
}

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
    afx::CurrentApp() = this;
}

CWinApp::~CWinApp() {
    if (afx::CurrentApp() == this)
        afx::CurrentApp() = nullptr;
}

void CWinApp::Attach(qm::Platform& os) {
    m_os = &os;
    afx::CurrentApp() = this;
}

int CWinApp::Start(qm::Platform& os) {
    Attach(os);
    if (!InitInstance()) {
        if (m_pMainWnd)
            m_pMainWnd->DestroyWindow();
        return ExitInstance();
    }
    return Run();
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    const int code = Os().RunMessageLoop();
    // A quit that ended modal loops (see afx::RequestExit) left the main frame standing; it
    // closes now, after every dialog and sheet is gone, and saves what it holds as usual.
    if (m_pMainWnd)
        m_pMainWnd->DestroyWindow();
    ExitInstance();
    return code;
}

int CWinApp::ExitInstance() {
    m_docTemplate.reset();
    return 0;
}

BOOL CWinApp::Enable3dControls() {
    return TRUE;
} // the platform draws dialogs in 3-D anyway

void CWinApp::SetRegistryKey(const char* company) {
    m_registryKey = company ? company : "";
    m_profileName = m_pszAppName ? m_pszAppName : "";
    m_pszRegistryKey = m_registryKey.c_str();
    m_pszProfileName = m_profileName.c_str();
}

void CWinApp::LoadStdProfileSettings(UINT maxMru) {
    (void)maxMru; // no recent-file list and no print preview: nothing to read
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* tmpl) {
    m_docTemplate.reset(tmpl);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    const std::vector<std::string> args = Os().CommandLineArgs();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const BOOL isFlag = !a.empty() && (a[0] == '/' || a[0] == '-');
        const BOOL isLast = i + 1 == args.size();
        info.ParseParam(isFlag ? a.c_str() + 1 : a.c_str(), isFlag, isLast);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(afx::kIdFileNew, 0))
            OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        if (!m_docTemplate)
            return FALSE;
        return m_docTemplate->OpenDocumentFile(info.m_strFileName.GetString()) != nullptr;
    default:
        return TRUE;
    }
}

void CWinApp::OnFileNew() {
    if (m_docTemplate)
        m_docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    // No file types are registered, so there is nothing to offer.
}

void CWinApp::OnAppExit() {
    // Posted, not sent: the command usually arrives inside the frame's own window procedure.
    // From inside a modal loop (the option page's exit button, the command menu while a box
    // is open) the loops are unwound first.
    if (m_pMainWnd && afx::ModalDepth() == 0)
        m_pMainWnd->PostMessage(WM_CLOSE);
    else
        afx::RequestExit();
}

HICON CWinApp::LoadIcon(UINT id) {
    return Os().LoadIcon(id);
}

HICON CWinApp::LoadIcon(UINT id, int size) {
    return Os().LoadIconAtSize(id, size);
}

// ---- profile

std::string CWinApp::ProfileKeyPath(const char* section) const {
    std::string path = "Software\\" + m_registryKey + "\\" + m_profileName;
    if (section && *section)
        path += std::string("\\") + section;
    return path;
}

namespace {
bool ReadProfileValue(const std::string& path, const char* entry, qm::RegValue* value) {
    qm::Platform& os = AfxOs();
    qm::KeyId key = 0;
    if (os.RegOpenKey(qm::RegRoot::CurrentUser, path, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool ok = os.RegQueryValue(key, entry, value) == ERROR_SUCCESS;
    os.RegCloseKey(key);
    return ok;
}

BOOL WriteProfileValue(const std::string& path, const char* entry, unsigned type,
                       const std::string& data) {
    qm::Platform& os = AfxOs();
    qm::KeyId key = 0;
    if (os.RegCreateKey(qm::RegRoot::CurrentUser, path, KEY_WRITE, &key) != ERROR_SUCCESS)
        return FALSE;
    const bool ok = os.RegSetValue(key, entry, type, data) == ERROR_SUCCESS;
    os.RegCloseKey(key);
    return ok ? TRUE : FALSE;
}
} // namespace

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    qm::RegValue v;
    if (m_registryKey.empty() || !ReadProfileValue(ProfileKeyPath(section), entry, &v) ||
        v.type != REG_DWORD || v.data.size() != 4)
        return static_cast<UINT>(defaultValue);
    DWORD n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
    return n;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    if (m_registryKey.empty())
        return FALSE;
    const DWORD n = static_cast<DWORD>(value);
    std::string data(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return WriteProfileValue(ProfileKeyPath(section), entry, REG_DWORD, data);
}

CString CWinApp::GetProfileString(const char* section, const char* entry,
                                  const char* defaultValue) {
    qm::RegValue v;
    if (m_registryKey.empty() || !ReadProfileValue(ProfileKeyPath(section), entry, &v) ||
        v.type != REG_SZ)
        return CString(defaultValue ? defaultValue : "");
    return CString(v.data.substr(0, v.data.find('\0')));
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (m_registryKey.empty())
        return FALSE;
    std::string data(value ? value : "");
    data.push_back('\0');
    return WriteProfileValue(ProfileKeyPath(section), entry, REG_SZ, data);
}

// ---- message boxes

int AfxMessageBox(const CString& text, UINT type, UINT helpId) {
    (void)helpId;
    CWinApp* app = AfxGetApp();
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    afx::ModalDepthScope modal;
    return AfxOs().MessageBox(afx::DefaultOwner(), text.str(), caption, type);
}
