#include "platform/win32/WinApi.h"

#include "platform/win32/SystemLibrary.h"

#include <initializer_list>
#include <iterator>
#include <string>

namespace qm {
namespace {

ShellFunctions g_shell;

// The system folder's file `name`; empty when the folder cannot be had.
std::wstring SystemPath(const wchar_t* name) {
    const UINT size = GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(size, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    std::wstring path;
    path.append(folder.data(), length);
    path += L'\\';
    path += name;
    return path;
}

} // namespace

void RestrictDllSearch() {
    // Windows 8 on, and 7 with its loader update; looked up so that the program still starts
    // on a system without it, where SystemLibrary names the folder in full instead.
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    if (const auto set =
            Proc<SetDirectories>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")) {
        set(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

HMODULE SystemLibrary(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without the search flags refuses them as an invalid parameter; the full path
    // keeps to the same folder there, and the DLL's own imports are looked for beside it.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        module = LoadLibraryExW(SystemPath(name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return module;
}

void EndProgram(const char* why) {
    wchar_t text[128];
    std::size_t n = 0;
    // The texts are ASCII, half the bytes as narrow ones: each character widens as it is.
    for (const char* part : {"Quillmoor: ", why, "; the program has to end."}) {
        for (; *part != '\0' && n + 1 < std::size(text); ++part) {
            text[n++] = static_cast<wchar_t>(*part);
        }
    }
    text[n] = L'\0';
    MessageBoxW(nullptr, text, nullptr, MB_ICONERROR | MB_SYSTEMMODAL);
    ExitProcess(3);
}

void LoadShell() {
    if (g_shell.notifyIcon != nullptr) {
        return;
    }
    const HMODULE shell = SystemLibrary(L"shell32.dll");
    ShellFunctions s;
    s.commandLineToArgv = Proc<decltype(s.commandLineToArgv)>(shell, "CommandLineToArgvW");
    s.dragAcceptFiles = Proc<decltype(s.dragAcceptFiles)>(shell, "DragAcceptFiles");
    s.dragQueryFile = Proc<decltype(s.dragQueryFile)>(shell, "DragQueryFileW");
    s.dragFinish = Proc<decltype(s.dragFinish)>(shell, "DragFinish");
    s.getFileInfo = Proc<decltype(s.getFileInfo)>(shell, "SHGetFileInfoW");
    s.execute = Proc<decltype(s.execute)>(shell, "ShellExecuteW");
    s.executeEx = Proc<decltype(s.executeEx)>(shell, "ShellExecuteExW");
    s.notifyIcon = Proc<decltype(s.notifyIcon)>(shell, "Shell_NotifyIconW");
    s.getStockIconInfo = Proc<decltype(s.getStockIconInfo)>(shell, "SHGetStockIconInfo");
    s.notifyIconGetRect = Proc<decltype(s.notifyIconGetRect)>(shell, "Shell_NotifyIconGetRect");
    if (s.commandLineToArgv == nullptr || s.dragAcceptFiles == nullptr ||
        s.dragQueryFile == nullptr || s.dragFinish == nullptr || s.getFileInfo == nullptr ||
        s.execute == nullptr || s.executeEx == nullptr || s.notifyIcon == nullptr) {
        // Every system the program runs on has these; one without them has no tray either.
        EndProgram("the system's shell32.dll could not be loaded");
    }
    g_shell = s;
}

const ShellFunctions& Shell() {
    return g_shell;
}

} // namespace qm
