// Where the item menu of a real click stands, wherever the notification area is: never over the
// icon, so that a real double click starts the double-click entry once and leaves no menu. With
// the prefix's desktop and its taskbar (the icon at the bottom right), and on a desktop of no
// virtual size and no shell, where Wine shows the icons in a small window at the top left (Wine
// 8 a window of its display driver, Wine 10 its shell's Shell_TrayWnd). Neither tells where the
// icon is (Shell_NotifyIconGetRect answers E_NOTIMPL under Wine 8 and 10), and Wine ignores the
// rectangle that TrackPopupMenuEx is asked to keep clear.
#include "harness.h"

namespace {

using namespace e2e;

constexpr int kEntries = 8;

std::string Rect(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Click(POINT at) {
    RealClick(at, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

// The program's icon at `icon` (the pixels `drawn` cover, where known): the item menu of a click
// stands off them, and a real double click starts the double-click entry once and leaves no menu.
void CheckClicks(const Qmoor& q, POINT icon, const RECT& drawn, const std::string& where,
                 const std::string& shot) {
    const std::string folder = TempFolder("qm-place-double");
    const int dct = static_cast<int>(GetDoubleClickTime());
    PlacePointer(icon);
    Sleep(300);
    Click(icon);
    HWND menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "a click on the icon opens the item menu" + where);
    Sleep(200); // drawn
    RECT r{};
    GetWindowRect(menu, &r);
    const int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
    const RECT press = {icon.x - cx / 2, icon.y - cy / 2, icon.x - cx / 2 + cx,
                        icon.y - cy / 2 + cy};
    Note("item menu " + Rect(r) + ", the icon at " + std::to_string(icon.x) + "," +
         std::to_string(icon.y) +
         (drawn.right > drawn.left ? ", its pixels " + Rect(drawn) : std::string()) + where);
    Check(!Overlap(r, press), "the item menu " + Rect(r) +
                                  " keeps clear of the double-click rectangle " + Rect(press) +
                                  where);
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);
    Check(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
              r.bottom <= screen.bottom,
          "the item menu lies on the screen " + Rect(screen) + where);
    Screenshot(shot);
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "the item menu closes with Esc" + where);
    Sleep(static_cast<DWORD>(dct + 200));

    const double first = TimeNowMs();
    Click(icon);
    const double wait = dct / 4 - (TimeNowMs() - first);
    if (wait > 0)
        Sleep(static_cast<DWORD>(wait));
    Click(icon);
    std::vector<MarkerLine> lines = WaitMarker(1, 5000);
    Sleep(static_cast<DWORD>(dct + 400));
    HWND left = VisibleMenuOf(q.process.pid);
    Check(left == nullptr, "no menu left open after a double click" + where);
    if (left) {
        RECT l{};
        GetWindowRect(left, &l);
        Note("the menu left open stands at " + Rect(l));
        MenuKey(left, VK_ESCAPE);
        WaitMenuClosed(left, 3000);
    }
    lines = ReadMarker();
    CheckEq(static_cast<long long>(lines.size()), 1, "entries started by a double click" + where);
    if (!lines.empty())
        CheckEq(lines.back().cwd, folder, "the double-click entry started" + where);
}

void WriteEntries() {
    const std::string marker = HelperExe("qmmarker.exe");
    const std::string folder = TempFolder("qm-place-double");
    std::vector<Slot> slots;
    for (int i = 0; i < kEntries; ++i)
        slots.push_back({"entry " + std::to_string(i), marker, i == 1 ? folder : TempPath()});
    WriteSlots(slots, kEntries, 1);
}

void Taskbar() {
    WriteEntries();
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows in the taskbar, the only one");
    const POINT icon = icons[0];
    // The prefix's desktop has its shell (scripts/wine-env.sh sets the switch where Wine 8 and
    // Wine 10 look): a bar along the bottom of the screen. Wine 8 takes it out of the work
    // area; Wine 10 leaves the work area the whole screen, the bar over its bottom.
    RECT bar{}, screen{}, work{};
    GetWindowRect(FindWindowW(L"Shell_TrayWnd", nullptr), &bar);
    GetWindowRect(GetDesktopWindow(), &screen);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Note("Wine " + WineVersion() + ": the taskbar " + Rect(bar) + ", the work area " + Rect(work));
    Require(bar.left == screen.left && bar.right == screen.right && bar.bottom == screen.bottom &&
                bar.top > screen.bottom - 100,
            "the taskbar " + Rect(bar) + " lies along the bottom of the screen " + Rect(screen));
    CheckEq(work.bottom, WineMajor() >= 10 ? screen.bottom : bar.top,
            "the bottom of the work area under Wine " + WineVersion());
    CheckClicks(q, icon, RECT{}, " (the taskbar at the bottom)", "tray-place-taskbar");
    Check(!WaitForDialog(q.process, 0), "no message box");
    ExitQmoor(q);
}

void StandaloneTray() {
    WriteEntries();
    OnDesktop(L"qm-no-shell", [] {
        Qmoor q = LaunchQmoor();
        NOTIFYICONIDENTIFIER id{};
        id.cbSize = sizeof id;
        id.hWnd = q.view;
        id.uID = kTrayIconId;
        RECT shell{};
        const HRESULT hr = Shell_NotifyIconGetRect(&id, &shell);
        Note("Shell_NotifyIconGetRect: " + Hex(static_cast<unsigned long>(hr)));
        POINT icon{};
        RECT drawn{};
        const double deadline = TimeNowMs() + 5000;
        bool found = false;
        while (!(found = StandaloneTrayIcon(&icon, &drawn)) && TimeNowMs() < deadline)
            Sleep(50);
        Require(found, "qmoor.exe's icon shows in Wine's own notification-area window");
        // Wine 8's display driver shows the icons of a desktop without a shell in a window of
        // its own; Wine 10 leaves them to the shell, which makes Shell_TrayWnd that window.
        const std::string cls = ClassOf(StandaloneTrayWindow());
        Note("Wine " + WineVersion() + " shows the icons in a window of class " + cls);
        CheckEq(cls, WineMajor() >= 10 ? "Shell_TrayWnd" : "__winex11_standalone_tray",
                "the class of the notification-area window under Wine " + WineVersion());
        Check(icon.x < 200 && icon.y < 100, "that window stands at the top left: the icon at " +
                                                std::to_string(icon.x) + "," +
                                                std::to_string(icon.y));
        CheckClicks(q, icon, drawn, " (Wine's notification-area window at the top left)",
                    "tray-place-standalone");
        Check(!WaitForDialog(q.process, 0), "no message box");
        ExitQmoor(q);
        // Wine 10's shell of this desktop stays after its last program; while it runs, real left
        // clicks on the prefix's own taskbar reach no icon (seen after a keyboard-driven test),
        // so it ends with the test.
        DWORD shellPid = 0;
        if (HWND shell = FindWindowW(L"Shell_TrayWnd", nullptr))
            GetWindowThreadProcessId(shell, &shellPid);
        if (shellPid != 0 && shellPid != GetCurrentProcessId()) {
            if (HANDLE shell = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, shellPid)) {
                TerminateProcess(shell, 0);
                WaitForSingleObject(shell, 5000);
                CloseHandle(shell);
            }
        }
    });
}

const Test kTests[] = {
    {"tray.place_taskbar", Taskbar},
    {"tray.place_standalone_tray", StandaloneTray},
};
Registrar registrar(kTests);

} // namespace
