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
    // With qmoor.ini beside the program, the profile lives in that file: TRUE, and this copy
    // leaves nothing in the registry.
    BOOL UsePortableProfile();
};

// The value that makes Windows start the program at log-on: the full path of the running
// program, quoted when it holds a blank so no other program can stand in for a prefix of it.
CString AutostartCommand(const CString& modulePath);
