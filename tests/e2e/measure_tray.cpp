// How quickly the tray popups come up and what the program costs in memory, after start-up
// and before and after the first menu of a fresh start, against the bare tray program in the
// same run, from posted tray messages; --measure-clicks times real clicks.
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

// The first menu of a fresh start: the working set and Linux's private dirty pages once the
// program has settled, and again once that menu has opened and closed.
struct FirstMenu {
    const char* label;
    int entries; // qmoor.exe's stored table; -1 for the bare program
    UINT click;
    Figures workingSetKb, afterWorkingSetKb, dirtyKb, afterDirtyKb; // KB, not ms
};

bool FirstMenuRound(FirstMenu& target) {
    Process process;
    HWND window = nullptr, owner = nullptr;
    if (target.entries >= 0) {
        QmoorRun run;
        if (!StartQmoorWith(target.entries, run))
            return false;
        process = run.process;
        window = run.frame;
        owner = run.view;
    } else {
        process = StartProgram(HelperExe("bare_tray.exe"));
        window = owner = WaitForWindow(
            process.pid, [](HWND w) { return ClassOf(w) == "BareTray"; }, 10000);
        if (!window || !WaitReady(process, window, 10000)) {
            std::printf("bare_tray.exe: no window within 10 s\n");
            return false;
        }
    }
    // With entries, the memory once their icons have come (no new private region for 1 s).
    const double settling = TimeNowMs();
    size_t regions = PrivateRegions(process);
    double changed = settling;
    while (TimeNowMs() - changed < (target.entries > 0 ? 1000 : 500) &&
           TimeNowMs() - settling < 20000) {
        Sleep(5);
        if (const size_t now = PrivateRegions(process); now != regions) {
            regions = now;
            changed = TimeNowMs();
        }
    }
    const DWORD linuxPid = LinuxPid(process);
    const auto note = [&](Figures& workingSet, Figures& dirty) {
        workingSet.ms.push_back(ProcessMemory(process).workingSet / 1024.0);
        if (const auto kb = LinuxPrivateDirtyKb(linuxPid))
            dirty.ms.push_back(*kb);
    };
    note(target.workingSetKb, target.dirtyKb);
    Figures popup;
    const bool shown = TimeOnePopup(process, owner, target.click, popup);
    if (shown)
        note(target.afterWorkingSetKb, target.afterDirtyKb);
    else
        std::printf("%s: the first menu did not open within 5 s\n", target.label);
    Finish(process, window);
    return shown;
}

void PrintFirstMenu(const FirstMenu& t, const FirstMenu& bare) {
    std::printf("  %-44s working set %6.0f -> %6.0f KB x%.3f", t.label, t.workingSetKb.Median(),
                t.afterWorkingSetKb.Median(),
                t.afterWorkingSetKb.Median() / bare.afterWorkingSetKb.Median());
    if (!t.afterDirtyKb.ms.empty() && !bare.afterDirtyKb.ms.empty())
        std::printf(", Linux private dirty %5.0f -> %5.0f KB (%+.0f) x%.3f", t.dirtyKb.Median(),
                    t.afterDirtyKb.Median(), t.afterDirtyKb.Median() - t.dirtyKb.Median(),
                    t.afterDirtyKb.Median() / bare.afterDirtyKb.Median());
    std::printf("\n");
}

} // namespace

int MeasureTray(int runs) {
    Figures left, right, bareRight;
    MemoryInfo qmoorEmpty, qmoorFull, qmoorAfterMenus, bare;
    FirstMenu firstMenus[] = {
        {"qmoor.exe, empty profile, command menu", 0, WM_RBUTTONUP, {}, {}, {}, {}},
        {"qmoor.exe, 49 entries, item menu", kStoredEntries, WM_LBUTTONUP, {}, {}, {}, {}},
        {"bare_tray.exe, its menu", -1, WM_RBUTTONUP, {}, {}, {}, {}},
    };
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

        // Fresh starts taking turns, each to its first menu.
        for (int i = 0; i < runs; ++i)
            for (FirstMenu& target : firstMenus)
                if (!FirstMenuRound(target))
                    return 1;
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
    std::printf("Memory before and after the first menu of a fresh start, medians of %d starts "
                "taking turns (ratio: after the menu, to bare_tray.exe's):\n",
                runs);
    for (const FirstMenu& target : firstMenus)
        PrintFirstMenu(target, firstMenus[2]);
    return 0;
}

} // namespace e2e
