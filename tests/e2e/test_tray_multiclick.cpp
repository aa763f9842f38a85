// Real triple and quadruple clicks on the program's icon, 110 ms from press to press. Windows
// counts presses in pairs: the second press makes a double click with the first, the third
// begins a new click, the fourth makes a double click with the third. So a triple click starts
// the double-click entry once and a quadruple click at most twice, and neither leaves a menu
// open. Each run also writes down what the program met, from its marks (QM_MARKS): the shell's
// callbacks and the presses that ended a menu, with their places and times, the menus and the
// starts; the native tests replay these sequences. A click and then a double click while its
// menu is open start the entry once too.
#include "harness.h"

#include <cstdio>

namespace {

using namespace e2e;

constexpr int kEntries = 4;
constexpr int kDoubleClickEntry = 2;
constexpr int kApartMs = 110;
constexpr int kRuns = 3;

std::string MarksFile() {
    return TempPath() + "qm-multiclick-marks.txt";
}

// The marks from `from` on (a place in the file) as lines "+ms what", the time from the
// first press (`first`, on the clock of GetTickCount).
std::string Sequence(const std::string& marks, size_t from, DWORD first) {
    std::string out;
    size_t at = from;
    while (at < marks.size()) {
        size_t end = marks.find('\n', at);
        if (end == std::string::npos)
            end = marks.size();
        const std::string line = marks.substr(at, end - at);
        at = end + 1;
        char what[16] = {};
        unsigned message = 0, time = 0;
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "%15s %x %d,%d t%u", what, &message, &x, &y, &time) != 5)
            continue;
        const std::string kind = what;
        std::string text = "+" + std::to_string(static_cast<int>(time - first)) + " ";
        if (kind == "tray")
            text += TrayEventName(message) + " at " + std::to_string(x) + "," + std::to_string(y);
        else if (kind == "press")
            text += "menu ended by " + TrayEventName(message) + " at " + std::to_string(x) + "," +
                    std::to_string(y);
        else if (kind == "menu")
            text += message ? "menu opens" : "menu closed";
        else if (kind == "start")
            text += "entry started";
        else
            continue;
        out += "    " + text + "\n";
    }
    return out;
}

// Clicks of the left button pressed at `pressAt` (ms from the first), each held kClickHoldMs;
// the runs tell what started, whether a menu was left open, and what the program met.
void MultiClick(const std::string& name, const std::vector<int>& pressAt, size_t least,
                size_t most) {
    const std::string marker = HelperExe("qmmarker.exe");
    const std::string folder = TempFolder("qm-multiclick");
    std::vector<Slot> slots;
    for (int i = 0; i < kEntries; ++i)
        slots.push_back(
            {"entry " + std::to_string(i), marker, i == kDoubleClickEntry ? folder : TempPath()});
    WriteSlots(slots, kEntries, kDoubleClickEntry);
    DeleteFileW(Wide(MarksFile()).c_str());
    SetEnvironmentVariableW(L"QM_MARKS", Wide(MarksFile()).c_str());
    Qmoor q = LaunchQmoor();
    SetEnvironmentVariableW(L"QM_MARKS", nullptr);
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    const int dct = static_cast<int>(GetDoubleClickTime());
    for (size_t i = 1; i < pressAt.size(); ++i) {
        const int apart = pressAt[i] - pressAt[i - 1];
        Require(apart == kApartMs || apart > dct + 50,
                "the double-click time (" + std::to_string(dct) + " ms) takes in " +
                    std::to_string(kApartMs) + " ms and not " + std::to_string(apart) + " ms");
    }
    PlacePointer(icon);
    Sleep(300);
    for (int run = 1; run <= kRuns; ++run) {
        const std::string what = name + ", run " + std::to_string(run);
        const size_t before = ReadMarker().size();
        const size_t from = ReadWholeFile(MarksFile()).value_or("").size();
        const DWORD first = GetTickCount();
        const double start = TimeNowMs();
        std::string input;
        for (int at : pressAt) {
            const double wait = start + at - TimeNowMs();
            if (wait > 0)
                Sleep(static_cast<DWORD>(wait));
            input += " +" + std::to_string(static_cast<int>(GetTickCount() - first));
            RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        }
        // A menu that a press or release opened late shows by now.
        Sleep(static_cast<DWORD>(dct + 600));
        HWND menu = VisibleMenuOf(q.process.pid);
        if (menu) {
            MenuKey(menu, VK_ESCAPE);
            WaitMenuClosed(menu, 3000);
        }
        const size_t started = ReadMarker().size() - before;
        Note(what + ": presses at" + input + " ms (GetTickCount), the program met:\n" +
             Sequence(ReadWholeFile(MarksFile()).value_or(""), from, first) + "    started " +
             std::to_string(started) + (menu ? ", a menu left open" : ", no menu left open"));
        Check(menu == nullptr, "no menu left open after " + what);
        Check(started >= least && started <= most,
              what + " started the double-click entry " + std::to_string(started) + " times, not " +
                  (least == most ? std::to_string(most)
                                 : std::to_string(least) + " to " + std::to_string(most)));
        const std::vector<MarkerLine> lines = ReadMarker();
        for (size_t i = before; i < lines.size(); ++i)
            CheckEq(lines[i].cwd, folder, "the entry " + what + " started");
        // Whatever came before, a click after it is a new one and opens the item menu.
        Sleep(static_cast<DWORD>(dct + 200));
        RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        menu = WaitForMenu(q.process, 3000);
        Check(menu != nullptr, "a click after " + what + " opens the item menu");
        if (menu) {
            MenuKey(menu, VK_ESCAPE);
            WaitMenuClosed(menu, 3000);
        }
        CheckEq(static_cast<long long>(ReadMarker().size() - before),
                static_cast<long long>(started), "that click starts nothing");
        Sleep(static_cast<DWORD>(dct + 200));
    }
    Check(!WaitForDialog(q.process, 0), "no message box");
    ExitQmoor(q);
    DeleteFileW(Wide(MarksFile()).c_str());
}

void TripleClick() {
    MultiClick("a triple click", {0, kApartMs, 2 * kApartMs}, 1, 1);
}

void QuadrupleClick() {
    MultiClick("a quadruple click", {0, kApartMs, 2 * kApartMs, 3 * kApartMs}, 1, 2);
}

// A click, and a double click while its item menu is still open: the double click's first press
// closes the menu and begins a new click, its second press makes the double click.
void DoubleClickOverTheMenu() {
    MultiClick("a click, then a double click over its menu", {0, 700, 700 + kApartMs}, 1, 1);
}

const Test kTests[] = {
    {"tray.real_triple_click", TripleClick},
    {"tray.real_quadruple_click", QuadrupleClick},
    {"tray.real_double_click_over_the_menu", DoubleClickOverTheMenu},
};
const Registrar registrar(kTests);

} // namespace
