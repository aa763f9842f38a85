// The application object, its profile, command line and message boxes.
#pragma once

#include "framework/Wnd.h"

#include <memory>
#include <vector>

class CCommandLineInfo {
  public:
    enum { FileNew, FileOpen, FileNothing };
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    // One argument of the command line; switches (a leading '/' or '-') are the framework's.
    virtual void ParseParam(const char* param, BOOL isFlag, BOOL isLast);
    virtual ~CCommandLineInfo() = default;
};

class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    // Runs the application on a platform: InitInstance, and on success the message loop.
    int Start(qm::Platform& os);

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Start-up services
    BOOL Enable3dControls();
    void SetRegistryKey(const char* company);
    void LoadStdProfileSettings(UINT maxMru = 4);
    void AddDocTemplate(CSingleDocTemplate* tmpl);
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // The profile: HKEY_CURRENT_USER\Software\<company>\<application>[\<section>], or the
    // text file named by SetProfileFile, in which case the registry is never touched.
    void SetProfileFile(const char* path);
    BOOL UsesProfileFile() const { return m_profileFile.empty() ? FALSE : TRUE; }
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    // Commands of the application's own map
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

    const char* m_pszAppName = nullptr;
    const char* m_pszRegistryKey = nullptr;
    const char* m_pszProfileName = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;

    qm::Platform& Os() const { return *m_os; }
    // Binds the application to a platform without running it (Start does this too).
    void Attach(qm::Platform& os);
    HICON LoadIcon(UINT id);
    // The icon's image that fits `size` pixels square best; kept by the platform.
    HICON LoadIcon(UINT id, int size);
    CSingleDocTemplate* GetDocTemplate() const { return m_docTemplate.get(); }

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  private:
    friend class CProfileSection;
    std::string ProfileKeyPath(const char* section) const;

    qm::Platform* m_os = nullptr;
    std::unique_ptr<CSingleDocTemplate> m_docTemplate;
    std::string m_appName, m_registryKey, m_profileName;
    std::string m_profileFile; // empty: the registry
};

struct ProfileFileState;

// One section of the application's profile, opened once for a run of reads or of writes: the
// values, types and defaults of GetProfileInt and its kin, without a key opened and closed for
// every value. A section that cannot be opened reads as all defaults and refuses every write,
// as each single call would.
//
// With the profile in a file, a section for writing reads the file when it opens, and the
// writes change only what it holds (reads see them) until Commit puts the whole new file in
// place in one step: a save is all or nothing, and a failed one leaves the old file. The
// destructor commits what Commit was not called for, unless a write was refused.
class CProfileSection {
  public:
    CProfileSection(CWinApp& app, const char* section, BOOL forWriting);
    ~CProfileSection();
    CProfileSection(const CProfileSection&) = delete;
    CProfileSection& operator=(const CProfileSection&) = delete;

    UINT GetInt(const char* entry, int defaultValue);
    CString GetString(const char* entry, const char* defaultValue = nullptr);
    // The same, telling a value that is there from one that is absent or of another type: FALSE
    // for those, and *value is left as it was.
    BOOL QueryInt(const char* entry, UINT* value);
    BOOL QueryString(const char* entry, CString* value);
    BOOL WriteInt(const char* entry, int value);
    BOOL WriteString(const char* entry, const char* value);
    // FALSE when the writes since the last Commit did not all reach the store. For the
    // registry each write is already there or failed on its own.
    BOOL Commit();
    // TRUE when the store is there but could not be read: a profile file that another program
    // holds open without sharing it, a key that refuses to be opened. Its values then read as
    // defaults, which say nothing of what it holds. A store that is not there yet (the first
    // start) reads as empty, and this stays FALSE.
    BOOL ReadFailed() const { return m_readFailed ? TRUE : FALSE; }
    // The profile file was longer than any the program writes (kMaxProfileFile) and was not
    // read: the section holds no value, and the first save keeps the file as "<name>.bak".
    BOOL TooLarge() const;

  private:
    // The open key's value, when it is there and of the type.
    bool ReadKey(const char* entry, DWORD type, qm::RegValue* value);
    BOOL WriteKey(const char* entry, DWORD type, const std::string& data);

    qm::Platform& m_os;
    qm::KeyId m_key = 0;
    bool m_readFailed = false;
    bool m_failed = false; // a registry write since the last Commit failed
    std::unique_ptr<ProfileFileState> m_file;
};

// The one application object of the process.
CWinApp* AfxGetApp();
// The platform the application runs on.
qm::Platform& AfxOs();

// A modal message box captioned with the application name. The text is taken up to its first
// zero byte, which no text of the program holds.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
inline int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0) {
    return AfxMessageBox(text.GetString(), type, helpId);
}
