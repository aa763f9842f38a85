#include "platform/win32/WinApi.h"

#include "platform/win32/Marks.h"

namespace qm {
namespace {

using Clock = void(WINAPI*)(FILETIME*);

HANDLE g_marks = nullptr;
Clock g_clock = nullptr;
ULONGLONG g_created = 0; // the process's creation, in 100 ns units

ULONGLONG Ticks(const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

} // namespace

void StartMarks() {
    wchar_t path[MAX_PATH];
    // The variable's value as the expansion of a reference to it, by the function that the
    // program imports anyway. Without the variable the reference stays as it is, so a value
    // that begins with % counts as none (the marks' file is never named so); an empty one
    // gives "", which no file is called.
    const DWORD n = ExpandEnvironmentStringsW(L"%QM_MARKS%", path, MAX_PATH);
    if (n == 0 || n > MAX_PATH || path[0] == L'%') {
        return;
    }
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME created, ended, kernel, user;
    // -1 is the process's own pseudo-handle, what GetCurrentProcess returns.
    if (file == INVALID_HANDLE_VALUE ||
        !GetProcessTimes(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)), &created, &ended,
                         &kernel, &user)) {
        return;
    }
    // The precise clock (Windows 8 on): the other one steps by a whole timer tick, too coarse
    // for marks, so without it there are none.
    g_clock = reinterpret_cast<Clock>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    if (g_clock == nullptr) {
        CloseHandle(file);
        return;
    }
    g_created = Ticks(created);
    g_marks = file;
    Mark("start");
}

void Mark(const char* name) {
    if (g_marks == nullptr) {
        return;
    }
    FILETIME now;
    g_clock(&now);
    char line[64];
    const int len =
        wsprintfA(line, "%.40s %u\n", name, static_cast<unsigned>((Ticks(now) - g_created) / 10));
    DWORD written = 0;
    WriteFile(g_marks, line, static_cast<DWORD>(len), &written, nullptr);
}

void MarkInput(const char* what, unsigned message, int x, int y, unsigned time) {
    if (g_marks == nullptr) {
        return;
    }
    char name[64];
    wsprintfA(name, "%.8s %x %d,%d t%u", what, message, x, y, time);
    Mark(name);
}

} // namespace qm
