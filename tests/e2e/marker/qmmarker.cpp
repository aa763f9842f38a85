// Started by qmoor.exe in place of a real program: it leaves one line saying where it was
// started and with which command line, then ends. The file comes from QM_MARKER_FILE so that
// parallel runs do not share one; the line is UTF-8: folder, its own program file, the
// QUILLMOOR variable it inherited (empty when there is none), command line and the ANSI code
// page it ran with (the locale it inherited), split by tabs.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::wstring Variable(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return L"";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring MarkerPath() {
    DWORD size = GetEnvironmentVariableW(L"QM_MARKER_FILE", nullptr, 0);
    if (size == 0)
        return L"C:\\qmmarker.log";
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"QM_MARKER_FILE", path.data(), size));
    return path;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring cwd(GetCurrentDirectoryW(0, nullptr), L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    std::wstring module(32768, L'\0');
    module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
    std::string line = Utf8(cwd) + "\t" + Utf8(module) + "\t" + Utf8(Variable(L"QUILLMOOR")) +
                       "\t" + Utf8(GetCommandLineW()) + "\t" + std::to_string(GetACP()) + "\r\n";
    // Append access alone makes each write land at the end, even with two markers at once.
    HANDLE file = CreateFileW(MarkerPath().c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size() ? 0 : 1;
}
