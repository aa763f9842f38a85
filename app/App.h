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
    // to come forward.
    BOOL AskRunningCopy();
    // With qmoor.ini beside the program, the profile lives in that file: TRUE, and this copy
    // leaves nothing in the registry.
    BOOL UsePortableProfile();
    std::string m_portableProfile; // the file's path, empty for the registry's profile
};

// The running copy's name in the log-on session (the user's identity is added to it), and the
// message that a later start sends its frame to have it come forward.
constexpr const char kInstanceName[] = "Quillmoor.Instance";
constexpr const char kComeForwardMessage[] = "Quillmoor.ComeForward";

// The value that makes Windows start the program at log-on: the full path of the running
// program, quoted when it holds a blank so no other program can stand in for a prefix of it.
CString AutostartCommand(const CString& modulePath);
