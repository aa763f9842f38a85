// qmeditor.exe: the entry editor on its own, built from the program's sources on the real
// Win32 backend, for the end-to-end tests until a window of qmoor.exe opens it.
//
// It opens the editor on the entry stored under the key Software\Velkor\QuillmoorEditorTest
// of HKEY_CURRENT_USER (string values Name, File and Folder; a missing one is empty), and when
// the editor closes it stores there what DoModal returned (Result) and, after OK, the three
// strings the editor handed back (OutName, OutFile, OutFolder). The registry carries the texts
// in UTF-16 both ways, so the test never depends on the program's own text encoding.
//
// It also keeps the control notifications the editor received, in order, as "id:code" in hex,
// marked with a "*" when they arrived during one of the editor's own writes (value
// Notifications), so a test can see what the real edit controls send and when.
#include "framework/Afx.h"
#include "settings/EntryDlg.h"

#include <cstdio>
#include <string>

namespace {

class CLoggingEntryDlg : public CEntryDlg {
  public:
    std::string m_log;

  protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_COMMAND && l != 0) {
            char item[24];
            std::snprintf(item, sizeof item, "%s%X:%X%s", m_log.empty() ? "" : " ", LOWORD_(w),
                          HIWORD_(w), IsExchangingData() ? "*" : "");
            m_log += item;
        }
        return CEntryDlg::WindowProc(message, w, l);
    }
};

class CEditorTestApp : public CWinApp {
  public:
    CEditorTestApp() : CWinApp("QuillmoorEditorTest") {}

    BOOL InitInstance() override {
        SetRegistryKey("Velkor");
        CLoggingEntryDlg dlg;
        dlg.m_strName = GetProfileString("", "Name");
        dlg.m_strFile = GetProfileString("", "File");
        dlg.m_strFolder = GetProfileString("", "Folder");
        const int result = dlg.DoModal();
        if (result == IDOK) {
            WriteProfileString("", "OutName", dlg.m_strName.GetString());
            WriteProfileString("", "OutFile", dlg.m_strFile.GetString());
            WriteProfileString("", "OutFolder", dlg.m_strFolder.GetString());
        }
        WriteProfileString("", "Notifications", dlg.m_log.c_str());
        WriteProfileInt("", "Result", result);
        return FALSE; // no message loop: the process ends with the dialog
    }
};

CEditorTestApp theApp;

} // namespace
