// Process-wide state of the framework (one application, one GUI thread).
#pragma once

#include "platform/Platform.h"

#include <vector>

class CWinApp;
class CWnd;

namespace afx {
CWinApp*& CurrentApp();
// The windows of the modal loops now running, innermost last: a message box or dialog
// opened without a parent is owned by the innermost one.
std::vector<CWnd*>& ModalStack();
qm::WinId DefaultOwner();

// How many modal loops of the framework run now: dialogs, sheets, message boxes and the file
// dialog. While one runs, the program is ended by a quit that unwinds them all first, never by
// destroying the windows they belong to from under them.
int& ModalDepth();
class ModalDepthScope {
  public:
    ModalDepthScope() { ++ModalDepth(); }
    ~ModalDepthScope() { --ModalDepth(); }
    ModalDepthScope(const ModalDepthScope&) = delete;
    ModalDepthScope& operator=(const ModalDepthScope&) = delete;
};
// Ends the program from wherever it is: at once when no modal loop runs (the main frame is
// closed as by WM_CLOSE), else by a quit that each modal loop hands on to the one outside it
// until the application's own loop ends, which then closes the main frame (see CWinApp::Run).
void RequestExit();
} // namespace afx
