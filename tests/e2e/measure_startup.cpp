// How long qmoor.exe takes from CreateProcess to its tray icon, and on to its thread answering
// messages, against the bare tray program started the same way in the same run. The programs
// take turns, so that all see the same machine; qmoor.exe runs once with an empty profile and
// once with 49 entries to load.
#include "harness.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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
    std::function<HWND(DWORD)> owner; // the window the icon belongs to, once it exists
    Figures toIcon{}, toLoop{}, workingSetKb{}, privateKb{};
};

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

bool MeasureOnce(Target& target) {
    CleanProfile(); // a stored start-up option would open the settings sheet first
    if (!target.profileFile.empty())
        WriteNumberedProfileFile(target.profileFile, target.entries);
    else if (target.entries > 0)
        WriteNumberedEntries(target.entries);
    Sleep(200); // the registry's own work on the writes is not the program's start
    const double start = TimeNowMs();
    Process process = StartProgram(target.exe);
    HWND owner = nullptr;
    bool registered = false;
    while (TimeNowMs() - start < 10000 && IsRunning(process)) {
        if (!owner)
            owner = target.owner(process.pid);
        if (owner && IconRegistered(owner)) {
            registered = true;
            break;
        }
        Sleep(1);
    }
    const double icon = TimeNowMs() - start;
    DWORD_PTR result = 0;
    const bool answered =
        registered && SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    const double loop = TimeNowMs() - start;
    if (answered) {
        target.toIcon.values.push_back(icon);
        target.toLoop.values.push_back(loop);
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
         [](DWORD pid) { return TopLevel(pid, L"BareTray"); },
         {},
         {},
         {},
         {}},
        {"qmoor.exe, empty", QmoorExe(), 0, "", QmoorView, {}, {}, {}, {}},
        {"qmoor.exe, 49 entries", QmoorExe(), 49, "", QmoorView, {}, {}, {}, {}},
        {"49 entries, qmoor.ini",
         portable,
         49,
         DirectoryOf(portable) + "\\qmoor.ini",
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
    std::printf("Start-up, CreateProcess to the tray icon registered and to the thread answering "
                "messages; median (quartiles) of %d runs each, ratio to bare_tray.exe:\n",
                runs);
    for (const Target& t : targets)
        PrintRow(t, targets[0]);
    return 0;
}

} // namespace e2e
