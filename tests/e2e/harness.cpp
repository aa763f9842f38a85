#include "harness.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>

namespace e2e {

const char* const kProfileKey = "Software\\Velkor\\Quillmoor";
const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kStartupApprovedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const char* const kRunValue = "Quillmoor";

namespace {

// Thrown by Require; caught by the runner, which has already counted the failure.
struct TestAbort {};

struct TestState {
    bool failed = false;
    std::vector<Process> started;
};
TestState* current = nullptr;
// The desktop the programs that this thread starts run on (OnDesktop); empty: the runner's.
thread_local std::wstring t_desktop;

std::vector<Test>& Tests() {
    static std::vector<Test> tests;
    return tests;
}

// By name, so the environment's own checks ("harness.") come before the program's, whatever
// the order of static construction.
const std::vector<Test>& SortedTests() {
    std::stable_sort(Tests().begin(), Tests().end(), [](const Test& a, const Test& b) {
        return std::string(a.name) < std::string(b.name);
    });
    return Tests();
}

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

void Fail(const std::string& what, const char* file, int line) {
    Print("    " + std::string(BaseName(file)) + ":" + std::to_string(line) + ": " + what);
    if (current)
        current->failed = true;
}

std::string Env(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return "";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return Utf8(value);
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string RunnerDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return DirectoryOf(Utf8(path));
}

void TerminateStarted() {
    for (Process& p : current->started) {
        if (IsRunning(p)) {
            TerminateProcess(p.handle, 99);
            WaitForSingleObject(p.handle, 5000);
        }
        CloseHandle(p.handle);
    }
    current->started.clear();
}

bool Matches(const char* name, const std::vector<std::string>& filters) {
    if (filters.empty())
        return true;
    for (const std::string& f : filters) {
        if (std::string(name).find(f) != std::string::npos)
            return true;
    }
    return false;
}

// A test that outlives this is stuck on something the harness cannot time out (a hung
// cross-process call); the run ends with what it has rather than hanging the build.
constexpr DWORD kTestTimeoutMs = 120000;
volatile LONG watchedSerial = 0;
int passedSoFar = 0;
int failedSoFar = 0;
const char* runningName = "";

DWORD WINAPI Watchdog(void*) {
    LONG seen = -1;
    DWORD since = GetTickCount();
    for (;;) {
        Sleep(500);
        LONG serial = watchedSerial;
        if (serial != seen) {
            seen = serial;
            since = GetTickCount();
        } else if (serial > 0 && GetTickCount() - since > kTestTimeoutMs) {
            Print("FAIL " + std::string(runningName) + " (no end after " +
                  std::to_string(kTestTimeoutMs / 1000) + " s, run stopped)");
            if (current) {
                for (Process& p : current->started)
                    TerminateProcess(p.handle, 99);
            }
            Print(std::to_string(passedSoFar) + " passed, " + std::to_string(failedSoFar + 1) +
                  " failed");
            ExitProcess(1);
        }
    }
}

HKEY OpenKey(HKEY root, const std::string& key, REGSAM access, bool create) {
    HKEY handle = nullptr;
    LONG rc = create ? RegCreateKeyExW(root, Wide(key).c_str(), 0, nullptr, 0, access, nullptr,
                                       &handle, nullptr)
                     : RegOpenKeyExW(root, Wide(key).c_str(), 0, access, &handle);
    return rc == ERROR_SUCCESS ? handle : nullptr;
}

} // namespace

// ---- Tests ------------------------------------------------------------------------------

void CleanProfile() {
    DeleteRegTree(HKEY_CURRENT_USER, kProfileKey);
    DeleteRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    DeleteRegValue(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue);
    DeleteFileW(Wide(MarkerFile()).c_str());
}

void Registrar::Add(const Test* tests, size_t count) {
    Tests().insert(Tests().end(), tests, tests + count);
}

void ListTests() {
    for (const Test& t : SortedTests())
        Print(t.name);
}

int RunTests(const std::vector<std::string>& filters) {
    if (Env(L"QM_MARKER_FILE").empty()) {
        std::wstring temp(MAX_PATH + 1, L'\0');
        temp.resize(GetTempPathW(MAX_PATH + 1, temp.data()));
        SetEnvironmentVariableW(L"QM_MARKER_FILE", (temp + L"qmmarker-e2e.log").c_str());
    }
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    for (const Test& test : SortedTests()) {
        if (!Matches(test.name, filters))
            continue;
        TestState state;
        current = &state;
        runningName = test.name;
        CleanProfile();
        InterlockedIncrement(&watchedSerial);
        double start = TimeNowMs();
        try {
            test.run();
        } catch (const TestAbort&) {
        } catch (const std::exception& e) {
            Fail(std::string("exception: ") + e.what(), __FILE__, __LINE__);
        }
        TerminateStarted();
        int ms = static_cast<int>(TimeNowMs() - start);
        Print(std::string(state.failed ? "FAIL " : "PASS ") + test.name + " (" +
              std::to_string(ms) + " ms)");
        ++(state.failed ? failedSoFar : passedSoFar);
        current = nullptr;
    }
    CleanProfile();
    Print(std::to_string(passedSoFar) + " passed, " + std::to_string(failedSoFar) + " failed");
    // A mistyped filter must not pass for a green run.
    return passedSoFar + failedSoFar == 0 ? 1 : failedSoFar;
}

void Check(bool ok, const std::string& what, const char* file, int line) {
    if (!ok)
        Fail(what, file, line);
}

void Require(bool ok, const std::string& what, const char* file, int line) {
    if (!ok) {
        Fail(what, file, line);
        throw TestAbort{};
    }
}

void CheckEq(const std::string& actual, const std::string& expected, const std::string& what,
             const char* file, int line) {
    if (actual != expected)
        Fail(what + ": got \"" + actual + "\", expected \"" + expected + "\"", file, line);
}

void CheckEq(long long actual, long long expected, const std::string& what, const char* file,
             int line) {
    if (actual != expected)
        Fail(what + ": got " + std::to_string(actual) + " (" + Hex(actual) + "), expected " +
                 std::to_string(expected) + " (" + Hex(expected) + ")",
             file, line);
}

void Note(const std::string& text) {
    Print("    note: " + text);
}

// ---- Text -------------------------------------------------------------------------------

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::string Hex(unsigned long long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", value);
    return buffer;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// ---- Processes --------------------------------------------------------------------------

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string QmoorExe() {
    std::string fromEnv = Env(L"QMOOR_EXE");
    if (!fromEnv.empty())
        return fromEnv;
    std::string here = RunnerDirectory();
    std::string beside = here + "\\qmoor.exe";
    if (FileExists(beside))
        return beside;
    return DirectoryOf(DirectoryOf(here)) + "\\qmoor.exe";
}

std::string HelperExe(const std::string& fileName) {
    return RunnerDirectory() + "\\" + fileName;
}

std::string TempPath() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(MAX_PATH + 1, temp.data()));
    return Utf8(temp);
}

std::string TempFolder(const std::string& name) {
    const std::string folder = TempPath() + name;
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    return folder;
}

std::string ThroughUnixDrive(const std::string& path) {
    Require(path.size() > 2 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':',
            path + " is on C:");
    // Wine hands its Unix environment to the programs it runs; the run's prefix is set there.
    std::string prefix = Env(L"WINEPREFIX");
    Require(!prefix.empty() && prefix[0] == '/', "WINEPREFIX names the prefix: " + prefix);
    std::replace(prefix.begin(), prefix.end(), '/', '\\');
    return "Z:" + prefix + "\\drive_c" + path.substr(2);
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

bool WriteSlot(size_t index, const Slot& slot) {
    const std::string n = std::to_string(index);
    return WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name" + n, slot.name) &&
           WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File" + n, slot.file) &&
           WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder" + n, slot.folder);
}

void WriteSlots(const std::vector<Slot>& slots, DWORD count, DWORD doubleClick) {
    bool ok = WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", count) &&
              WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "DoubleClick", doubleClick);
    for (size_t i = 0; i < slots.size(); ++i)
        ok = ok && WriteSlot(i, slots[i]);
    Require(ok, "profile written");
}

void WriteSlots(const std::vector<Slot>& slots) {
    WriteSlots(slots, static_cast<DWORD>(slots.size()), 0);
}

void WriteNumberedEntries(int count) {
    std::vector<Slot> slots;
    for (int i = 0; i < count; ++i)
        slots.push_back({"エントリ " + std::to_string(i), HelperExe("qmmarker.exe"), TempPath()});
    WriteSlots(slots);
}

void WriteNumberedProfileFile(const std::string& path, int count) {
    std::string text = "Count=" + std::to_string(count) + "\r\nDoubleClick=0\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "File" + n + "=" + HelperExe("qmmarker.exe") + "\r\nName" + n + "=エントリ " + n +
                "\r\nFolder" + n + "=" + TempPath() + "\r\n";
    }
    WriteFileText(path, text);
}

UINT ExpectedCodePage() {
    const std::string want = Env(L"QM_EXPECT_ACP");
    return want.empty() ? 932 : static_cast<UINT>(std::strtoul(want.c_str(), nullptr, 10));
}

std::string LocaleName() {
    return "code page " + std::to_string(ExpectedCodePage());
}

Process StartProgram(const std::string& exe, const std::string& args, const std::string& workdir,
                     int show) {
    Require(FileExists(exe), "program file " + exe + " exists");
    std::wstring commandLine = L"\"" + Wide(exe) + L"\"";
    if (!args.empty())
        commandLine += L" " + Wide(args);
    std::wstring dir = Wide(workdir.empty() ? DirectoryOf(exe) : workdir);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!t_desktop.empty())
        startup.lpDesktop = t_desktop.data();
    if (show >= 0) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION info{};
    // Under Wine a start can fail before the program runs at all (ERROR_INTERNAL_ERROR, seen
    // once in a fresh root, in a test that starts the program many times): it is tried again,
    // and said.
    for (int attempt = 1; !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, dir.c_str(), &startup, &info);
         ++attempt) {
        const DWORD error = GetLastError();
        Require(error == ERROR_INTERNAL_ERROR && attempt < 3,
                "CreateProcess " + exe + " failed (attempt " + std::to_string(attempt) +
                    "), error " + std::to_string(error));
        Note("CreateProcess " + exe + " failed with ERROR_INTERNAL_ERROR; started again");
        Sleep(200);
    }
    CloseHandle(info.hThread);
    Process process{info.hProcess, info.dwProcessId};
    if (current)
        current->started.push_back(process);
    return process;
}

Process StartQmoor(const std::string& args, const std::string& workdir, int show) {
    return StartProgram(QmoorExe(), args, workdir, show);
}

Qmoor LaunchQmoor() {
    Qmoor q;
    q.process = StartQmoor();
    q.frame = WaitForFrame(q.process);
    Require(q.frame != nullptr, "frame found");
    q.view = FindView(q.frame);
    Require(q.view != nullptr, "view found");
    return q;
}

void ExitQmoor(const Qmoor& q) {
    PostCommand(q.frame, 57665); // the exit command
    Require(WaitProcessExit(q.process, 5000).has_value(), "qmoor.exe ends after the exit command");
}

bool IsRunning(const Process& process) {
    return process.handle && WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> WaitProcessExit(const Process& process, int timeoutMs) {
    if (WaitForSingleObject(process.handle, timeoutMs) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    return code;
}

MemoryInfo ProcessMemory(const Process& process) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    MemoryInfo info;
    if (GetProcessMemoryInfo(process.handle, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        info.workingSet = counters.WorkingSetSize;
        info.peakWorkingSet = counters.PeakWorkingSetSize;
        info.privateBytes = counters.PrivateUsage;
    }
    info.privateCommitted = PrivateCommitted(process);
    return info;
}

size_t PrivateCommitted(const Process& process) {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr;
         VirtualQueryEx(process.handle, at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
    }
    return total;
}

size_t PrivateRegions(const Process& process) {
    size_t regions = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (char* at = nullptr; VirtualQueryEx(process.handle, at, &info, sizeof info) == sizeof info;
         at = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
        regions += info.State == MEM_COMMIT && info.Type == MEM_PRIVATE;
    }
    return regions;
}

namespace {

std::string ProcFile(DWORD linuxPid, const char* name) {
    return "Z:\\proc\\" + std::to_string(linuxPid) + "\\" + name;
}

// The process's start, in clock ticks since boot: field 22 of its stat line, counted after
// the name in parentheses, which may hold spaces.
unsigned long long LinuxStartTime(DWORD linuxPid) {
    const std::string stat = ReadWholeFile(ProcFile(linuxPid, "stat")).value_or("");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    size_t at = close + 2; // field 3, the state
    for (int field = 3; field < 22; ++field) {
        const size_t space = stat.find(' ', at);
        if (space == std::string::npos)
            return 0;
        at = space + 1;
    }
    return std::strtoull(stat.c_str() + at, nullptr, 10);
}

} // namespace

DWORD LinuxPid(const Process& process) {
    wchar_t image[MAX_PATH];
    DWORD length = MAX_PATH;
    wchar_t prefix[MAX_PATH];
    if (!QueryFullProcessImageNameW(process.handle, 0, image, &length) ||
        GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0)
        return 0;
    std::string name = Utf8(image);
    name = name.substr(name.find_last_of('\\') + 1).substr(0, 15);
    const std::string wanted = "WINEPREFIX=" + Utf8(prefix) + std::string(1, '\0');
    DWORD best = 0;
    unsigned long long bestStart = 0;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring entry = found.cFileName;
        if (entry.empty() || entry.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        const DWORD pid = static_cast<DWORD>(std::wcstoul(entry.c_str(), nullptr, 10));
        std::string comm = ReadWholeFile(ProcFile(pid, "comm")).value_or("");
        if (comm.substr(0, comm.find('\n')) != name)
            continue;
        const std::string environment = '\0' + ReadWholeFile(ProcFile(pid, "environ")).value_or("");
        if (environment.find('\0' + wanted) == std::string::npos)
            continue;
        const unsigned long long start = LinuxStartTime(pid);
        if (best == 0 || start > bestStart) {
            best = pid;
            bestStart = start;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return best;
}

std::optional<double> LinuxPrivateDirtyKb(DWORD linuxPid) {
    if (linuxPid == 0)
        return std::nullopt;
    const std::string rollup = ReadWholeFile(ProcFile(linuxPid, "smaps_rollup")).value_or("");
    const size_t at = rollup.find("\nPrivate_Dirty:");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(rollup.c_str() + at + 15, nullptr);
}

double TimeNowMs() {
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / ticksPerMs;
}

// ---- Windows ----------------------------------------------------------------------------

std::string ClassOf(HWND window) {
    wchar_t name[256];
    int n = GetClassNameW(window, name, 256);
    return Utf8(std::wstring(name, n > 0 ? n : 0));
}

std::string TextOf(HWND window) {
    // WM_GETTEXT rather than GetWindowText, which does not ask a window of another process
    // and so misses an edit control's contents; with a timeout, since the owner may hang.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return "";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return "";
    text.resize(copied);
    return Utf8(text);
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

HWND WaitForWindow(DWORD pid, const std::function<bool(HWND)>& pred, int timeoutMs) {
    struct Search {
        DWORD pid;
        const std::function<bool(HWND)>* pred;
        HWND found;
    } search{pid, &pred, nullptr};
    double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                if (ProcessOf(window) != s->pid || !(*s->pred)(window))
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found || TimeNowMs() > deadline)
            return search.found;
        Sleep(10);
    }
}

bool WaitReady(const Process& process, HWND window, int timeoutMs) {
    // Wine may call the process idle during start-up already (window creation peeks at the
    // queue), so a message answered by the window's thread confirms it.
    DWORD_PTR result = 0;
    return WaitForInputIdle(process.handle, timeoutMs) == 0 &&
           SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result);
}

HWND WaitForFrame(const Process& process, int timeoutMs) {
    // The frame's handle exists from the start of its creation; with its view inside, the
    // creation is over.
    HWND frame = WaitForWindow(
        process.pid,
        [](HWND w) {
            return TextOf(w) == "Quillmoor" && ClassOf(w) != "#32770" && GetWindow(w, GW_CHILD);
        },
        timeoutMs);
    return frame && WaitReady(process, frame, timeoutMs) ? frame : nullptr;
}

HWND FindView(HWND frame, const wchar_t* viewClass) {
    return FindWindowExW(frame, nullptr, viewClass, nullptr);
}

HWND WaitForDialog(const Process& process, int timeoutMs, const std::function<bool(HWND)>& pred) {
    return WaitForWindow(
        process.pid,
        [&](HWND w) { return IsWindowVisible(w) && ClassOf(w) == "#32770" && (!pred || pred(w)); },
        timeoutMs);
}

HWND WaitForMenu(const Process& process, int timeoutMs) {
    return WaitForWindow(
        process.pid, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == "#32768"; },
        timeoutMs);
}

bool WaitMenuClosed(HWND menu, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    while (IsWindow(menu) && IsWindowVisible(menu)) {
        if (TimeNowMs() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

LRESULT SendWait(HWND window, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, 3000, &result);
    return static_cast<LRESULT>(result);
}

std::vector<std::string> ListRows(HWND list, bool combo) {
    std::vector<std::string> rows;
    const int n = static_cast<int>(SendWait(list, combo ? CB_GETCOUNT : LB_GETCOUNT));
    for (int i = 0; i < n; ++i) {
        const int length = static_cast<int>(
            SendWait(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i)));
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));
        rows.push_back(Utf8(text));
    }
    return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string all;
    for (const std::string& r : rows)
        all += (all.empty() ? "" : " | ") + r;
    return all;
}

HWND SheetPage(HWND sheet, const std::string& caption) {
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "#32770" && TextOf(child) == caption)
            return child;
    }
    return nullptr;
}

bool WaitWindowGone(HWND window, int timeoutMs) {
    double deadline = TimeNowMs() + timeoutMs;
    while (IsWindow(window)) {
        if (TimeNowMs() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

void PostCommand(HWND window, UINT id) {
    PostMessageW(window, WM_COMMAND, id, 0);
}

void PostTray(HWND view, UINT mouseMessage) {
    PostMessageW(view, kTrayMessage, kTrayIconId, mouseMessage);
}

std::vector<Control> DialogTexts(HWND dialog) {
    std::vector<Control> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(
            {child, GetDlgCtrlID(child), ClassOf(child), TextOf(child), StyleOf(child)});
    }
    return controls;
}

void ClickButton(HWND dialog, int id) {
    // Posted: the click may end a modal loop, and a sent message would wait on it.
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void SetControlText(HWND dialog, int id, const std::string& text) {
    std::wstring wide = Wide(text);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, 2000, &result);
}

void MenuKey(HWND menu, UINT vk) {
    PostMessageW(menu, WM_KEYDOWN, vk, 0);
}

// Under Wine 8, as on Windows, posted WM_KEYDOWN messages leave the thread's key state alone,
// so TranslateAccelerator sees no Ctrl; and SendInput goes to the foreground thread, which is
// not the hidden frame's unless asked. SetForegroundWindow from this process is honoured for
// a hidden window, and its activation gives it the focus.
bool PressCtrlKey(HWND window, UINT vk) {
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root)
        return false;
    // Asked again while waiting: an activation already under way elsewhere (the desktop's
    // start-up, a closing dialog) can take the foreground back after the first request.
    double deadline = TimeNowMs() + 2000;
    for (int tries = 0; GetForegroundWindow() != root; ++tries) {
        if (TimeNowMs() > deadline) {
            HWND holder = GetForegroundWindow();
            Note("the foreground stayed with a window of class " + ClassOf(holder) +
                 " of process " + std::to_string(ProcessOf(holder)));
            return false;
        }
        if (tries % 10 == 0)
            SetForegroundWindow(root);
        Sleep(10);
    }
    INPUT keys[4] = {};
    const WORD order[4] = {VK_CONTROL, static_cast<WORD>(vk), static_cast<WORD>(vk), VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(order[i], MAPVK_VK_TO_VSC));
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    return SendInput(4, keys, sizeof(INPUT)) == 4;
}

// ---- Registry ---------------------------------------------------------------------------

std::optional<RegValue> ReadRegValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY handle = OpenKey(root, key, KEY_QUERY_VALUE, false);
    if (!handle)
        return std::nullopt;
    std::wstring wideName = Wide(name);
    RegValue value;
    LONG rc =
        RegQueryValueExW(handle, wideName.c_str(), nullptr, &value.type, nullptr, &value.size);
    std::vector<BYTE> data(value.size + sizeof(wchar_t));
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(handle, wideName.c_str(), nullptr, &value.type, data.data(),
                              &value.size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                          value.size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        value.text = Utf8(text);
    } else if (value.type == REG_DWORD && value.size == sizeof(DWORD)) {
        std::memcpy(&value.number, data.data(), sizeof(DWORD));
    }
    return value;
}

std::optional<std::string> ReadRegString(HKEY root, const std::string& key,
                                         const std::string& name) {
    auto value = ReadRegValue(root, key, name);
    if (!value || value->type != REG_SZ)
        return std::nullopt;
    return value->text;
}

std::optional<DWORD> ReadRegDword(HKEY root, const std::string& key, const std::string& name) {
    auto value = ReadRegValue(root, key, name);
    if (!value || value->type != REG_DWORD)
        return std::nullopt;
    return value->number;
}

bool WriteRegString(HKEY root, const std::string& key, const std::string& name,
                    const std::string& value) {
    HKEY handle = OpenKey(root, key, KEY_SET_VALUE, true);
    if (!handle)
        return false;
    std::wstring wide = Wide(value);
    LONG rc = RegSetValueExW(handle, Wide(name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(wide.c_str()),
                             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

bool WriteRegDword(HKEY root, const std::string& key, const std::string& name, DWORD value) {
    HKEY handle = OpenKey(root, key, KEY_SET_VALUE, true);
    if (!handle)
        return false;
    LONG rc = RegSetValueExW(handle, Wide(name).c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

bool DeleteRegTree(HKEY root, const std::string& key) {
    LONG rc = RegDeleteTreeW(root, Wide(key).c_str());
    if (rc == ERROR_SUCCESS)
        rc = RegDeleteKeyW(root, Wide(key).c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY handle = OpenKey(root, key, KEY_SET_VALUE, false);
    if (!handle)
        return true;
    LONG rc = RegDeleteValueW(handle, Wide(name).c_str());
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// ---- Files and screen -------------------------------------------------------------------

std::string MarkerFile() {
    std::string path = Env(L"QM_MARKER_FILE");
    return path.empty() ? "C:\\qmmarker.log" : path;
}

std::vector<MarkerLine> WaitMarker(size_t count, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        auto lines = ReadMarker();
        if (lines.size() >= count || TimeNowMs() > deadline)
            return lines;
        Sleep(20);
    }
}

std::vector<MarkerLine> ReadMarker() {
    std::vector<MarkerLine> lines;
    HANDLE file = CreateFileW(Wide(MarkerFile()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string content;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        content.append(buffer, n);
    CloseHandle(file);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // folder, program file, QUILLMOOR, command line, code page; a command line may hold
        // tabs of its own, a path none
        const size_t tab = line.find('\t'), last = line.rfind('\t');
        const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        const size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
        if (third != std::string::npos && last > third) {
            MarkerLine m;
            m.cwd = line.substr(0, tab);
            m.module = line.substr(tab + 1, second - tab - 1);
            m.quillmoor = line.substr(second + 1, third - second - 1);
            m.commandLine = line.substr(third + 1, last - third - 1);
            m.codePage = static_cast<UINT>(std::strtoul(line.c_str() + last + 1, nullptr, 10));
            lines.push_back(m);
        }
        start = end + 1;
    }
    return lines;
}

std::vector<DWORD> CaptureScreen(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    std::vector<DWORD> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const DWORD*>(bits);
        pixels.assign(p, p + width * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

namespace {

// A Shell_TrayWnd that spans most of the screen's width is the taskbar.
bool IsTaskbar(HWND tray) {
    RECT r{};
    return GetWindowRect(tray, &r) && 2 * (r.right - r.left) > GetSystemMetrics(SM_CXSCREEN);
}

} // namespace

TrayCapture CaptureNotificationArea() {
    TrayCapture c;
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    RECT r{};
    if (!tray || !IsWindowVisible(tray) || !GetClientRect(tray, &r))
        return c;
    MapWindowPoints(tray, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // The taskbar's left half holds the start button and the tasks.
    if (IsTaskbar(tray))
        r.left = r.right - (r.right - r.left) / 2;
    if (r.right <= r.left || r.bottom <= r.top)
        return c;
    c.area = r;
    c.pixels = CaptureScreen(c.area);
    return c;
}

bool IconAt(const TrayCapture& c, POINT* centre) {
    if (c.pixels.empty())
        return false;
    const int width = c.area.right - c.area.left;
    const DWORD background = c.pixels.back() & 0xFFFFFF;
    int left = width, right = -1, top = 1 << 20, bottom = -1;
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        if ((c.pixels[i] & 0xFFFFFF) == background)
            continue;
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        left = x < left ? x : left;
        right = x > right ? x : right;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
    }
    if (right < 0)
        return false;
    centre->x = c.area.left + (left + right) / 2;
    centre->y = c.area.top + (top + bottom) / 2;
    return true;
}

std::vector<POINT> TrayIconCentres() {
    std::vector<POINT> centres;
    const TrayCapture c = CaptureNotificationArea();
    if (c.pixels.empty())
        return centres;
    const int width = c.area.right - c.area.left;
    const int height = c.area.bottom - c.area.top;
    const DWORD background = c.pixels.back() & 0xFFFFFF;
    auto differs = [&](int x, int y) {
        return (c.pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != background;
    };
    int runStart = -1, lastHit = -10, top = height, bottom = -1;
    auto close = [&] {
        if (runStart >= 0)
            centres.push_back(
                {c.area.left + (runStart + lastHit) / 2, c.area.top + (top + bottom) / 2});
        runStart = -1;
        top = height;
        bottom = -1;
    };
    for (int x = 0; x < width; ++x) {
        bool hit = false;
        for (int y = 0; y < height; ++y) {
            if (differs(x, y)) {
                hit = true;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
        if (!hit)
            continue;
        // Icons lie a few pixels apart; a gap of more than 3 columns begins the next.
        if (x - lastHit > 3) {
            const int t = top, b = bottom;
            close();
            top = t;
            bottom = b;
            runStart = x;
        }
        lastHit = x;
    }
    close();
    return centres;
}

void OnDesktop(const std::wstring& name, const std::function<void()>& body) {
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    Require(desktop != nullptr, "desktop " + Utf8(name) + " made");
    struct Job {
        HDESK desktop;
        std::wstring name;
        const std::function<void()>* body;
    } job{desktop, name, &body};
    // A thread that has made no window yet may move to another desktop; the runner's main
    // thread may have some.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            const Job& j = *static_cast<const Job*>(p);
            if (!SetThreadDesktop(j.desktop)) {
                Fail("the test's thread moves to desktop " + Utf8(j.name), __FILE__, __LINE__);
                return 0;
            }
            t_desktop = j.name;
            try {
                (*j.body)();
            } catch (const TestAbort&) {
            } catch (const std::exception& e) {
                Fail(std::string("exception: ") + e.what(), __FILE__, __LINE__);
            }
            return 0;
        },
        &job, 0, nullptr);
    Require(thread != nullptr, "a thread for desktop " + Utf8(name));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseDesktop(desktop);
}

HWND StandaloneTrayWindow() {
    if (HWND own = FindWindowW(L"__winex11_standalone_tray", nullptr))
        return own;
    HWND shell = FindWindowW(L"Shell_TrayWnd", nullptr);
    return shell && !IsTaskbar(shell) ? shell : nullptr;
}

bool StandaloneTrayIcon(POINT* centre, RECT* area) {
    HWND tray = StandaloneTrayWindow();
    RECT client{};
    if (!tray || !IsWindowVisible(tray) || !GetClientRect(tray, &client) || client.right <= 0 ||
        client.bottom <= 0)
        return false;
    // The window's own surface: the screen of this desktop is not what the display shows, as
    // Wine's virtual desktop of the runner lies under the window.
    const int width = client.right, height = client.bottom;
    HDC dc = GetDC(tray);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    const COLORREF background = GetPixel(memory, width - 1, height - 1);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (GetPixel(memory, x, y) == background)
                continue;
            left = x < left ? x : left;
            right = x > right ? x : right;
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(tray, dc);
    if (right < 0)
        return false;
    POINT corner = {0, 0};
    ClientToScreen(tray, &corner);
    *area = {corner.x + left, corner.y + top, corner.x + right + 1, corner.y + bottom + 1};
    *centre = {(area->left + area->right) / 2, (area->top + area->bottom) / 2};
    return true;
}

bool WaitTrayIcons(size_t count, std::vector<POINT>* centres, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        *centres = TrayIconCentres();
        if (centres->size() == count)
            return true;
        if (TimeNowMs() > deadline)
            return false;
        Sleep(50);
    }
}

void MouseInput(POINT at, DWORD buttonFlag) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | buttonFlag;
    SendInput(1, &in, sizeof(INPUT));
    if (buttonFlag != 0)
        return;
    // Wine passes the move through the X server, so it may land after a SetCursorPos that
    // comes next (a later test's): a bare move is waited for.
    const double start = TimeNowMs();
    POINT now{};
    while (GetCursorPos(&now) && (std::abs(now.x - at.x) > 1 || std::abs(now.y - at.y) > 1) &&
           TimeNowMs() - start < 1000)
        Sleep(5);
}

void PlacePointer(POINT at) {
    // Wine moves the X pointer a moment after the call, and an event of the old place that
    // arrives meanwhile (after a real click elsewhere, say) can bring it back: placed again
    // until the system reports it there.
    const double deadline = TimeNowMs() + 2000;
    POINT now{};
    do {
        SetCursorPos(at.x, at.y);
        MouseInput(at, 0);
        Sleep(20);
        GetCursorPos(&now);
    } while ((now.x != at.x || now.y != at.y) && TimeNowMs() < deadline);
}

void RealClick(POINT at, DWORD down, DWORD up, int holdMs) {
    MouseInput(at, down);
    Sleep(static_cast<DWORD>(holdMs));
    MouseInput(at, up);
}

void KeyInput(WORD vk) {
    INPUT keys[2] = {};
    for (INPUT& in : keys) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

bool IsSheet(HWND w) {
    return TextOf(w) == "Quillmoorのプロパティ";
}

HWND OpenSheetFromTray(const Qmoor& q) {
    PostTray(q.view, WM_RBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "command menu opens");
    MenuKey(menu, 'P');
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "the settings sheet opens from \"ﾌﾟﾛﾊﾟﾃｨ(&P)\"");
    return sheet;
}

HWND RegisterThroughFileDialog(const Qmoor& q, HWND page, const std::string& path,
                               const std::string& shown) {
    constexpr int kRegister = 5, kBrowse = 3, kEntryFile = 1005, kEntryFolder = 1006;
    ClickButton(page, kRegister);
    HWND editor = WaitForDialog(q.process, 5000, [](HWND w) {
        return GetDlgItem(w, kEntryFile) != nullptr && GetDlgItem(w, kEntryFolder) != nullptr;
    });
    Require(editor != nullptr, "the editor opens from \"登録\"");
    ClickButton(editor, kBrowse);
    HWND files = WaitForDialog(q.process, 10000, [](HWND w) { return TextOf(w) == "参照"; });
    Require(files != nullptr && WaitReady(q.process, files, 5000), "the file dialog opens");
    // Explorer style shows its name box as a combo box, the old style as an edit control.
    HWND nameBox = GetDlgItem(files, 0x480);
    if (!nameBox)
        nameBox = GetDlgItem(files, 0x47C);
    Require(nameBox != nullptr, "the file dialog has a file name box");
    SetControlText(files, GetDlgCtrlID(nameBox), path);
    ClickButton(files, IDOK);
    Require(WaitWindowGone(files, 5000), "the file dialog closes");
    const std::string& field = shown.empty() ? path : shown;
    const double deadline = TimeNowMs() + 3000;
    while (TextOf(GetDlgItem(editor, kEntryFile)) != field && TimeNowMs() < deadline)
        Sleep(20);
    CheckEq(TextOf(GetDlgItem(editor, kEntryFile)), field, "the chosen file in the file field");
    return editor;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(file);
    return data;
}

std::string TrayEventName(UINT event) {
    switch (event) {
    case WM_MOUSEMOVE:
        return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN:
        return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
        return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK:
        return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN:
        return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
        return "WM_RBUTTONUP";
    case WM_CONTEXTMENU:
        return "WM_CONTEXTMENU";
    case NIN_SELECT:
        return "NIN_SELECT";
    case NIN_KEYSELECT:
        return "NIN_KEYSELECT";
    case NIN_POPUPOPEN:
        return "NIN_POPUPOPEN";
    case NIN_POPUPCLOSE:
        return "NIN_POPUPCLOSE";
    default:
        return Hex(event);
    }
}

std::string MessageText(HWND box) {
    for (const Control& c : DialogTexts(box)) {
        if (c.cls == "Static" && !c.text.empty())
            return c.text;
    }
    return "";
}

bool MenuBesideClick(HWND menu, POINT click) {
    RECT r{};
    GetWindowRect(menu, &r);
    const int cx = std::max(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXDOUBLECLK));
    const int cy = std::max(GetSystemMetrics(SM_CYSMICON), GetSystemMetrics(SM_CYDOUBLECLK));
    const RECT s = {click.x - cx / 2, click.y - cy / 2, click.x - cx / 2 + cx,
                    click.y - cy / 2 + cy};
    const bool clear =
        r.right <= s.left || s.right <= r.left || r.bottom <= s.top || s.bottom <= r.top;
    auto Within3 = [](LONG a, LONG b) { return std::abs(a - b) <= 3; };
    const bool aboveOrBelow = (Within3(r.bottom, s.top) || Within3(r.top, s.bottom)) &&
                              (Within3(r.right, click.x) || Within3(r.left, click.x));
    const bool leftOrRight = (Within3(r.right, s.left) || Within3(r.left, s.right)) &&
                             (Within3(r.top, click.y) || Within3(r.bottom, click.y));
    return clear && (aboveOrBelow || leftOrRight);
}

HWND VisibleMenuOf(DWORD pid) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
        if (ProcessOf(w) == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

void SetPrefixDoubleClickTime(UINT ms) {
    const char* key = "Control Panel\\Mouse";
    if (ms == 0)
        DeleteRegValue(HKEY_CURRENT_USER, key, "DoubleClickSpeed");
    else
        WriteRegString(HKEY_CURRENT_USER, key, "DoubleClickSpeed", std::to_string(ms));
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, ms ? ms : 500, nullptr, 0);
}

void WriteFileText(const std::string& path, const std::string& text) {
    HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "can write " + path);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string WineVersion() {
    using Version = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto version = ntdll ? reinterpret_cast<Version>(reinterpret_cast<void*>(
                                     GetProcAddress(ntdll, "wine_get_version")))
                               : nullptr;
    return version ? version() : "";
}

int WineMajor() {
    return std::atoi(WineVersion().c_str());
}

std::string Screenshot(const std::string& name) {
    // Wine runs a native executable handed to CreateProcess (the image is no PE file, so it
    // forks and execs it), and the script inherits DISPLAY from the Unix environment.
    std::string script = Env(L"QM_SCREENSHOT");
    std::string dir = Env(L"QM_SHOTS_DIR");
    if (script.empty() || dir.empty()) {
        Note("no screenshot " + name + ": QM_SCREENSHOT and QM_SHOTS_DIR are not set");
        return "";
    }
    std::string out = dir + "/" + name + ".png";
    // The same file as a Windows path: Z: is the Unix root in every prefix.
    std::string outWindows = "Z:" + out;
    for (char& c : outWindows) {
        if (c == '/')
            c = '\\';
    }
    DeleteFileW(Wide(outWindows).c_str());
    Sleep(300); // let the last repaints reach the X server
    std::wstring commandLine = L"\"" + Wide(script) + L"\" \"" + Wide(out) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        Note("screenshot " + name + ": cannot run " + script + ", error " +
             std::to_string(GetLastError()));
        return "";
    }
    // The handle of a Unix child is not always waitable, so the file's arrival decides; the
    // script renames it into place only when it is complete.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    double deadline = TimeNowMs() + 15000;
    while (!FileExists(outWindows)) {
        if (TimeNowMs() > deadline) {
            Note("screenshot " + name + ": " + out + " did not appear");
            return "";
        }
        Sleep(50);
    }
    return out;
}

} // namespace e2e
