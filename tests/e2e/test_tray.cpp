// The tray front end on the real program: the two popup menus, the double click, the messages
// about entries that cannot be started, and the table that the view leaves in the profile.
// Entries start the marker program, which says by its working folder which entry ran.
#include "harness.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;
constexpr UINT kFirstEntryCommand = 800;

std::string MarkerExe() {
    return HelperExe("qmmarker.exe");
}

// Posts the tray message and waits for the popup; elapsed gets the time from the post to the
// visible menu window.
HWND OpenMenu(const Qmoor& q, UINT mouseMessage, double* elapsed = nullptr) {
    double start = TimeNowMs();
    PostTray(q.view, mouseMessage);
    HWND menu = WaitForMenu(q.process, 5000);
    if (elapsed)
        *elapsed = TimeNowMs() - start;
    return menu;
}

// The popup stands beside the cursor, clear of the place a second press would take.
void CheckMenuBesideCursor(HWND menu, POINT cursor, const std::string& what) {
    RECT r{};
    GetWindowRect(menu, &r);
    Check(MenuBesideClick(menu, cursor),
          what + " stands beside the cursor (" + std::to_string(cursor.x) + "," +
              std::to_string(cursor.y) + "), but spans (" + std::to_string(r.left) + "," +
              std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
              std::to_string(r.bottom) + ")");
}

// ---- Notification area ------------------------------------------------------------------

// Wine's taskbar shows the icons at its right end, right to left (Wine 8 draws them into the
// tray window itself, Wine 10 into a child window each), so the icons shown are the pixels that
// differ from the bar's own colour. Read from the screen, as the user sees it; 0 when there is
// no taskbar.
int NotificationAreaPixels() {
    const TrayCapture c = CaptureNotificationArea();
    if (c.pixels.empty())
        return 0;
    // The bar's colour: its right bottom corner, which no icon covers.
    const DWORD background = c.pixels.back() & 0xFFFFFF;
    int differing = 0;
    for (DWORD pixel : c.pixels)
        differing += (pixel & 0xFFFFFF) != background;
    return differing;
}

// The taskbar repaints in its own time after an icon comes or goes.
int WaitNotificationArea(const std::function<bool(int)>& done, int timeoutMs) {
    double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        int pixels = NotificationAreaPixels();
        if (done(pixels) || TimeNowMs() > deadline)
            return pixels;
        Sleep(50);
    }
}

// ---- Tests ------------------------------------------------------------------------------

// Slot 0 in folder A, a separator, "Run && &Go" in a folder with a Japanese name and a blank,
// "Last" in folder C: each choice is told apart by the folder the marker was started in.
void ItemMenu() {
    const std::string a = TempFolder("qm-tray-a");
    const std::string b = TempFolder("ツール 箱");
    const std::string c = TempFolder("qm-tray-c");
    // The file itself lies under the blank, so that it must reach the shell as one string.
    const std::string markerInB = b + "\\qmmarker.exe";
    Require(CopyFileW(Wide(MarkerExe()).c_str(), Wide(markerInB).c_str(), FALSE),
            "marker copied to " + markerInB);
    WriteSlots({{"テスト(&T)", MarkerExe(), a},
                {"<separater>", "", ""},
                {"Run && &Go", markerInB, b},
                {"Last", MarkerExe(), c}},
               4, 0);
    Qmoor q = LaunchQmoor();

    const POINT cursor = {700, 500};
    const UINT doubleClickTime = GetDoubleClickTime();
    const struct {
        const char* how;
        std::initializer_list<UINT> keys;
        const std::string* folder; // nullptr: nothing starts
        const std::string* file;
    } cases[] = {
        {"Down, Enter", {VK_DOWN, VK_RETURN}, &a, nullptr},
        {"Down twice, Enter: the separator is no item",
         {VK_DOWN, VK_DOWN, VK_RETURN},
         &b,
         &markerInB},
        {"Down four times, Enter: three items, then round to the first",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         &a,
         nullptr},
        {"Up, Enter: the last item", {VK_UP, VK_RETURN}, &c, nullptr},
        {"the access key G of \"Run && &Go\"", {'G'}, &b, &markerInB},
        {"the access key T of \"テスト(&T)\"", {'T'}, &a, nullptr},
        {"Esc", {VK_ESCAPE}, nullptr, nullptr},
    };
    size_t launched = 0;
    bool first = true;
    for (const auto& choice : cases) {
        const std::string how = choice.how;
        PlacePointer(cursor);
        double elapsed = 0;
        HWND menu = OpenMenu(q, WM_LBUTTONUP, &elapsed);
        Require(menu != nullptr, "item menu opens on a left click, before " + how);
        // The item menu comes on the button-up at once, without waiting out the double-click
        // time.
        Check(elapsed < doubleClickTime,
              "item menu comes at once, not after the double-click time (" +
                  std::to_string(doubleClickTime) + " ms), but came after " +
                  std::to_string(static_cast<int>(elapsed)) + " ms");
        if (first) {
            Note("item menu after " + std::to_string(static_cast<int>(elapsed)) +
                 " ms; double-click time " + std::to_string(doubleClickTime) + " ms");
            CheckMenuBesideCursor(menu, cursor, "item menu");
            Screenshot("item-menu");
            first = false;
        }
        for (UINT key : choice.keys)
            MenuKey(menu, key);
        if (!WaitMenuClosed(menu, 3000)) {
            Check(false, "item menu closes after " + how);
            MenuKey(menu, VK_ESCAPE);
            Require(WaitMenuClosed(menu, 3000), "item menu closes after Esc");
        }
        if (choice.folder) {
            auto lines = WaitMarker(launched + 1, 5000);
            if (lines.size() == launched + 1) {
                CheckEq(lines.back().cwd, *choice.folder, "folder of the entry started by " + how);
                if (choice.file)
                    CheckEq(lines.back().commandLine, "\"" + *choice.file + "\"",
                            "command line of the entry started by " + how);
            } else {
                Check(false, "one entry started by " + how + ", but the marker has " +
                                 std::to_string(lines.size() - launched) + " new lines");
            }
            launched = lines.size();
        } else {
            Sleep(500);
            CheckEq(ReadMarker().size(), launched, "nothing started by " + how);
        }
    }
    Check(!WaitForDialog(q.process, 0), "no message box after successful starts");
    ExitQmoor(q);
}

bool IsAboutBox(HWND dialog) {
    for (const Control& c : DialogTexts(dialog)) {
        if (StartsWith(c.text, "Quillmoor Version"))
            return true;
    }
    return false;
}

// The command menu comes at once; its first item is the version, and the items answer their
// access keys. Exit takes the icon out of the notification area.
void CommandMenu() {
    const int areaBefore = NotificationAreaPixels();
    Qmoor q = LaunchQmoor();
    const int areaWithIcon =
        WaitNotificationArea([&](int pixels) { return pixels > areaBefore; }, 3000);
    Check(areaWithIcon > areaBefore, "the notification area shows the icon (" +
                                         std::to_string(areaWithIcon) + " pixels, " +
                                         std::to_string(areaBefore) + " before the start)");

    const POINT cursor = {600, 400};
    const struct {
        const char* how;
        std::initializer_list<UINT> keys;
    } aboutChoices[] = {
        {"the access key A", {'A'}},
        {"Down, Enter: the first item", {VK_DOWN, VK_RETURN}},
    };
    bool first = true;
    for (const auto& choice : aboutChoices) {
        const std::string how = choice.how;
        PlacePointer(cursor);
        double elapsed = 0;
        HWND menu = OpenMenu(q, WM_RBUTTONUP, &elapsed);
        Require(menu != nullptr, "command menu opens on a right click, before " + how);
        Check(elapsed < GetDoubleClickTime(),
              "command menu does not wait the double-click time, but came after " +
                  std::to_string(static_cast<int>(elapsed)) + " ms");
        if (first) {
            CheckMenuBesideCursor(menu, cursor, "command menu");
            Screenshot("command-menu");
            first = false;
        }
        for (UINT key : choice.keys)
            MenuKey(menu, key);
        HWND about = WaitForDialog(q.process, 5000, IsAboutBox);
        Require(about != nullptr, "About box opens after " + how);
        ClickButton(about, IDOK);
        Require(WaitWindowGone(about, 3000), "About box closes with OK");
        Require(WaitMenuClosed(menu, 1000), "command menu closed");
    }

    HWND menu = OpenMenu(q, WM_RBUTTONUP);
    Require(menu != nullptr, "command menu opens on a right click, before E");
    MenuKey(menu, 'E');
    auto code = WaitProcessExit(q.process, 5000);
    Require(code.has_value(), "qmoor.exe ends after the access key E");
    CheckEq(*code, 0, "exit code");
    Check(!IsWindow(q.view), "view gone");
    const int areaAfter =
        WaitNotificationArea([&](int pixels) { return pixels == areaBefore; }, 3000);
    CheckEq(areaAfter, areaBefore,
            "pixels of the notification area after the exit, as before "
            "the start: the icon is gone");
    Screenshot("tray-after-exit");
}

// A double click starts the double-click entry and leaves no menu open; an index that
// designates no entry starts nothing and leaves nothing open. Other mouse messages do nothing at
// all.
void DoubleClick() {
    const std::string folder = TempFolder("qm-tray-double");
    const std::vector<Slot> slots = {{"one", MarkerExe(), TempPath()},
                                     {"<separater>", "", ""},
                                     {"two", MarkerExe(), TempPath()},
                                     {"double", MarkerExe(), folder}};
    const struct {
        DWORD index;
        size_t launches; // per double click
    } cases[] = {
        {3, 1},
        {7, 0},          // within the slots, beyond the count
        {50, 0},         // beyond the slots
        {0xFFFFFFFF, 0}, // -1
    };
    for (const auto& c : cases) {
        const std::string what = "double-click index " + std::to_string(static_cast<int>(c.index));
        CleanProfile();
        WriteSlots(slots, 4, c.index);
        Qmoor q = LaunchQmoor();
        // The shell's order for a double click, twice: each starts the entry again.
        for (int round = 0; round < 2; ++round) {
            for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
                PostTray(q.view, m);
        }
        for (UINT m :
             {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MOUSEMOVE, WM_MBUTTONUP})
            PostTray(q.view, m);
        const size_t expected = 2 * c.launches;
        auto lines = WaitMarker(expected, 5000);
        // The first click's item menu opens at once and each double click's second press ends
        // it: after the sequence no menu may be left open.
        Sleep(1500);
        HWND menu = VisibleMenuOf(q.process.pid);
        Check(menu == nullptr, "no menu left open after 1.5 s, " + what);
        if (menu)
            MenuKey(menu, VK_ESCAPE);
        lines = ReadMarker();
        CheckEq(lines.size(), expected, "entries started, " + what);
        for (const MarkerLine& line : lines)
            CheckEq(line.cwd, folder, "folder of the started entry, " + what);
        HWND box = WaitForDialog(q.process, 0);
        Check(box == nullptr, "no message box, " + what);
        if (box)
            ClickButton(box, IDOK);
        Require(IsRunning(q.process), "qmoor.exe still running, " + what);
        ExitQmoor(q);
        DeleteFileW(Wide(MarkerFile()).c_str());
    }
}

// The texts of the failures table, by the shell's result.
std::optional<std::string> MessageFor(UINT_PTR result) {
    switch (result) {
    case 0:
        return "メモリ不足です。";
    case 2:
        return "ファイルが見つかりません。";
    case 3:
        return "指定されたパスが見つかりません。";
    case 11:
        return "不正な実行ファイルです。ファイルがこわれているかもしれません。";
    case 8:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
        return "予期せぬエラーです。実行できませんでした。";
    default:
        return std::nullopt;
    }
}

// What this Wine's shell answers for the same start, asked from here.
UINT_PTR ShellResult(const Slot& slot) {
    return reinterpret_cast<UINT_PTR>(ShellExecuteW(nullptr, nullptr, Wide(slot.file).c_str(),
                                                    nullptr, Wide(slot.folder).c_str(),
                                                    SW_SHOWNORMAL));
}

// Each failing start shows its text in a box captioned "Quillmoor" with only an OK button,
// and leaves the program running; a start with an empty folder runs in the program's own.
void LaunchMessages() {
    const std::string temp = TempPath();
    const std::string document = temp + "x.qmnoassoc";
    WriteFileText(document, "no program opens this\r\n");
    const std::string broken = temp + "broken.exe";
    WriteFileText(broken, "this is no program image\r\n");
    const struct {
        const char* what;
        Slot slot;
        std::initializer_list<UINT_PTR> shellGives; // what Wine 8 answers; 33: any success
    } cases[] = {
        {"a file that does not exist", {"x", temp + "qm-no-such-file.exe", temp}, {2}},
        // Wine answers "file not found" here where Windows answers "path not found".
        {"a file in a folder that does not exist",
         {"x", "C:\\qm-no-such-dir\\tool.exe", "C:\\qm-no-such-dir"},
         {2, 3}},
        {"a document of a type without a program", {"x", document, temp}, {31}},
        {"an .exe that is no program image", {"x", broken, temp}, {11}},
        {"the marker with an empty folder", {"x", MarkerExe(), ""}, {33}},
    };
    std::vector<Slot> slots;
    for (const auto& c : cases)
        slots.push_back(c.slot);
    WriteSlots(slots, static_cast<DWORD>(slots.size()), 0);
    Qmoor q = LaunchQmoor();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string what = c.what;
        // Asked before the marker file is looked at, since a successful start writes to it.
        UINT_PTR result = ShellResult(c.slot);
        bool known = false;
        for (UINT_PTR r : c.shellGives)
            known = known || r == result || (r > 32 && result > 32);
        Check(known, "Wine's shell gives " + std::to_string(result) + " for " + what);
        Note(what + ": the shell gives " + std::to_string(result));
        auto expected = MessageFor(result);
        WaitMarker(1, result > 32 ? 3000 : 0);
        DeleteFileW(Wide(MarkerFile()).c_str());

        PostCommand(q.frame, kFirstEntryCommand + static_cast<UINT>(i));
        HWND box = WaitForDialog(q.process, expected ? 5000 : 1500);
        if (!expected) {
            Check(box == nullptr, "no message box for " + what);
            if (box)
                ClickButton(box, IDOK);
            auto lines = WaitMarker(1, 5000);
            Require(lines.size() == 1, "marker started for " + what);
            CheckEq(lines[0].cwd, DirectoryOf(QmoorExe()),
                    "working folder for " + what + ": qmoor.exe's own");
            DeleteFileW(Wide(MarkerFile()).c_str());
            continue;
        }
        Require(box != nullptr, "message box for " + what);
        CheckEq(TextOf(box), "Quillmoor", "caption of the box for " + what);
        std::string text;
        std::vector<int> buttons;
        for (const Control& control : DialogTexts(box)) {
            if (control.id == 0xFFFF)
                text = control.text;
            if (control.cls == "Button" && (control.style & WS_VISIBLE))
                buttons.push_back(control.id);
        }
        CheckEq(text, *expected, "text of the box for " + what);
        Check(buttons == std::vector<int>{IDOK}, "the box for " + what + " has only OK");
        ClickButton(box, IDOK);
        Require(WaitWindowGone(box, 3000), "the box for " + what + " closes with OK");
        Require(IsRunning(q.process), "qmoor.exe still running after " + what);
        CheckEq(ReadMarker().size(), 0, "nothing started for " + what);
    }
    ExitQmoor(q);
}

void CheckStored(const std::string& name, const std::string& value, const std::string& what) {
    auto stored = ReadRegValue(HKEY_CURRENT_USER, kProfileKey, name);
    if (!stored) {
        Check(false, name + " stored, " + what);
        return;
    }
    CheckEq(stored->type, REG_SZ, name + " type, " + what);
    CheckEq(stored->text, value, name + ", " + what);
}

void CheckStored(const std::string& name, DWORD value, const std::string& what) {
    auto stored = ReadRegValue(HKEY_CURRENT_USER, kProfileKey, name);
    if (!stored) {
        Check(false, name + " stored, " + what);
        return;
    }
    CheckEq(stored->type, REG_DWORD, name + " type, " + what);
    CheckEq(stored->number, value, name + ", " + what);
}

// At exit the view writes its own table over whatever the profile holds by then, and leaves
// the values of higher slots alone.
void ExitSavesTable() {
    const std::string what = "after the exit";
    const std::vector<Slot> slots = {{"エディタ", "C:\\ソフト\\表.exe", "C:\\ソフト"},
                                     {"<separater>", "", ""},
                                     {"Run && Go", "C:\\Program Files\\x y.exe", ""}};
    const struct {
        int index;
        Slot slot;
    } stale[] = {{3, {"stale 3", "stale3.exe", "C:\\3"}}, {5, {"stale 5", "stale5.exe", "C:\\5"}}};
    WriteSlots(slots, 3, 2);
    for (const auto& s : stale)
        WriteSlot(static_cast<size_t>(s.index), s.slot);
    Qmoor q = LaunchQmoor();
    // Taken away while the program runs: only its own save brings them back.
    for (const char* name : {"Count", "DoubleClick", "Name0", "File0", "Folder0", "Name1", "File1",
                             "Folder1", "Name2", "File2", "Folder2"})
        DeleteRegValue(HKEY_CURRENT_USER, kProfileKey, name);
    ExitQmoor(q);
    CheckStored("Count", 3, what);
    CheckStored("DoubleClick", 2, what);
    auto checkSlot = [&](int index, const Slot& slot) {
        const std::string n = std::to_string(index);
        CheckStored("Name" + n, slot.name, what);
        CheckStored("File" + n, slot.file, what);
        CheckStored("Folder" + n, slot.folder, what);
    };
    for (size_t i = 0; i < slots.size(); ++i)
        checkSlot(static_cast<int>(i), slots[i]);
    for (const auto& s : stale)
        checkSlot(s.index, s.slot);
    Check(!ReadRegValue(HKEY_CURRENT_USER, kProfileKey, "Name4"), "no Name4 written");
}

// Names, programs and folders with characters outside code page 932 (ë, ü, 한) and inside it
// (表 and ソ, whose code page 932 forms end in a backslash byte) start from the item menu and
// come back unchanged after the exit; run under a Japanese Windows and a Western one.
void UnicodeEntry() {
    const std::string folder = TempFolder("Zoë Müller 表ソ");
    const std::string program = folder + "\\ソフト表 Zoë 한.exe";
    Require(CopyFileW(Wide(MarkerExe()).c_str(), Wide(program).c_str(), FALSE),
            "marker copied to " + program);
    const Slot slot = {"Zoë の表ソ", program, folder};
    CheckEq(GetACP(), ExpectedCodePage(), "the run's ANSI code page");
    {
        const std::string how = " (" + LocaleName() + ")";
        WriteSlots({slot}, 1, 0);
        Qmoor q = LaunchQmoor();
        // Taken away while the program runs: what comes back is what the program held.
        for (const char* name : {"Name0", "File0", "Folder0"})
            DeleteRegValue(HKEY_CURRENT_USER, kProfileKey, name);
        HWND menu = OpenMenu(q, WM_LBUTTONUP);
        Require(menu != nullptr, "item menu opens" + how);
        MenuKey(menu, VK_DOWN);
        MenuKey(menu, VK_RETURN);
        auto lines = WaitMarker(1, 5000);
        if (lines.size() == 1) {
            CheckEq(lines[0].cwd, folder, "folder of the started entry" + how);
            CheckEq(lines[0].commandLine, "\"" + program + "\"", "program started" + how);
            CheckEq(lines[0].codePage, ExpectedCodePage(), "code page the entry ran with" + how);
        } else {
            Check(false, "the entry started once" + how +
                             ", marker lines: " + std::to_string(lines.size()));
        }
        Check(!WaitForDialog(q.process, 300), "no message box" + how);
        ExitQmoor(q);
        CheckStored("Name0", slot.name, "after the exit" + how);
        CheckStored("File0", slot.file, "after the exit" + how);
        CheckStored("Folder0", slot.folder, "after the exit" + how);
    }
}

// A stored count beyond the 50 slots loads as 50 entries and is saved as 50.
void CountBeyondSlots() {
    const std::string folder = TempFolder("qm-tray-last-slot");
    std::vector<Slot> slots;
    for (int i = 0; i < 60; ++i)
        slots.push_back({"item " + std::to_string(i), MarkerExe(), i == 49 ? folder : TempPath()});
    WriteSlots(slots, 60, 0);
    Qmoor q = LaunchQmoor();
    PostCommand(q.frame, kFirstEntryCommand + 49);
    auto lines = WaitMarker(1, 5000);
    Check(lines.size() == 1 && lines[0].cwd == folder, "the 50th entry starts");
    WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name49", "changed");
    ExitQmoor(q);
    const std::string what = "after the exit with 60 stored";
    CheckStored("Count", 50, what);
    CheckStored("Name49", "item 49", what);
    CheckStored("Name50", "item 50", what);
    CheckStored("Name59", "item 59", what);
}

// ---- Closing and the session ------------------------------------------------------------

// A left click on the desktop, as the user's mouse gives it.
void ClickDesktopAt(int x, int y) {
    SetCursorPos(x, y);
    INPUT clicks[2] = {};
    for (INPUT& in : clicks) {
        in.type = INPUT_MOUSE;
        in.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    clicks[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
}

// A click elsewhere closes a tray menu, as it closes the bare tray program's.
void MenuClosesOnClickElsewhere() {
    WriteSlots({{"one", MarkerExe(), TempPath()}, {"two", MarkerExe(), TempPath()}}, 2, 0);
    const POINT cursor = {700, 450};
    const struct {
        const char* what;
        bool bare;
        UINT mouse;
    } cases[] = {
        {"the bare tray program's menu", true, WM_RBUTTONUP},
        {"the item menu", false, WM_LBUTTONUP},
        {"the command menu", false, WM_RBUTTONUP},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        Process process;
        HWND target = nullptr;
        if (c.bare) {
            process = StartProgram(HelperExe("bare_tray.exe"));
            target = WaitForWindow(
                process.pid, [](HWND w) { return ClassOf(w) == "BareTray"; }, 10000);
            Require(target && WaitReady(process, target, 5000), "bare tray program ready");
        } else {
            Qmoor q = LaunchQmoor();
            process = q.process;
            target = q.view;
        }
        PlacePointer(cursor);
        PostTray(target, c.mouse);
        HWND menu = WaitForMenu(process, 5000);
        Require(menu != nullptr, what + " opens");
        Sleep(200);
        ClickDesktopAt(120, 120);
        const bool closed = WaitMenuClosed(menu, 2000);
        Check(closed, what + " closes on a click on the desktop");
        if (!closed) {
            MenuKey(menu, VK_ESCAPE);
            WaitMenuClosed(menu, 2000);
        }
        Require(IsRunning(process), "still running after the click beside " + what);
        Screenshot(std::string("click-elsewhere-") + (c.bare                    ? "bare"
                                                      : c.mouse == WM_LBUTTONUP ? "items"
                                                                                : "commands"));
        if (c.bare) {
            PostCommand(target, kExitCommand);
            WaitProcessExit(process, 5000);
        } else {
            PostCommand(FindWindowW(L"QuillmoorFrame", nullptr), kExitCommand);
            Require(WaitProcessExit(process, 5000).has_value(), "qmoor.exe ends after " + what);
        }
    }
}

// The first menu brings the hidden frame to the front, as a popup menu needs, and the frame
// stays what it is: hidden, with its menu bar. Coming forward costs the process no more than
// the menu: on Wine 8, drawing the hidden frame's menu bar then took 1 MB of Wine's heap.
void FirstMenuMemory() {
    Qmoor q = LaunchQmoor();
    Sleep(500); // start-up settled
    const DWORD linuxPid = LinuxPid(q.process);
    const std::optional<double> before = LinuxPrivateDirtyKb(linuxPid);
    HWND menu = OpenMenu(q, WM_RBUTTONUP);
    Require(menu != nullptr, "the command menu opens");
    Check(GetForegroundWindow() == q.frame, "the frame is in front while its menu is open");
    MenuKey(menu, VK_ESCAPE);
    Check(WaitMenuClosed(menu, 2000), "the menu closes on Esc");
    Sleep(300); // the loop's end and what follows it
    const std::optional<double> after = LinuxPrivateDirtyKb(linuxPid);
    Check(GetMenu(q.frame) != nullptr, "the frame keeps its menu bar");
    Check(!IsWindowVisible(q.frame), "the frame stays hidden");
    if (!before || !after) {
        Note("no private dirty figure from Linux's /proc: not measured");
    } else {
        char line[128];
        std::snprintf(line, sizeof line, "Linux private dirty %.0f KB, %.0f KB after the menu",
                      *before, *after);
        Note(line);
        Check(*after - *before < 640, "the first menu costs less than 640 KB of private memory");
    }
    ExitQmoor(q);
}

// The profile values the program writes at exit, taken away while it runs: only its own save
// brings them back.
void TakeAwayTheTable() {
    for (const char* name : {"Count", "DoubleClick", "Name0", "File0", "Folder0"})
        DeleteRegValue(HKEY_CURRENT_USER, kProfileKey, name);
}

void CheckTableSaved(const Slot& slot, DWORD count, DWORD doubleClick, const std::string& what) {
    CheckStored("Count", count, what);
    CheckStored("DoubleClick", doubleClick, what);
    CheckStored("Name0", slot.name, what);
    CheckStored("File0", slot.file, what);
    CheckStored("Folder0", slot.folder, what);
}

// While the box about an entry that cannot start is open, the tray stays live: the exit
// command chosen then ends the program cleanly, with its table saved, whichever way the
// failed start came.
void ExitInsideFailureBox() {
    const Slot missing = {"missing", TempPath() + "qm-no-such-file.exe", TempPath()};
    const struct {
        const char* what;
        bool doubleClick;
    } cases[] = {
        {"a double click", true},
        {"the item menu's command", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string("exit inside the failure box of ") + c.what;
        CleanProfile();
        WriteSlots({missing}, 1, 0);
        Qmoor q = LaunchQmoor();
        TakeAwayTheTable();
        if (c.doubleClick) {
            for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
                PostTray(q.view, m);
        } else {
            PostCommand(q.frame, kFirstEntryCommand);
        }
        HWND box = WaitForDialog(q.process, 5000);
        Require(box != nullptr, "failure box opens, " + what);
        HWND menu = OpenMenu(q, WM_RBUTTONUP);
        Require(menu != nullptr, "command menu opens over the box, " + what);
        MenuKey(menu, 'E');
        auto code = WaitProcessExit(q.process, 5000);
        if (!code) {
            Check(false, "qmoor.exe ends, " + what);
            continue;
        }
        CheckEq(*code, 0, "exit code (0xC0000005 would be an access violation), " + what);
        CheckTableSaved(missing, 1, 0, what);
    }
}

// Log-off: Windows asks, then tells. Told that the session goes on, the program carries on;
// told that it ends, it saves its table and removes its icon before it answers, and ends.
void EndSession() {
    const Slot slot = {"Editor", "C:\\Tools\\edit.exe", "C:\\Tools"};
    WriteSlots({slot}, 1, 0);
    const int areaBefore = NotificationAreaPixels();
    Qmoor q = LaunchQmoor();
    WaitNotificationArea([&](int pixels) { return pixels > areaBefore; }, 3000);
    TakeAwayTheTable();
    auto send = [&](UINT message, WPARAM w) {
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutW(q.frame, message, w, ENDSESSION_LOGOFF,
                                                  SMTO_NORMAL, 5000, &result) != 0;
        Check(answered, "the frame answers message " + Hex(message));
        return result;
    };
    CheckEq(static_cast<long long>(send(WM_QUERYENDSESSION, 0)), TRUE,
            "the frame lets the session end");
    send(WM_ENDSESSION, FALSE);
    Sleep(500);
    Require(IsRunning(q.process), "still running when the session goes on");
    Check(!ReadRegValue(HKEY_CURRENT_USER, kProfileKey, "Count"),
          "nothing saved when the session goes on");
    Check(!WaitForDialog(q.process, 0), "no window shown when the session goes on");

    send(WM_ENDSESSION, TRUE);
    // Saved before the answer came back: the session may end at any moment after it.
    CheckTableSaved(slot, 1, 0, "when the session ends");
    auto code = WaitProcessExit(q.process, 5000);
    Require(code.has_value(), "qmoor.exe ends with the session");
    CheckEq(*code, 0, "exit code at the end of the session");
    const int areaAfter =
        WaitNotificationArea([&](int pixels) { return pixels == areaBefore; }, 3000);
    CheckEq(areaAfter, areaBefore, "notification area pixels: the icon is gone");
}

// Log-off while a tray menu is open, many times over for each menu: the menu closes, the table
// is saved and the icon gone before the answer, and the process ends (a menu's loop that
// swallowed the quit would leave it running with no window at all).
void EndSessionInMenus() {
    const Slot slot = {"Editor", "C:\\Tools\\edit.exe", "C:\\Tools"};
    constexpr int kRuns = 8;
    int clean = 0;
    for (UINT button : {WM_LBUTTONUP, WM_RBUTTONUP}) {
        for (int run = 0; run < kRuns; ++run) {
            const std::string what = std::string(button == WM_LBUTTONUP ? "item" : "command") +
                                     " menu, run " + std::to_string(run + 1);
            WriteSlots({slot}, 1, 0);
            Qmoor q = LaunchQmoor();
            HWND menu = OpenMenu(q, button);
            Require(menu != nullptr, "the menu opens, " + what);
            TakeAwayTheTable();
            DWORD_PTR result = 0;
            const bool asked = SendMessageTimeoutW(q.frame, WM_QUERYENDSESSION, 0,
                                                   ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &result);
            Check(asked && result == TRUE, "the frame lets the session end, " + what);
            const bool told = SendMessageTimeoutW(q.frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                                  SMTO_NORMAL, 5000, &result);
            Check(told, "the frame answers WM_ENDSESSION, " + what);
            CheckTableSaved(slot, 1, 0, "saved before the answer, " + what);
            auto code = WaitProcessExit(q.process, 5000);
            Check(code.has_value(), "qmoor.exe ends, " + what);
            if (!code) {
                TerminateProcess(q.process.handle, 1); // left running with no window
                WaitProcessExit(q.process, 5000);
            }
            if (code && *code == 0)
                ++clean;
            else if (code)
                CheckEq(*code, 0, "exit code, " + what);
        }
    }
    Note("log-off inside a menu: " + std::to_string(clean) + " of " + std::to_string(2 * kRuns) +
         " runs ended cleanly");
}

// Whether this Wine's shell takes an icon by its GUID (NIF_GUID) and knows it by it afterwards:
// an icon of the test's own, added with a GUID, changed and deleted by the GUID alone.
void NoteShellTakesGuids() {
    HWND window = CreateWindowExW(0, L"STATIC", L"qm-guid-probe", WS_POPUP, 0, 0, 1, 1, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    Require(window != nullptr, "a window for the probe's icon");
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = 7;
    nid.uFlags = NIF_ICON | NIF_GUID;
    nid.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    nid.guidItem = {0x5c0e3d61, 0x1f2a, 0x5b7c, {0x8d, 0x21, 0x4a, 0x6f, 0x90, 0x13, 0xee, 0x42}};
    const BOOL added = Shell_NotifyIconW(NIM_ADD, &nid);
    NOTIFYICONDATAW byGuid = nid;
    byGuid.hWnd = nullptr;
    byGuid.uID = 0;
    byGuid.uFlags = NIF_GUID | NIF_TIP;
    lstrcpynW(byGuid.szTip, L"probe", 6);
    const BOOL modified = Shell_NotifyIconW(NIM_MODIFY, &byGuid);
    const BOOL deleted = Shell_NotifyIconW(NIM_DELETE, &byGuid);
    // Whatever the GUID did, the icon goes: by window and id, as a shell without GUIDs knows it.
    Shell_NotifyIconW(NIM_DELETE, &nid);
    DestroyWindow(window);
    Note(std::string("the shell ") + (added ? "takes" : "refuses") + " an add with NIF_GUID; " +
         "a modify by the GUID alone " + (modified ? "succeeds" : "fails") + ", a delete " +
         (deleted ? "succeeds" : "fails"));
}

// A restarted shell has forgotten every icon and says so to every top-level window with the
// registered "TaskbarCreated" message; the icon comes back, by its GUID or without it. The
// shell's loss is made by deleting the icon by its window and id, as a shell knows it that
// takes no GUIDs; where it takes them the program's fallback is what shows.
void IconBackAfterShellRestart() {
    NoteShellTakesGuids();
    CleanProfile();
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "the icon shows");
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    for (int round = 1; round <= 2; ++round) {
        const std::string at = " (restart " + std::to_string(round) + ")";
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = q.view;
        nid.uID = kTrayIconId;
        Require(Shell_NotifyIconW(NIM_DELETE, &nid), "the shell forgets the icon" + at);
        Require(WaitTrayIcons(0, &icons, 5000), "the icon is gone" + at);
        PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
        Check(WaitTrayIcons(1, &icons, 5000), "the icon is back after the restart" + at);
    }
    // The icon that came back is the program's: its menu opens.
    PostTray(q.view, WM_RBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Check(menu != nullptr, "the command menu opens after the restarts");
    if (menu) {
        MenuKey(menu, VK_ESCAPE);
        Check(WaitMenuClosed(menu, 3000), "the menu closes after Esc");
    }
    ExitQmoor(q);
}

const Test kTests[] = {
    {"tray.item_menu", ItemMenu},
    {"unicode.entry_starts_and_survives_exit", UnicodeEntry},
    {"tray.command_menu", CommandMenu},
    {"tray.double_click", DoubleClick},
    {"tray.launch_messages", LaunchMessages},
    {"tray.exit_saves_table", ExitSavesTable},
    {"tray.count_beyond_slots", CountBeyondSlots},
    {"tray.menu_closes_on_click_elsewhere", MenuClosesOnClickElsewhere},
    {"tray.first_menu_memory", FirstMenuMemory},
    {"tray.exit_inside_failure_box", ExitInsideFailureBox},
    {"tray.end_session", EndSession},
    {"tray.end_session_in_menus", EndSessionInMenus},
    {"tray.icon_back_after_shell_restart", IconBackAfterShellRestart},
};
Registrar registrar(kTests);

} // namespace
