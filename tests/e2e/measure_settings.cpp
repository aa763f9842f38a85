// How quickly the settings sheet comes up with a full table and with an empty one, and what
// the OK costs until the view answers again with its item menu rebuilt. One program runs
// throughout; the table it is to show is written to the profile before each opening, the two
// sizes taking turns.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

constexpr UINT kPropertyCommand = 57666;
constexpr UINT kExitCommand = 57665;

struct Times {
    std::vector<double> ms;
    double Median() const { return e2e::Median(ms); }
};

HWND VisibleSheetOf(DWORD pid) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
        if (ProcessOf(w) == pid && IsWindowVisible(w) && TextOf(w) == "Quillmoorのプロパティ")
            return w;
    }
    return nullptr;
}

// One opening: posted command to the visible sheet, then OK to the view answering again.
bool TimeOne(const Process& process, HWND frame, HWND view, Times& open, Times& ok) {
    double start = TimeNowMs();
    PostCommand(frame, kPropertyCommand);
    HWND sheet = nullptr;
    while (!(sheet = VisibleSheetOf(process.pid)) && TimeNowMs() - start < 5000)
        Sleep(1);
    if (!sheet)
        return false;
    open.ms.push_back(TimeNowMs() - start);
    Sleep(200); // the sheet's first paint is not part of the OK
    start = TimeNowMs();
    ClickButton(sheet, IDOK);
    while (IsWindow(sheet) && TimeNowMs() - start < 5000)
        Sleep(1);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(view, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
        return false;
    ok.ms.push_back(TimeNowMs() - start);
    Sleep(100);
    return true;
}

} // namespace

int MeasureSettings(int runs) {
    CleanProfile();
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    HWND view = frame ? FindView(frame) : nullptr;
    if (!view) {
        std::printf("measure-settings: qmoor.exe did not start\n");
        return 1;
    }
    const int sizes[] = {49, 0};
    Times open[2], ok[2];
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            WriteNumberedEntries(sizes[k]);
            if (!TimeOne(qmoor, frame, view, open[k], ok[k])) {
                std::printf("measure-settings: the sheet did not open or close\n");
                TerminateProcess(qmoor.handle, 99);
                return 1;
            }
        }
    }
    PostCommand(frame, kExitCommand);
    if (!WaitProcessExit(qmoor, 5000))
        TerminateProcess(qmoor.handle, 99);
    CleanProfile();
    std::printf("settings sheet, %d runs each, sizes alternating (median):\n", runs);
    for (int k = 0; k < 2; ++k) {
        std::printf("  %2d entries: command to sheet shown %6.1f ms, OK to the view answering "
                    "with its item menu rebuilt %6.1f ms\n",
                    sizes[k], open[k].Median(), ok[k].Median());
    }
    return 0;
}

} // namespace e2e
