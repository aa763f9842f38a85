// Windows' own DLLs, taken from the system folder and nowhere else.
//
// A portable copy runs from wherever the user put it, and that may be a folder anyone can drop
// files into. A DLL loaded by name is looked for in the program's folder first (after the
// KnownDLLs, which the system keeps apart), and a DLL found there runs its DllMain in our
// process. So nothing of ours loads a DLL by name except through SystemLibrary, and the
// process's default search is narrowed to the system folder before any other code runs, which
// also covers what the system's DLLs load by name on our behalf (themes, version information,
// the common controls' own helpers).
#pragma once

#include "platform/win32/WinApi.h"

namespace qm {

// Narrows the default search of every later load by name, ours and the system DLLs', to the
// system folder. The program's entry point calls it first of all.
void RestrictDllSearch();

// The system DLL `name` (a file name: L"comctl32.dll"), from the system folder only; the
// activation context's redirection (comctl32 version 6) still applies. Null when it cannot be
// loaded.
HMODULE SystemLibrary(const wchar_t* name);

// GCC lets the generic function type stand in for any other; a direct cast would warn.
template <class F> F Proc(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The shell's functions that the backend calls. shell32 is loaded at run time rather than
// imported: the loader resolves imports before the program's first instruction, by the search
// order of the system it runs on, and Wine takes shell32's own helpers (shcore) from the
// program's folder there. Loaded by the backend before its first window, read-only after
// that, so the icon workers may call them too.
struct ShellFunctions {
    decltype(&::CommandLineToArgvW) commandLineToArgv = nullptr;
    decltype(&::DragAcceptFiles) dragAcceptFiles = nullptr;
    decltype(&::DragQueryFileW) dragQueryFile = nullptr;
    decltype(&::DragFinish) dragFinish = nullptr;
    decltype(&::SHGetFileInfoW) getFileInfo = nullptr;
    decltype(&::ShellExecuteW) execute = nullptr;
    decltype(&::ShellExecuteExW) executeEx = nullptr;
    decltype(&::Shell_NotifyIconW) notifyIcon = nullptr;
    // Not on every system the program runs on: null there.
    decltype(&::SHGetStockIconInfo) getStockIconInfo = nullptr;                       // Vista on
    HRESULT(WINAPI* notifyIconGetRect)(const NOTIFYICONIDENTIFIER*, RECT*) = nullptr; // 7 on
};

// Ends the process at once (exit code 3) with the message "Quillmoor: <why>; the program has
// to end." (`why` in ASCII). It takes no memory of the program's heap, so it also serves when
// that has run out.
[[noreturn]] void EndProgram(const char* why);

// Loads shell32 once; without it the program cannot run, and ends with a message.
void LoadShell();
const ShellFunctions& Shell();

} // namespace qm
