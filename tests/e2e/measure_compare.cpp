// Two builds of qmoor.exe side by side in one run, taking turns: start-up against the bare
// tray program, the item menu's latency and the working set with 49 entries, and how long the
// 49 entries' icons take to arrive. `--compare=OTHER.exe` names the build to compare with.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

constexpr UINT kExitCommand = 57665;

struct Figures {
    std::string label, exe;
    std::vector<double> startMs, ratio, leftMs, workingSetKb, iconsMs;
};

// 49 different programs, so that every entry has an icon of its own to fetch.
void WriteDistinctEntries() {
    std::vector<std::string> files;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(L"C:\\windows\\system32\\*.exe", &found);
    while (find != INVALID_HANDLE_VALUE && files.size() < 49) {
        files.push_back("C:\\windows\\system32\\" + Utf8(found.cFileName));
        if (!FindNextFileW(find, &found))
            break;
    }
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    std::vector<Slot> slots;
    // QM_MEASURE_FOLDERMENUS=1: folder entries as submenus, with every fifth entry a folder;
    // =0: the same entries with the option off.
    const wchar_t* option = _wgetenv(L"QM_MEASURE_FOLDERMENUS");
    const bool folders = option != nullptr;
    for (size_t i = 0; i < files.size(); ++i)
        slots.push_back({"エントリ " + std::to_string(i),
                         folders && i % 5 == 0 ? std::string("C:\\windows") : files[i],
                         "C:\\windows"});
    WriteSlots(slots);
    if (folders)
        WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "FolderMenus", option[0] == L'1');
}

HWND FindClass(DWORD pid, const wchar_t* cls) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w;
         w = FindWindowExW(nullptr, w, cls, nullptr)) {
        if (ProcessOf(w) == pid)
            return w;
    }
    return nullptr;
}

// CreateProcess to the program's window; 0 when it did not come within 10 s.
double StartTime(const std::string& exe, const wchar_t* cls, Process* process, HWND* window) {
    const double start = TimeNowMs();
    *process = StartProgram(exe);
    while (!(*window = FindClass(process->pid, cls)) && TimeNowMs() - start < 10000)
        Sleep(1);
    return *window ? TimeNowMs() - start : 0;
}

void Finish(Process& process, HWND window) {
    PostCommand(window, kExitCommand);
    if (!WaitProcessExit(process, 5000))
        TerminateProcess(process.handle, 99);
    WaitForSingleObject(process.handle, 5000);
    CloseHandle(process.handle);
}

HWND VisibleMenuOf(DWORD pid) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
        if (ProcessOf(w) == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

bool OneRound(Figures& f, double bareMs) {
    // Start-up from an empty profile, as --measure-startup does.
    CleanProfile();
    Process process;
    HWND frame = nullptr;
    const double ms = StartTime(f.exe, L"QuillmoorFrame", &process, &frame);
    if (frame == nullptr) {
        std::printf("%s: no frame within 10 s\n", f.label.c_str());
        return false;
    }
    f.startMs.push_back(ms);
    f.ratio.push_back(ms / bareMs);
    Sleep(300);
    Finish(process, frame);

    // 49 entries: when the icons have arrived (no new private region for 1 s), the working
    // set, and the item menu.
    CleanProfile();
    WriteDistinctEntries();
    process = StartProgram(f.exe);
    frame = WaitForFrame(process);
    HWND view = frame ? FindView(frame) : nullptr;
    if (view == nullptr) {
        TerminateProcess(process.handle, 99);
        std::printf("%s: no frame with its view within 10 s, 49 entries\n", f.label.c_str());
        return false;
    }
    const double started = TimeNowMs();
    size_t last = PrivateRegions(process);
    double changed = started;
    while (TimeNowMs() - changed < 1000 && TimeNowMs() - started < 20000) {
        Sleep(1);
        const size_t now = PrivateRegions(process);
        if (now != last) {
            last = now;
            changed = TimeNowMs();
        }
    }
    f.iconsMs.push_back(changed - started);
    f.workingSetKb.push_back(ProcessMemory(process).workingSet / 1024.0);
    for (int i = 0; i < 3; ++i) {
        const double start = TimeNowMs();
        PostTray(view, WM_LBUTTONUP);
        HWND menu = nullptr;
        while (!(menu = VisibleMenuOf(process.pid)) && TimeNowMs() - start < 5000)
            Sleep(1);
        if (menu == nullptr) {
            std::printf("%s: no item menu within 5 s (%s)\n", f.label.c_str(),
                        IsRunning(process) ? "still running" : "ended");
            TerminateProcess(process.handle, 99);
            return false;
        }
        f.leftMs.push_back(TimeNowMs() - start);
        MenuKey(menu, VK_ESCAPE);
        while (IsWindowVisible(menu) && TimeNowMs() - start < 8000)
            Sleep(5);
        Sleep(100);
    }
    Finish(process, frame);
    return true;
}

} // namespace

int MeasureCompare(int runs, const std::string& otherExe) {
    Figures builds[2] = {{"this build", QmoorExe(), {}, {}, {}, {}, {}},
                         {"other build", otherExe, {}, {}, {}, {}, {}}};
    std::vector<double> bare;
    try {
        for (int run = 0; run < runs; ++run) {
            Process tray;
            HWND window = nullptr;
            const double bareMs =
                StartTime(HelperExe("bare_tray.exe"), L"BareTray", &tray, &window);
            if (window == nullptr) {
                std::printf("bare_tray.exe: no window within 10 s\n");
                return 1;
            }
            bare.push_back(bareMs);
            Sleep(300);
            Finish(tray, window);
            for (int i = 0; i < 2; ++i) {
                Figures& f = builds[(run + i) % 2];
                if (!OneRound(f, bareMs)) {
                    std::printf("%s: did not start or show its menu\n", f.label.c_str());
                    return 1;
                }
            }
        }
    } catch (...) {
        return 1;
    }
    CleanProfile();
    std::printf("%d rounds, builds taking turns; medians. bare_tray.exe start %.1f ms\n", runs,
                Median(bare));
    for (const Figures& f : builds) {
        std::printf("  %-11s %s\n", f.label.c_str(), f.exe.c_str());
        std::printf("    start to frame %.1f ms, ratio to bare tray %.2f; 49 entries: item menu "
                    "%.1f ms after the click, working set %.0f KB, icons settled %.0f ms after "
                    "the frame\n",
                    Median(f.startMs), Median(f.ratio), Median(f.leftMs), Median(f.workingSetKb),
                    Median(f.iconsMs));
    }
    return 0;
}

} // namespace e2e
