#include "framework/WinApp.h"

#include "framework/AfxState.h"
#include "framework/ProfileFile.h"
#include "platform/Entry.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "REG_DWORD values are copied as they are");

namespace afx {
CWinApp*& CurrentApp() {
    static CWinApp* app = nullptr;
    return app;
}
namespace {
Immortal<std::vector<CWnd*>> g_modalStack;
} // namespace
std::vector<CWnd*>& ModalStack() {
    return g_modalStack.get();
}
int& ModalDepth() {
    static int depth = 0;
    return depth;
}
namespace {
struct MenuLoops {
    std::vector<qm::MenuId> tracked; // innermost last
    std::vector<qm::MenuId> doomed;  // destroyed while tracked
    bool exitAfter = false;
};
Immortal<MenuLoops> g_menus;
MenuLoops& Menus() {
    return g_menus.get();
}
} // namespace

int MenuDepth() {
    return static_cast<int>(Menus().tracked.size());
}

MenuLoopScope::MenuLoopScope(qm::MenuId menu) {
    Menus().tracked.push_back(menu);
}

MenuLoopScope::~MenuLoopScope() {
    MenuLoops& m = Menus();
    m.tracked.pop_back();
    if (!m.tracked.empty())
        return;
    CWinApp* app = CurrentApp();
    std::vector<qm::MenuId> doomed;
    doomed.swap(m.doomed);
    for (qm::MenuId menu : doomed) {
        if (app)
            app->Os().DestroyMenu(menu);
    }
    if (!m.exitAfter || !app)
        return;
    m.exitAfter = false;
    // The menu's own loop is over (this scope's depth still counts until it ends): the main
    // frame closes as by WM_CLOSE, or the quit goes on to the loops outside.
    if (ModalDepth() == 1 && app->m_pMainWnd)
        app->m_pMainWnd->PostMessage(WM_CLOSE);
    else
        app->Os().PostQuitMessage(0);
}

bool DeferMenuDestroy(qm::MenuId menu) {
    MenuLoops& m = Menus();
    for (const qm::MenuId tracked : m.tracked) {
        if (tracked == menu) {
            m.doomed.push_back(menu);
            return true;
        }
    }
    return false;
}

void EndMenusForExit() {
    CWinApp* app = CurrentApp();
    if (MenuDepth() == 0 || !app)
        return;
    Menus().exitAfter = true;
    app->Os().EndMenu();
}

void PostQuit() {
    CWinApp* app = CurrentApp();
    if (!app)
        return;
    if (MenuDepth() > 0)
        EndMenusForExit();
    else
        app->Os().PostQuitMessage(0);
}

void RequestExit() {
    CWinApp* app = CurrentApp();
    if (MenuDepth() > 0) {
        EndMenusForExit();
        return;
    }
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
    std::string path = "Software\\";
    path += m_registryKey;
    path += '\\';
    path += m_profileName;
    if (section && *section) {
        path += '\\';
        path += section;
    }
    return path;
}

void CWinApp::SetProfileFile(const char* path) {
    m_profileFile = path ? path : "";
}

struct ProfileFileState {
    std::string path;
    ProfileText text;     // the file as read, and the values written since
    std::string original; // the file's text as read
    bool forWriting = false;
    bool writable = true;  // false: the file is there but could not be read
    bool tooLarge = false; // the file was past kMaxProfileFile and was not read
    bool lost = false;     // the next save drops the file as it stands: it is kept first
    bool failed = false;   // a write since the last commit was refused
    bool pending = false;  // written to since the last commit
};

CProfileSection::CProfileSection(CWinApp& app, const char* section, BOOL forWriting)
    : m_os(app.Os()) {
    if (!app.m_profileFile.empty()) {
        m_file = std::make_unique<ProfileFileState>();
        ProfileFileState& f = *m_file;
        f.path = app.m_profileFile;
        f.forWriting = forWriting != FALSE;
        // The file holds the one section "" (framework/ProfileFile.h): another one reads as
        // all defaults and refuses every write.
        f.writable = !section || !*section;
        if (!f.writable)
            return;
        // One byte beyond the limit tells a file that is too long.
        std::optional<std::string> text = m_os.ReadFileBytes(f.path, kMaxProfileFile + 1);
        if (!text) {
            f.writable = !m_os.FileExists(f.path);
            m_readFailed = !f.writable;
            return;
        }
        f.text = ParseProfileText(*text);
        // A file past the bound is not read: the list starts empty and the first save keeps it.
        f.tooLarge = f.lost = f.text.tooLarge;
        if (!f.tooLarge)
            f.original = std::move(*text);
        return;
    }
    if (app.m_registryKey.empty())
        return;
    const std::string path = app.ProfileKeyPath(section);
    const long rc = forWriting
                        ? m_os.RegCreateKey(qm::RegRoot::CurrentUser, path, KEY_WRITE, &m_key)
                        : m_os.RegOpenKey(qm::RegRoot::CurrentUser, path, KEY_READ, &m_key);
    if (rc != ERROR_SUCCESS) {
        m_key = 0;
        // A key that is not there holds nothing yet; any other refusal hides what it holds.
        m_readFailed = !forWriting && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND;
    }
}

CProfileSection::~CProfileSection() {
    // A run of writes that stopped at a refused one leaves the file as it was.
    if (m_file && m_file->pending && !m_file->failed)
        Commit();
    if (m_key != 0)
        m_os.RegCloseKey(m_key);
}

namespace {
ProfileValue* FindIn(ProfileFileState& f, const char* entry) {
    const int at = f.text.Find(entry ? entry : "");
    return at < 0 ? nullptr : &f.text.values[static_cast<size_t>(at)];
}

BOOL PutIn(ProfileFileState& f, const char* entry, std::string value) {
    const std::string name = entry ? entry : "";
    // A line that the reader would refuse is never written: 3 bytes a byte at most, escaped.
    if (!f.forWriting || !f.writable || !IsProfileName(name) ||
        name.size() + 3 * value.size() + 4 > kMaxProfileLine) {
        f.failed = true;
        return FALSE;
    }
    f.pending = true;
    const int at = f.text.Find(name);
    ProfileValue& v = at < 0 ? f.text.Add(name) : f.text.values[static_cast<size_t>(at)];
    v.value = std::move(value);
    v.written = true;
    return TRUE;
}
} // namespace

bool CProfileSection::ReadKey(const char* entry, DWORD type, qm::RegValue* value) {
    return m_key != 0 && m_os.RegQueryValue(m_key, entry, value) == ERROR_SUCCESS &&
           value->type == type;
}

BOOL CProfileSection::WriteKey(const char* entry, DWORD type, const std::string& data) {
    const bool ok = m_key != 0 && m_os.RegSetValue(m_key, entry, type, data) == ERROR_SUCCESS;
    m_failed = m_failed || !ok;
    return ok ? TRUE : FALSE;
}

UINT CProfileSection::GetInt(const char* entry, int defaultValue) {
    UINT n = static_cast<UINT>(defaultValue);
    QueryInt(entry, &n);
    return n;
}

CString CProfileSection::GetString(const char* entry, const char* defaultValue) {
    CString text(defaultValue ? defaultValue : "");
    QueryString(entry, &text);
    return text;
}

BOOL CProfileSection::QueryInt(const char* entry, UINT* value) {
    std::uint32_t n = 0;
    if (m_file) {
        const ProfileValue* v = FindIn(*m_file, entry);
        if (!v || !ParseProfileNumber(v->value, &n))
            return FALSE;
    } else {
        qm::RegValue v;
        if (!ReadKey(entry, REG_DWORD, &v) || v.data.size() != 4)
            return FALSE;
        std::memcpy(&n, v.data.data(), 4); // REG_DWORD: little-endian, as the program is
    }
    *value = n;
    return TRUE;
}

BOOL CProfileSection::QueryString(const char* entry, CString* value) {
    qm::RegValue v;
    const std::string* text = &v.data;
    if (m_file) {
        const ProfileValue* found = FindIn(*m_file, entry);
        if (!found)
            return FALSE;
        text = &found->value;
    } else if (!ReadKey(entry, REG_SZ, &v)) {
        return FALSE;
    }
    // Cut at a zero as the registry's text is; a file holds none, but the writes might.
    *value = CString(text->substr(0, text->find('\0')));
    return TRUE;
}

BOOL CProfileSection::WriteInt(const char* entry, int value) {
    if (m_file) {
        if (ProfileValue* old = FindIn(*m_file, entry)) {
            std::string was;
            std::uint32_t n = 0;
            if (ReadProfileLine(m_file->original, *old, &was)) {
                // A line that gives the number already ("Count = 3") stays as the user wrote
                // it; a number the user spoiled by hand is lost when it is overwritten, so the
                // file is kept.
                if (ParseProfileNumber(was, &n) && n == static_cast<std::uint32_t>(value))
                    return PutIn(*m_file, entry, std::move(was));
                old->exact = old->exact && ParseProfileNumber(was, &n);
            }
        }
        return PutIn(*m_file, entry, FormatProfileNumber(value));
    }
    // REG_DWORD: little-endian, as the program is.
    return WriteKey(entry, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

BOOL CProfileSection::WriteString(const char* entry, const char* value) {
    if (m_file)
        return PutIn(*m_file, entry, value ? value : "");
    std::string data(value ? value : "");
    data.push_back('\0');
    return WriteKey(entry, REG_SZ, data);
}

// The new file is written beside the old one and moved over it: a crash, a full disk or a
// pulled stick leaves one or the other whole. It is the old one with the lines of the values
// written changed; when that drops something the user wrote that the program could not read as
// it stands (or a file past the bound, not read at all), the old one is copied to "<name>.bak"
// first, so a slip in a hand edit never costs the list.
BOOL CProfileSection::Commit() {
    if (!m_file) {
        const bool failed = m_failed;
        m_failed = false;
        return failed ? FALSE : TRUE;
    }
    ProfileFileState& f = *m_file;
    if (!f.forWriting)
        return TRUE;
    const bool failed = f.failed;
    f.failed = false;
    f.pending = false;
    if (!f.writable)
        return FALSE;
    bool lost = f.lost;
    const std::string text = UpdateProfileText(f.original, f.text, &lost);
    if (!lost && text == f.original)
        return failed ? FALSE : TRUE;
    std::string fresh = f.path;
    fresh += ".new";
    bool ok = text.size() <= kMaxProfileFile && m_os.WriteFileThrough(fresh, text);
    if (ok && lost && m_os.FileExists(f.path)) {
        std::string kept = f.path;
        ok = m_os.CopyFileOver(f.path, kept += ".bak");
    }
    ok = ok && m_os.MoveFileOver(fresh, f.path);
    if (!ok) {
        m_os.RemoveFile(fresh);
        return FALSE;
    }
    // Read anew, so that the next commit finds each line where the text now has it.
    f.text = ParseProfileText(text);
    f.original = text;
    f.lost = false;
    return failed ? FALSE : TRUE;
}

BOOL CProfileSection::TooLarge() const {
    return m_file && m_file->tooLarge ? TRUE : FALSE;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    return CProfileSection(*this, section, FALSE).GetInt(entry, defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    CProfileSection profile(*this, section, TRUE);
    return profile.WriteInt(entry, value) && profile.Commit() ? TRUE : FALSE;
}

CString CWinApp::GetProfileString(const char* section, const char* entry,
                                  const char* defaultValue) {
    return CProfileSection(*this, section, FALSE).GetString(entry, defaultValue);
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    CProfileSection profile(*this, section, TRUE);
    return profile.WriteString(entry, value) && profile.Commit() ? TRUE : FALSE;
}

// ---- message boxes

int AfxMessageBox(const char* text, UINT type, UINT helpId) {
    (void)helpId;
    CWinApp* app = AfxGetApp();
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    afx::ModalDepthScope modal;
    return AfxOs().MessageBox(afx::DefaultOwner(), text, caption, type);
}
