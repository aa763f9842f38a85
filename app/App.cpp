#include "app/App.h"

#include "app/AboutDlg.h"
#include "app/Doc.h"
#include "app/MainFrame.h"
#include "res/resource.h"
#include "settings/EntryPaths.h"
#include "tray/View.h"

namespace {

// Set while the first copy's start still has its autostart value to write.
bool s_autostartPending = false;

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
    // The entries' paths may name the program's folder, and so may what they start: set
    // before anything reads a path, in this process's own environment only.
    const CString folder = ProgramFolder();
    SetEnvironmentVariable("QUILLMOOR", folder);
    UsePortableProfile(folder);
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

void CPinlatch20App::RegisterAutostart() {
    // Every start writes the value while the user wants it; one turned off stays away.
    CProfileSection profile(*this, "", FALSE);
    if (!profile.ReadFailed() && AutostartChosen(profile))
        ApplyAutostart(true);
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

BOOL CPinlatch20App::UsePortableProfile(const CString& folder) {
    CString ini = folder;
    ini += "\\qmoor.ini";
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
