// How long qmoor.exe takes from CreateProcess to its tray icon, and on to its message loop,
// and what memory it holds once its menu's icons are there, against the bare tray program
// started the same way in the same run. The programs take turns, so that all see the same
// machine; qmoor.exe runs with an empty profile, with 10 and with 49 entries of programs of
// their own, and with 49 whose folders are 1,000 characters long. The bare program runs twice: how
// far apart its two rows are is the run's noise. qmoor.exe's own marks (QM_MARKS) give the
// breakdown of its start.
#include "harness.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace e2e {

namespace {

constexpr UINT kExitCommand = 57665;
constexpr UINT kIconId = 1;

struct Figures {
    std::vector<double> values;
    double Median() const { return e2e::Median(values); }
    double Quantile(double q) const { return e2e::Quantile(values, q); }
};

struct Target {
    const char* label;
    std::string exe;
    int entries;                      // qmoor.exe's stored table; -1 for the bare program
    std::string profileFile;          // where that table is kept in place of the registry
    bool longFolders;                 // each entry's folder 1,000 characters long
    std::function<HWND(DWORD)> owner; // the window the icon belongs to, once it exists
    Figures toIcon{}, toLoop{}, workingSetKb{}, privateKb{};
    std::map<std::string, Figures> marks{}; // ms since the process was created
    std::size_t padding = 0; // bytes of short lines of no use to the program after the entries
};

// The marks qmoor.exe writes, in the order it writes them.
const char* const kMarkOrder[] = {"start", "frame", "view", "icon-add",
                                  "icon",  "made",  "loop", "icons"};

std::string MarksFile() {
    return TempPath() + "qm-marks.txt";
}

// Each mark's first time in the file, in ms.
std::map<std::string, double> ReadMarks() {
    std::map<std::string, double> marks;
    const HANDLE file = CreateFileW(Wide(MarksFile()).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return marks;
    std::string text(64 * 1024, '\0');
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() - 1), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a line still being written
        const std::string line = text.substr(at, end - at);
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            marks.emplace(line.substr(0, space), std::atof(line.c_str() + space + 1) / 1000.0);
        at = end + 1;
    }
    return marks;
}

// Entries of programs with icons of their own, a copy of the system's Notepad for each, so
// that each has its own icon to fetch. QM_BENCH_PROGRAM names another program to copy (the
// marker program has no icon, so the shell is asked for the generic one).
void WriteDistinctEntries(int count, bool longFolders) {
    WriteNumberedEntries(count);
    std::string program = Utf8(std::wstring(
        _wgetenv(L"QM_BENCH_PROGRAM") != nullptr ? _wgetenv(L"QM_BENCH_PROGRAM") : L""));
    if (program.empty()) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        program = Utf8(system) + "\\notepad.exe";
    }
    const std::string folder = TempFolder("qm-programs");
    for (int i = 0; i < count; ++i) {
        const std::string file = folder + "\\program" + std::to_string(i) + ".exe";
        CopyFileW(Wide(program).c_str(), Wide(file).c_str(), FALSE);
        WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File" + std::to_string(i), file);
        if (longFolders) {
            std::string deep = "C:";
            while (deep.size() < 1000)
                deep += "\\folder" + std::to_string(deep.size());
            deep.resize(1000);
            WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder" + std::to_string(i), deep);
        }
    }
}

HWND TopLevel(DWORD pid, const wchar_t* cls) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w;
         w = FindWindowExW(nullptr, w, cls, nullptr)) {
        if (ProcessOf(w) == pid)
            return w;
    }
    return nullptr;
}

HWND QmoorView(DWORD pid) {
    HWND frame = TopLevel(pid, L"QuillmoorFrame");
    return frame ? FindWindowExW(frame, nullptr, L"QuillmoorView", nullptr) : nullptr;
}

// The shell answers a change to an icon it does not hold with failure: a change that asks for
// nothing tells whether the icon is there without touching it.
bool IconRegistered(HWND owner) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = owner;
    probe.uID = kIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// A hand-kept qmoor.ini grown large: after the entries, lines of ten bytes ("v000123=" and a
// line break) up to `bytes`.
void PadProfileFile(const std::string& path, std::size_t bytes) {
    std::string text;
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "open " + path);
    const DWORD size = GetFileSize(file, nullptr);
    for (std::size_t n = 0; size + text.size() + 10 <= bytes; ++n) {
        char line[16];
        std::snprintf(line, sizeof line, "v%06u=\r\n", static_cast<unsigned>(n % 1000000));
        text += line;
    }
    DWORD wrote = 0;
    SetFilePointer(file, 0, nullptr, FILE_END);
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) != FALSE &&
        wrote == text.size();
    CloseHandle(file);
    Require(ok, "padding written to " + path);
}

bool MeasureOnce(Target& target, double timeoutMs = 10000) {
    CleanProfile(); // a stored start-up option would open the settings sheet first
    if (!target.profileFile.empty()) {
        WriteNumberedProfileFile(target.profileFile, target.entries);
        if (target.padding > 0)
            PadProfileFile(target.profileFile, target.padding);
    } else if (target.entries > 0)
        WriteDistinctEntries(target.entries, target.longFolders);
    // QM_MEASURE_FOLDERMENUS=1: folder entries as submenus, with every fifth entry a folder;
    // =0: the same entries with the option off.
    if (const wchar_t* folders = _wgetenv(L"QM_MEASURE_FOLDERMENUS");
        folders && target.entries > 0 && target.padding == 0) {
        WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "FolderMenus", folders[0] == L'1');
        for (int i = 0; i < target.entries; i += 5)
            WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File" + std::to_string(i),
                           TempFolder("qm-programs"));
    }
    // QM_MEASURE_HOTKEY=<hex>: the start with that "HotKey" stored (the registry's profiles).
    if (const wchar_t* hotKey = _wgetenv(L"QM_MEASURE_HOTKEY"); hotKey && target.entries >= 0)
        WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey",
                      static_cast<DWORD>(wcstoul(hotKey, nullptr, 16)));
    DeleteFileW(Wide(MarksFile()).c_str());
    SetEnvironmentVariableW(L"QM_MARKS", Wide(MarksFile()).c_str());
    Sleep(200); // the registry's own work on the writes is not the program's start
    const double start = TimeNowMs();
    Process process = StartProgram(target.exe);
    SetEnvironmentVariableW(L"QM_MARKS", nullptr);
    HWND owner = nullptr;
    bool registered = false;
    while (TimeNowMs() - start < timeoutMs && IsRunning(process)) {
        if (!owner)
            owner = target.owner(process.pid);
        if (owner && IconRegistered(owner)) {
            registered = true;
            break;
        }
        Sleep(1);
    }
    const double icon = TimeNowMs() - start;
    // Not a sent message: the program answers those also while Shell_NotifyIcon waits inside
    // a SendMessage of its own, long before its loop runs. A program is idle once its thread
    // waits for input with none left, which happens first in its loop.
    const bool answered =
        registered && WaitForInputIdle(process.handle, static_cast<DWORD>(timeoutMs)) == 0;
    const double loop = TimeNowMs() - start;
    if (answered) {
        target.toIcon.values.push_back(icon);
        target.toLoop.values.push_back(loop);
        // The memory once the menu's icons are there: the program marks that; a program
        // without marks gets time enough.
        if (target.entries > 0) {
            const double asked = TimeNowMs();
            std::map<std::string, double> marks;
            while ((marks = ReadMarks()).count("icons") == 0 && marks.count("start") != 0 &&
                   TimeNowMs() - asked < 3000)
                Sleep(20);
            if (marks.count("start") == 0)
                Sleep(1500);
        }
        Sleep(300);
        const MemoryInfo memory = ProcessMemory(process);
        target.workingSetKb.values.push_back(static_cast<double>(memory.workingSet) / 1024.0);
        target.privateKb.values.push_back(static_cast<double>(memory.privateCommitted) / 1024.0);
    }
    HWND frame = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (frame)
        PostCommand(frame, kExitCommand);
    if (!WaitProcessExit(process, 5000))
        TerminateProcess(process.handle, 99);
    WaitForSingleObject(process.handle, 5000);
    CloseHandle(process.handle);
    if (answered) {
        for (const auto& [name, ms] : ReadMarks())
            target.marks[name].values.push_back(ms);
        // The last run's marks as written, for a closer look.
        const std::string kept = TempPath() + "qm-marks-" + std::to_string(target.entries) +
                                 (target.longFolders ? "-long" : "") +
                                 (target.padding > 0 ? "-padded" : "") + ".txt";
        CopyFileW(Wide(MarksFile()).c_str(), Wide(kept).c_str(), FALSE);
    }
    return answered;
}

void PrintRow(const Target& t, const Target& bare) {
    std::printf("  %-22s icon %6.1f ms (%5.1f..%5.1f) x%.3f   loop %6.1f ms (%5.1f..%5.1f) x%.3f"
                "   working set %6.0f KB x%.3f   private %6.0f KB x%.3f\n",
                t.label, t.toIcon.Median(), t.toIcon.Quantile(0.25), t.toIcon.Quantile(0.75),
                t.toIcon.Median() / bare.toIcon.Median(), t.toLoop.Median(),
                t.toLoop.Quantile(0.25), t.toLoop.Quantile(0.75),
                t.toLoop.Median() / bare.toLoop.Median(), t.workingSetKb.Median(),
                t.workingSetKb.Median() / bare.workingSetKb.Median(), t.privateKb.Median(),
                t.privateKb.Median() / bare.privateKb.Median());
}

// From the program's first instruction to its call to the shell, per run.
std::vector<double> BeforeIcon(const Target& t) {
    std::vector<double> own;
    auto start = t.marks.find("start"), add = t.marks.find("icon-add");
    if (start != t.marks.end() && add != t.marks.end() &&
        start->second.values.size() == add->second.values.size()) {
        for (size_t i = 0; i < start->second.values.size(); ++i)
            own.push_back(add->second.values[i] - start->second.values[i]);
    }
    return own;
}

void PrintMarks(const Target& t, const Target& bare) {
    if (t.marks.empty())
        return;
    std::printf("  %-22s marks, ms since the process was created:", t.label);
    for (const char* name : kMarkOrder) {
        auto it = t.marks.find(name);
        if (it != t.marks.end())
            std::printf(" %s %.2f", name, it->second.Median());
    }
    // The bare program makes the same calls of the system before its icon (a class, a window,
    // the first use of the display); what qmoor.exe takes beyond that is its own work. And
    // its own by the marks: the start up to the frame, and the view up to the shell's call.
    const std::vector<double> own = BeforeIcon(t), reference = BeforeIcon(bare);
    if (!own.empty() && !reference.empty() && &t != &bare)
        std::printf("; start to the shell's call %.2f ms (%.2f..%.2f), %+.2f ms on the bare "
                    "program's",
                    Median(own), Quantile(own, 0.25), Quantile(own, 0.75),
                    Median(own) - Median(reference));
    auto at = [&](const char* name) -> const std::vector<double>* {
        auto it = t.marks.find(name);
        return it == t.marks.end() ? nullptr : &it->second.values;
    };
    const auto *start = at("start"), *frame = at("frame"), *view = at("view"),
               *add = at("icon-add");
    if (start && frame && view && add && start->size() == add->size() &&
        frame->size() == add->size() && view->size() == add->size()) {
        std::vector<double> ours;
        for (size_t i = 0; i < add->size(); ++i)
            ours.push_back((*frame)[i] - (*start)[i] + (*add)[i] - (*view)[i]);
        std::printf("; own work before the icon (start to frame, view to the shell's call) "
                    "%.2f ms (%.2f..%.2f)",
                    Median(ours), Quantile(ours, 0.25), Quantile(ours, 0.75));
    }
    std::printf("\n");
}

} // namespace

int MeasureStartup(int runs) {
    // A portable copy: the same exe with a qmoor.ini beside it.
    const std::string portable = TempFolder("qm-measure-portable") + "\\qmoor.exe";
    if (!CopyFileW(Wide(QmoorExe()).c_str(), Wide(portable).c_str(), FALSE)) {
        std::printf("cannot copy qmoor.exe to %s\n", portable.c_str());
        return 1;
    }
    Target targets[] = {
        {"bare_tray.exe",
         HelperExe("bare_tray.exe"),
         -1,
         "",
         false,
         [](DWORD pid) { return TopLevel(pid, L"BareTray"); },
         {},
         {},
         {},
         {}},
        {"bare_tray.exe again",
         HelperExe("bare_tray.exe"),
         -1,
         "",
         false,
         [](DWORD pid) { return TopLevel(pid, L"BareTray"); },
         {},
         {},
         {},
         {}},
        {"qmoor.exe, empty", QmoorExe(), 0, "", false, QmoorView, {}, {}, {}, {}},
        {"qmoor.exe, 10 entries", QmoorExe(), 10, "", false, QmoorView, {}, {}, {}, {}},
        {"qmoor.exe, 49 entries", QmoorExe(), 49, "", false, QmoorView, {}, {}, {}, {}},
        {"qmoor.exe, 49 long", QmoorExe(), 49, "", true, QmoorView, {}, {}, {}, {}},
        {"49 entries, qmoor.ini",
         portable,
         49,
         DirectoryOf(portable) + "\\qmoor.ini",
         false,
         QmoorView,
         {},
         {},
         {},
         {}},
    };
    const int n = static_cast<int>(std::size(targets));
    try {
        for (int run = 0; run < runs; ++run) {
            // Each goes first in turn, so none always follows another's exit.
            for (int i = 0; i < n; ++i) {
                Target& target = targets[(run + i) % n];
                if (!MeasureOnce(target)) {
                    std::printf("%s: no tray icon within 10 s\n", target.label);
                    return 1;
                }
            }
        }
    } catch (...) {
        return 1; // StartProgram has said what is missing
    }
    CleanProfile();
    std::printf("Start-up, CreateProcess to the tray icon registered and to the message loop "
                "(WaitForInputIdle); memory once the menu's icons are there; median (quartiles) "
                "of %d runs each, ratio to bare_tray.exe:\n",
                runs);
    for (const Target& t : targets)
        PrintRow(t, targets[0]);
    std::printf("  noise: bare_tray.exe against itself, icon x%.3f, loop x%.3f\n",
                targets[1].toIcon.Median() / targets[0].toIcon.Median(),
                targets[1].toLoop.Median() / targets[0].toLoop.Median());
    for (const Target& t : targets)
        PrintMarks(t, targets[0]);
    return 0;
}

// A portable copy whose qmoor.ini holds its 49 entries and then a megabyte of short lines of
// no use to it (about 100,000), against the same copy with the entries alone. The lines are
// read before the program goes idle, so this is what a file grown large costs the start. The
// timeout is long: a reading that takes time in the square of the lines took 38 s here.
int MeasureLargeProfile(int runs) {
    const std::string portable = TempFolder("qm-measure-large") + "\\qmoor.exe";
    if (!CopyFileW(Wide(QmoorExe()).c_str(), Wide(portable).c_str(), FALSE)) {
        std::printf("cannot copy qmoor.exe to %s\n", portable.c_str());
        return 1;
    }
    const std::string ini = DirectoryOf(portable) + "\\qmoor.ini";
    Target targets[] = {
        {"49 entries, qmoor.ini", portable, 49, ini, false, QmoorView, {}, {}, {}, {}},
        {"and 1 MB of short lines", portable, 49, ini, false, QmoorView, {}, {}, {}, {}},
    };
    targets[1].padding = 1000000;
    try {
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < 2; ++i) {
                Target& target = targets[(run + i) % 2];
                if (!MeasureOnce(target, 120000)) {
                    std::printf("%s: not idle within 120 s\n", target.label);
                    return 1;
                }
            }
        }
    } catch (...) {
        return 1;
    }
    DeleteFileW(Wide(ini).c_str());
    CleanProfile();
    std::printf("A large qmoor.ini, CreateProcess to the tray icon and to the message loop "
                "(WaitForInputIdle); median (quartiles) of %d runs each, ratio to the file with "
                "the entries alone:\n",
                runs);
    for (const Target& t : targets)
        PrintRow(t, targets[0]);
    // The icon is up before the list is read: from the icon to the view made is the reading.
    for (const Target& t : targets) {
        auto icon = t.marks.find("icon"), made = t.marks.find("made");
        if (icon == t.marks.end() || made == t.marks.end() ||
            icon->second.values.size() != made->second.values.size())
            continue;
        std::vector<double> reading;
        for (size_t i = 0; i < icon->second.values.size(); ++i)
            reading.push_back(made->second.values[i] - icon->second.values[i]);
        std::printf("  %-22s marks: the icon to the view made (the list read, the menus built) "
                    "%.1f ms (%.1f..%.1f)\n",
                    t.label, Median(reading), Quantile(reading, 0.25), Quantile(reading, 0.75));
    }
    return 0;
}

} // namespace e2e
