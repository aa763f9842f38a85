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
} // namespace afx
