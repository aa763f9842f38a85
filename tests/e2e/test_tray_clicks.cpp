// Real clicks on the program's icon in Wine's notification area: the item menu comes on the
// button-up at once, a double click starts the double-click entry once and leaves no menu,
// and a second press outside the double-click rule only closes the menu. All of it with the
// double-click time of the prefix at its default, at 200 and at 900 ms.
#include "harness.h"

#include <functional>

namespace {

using namespace e2e;

constexpr int kEntries = 8;

void WriteEntries(const std::string& doubleFolder) {
    const std::string marker = HelperExe("qmmarker.exe");
    std::vector<Slot> slots;
    for (int i = 0; i < kEntries; ++i)
        slots.push_back({"entry " + std::to_string(i), marker, i == 1 ? doubleFolder : TempPath()});
    WriteSlots(slots, kEntries, 1);
}

// A click of the left button on the icon, held `hold` ms.
void Click(POINT at, int hold = kClickHoldMs) {
    RealClick(at, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, hold);
}

// Two clicks, the second press `apart` ms after the first.
void TwoClicks(POINT at, int apart, int secondHold = kClickHoldMs) {
    const double first = TimeNowMs();
    Click(at);
    const double wait = apart - (TimeNowMs() - first);
    if (wait > 0)
        Sleep(static_cast<DWORD>(wait));
    Click(at, secondHold);
}

std::string Ms(double ms) {
    return std::to_string(static_cast<int>(ms + 0.5)) + " ms";
}

void CheckNoMenuLeft(const Qmoor& q, int dct, const std::string& what) {
    Sleep(static_cast<DWORD>(dct + 400));
    HWND menu = VisibleMenuOf(q.process.pid);
    Check(menu == nullptr, "no menu left open after " + what);
    if (menu) {
        MenuKey(menu, VK_ESCAPE);
        WaitMenuClosed(menu, 3000);
    }
}

void RunWithDoubleClickTime(UINT setting) {
    SetPrefixDoubleClickTime(setting);
    const int dct = static_cast<int>(GetDoubleClickTime());
    const std::string at = " (double-click time " + std::to_string(dct) + " ms)";
    const std::string folder = TempFolder("qm-clicks-double");
    CleanProfile();
    WriteEntries(folder);
    DeleteFileW(Wide(MarkerFile()).c_str());
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one" + at);
    const POINT icon = icons[0];
    Sleep(300);

    // A single click: the item menu on the button-up, well within the double-click time.
    MouseInput(icon, MOUSEEVENTF_LEFTDOWN);
    Sleep(kClickHoldMs);
    const double up = TimeNowMs();
    MouseInput(icon, MOUSEEVENTF_LEFTUP);
    HWND menu = nullptr;
    while (!(menu = VisibleMenuOf(q.process.pid)) && TimeNowMs() - up < 3000)
        Sleep(1);
    const double latency = TimeNowMs() - up;
    Require(menu != nullptr, "a single click opens the item menu" + at);
    Note("button-up to the item menu: " + Ms(latency) + at);
    Check(latency < 150 && latency < dct,
          "the item menu comes at once, not after " + Ms(latency) + at);
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "the item menu closes with Esc" + at);
    CheckNoMenuLeft(q, dct, "a single click closed with Esc" + at);

    const int quick = dct / 4 > 60 ? dct / 4 : 60;
    const struct {
        std::string what;
        int apart;
        int secondHold;
        size_t launches;
    } cases[] = {
        {"a double click", quick, kClickHoldMs, 1},
        {"a double click, the second press held 120 ms", quick, 120, 1},
        {"two clicks, the second press just after the double-click time", dct + 120, kClickHoldMs,
         0},
        // Beyond the default time or within it: the program goes by the prefix's setting.
        {"two clicks 350 ms apart", 350, kClickHoldMs, 350 < dct ? 1u : 0u},
        {"two clicks 650 ms apart", 650, kClickHoldMs, 650 < dct ? 1u : 0u},
    };
    for (const auto& c : cases) {
        const std::string what = c.what + at;
        const size_t before = ReadMarker().size();
        const double start = TimeNowMs();
        TwoClicks(icon, c.apart, c.secondHold);
        std::vector<MarkerLine> lines = WaitMarker(before + c.launches, 5000);
        if (c.launches)
            Note(what + ": the entry started " + Ms(TimeNowMs() - start) +
                 " after the first press");
        CheckNoMenuLeft(q, dct, what);
        lines = ReadMarker();
        CheckEq(static_cast<long long>(lines.size() - before), static_cast<long long>(c.launches),
                "entries started by " + what);
        if (lines.size() > before)
            CheckEq(lines.back().cwd, folder, "the double-click entry started by " + what);
        // Whatever came before, the next click is a new one and opens the menu.
        Click(icon);
        menu = WaitForMenu(q.process, 3000);
        Check(menu != nullptr, "a click after " + what + " opens the item menu");
        if (menu) {
            MenuKey(menu, VK_ESCAPE);
            WaitMenuClosed(menu, 3000);
        }
        // The shell pairs presses by the double-click time it read at its own start.
        Sleep(static_cast<DWORD>((dct > 500 ? dct : 500) + 200));
    }
    Check(!WaitForDialog(q.process, 0), "no message box" + at);
    ExitQmoor(q);
}

void RealClicks() {
    const std::optional<std::string> saved =
        ReadRegString(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed");
    // Whether a running process sees a new setting: this one, after the registry alone.
    const UINT own = GetDoubleClickTime();
    WriteRegString(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed", "900");
    Note("this process's double-click time: " + std::to_string(own) +
         " ms, after the registry "
         "says 900: " +
         std::to_string(GetDoubleClickTime()) + " ms");
    for (UINT setting : {0u, 200u, 900u})
        RunWithDoubleClickTime(setting);
    if (saved)
        WriteRegString(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed", *saved);
    else
        DeleteRegValue(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed");
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, saved ? std::stoul(*saved) : 500, nullptr, 0);
}

// A right click while the item menu is open: its press closes the item menu, and its release,
// which comes once the menu has closed, opens the command menu alone. Then the command menu is
// closed by a left click on the icon, which opens nothing.
void LeftThenRightClick() {
    WriteEntries(TempPath());
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    Sleep(300);
    Click(icon);
    HWND items = WaitForMenu(q.process, 3000);
    Require(items != nullptr, "the item menu opens on the left click");
    Sleep(150);
    MouseInput(icon, MOUSEEVENTF_RIGHTDOWN);
    Sleep(60);
    MouseInput(icon, MOUSEEVENTF_RIGHTUP);
    Check(WaitMenuClosed(items, 2000), "the right press closes the item menu");
    HWND commands = WaitForMenu(q.process, 3000);
    Require(commands != nullptr, "the command menu opens on the right button-up");
    RECT r{};
    GetWindowRect(commands, &r);
    Check(r.bottom - r.top < 6 * GetSystemMetrics(SM_CYMENU),
          "it is the command menu, of three items");
    Sleep(150);
    Click(icon);
    Check(WaitMenuClosed(commands, 2000), "a left click on the icon closes the command menu");
    HWND after = WaitForMenu(q.process, static_cast<int>(GetDoubleClickTime()) + 500);
    Check(after == nullptr, "and opens no menu of its own");
    if (after)
        MenuKey(after, VK_ESCAPE);
    CheckEq(ReadMarker().size(), 0, "nothing started");
    ExitQmoor(q);
}

const Test kTests[] = {
    {"tray.real_clicks", RealClicks},
    {"tray.real_left_then_right_click", LeftThenRightClick},
};
Registrar registrar(kTests);

} // namespace
