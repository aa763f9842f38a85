#include "app/App.h"

#include "app/AboutDlg.h"
#include "app/Doc.h"
#include "app/MainFrame.h"
#include "res/resource.h"
#include "tray/View.h"

namespace {
constexpr const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\run";
}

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
    if (!UsePortableProfile()) // a portable copy writes nothing to the registry
        RegisterAutostart();

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    return ProcessShellCommand(cmdInfo) ? TRUE : FALSE;
}

CString AutostartCommand(const CString& modulePath) {
    if (modulePath.Find(' ') >= 0)
        return CString("\"") + modulePath + CString("\"");
    return modulePath;
}

void CPinlatch20App::RegisterAutostart() {
    // Silent by design: a user who may not write the machine-wide key still gets a working
    // program, just without the start at log-on.
    const CString command = AutostartCommand(GetModuleFileName());
    HKEY key = 0;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_SET_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    RegSetValueEx(key, "Quillmoor", 0, REG_SZ,
                  reinterpret_cast<const unsigned char*>(command.GetString()),
                  static_cast<DWORD>(command.GetLength() + 1));
    RegCloseKey(key);
}

BOOL CPinlatch20App::UsePortableProfile() {
    const CString exe = GetModuleFileName();
    const CString ini = exe.Left(exe.ReverseFind('\\') + 1) + "qmoor.ini";
    if (!FileExists(ini))
        return FALSE;
    SetProfileFile(ini.GetString());
    return TRUE;
}

void CPinlatch20App::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
