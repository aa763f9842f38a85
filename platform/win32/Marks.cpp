#include "platform/win32/WinApi.h"

#include "platform/win32/Marks.h"

namespace qm {
namespace {

HANDLE g_marks = nullptr;
ULONGLONG g_created = 0; // the process's creation, in 100 ns units

ULONGLONG Ticks(const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

} // namespace

void StartMarks() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"QM_MARKS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return;
    }
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME created, ended, kernel, user;
    if (file == INVALID_HANDLE_VALUE ||
        !GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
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
    // The precise clock where the system has one (Windows 8 on): the other one may step by
    // a whole timer tick.
    FILETIME now;
    using Clock = void(WINAPI*)(FILETIME*);
    const auto precise = reinterpret_cast<Clock>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    (precise != nullptr ? precise : GetSystemTimeAsFileTime)(&now);
    ULONGLONG us = (Ticks(now) - g_created) / 10;
    char line[64];
    char digits[24];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + us % 10);
        us /= 10;
    } while (us != 0);
    DWORD len = 0;
    while (*name != '\0' && len < 32) {
        line[len++] = *name++;
    }
    line[len++] = ' ';
    while (d > 0) {
        line[len++] = digits[--d];
    }
    line[len++] = '\n';
    DWORD written = 0;
    WriteFile(g_marks, line, len, &written, nullptr);
}

} // namespace qm
