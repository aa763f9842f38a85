// How quickly the tray popups come up and what the program costs in memory, against the bare
// tray program in the same run, from posted tray messages; --measure-clicks times real clicks.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

constexpr UINT kExitCommand = 57665;
constexpr int kStoredEntries = 49;

struct Figures {
    std::vector<double> ms;
    double Median() const { return e2e::Median(ms); }
    double Min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Time from the posted tray message to the visible popup; the popup is closed with Esc again.
bool TimeOnePopup(const Process& process, HWND target, UINT mouseMessage, Figures& figures) {
    double start = TimeNowMs();
    PostTray(target, mouseMessage);
    HWND menu = nullptr;
    while (!(menu = VisibleMenuOf(process.pid)) && TimeNowMs() - start < 5000)
        Sleep(1);
    if (!menu)
        return false;
    figures.ms.push_back(TimeNowMs() - start);
    MenuKey(menu, VK_ESCAPE);
    double closing = TimeNowMs();
    while (IsWindow(menu) && IsWindowVisible(menu) && TimeNowMs() - closing < 3000)
        Sleep(5);
    Sleep(100); // the program's own WM_NULL and repaint after the menu loop
    return true;
}

void Finish(const Process& process, HWND window) {
    PostCommand(window, kExitCommand);
    if (!WaitProcessExit(process, 5000))
        TerminateProcess(process.handle, 99);
    WaitForSingleObject(process.handle, 5000);
    CloseHandle(process.handle);
}

void PrintTimes(const char* what, const Figures& f) {
    std::printf("  %-44s median %7.1f ms  (min %.1f, max %.1f, %zu runs)\n", what, f.Median(),
                f.Min(), f.Max(), f.ms.size());
}

void PrintMemory(const char* what, const MemoryInfo& m) {
    std::printf("  %-44s working set %6.0f KB, peak %6.0f KB, private committed %6.0f KB "
                "(counters' private usage %.0f KB)\n",
                what, m.workingSet / 1024.0, m.peakWorkingSet / 1024.0, m.privateCommitted / 1024.0,
                m.privateBytes / 1024.0);
}

// Memory once start-up has settled: the frame answers and the taskbar has had its turn.
MemoryInfo SettledMemory(const Process& process) {
    Sleep(500);
    return ProcessMemory(process);
}

struct QmoorRun {
    Process process;
    HWND frame = nullptr;
    HWND view = nullptr;
};

bool StartQmoorWith(int entries, QmoorRun& run) {
    CleanProfile();
    if (entries > 0)
        WriteNumberedEntries(entries);
    run.process = StartProgram(QmoorExe());
    run.frame = WaitForFrame(run.process);
    run.view = run.frame ? FindView(run.frame) : nullptr;
    if (!run.view) {
        std::printf("qmoor.exe: no frame with its view within 10 s\n");
        return false;
    }
    return true;
}

} // namespace

int MeasureTray(int runs) {
    Figures left, right, bareRight;
    MemoryInfo qmoorEmpty, qmoorFull, qmoorAfterMenus, bare;
    try {
        QmoorRun empty;
        if (!StartQmoorWith(0, empty))
            return 1;
        qmoorEmpty = SettledMemory(empty.process);
        Finish(empty.process, empty.frame);

        QmoorRun full;
        if (!StartQmoorWith(kStoredEntries, full))
            return 1;
        qmoorFull = SettledMemory(full.process);
        for (int i = 0; i < runs; ++i) {
            if (!TimeOnePopup(full.process, full.view, WM_LBUTTONUP, left) ||
                !TimeOnePopup(full.process, full.view, WM_RBUTTONUP, right)) {
                std::printf("qmoor.exe: a popup did not open within 5 s\n");
                Finish(full.process, full.frame);
                return 1;
            }
        }
        qmoorAfterMenus = ProcessMemory(full.process);
        Finish(full.process, full.frame);

        Process tray = StartProgram(HelperExe("bare_tray.exe"));
        HWND window = WaitForWindow(
            tray.pid, [](HWND w) { return ClassOf(w) == "BareTray"; }, 10000);
        if (!window || !WaitReady(tray, window, 10000)) {
            std::printf("bare_tray.exe: no window within 10 s\n");
            return 1;
        }
        bare = SettledMemory(tray);
        for (int i = 0; i < runs; ++i) {
            if (!TimeOnePopup(tray, window, WM_RBUTTONUP, bareRight)) {
                std::printf("bare_tray.exe: the popup did not open within 5 s\n");
                Finish(tray, window);
                return 1;
            }
        }
        Finish(tray, window);
    } catch (...) {
        return 1; // StartProgram has said what is missing
    }
    CleanProfile();

    std::printf("Tray message posted -> popup menu window (#32768) visible, double-click time "
                "%u ms:\n",
                GetDoubleClickTime());
    PrintTimes("qmoor.exe, left click, item menu of 49", left);
    PrintTimes("qmoor.exe, right click, command menu", right);
    PrintTimes("bare_tray.exe, right click, its one-item menu", bareRight);
    std::printf("Memory after start-up:\n");
    PrintMemory("qmoor.exe, empty profile", qmoorEmpty);
    PrintMemory(("qmoor.exe, " + std::to_string(kStoredEntries) + " entries").c_str(), qmoorFull);
    PrintMemory("qmoor.exe, 49 entries, after the popups", qmoorAfterMenus);
    PrintMemory("bare_tray.exe", bare);
    if (bare.workingSet && bare.privateCommitted)
        std::printf("  ratio qmoor.exe (empty profile) / bare_tray.exe: working set %.2f, private "
                    "committed %.2f\n",
                    static_cast<double>(qmoorEmpty.workingSet) / bare.workingSet,
                    static_cast<double>(qmoorEmpty.privateCommitted) / bare.privateCommitted);
    return 0;
}

} // namespace e2e
