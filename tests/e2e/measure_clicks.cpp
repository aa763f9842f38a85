// Real clicks on the icons in the notification area: how quickly the menus come, and how
// quickly a double click starts its entry, for qmoor.exe against the bare tray program, both
// in the notification area at once and clicked in turn.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

constexpr UINT kExitCommand = 57665;
constexpr int kStoredEntries = 49;
constexpr int kSecondMs = 90; // from a double click's first release to its second press

struct Series {
    std::vector<double> ms;
    int failures = 0;
    void Print(const char* what) const {
        if (ms.empty()) {
            std::printf("  %-52s no figures (%d failures)\n", what, failures);
            return;
        }
        std::printf("  %-52s median %6.1f ms  (quartiles %.1f-%.1f, min %.1f, max %.1f, %zu runs",
                    what, Median(ms), Quantile(ms, 0.25), Quantile(ms, 0.75),
                    *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()), ms.size());
        if (failures)
            std::printf(", %d failures", failures);
        std::printf(")\n");
    }
};

void Press(POINT at, bool right) {
    MouseInput(at, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
}
void Release(POINT at, bool right) {
    MouseInput(at, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

// From the button-up of a real click on the icon to the process's popup visible; the popup
// is closed with Esc again.
bool TimeClickToMenu(DWORD pid, POINT icon, bool right, Series& series) {
    Press(icon, right);
    Sleep(kClickHoldMs);
    const double start = TimeNowMs();
    Release(icon, right);
    HWND menu = nullptr;
    while (!(menu = VisibleMenuOf(pid)) && TimeNowMs() - start < 5000)
        Sleep(1);
    if (!menu) {
        ++series.failures;
        return false;
    }
    series.ms.push_back(TimeNowMs() - start);
    MenuKey(menu, VK_ESCAPE);
    WaitMenuClosed(menu, 3000);
    return true;
}

// From the second press of a real double click to the entry's process started (its line in
// the marker file); afterwards no menu may be open and the entry has started once.
void TimeDoubleClick(DWORD pid, POINT icon, Series& series, int* extraLaunches, int* menusLeft) {
    const size_t before = ReadMarker().size();
    Press(icon, false);
    Sleep(kClickHoldMs);
    Release(icon, false);
    Sleep(kSecondMs);
    const double start = TimeNowMs();
    Press(icon, false);
    Sleep(kClickHoldMs);
    Release(icon, false);
    std::vector<MarkerLine> lines;
    while ((lines = ReadMarker()).size() <= before && TimeNowMs() - start < 5000)
        Sleep(2);
    if (lines.size() <= before) {
        ++series.failures;
    } else {
        series.ms.push_back(TimeNowMs() - start);
    }
    Sleep(GetDoubleClickTime() + 500);
    if (HWND menu = VisibleMenuOf(pid)) {
        ++*menusLeft;
        MenuKey(menu, VK_ESCAPE);
        WaitMenuClosed(menu, 3000);
    }
    const size_t started = ReadMarker().size() - before;
    if (started > 1)
        *extraLaunches += static_cast<int>(started - 1);
}

} // namespace

int MeasureClicks(int runs) {
    runs = std::max(runs, 15);
    Series left, right, doubled, bareRight;
    int extraLaunches = 0, menusLeft = 0;
    Process bare{}, qmoor{};
    HWND bareWindow = nullptr, frame = nullptr;
    try {
        CleanProfile();
        WriteNumberedEntries(kStoredEntries);
        DeleteFileW(Wide(MarkerFile()).c_str());
        bare = StartProgram(HelperExe("bare_tray.exe"));
        bareWindow = WaitForWindow(
            bare.pid, [](HWND w) { return ClassOf(w) == "BareTray"; }, 10000);
        std::vector<POINT> icons;
        if (!bareWindow || !WaitReady(bare, bareWindow, 10000) || !WaitTrayIcons(1, &icons, 5000)) {
            std::printf("bare_tray.exe: no window or no icon within 10 s\n");
            return 1;
        }
        const POINT bareIcon = icons[0];
        qmoor = StartProgram(QmoorExe());
        frame = WaitForFrame(qmoor);
        if (!frame || !WaitTrayIcons(2, &icons, 5000)) {
            std::printf("qmoor.exe: no frame or no second icon within 10 s\n");
            return 1;
        }
        const POINT qmoorIcon =
            std::abs(icons[0].x - bareIcon.x) > std::abs(icons[1].x - bareIcon.x) ? icons[0]
                                                                                  : icons[1];
        std::printf("Icons: bare_tray.exe at %ld,%ld, qmoor.exe at %ld,%ld\n", bareIcon.x,
                    bareIcon.y, qmoorIcon.x, qmoorIcon.y);
        Sleep(500);
        const DWORD gap = GetDoubleClickTime() + 200; // no click is another's second
        for (int i = 0; i < runs; ++i) {
            TimeClickToMenu(qmoor.pid, qmoorIcon, false, left);
            Sleep(gap);
            TimeClickToMenu(bare.pid, bareIcon, true, bareRight);
            Sleep(gap);
            TimeClickToMenu(qmoor.pid, qmoorIcon, true, right);
            Sleep(gap);
            TimeDoubleClick(qmoor.pid, qmoorIcon, doubled, &extraLaunches, &menusLeft);
            Sleep(gap);
        }
    } catch (...) {
        return 1; // StartProgram has said what is missing
    }
    if (frame)
        PostCommand(frame, kExitCommand);
    if (bareWindow)
        PostCommand(bareWindow, kExitCommand);
    WaitProcessExit(qmoor, 5000);
    WaitProcessExit(bare, 5000);
    CleanProfile();

    std::printf("Real clicks (SendInput) on the icons, taking turns, double-click time %u ms, "
                "49 entries:\n",
                GetDoubleClickTime());
    left.Print("qmoor.exe, left button-up -> item menu");
    bareRight.Print("bare_tray.exe, right button-up -> its menu");
    right.Print("qmoor.exe, right button-up -> command menu");
    doubled.Print("qmoor.exe, double click's 2nd press -> entry started");
    std::printf("  item menu minus the bare program's menu: %.1f ms (medians)\n",
                Median(left.ms) - Median(bareRight.ms));
    std::printf("  double clicks that started more than once: %d, that left a menu open: %d\n",
                extraLaunches, menusLeft);
    return left.failures || right.failures || bareRight.failures ? 1 : 0;
}

} // namespace e2e
