// The application object: start-up, the autostart value and the About command.
#pragma once

#include "framework/Afx.h"

class CPinlatch20App : public CWinApp {
  public:
    CPinlatch20App() = default;
    ~CPinlatch20App() override = default;

    BOOL InitInstance() override;

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

    void OnAppAbout();

  private:
    void RegisterAutostart();
    // True when a copy of this user in this log-on session already runs; it has been asked
    // for `request` (kRequestComeForward or kRequestItemMenu).
    BOOL AskRunningCopy(WPARAM request);
    // With qmoor.ini beside the program, the profile lives in that file: TRUE, and this copy
    // leaves nothing in the registry but the Run value that the user turned on.
    BOOL UsePortableProfile();
    std::string m_portableProfile; // the file's path, empty for the registry's profile
};

// The running copy's name in the log-on session (the user's identity is added to it), and the
// message that a later start sends its frame to have it come forward.
inline constexpr char kInstanceName[] = "Quillmoor.Instance";
inline constexpr char kComeForwardMessage[] = "Quillmoor.ComeForward";
// What the message asks for, in its wParam. Copies that know only the first take any request
// for it: a start with /menu still brings an older running copy forward.
inline constexpr WPARAM kRequestComeForward = 0;
inline constexpr WPARAM kRequestItemMenu = 1; // the item menu at the pointer (/menu)

// The command line: /menu or -menu, in any case, asks for the item menu; every other argument
// is the framework's, as before.
class CQuillmoorCommandLine : public CCommandLineInfo {
  public:
    BOOL m_bItemMenu = FALSE;
    void ParseParam(const char* param, BOOL isFlag, BOOL isLast) override;
};

// The value that makes Windows start the program at log-on: the full path of the running
// program, quoted when it holds a blank so no other program can stand in for a prefix of it.
CString AutostartCommand(const CString& modulePath);

// The start with Windows that the user chose, stored as "Autostart" beside "AutoPropertyRun":
// nonzero is on. Absent, it is on for the registry's profile, as the program has always
// started with Windows, and off for a portable copy's qmoor.ini, which wrote no Run value.
// A store that cannot be read gives that default too; a start then writes nothing.
inline constexpr char kAutostartEntry[] = "Autostart";
bool AutostartChosen(CProfileSection& profile);
// Whether the installer's machine-wide Run value starts the program file that runs: it then
// starts at every user's log-on whatever this user chose.
bool InstallerStartsProgram();
// The user's own Run value as chosen: on, written to name the program that runs (none while
// the installer's value starts it, and one of the user's naming it is taken away); off, taken
// away when it names this program file. A value naming another copy is left as it is. Silent:
// without the value the program still works, only not from log-on.
void ApplyAutostart(bool on);

// The view calls this once it has asked the shell for its icon, added or not, and has read the
// start's options, with the start with Windows that it read (AutostartChosen). The first copy's
// start writes its autostart value then, not before: the icon shows without waiting on the
// registry, the profile is read once for the options, and the value is still written before
// the settings sheet of a start can open. Nothing when no start is waiting for it.
void OnTrayIconAdded(bool chosen);
