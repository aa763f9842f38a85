// The application object: start-up, the autostart value and the About command.
#pragma once

#include "framework/Afx.h"
#include "settings/Autostart.h"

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
    // With qmoor.ini in the program's folder, the profile lives in that file: TRUE, and this
    // copy leaves nothing in the registry but the Run value that the user turned on.
    BOOL UsePortableProfile(const CString& folder);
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

// The view calls this once it has asked the shell for its icon, added or not, and has read the
// start's options, with the start with Windows that it read (AutostartChosen). The first copy's
// start writes its autostart value then, not before: the icon shows without waiting on the
// registry, the profile is read once for the options, and the value is still written before
// the settings sheet of a start can open. Nothing when no start is waiting for it.
void OnTrayIconAdded(bool chosen);
