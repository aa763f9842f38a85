// How long qmoor.exe takes from CreateProcess to its hidden frame, against the bare window
// started the same way in the same run; the two take turns so that both see the same machine.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

struct Target {
    const char* label;
    std::string exe;
    const wchar_t* frameClass;
    const wchar_t* frameTitle;
    std::vector<double> startMs;
    std::vector<double> workingSetKb;
};

HWND FindFrame(DWORD pid, const wchar_t* cls, const wchar_t* title) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, title); w;
         w = FindWindowExW(nullptr, w, cls, title)) {
        if (ProcessOf(w) == pid)
            return w;
    }
    return nullptr;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One start: the time to the frame, and the working set once start-up has settled.
bool MeasureOnce(Target& target) {
    CleanProfile(); // a stored start-up option would open the settings sheet first
    double start = TimeNowMs();
    Process process = StartProgram(target.exe);
    HWND frame = nullptr;
    while (!(frame = FindFrame(process.pid, target.frameClass, target.frameTitle)) &&
           TimeNowMs() - start < 10000 && IsRunning(process))
        Sleep(1);
    double elapsed = TimeNowMs() - start;
    if (frame) {
        target.startMs.push_back(elapsed);
        Sleep(300);
        target.workingSetKb.push_back(ProcessMemory(process).workingSet / 1024.0);
        PostCommand(frame, 57665);
    }
    if (!WaitProcessExit(process, 5000))
        TerminateProcess(process.handle, 99);
    WaitForSingleObject(process.handle, 5000);
    CloseHandle(process.handle);
    return frame != nullptr;
}

} // namespace

int MeasureStartup(int runs) {
    Target targets[] = {
        {"qmoor.exe", QmoorExe(), L"QuillmoorFrame", L"Quillmoor", {}, {}},
        {"bare_window.exe", HelperExe("bare_window.exe"), L"BareFrame", L"Bare", {}, {}},
    };
    try {
        for (int run = 0; run < runs; ++run) {
            // Each goes first every other run, so neither always follows the other's exit.
            for (int i = 0; i < 2; ++i) {
                Target& target = targets[(run + i) % 2];
                if (!MeasureOnce(target)) {
                    std::printf("%s: no hidden frame within 10 s\n", target.label);
                    return 1;
                }
            }
        }
    } catch (...) {
        return 1; // StartProgram has said what is missing
    }
    for (const Target& target : targets) {
        std::printf("%s: median %.1f ms from CreateProcess to the hidden frame (%d runs), "
                    "working set %.0f KB\n",
                    target.label, Median(target.startMs), runs, Median(target.workingSetKb));
    }
    CleanProfile();
    return 0;
}

} // namespace e2e
