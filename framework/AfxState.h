// Process-wide state of the framework (one application, one GUI thread).
#pragma once

#include "framework/Immortal.h"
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

// How many modal loops of the framework run now: dialogs, sheets, message boxes, the file
// dialog and popup menus. While one runs, the program is ended by a quit that unwinds them all
// first, never by destroying the windows they belong to from under them.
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
//
// A popup menu's loop takes a quit out of the queue like any other message and drops it, so
// while a menu is open the menu is closed first (Platform::EndMenu) and the quit waits until
// its loop has returned (see MenuLoopScope).
void RequestExit();
// The quit that ends the application's loop once the main frame is gone; held back while a
// menu's loop would swallow it.
void PostQuit();
// Ends the open popup menus, if any, and has the program end once they have closed.
void EndMenusForExit();

// How many popup menus' loops run now (each also counts in ModalDepth).
int MenuDepth();
// The length of one TrackPopupMenu. A menu destroyed meanwhile (DeferMenuDestroy) goes only
// once its loop is over; when the outermost one ends with an exit asked for, the exit goes on.
class MenuLoopScope {
  public:
    explicit MenuLoopScope(qm::MenuId menu);
    ~MenuLoopScope();
    MenuLoopScope(const MenuLoopScope&) = delete;
    MenuLoopScope& operator=(const MenuLoopScope&) = delete;

  private:
    ModalDepthScope depth_;
};
// True when `menu` is being tracked now: it is destroyed after its loop instead.
bool DeferMenuDestroy(qm::MenuId menu);
} // namespace afx
