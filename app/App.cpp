#include "app/App.h"

#include "app/AboutDlg.h"
#include "app/Doc.h"
#include "app/MainFrame.h"
#include "res/resource.h"
#include "tray/View.h"

namespace {

// Set while the first copy's start still has its autostart value to write.
bool s_autostartPending = false;

// What Windows starts at log-on: the values of this key under HKEY_CURRENT_USER for that user,
// those under HKEY_LOCAL_MACHINE for every user.
constexpr const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char kRunValue[] = "Quillmoor";

// The program file a Run value starts: the text inside its leading pair of quotes, else the
// whole text.
CString CommandFile(const CString& command) {
    if (command.Find('"') != 0)
        return command;
    const CString rest = command.Right(command.GetLength() - 1);
    const int close = rest.Find('"');
    return close < 0 ? rest : rest.Left(close);
}

// Whether the open Run key holds our value, naming the program file `modulePath`.
bool NamesProgram(HKEY key, const CString& modulePath) {
    DWORD type = 0;
    CString command;
    if (RegQueryValueEx(key, kRunValue, nullptr, &type, &command) != ERROR_SUCCESS)
        return false;
    return (type == REG_SZ || type == REG_EXPAND_SZ) &&
           SameFileName(CommandFile(command), modulePath);
}

// Whether the installer's machine-wide value starts this program file already.
bool MachineStartsProgram(const CString& modulePath) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool names = NamesProgram(key, modulePath);
    RegCloseKey(key);
    return names;
}

} // namespace

const MsgMapEntry CPinlatch20App::messageEntries[] = {
    MapCommand<&CPinlatch20App::OnAppAbout>(ID_APP_ABOUT),
    MapCommand<&CWinApp::OnFileNew>(afx::kIdFileNew),
    MapCommand<&CWinApp::OnFileOpen>(afx::kIdFileOpen),
};
const MessageMap CPinlatch20App::messageMap = MakeMessageMap(&CWinApp::messageMap, messageEntries);
const MessageMap* CPinlatch20App::GetMessageMap() const {
    return &messageMap;
}

BOOL CPinlatch20App::InitInstance() {
    Enable3dControls();
    m_pszAppName = "Quillmoor";
    m_nCmdShow = SW_HIDE;
    SetRegistryKey("Velkor");
    LoadStdProfileSettings(0);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CPinlatch20Doc),
                                          RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CPinlatch20View)));
    UsePortableProfile();
    CQuillmoorCommandLine cmdInfo;
    ParseCommandLine(cmdInfo);
    const WPARAM request = cmdInfo.m_bItemMenu ? kRequestItemMenu : kRequestComeForward;
    // Two copies would each write their own table back at exit, and the one that ends last
    // would undo what was confirmed in the other: a second start hands over and ends.
    if (AskRunningCopy(request)) {
        RegisterAutostart(); // every start writes the value, a second one too
        return FALSE;
    }
    s_autostartPending = true;

    const BOOL made = ProcessShellCommand(cmdInfo);
    // Written already, unless the windows could not be made; then it is written all the same.
    if (s_autostartPending)
        RegisterAutostart();
    s_autostartPending = false;
    // The first copy asks itself as a later start would ask it: the menu opens from the message
    // loop, with the frame made and the view active, once the icon is up.
    if (made && request == kRequestItemMenu)
        m_pMainWnd->PostMessage(RegisterWindowMessage(kComeForwardMessage), request);
    return made ? TRUE : FALSE;
}

void CQuillmoorCommandLine::ParseParam(const char* param, BOOL isFlag, BOOL isLast) {
    // The switch's name alone, its letters in either case ("/menus", "/menu=1", "//menu" and
    // "menu" are none of it).
    static const char kMenu[] = "menu";
    int i = 0;
    while (isFlag && i < 4 && (param[i] | 0x20) == kMenu[i])
        ++i;
    if (i == 4 && param[4] == '\0')
        m_bItemMenu = TRUE;
    else
        CCommandLineInfo::ParseParam(param, isFlag, isLast);
}

void OnTrayIconAdded(bool chosen) {
    if (s_autostartPending && chosen)
        ApplyAutostart(true);
    s_autostartPending = false;
}

CString AutostartCommand(const CString& modulePath) {
    if (modulePath.Find(' ') < 0)
        return modulePath;
    CString quoted("\"");
    quoted += modulePath;
    quoted += '"';
    return quoted;
}

void CPinlatch20App::RegisterAutostart() {
    // Every start writes the value while the user wants it; one turned off stays away.
    CProfileSection profile(*this, "", FALSE);
    if (!profile.ReadFailed() && AutostartChosen(profile))
        ApplyAutostart(true);
}

bool AutostartChosen(CProfileSection& profile) {
    return profile.GetInt(kAutostartEntry, AfxGetApp()->UsesProfileFile() ? 0 : 1) != 0;
}

bool InstallerStartsProgram() {
    return MachineStartsProgram(GetModuleFileName());
}

void ApplyAutostart(bool on) {
    // Only ever the user's own Run key: a value in the machine-wide one would make every
    // user's log-on run whatever file lies where this one was started, in a folder that any
    // user might be able to write. Explorer's switch for the value (Task Manager's startup
    // list) lies elsewhere and is never touched, so a start turned off there stays off.
    // Silent by design: without the value the program still works, only not from log-on.
    const CString modulePath = GetModuleFileName();
    HKEY key = 0;
    if (!on || MachineStartsProgram(modulePath)) {
        // Turned off, the user's value naming this file goes. Else the installer's value starts
        // this file at every log-on already: a value of the user's naming the same file, left
        // by an earlier start, would start it a second time; it goes, and the program still
        // starts exactly as before, once. A value naming another copy is left as it is.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            return;
        if (NamesProgram(key, modulePath))
            RegDeleteValue(key, kRunValue);
        RegCloseKey(key);
        return;
    }
    const CString command = AutostartCommand(modulePath);
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_SET_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    RegSetValueEx(key, kRunValue, 0, REG_SZ,
                  reinterpret_cast<const unsigned char*>(command.GetString()),
                  static_cast<DWORD>(command.GetLength() + 1));
    RegCloseKey(key);
}

BOOL CPinlatch20App::AskRunningCopy(WPARAM request) {
    // The rule guards one profile: copies that keep their lists in different files (portable
    // copies in two folders) each run, and one keeping it in a file runs beside the installed
    // one. A file is named by what the file system knows it by, not by the spelling of its
    // path: the same folder reached through a subst drive, a share or Wine's Z: drive, or
    // spelt in other capitals, is one profile. Object names take no backslash, so the
    // identity goes in as a hash.
    std::string name = kInstanceName;
    if (!m_portableProfile.empty()) {
        std::uint32_t hash = 2166136261u;
        for (const char c : AfxOs().FileIdentity(m_portableProfile))
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        static const char kHex[] = "0123456789abcdef";
        name += ".file.";
        for (int shift = 28; shift >= 0; shift -= 4)
            name += kHex[(hash >> shift) & 0xF];
    }
    qm::WinId running = 0;
    if (ClaimInstance(name.c_str(), &running) != qm::InstanceClaim::Running)
        return FALSE;
    // The user just started us, so we may take the foreground; the running copy needs that
    // right to bring its sheet or its menu to the front. Nothing of this start's own is shown,
    // so the show state it was started with (a shortcut's "Run: minimized") plays no part. No
    // window to ask (a copy still starting after the wait, or ending) still means a copy
    // runs: one more would bring the fault back.
    if (running != 0) {
        AllowForegroundTo(running);
        AfxOs().PostMessage(running, RegisterWindowMessage(kComeForwardMessage), request, 0);
    }
    return TRUE;
}

BOOL CPinlatch20App::UsePortableProfile() {
    const CString exe = GetModuleFileName();
    CString ini = exe.Left(exe.ReverseFind('\\') + 1);
    ini += "qmoor.ini";
    if (!FileExists(ini))
        return FALSE;
    SetProfileFile(ini.GetString());
    m_portableProfile = ini.str();
    return TRUE;
}

void CPinlatch20App::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
