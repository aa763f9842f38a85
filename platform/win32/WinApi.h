// The system headers for the Win32 backend, and nothing else of the program includes them.
//
// <windows.h> maps many API names to their A or W form with macros (CreateWindow, LoadString,
// MessageBox, ...). Several of those names are also members of qm::Platform, and the macros
// would silently rename them in this backend's translation units only, giving the class two
// different layouts in one program. So the macros go away here; the backend always calls the
// W functions by their full names.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <objbase.h>
#include <sddl.h>
#include <aclapi.h>

#undef AppendMenu
#undef CreateWindow
#undef DialogBox
#undef GetWindowText
#undef LoadAccelerators
#undef LoadIcon
#undef LoadString
#undef MessageBox
#undef PostMessage
#undef PropertySheet
#undef RegCreateKey
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef RegisterWindowMessage
#undef SendMessage
#undef SetEnvironmentVariable
#undef SetWindowText
#undef ShellExecute
