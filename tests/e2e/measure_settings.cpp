// How quickly the settings sheet comes up with a full table and with an empty one, and what
// the OK costs until the view answers again with its item menu rebuilt. One program runs
// throughout; the table it is to show is written to the profile before each opening, the two
// sizes taking turns. Then the ↓ button of the menu page with 49 entries: each press refills
// both lists.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

constexpr UINT kPropertyCommand = 57666;
constexpr UINT kExitCommand = 57665;
constexpr int kEntryList = 1004, kDoubleClickCombo = 1014, kMoveDown = 1003;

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

// Presses of ↓ from the top row down, each from the click until both lists have drawn
// themselves again: nothing of either is left to paint. The click is sent (BM_CLICK), so it
// returns once the page has handled it; a list still to be drawn then holds an update region.
bool TimeMoves(const Process& process, HWND frame, int presses, Times& down) {
    WriteNumberedEntries(49);
    double start = TimeNowMs();
    PostCommand(frame, kPropertyCommand);
    HWND sheet = nullptr;
    while (!(sheet = VisibleSheetOf(process.pid)) && TimeNowMs() - start < 5000)
        Sleep(1);
    HWND page = sheet ? SheetPage(sheet, "メニュー") : nullptr;
    if (!page)
        return false;
    HWND list = GetDlgItem(page, kEntryList), combo = GetDlgItem(page, kDoubleClickCombo);
    HWND button = GetDlgItem(page, kMoveDown);
    const auto painting = [&] {
        return GetUpdateRect(list, nullptr, FALSE) || GetUpdateRect(combo, nullptr, FALSE);
    };
    for (int p = 0; p < presses; ++p) {
        // The entry moved goes down one row a press; past row 40 it starts at the top again.
        if (p % 40 == 0)
            SendWait(list, LB_SETCURSEL, 0);
        Sleep(100); // what came before is drawn
        start = TimeNowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
            return false;
        while (painting() && TimeNowMs() - start < 5000)
            Sleep(0);
        down.ms.push_back(TimeNowMs() - start);
        if (SendWait(list, LB_GETCURSEL) != p % 40 + 1)
            return false; // the entry did not move
    }
    ClickButton(sheet, IDCANCEL);
    return WaitWindowGone(sheet, 5000);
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
    Times down;
    if (!TimeMoves(qmoor, frame, runs, down)) {
        std::printf("measure-settings: the menu page's ↓ did not move the entry\n");
        TerminateProcess(qmoor.handle, 99);
        return 1;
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
    std::printf("  49 entries: the menu page's ↓ to both lists drawn again %6.1f ms (median of "
                "%d presses, fastest %.1f, slowest %.1f)\n",
                down.Median(), runs, Quantile(down.ms, 0), Quantile(down.ms, 1));
    return 0;
}

} // namespace e2e
