// One running copy per user log-on, on the real program: a second start hands over to the
// running copy and ends, and the running copy shows its settings sheet in front.
#include "harness.h"

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace e2e;

constexpr UINT kPropertyCommand = 57666;
// As the program names them.
constexpr wchar_t kInstanceName[] = L"Quillmoor.Instance";
constexpr wchar_t kComeForwardMessage[] = L"Quillmoor.ComeForward";

int CountProcesses(const wchar_t* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        count += lstrcmpiW(entry.szExeFile, exeName) == 0;
    CloseHandle(snapshot);
    return count;
}

int CountFrames() {
    int count = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"QuillmoorFrame", nullptr); w;
         w = FindWindowExW(nullptr, w, L"QuillmoorFrame", nullptr))
        ++count;
    return count;
}

int CountSheets(const Process& process) {
    int count = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr))
        count += ProcessOf(w) == process.pid && IsWindowVisible(w) && IsSheet(w);
    return count;
}

bool WaitForeground(HWND want, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    while (GetForegroundWindow() != want) {
        if (TimeNowMs() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

// Every value of the profile, as text.
std::map<std::string, std::string> Profile() {
    std::map<std::string, std::string> values;
    for (const char* name : {"Count", "DoubleClick", "AutoPropertyRun"}) {
        if (auto v = ReadRegDword(HKEY_CURRENT_USER, kProfileKey, name))
            values[name] = std::to_string(*v);
    }
    for (int i = 0; i < 4; ++i) {
        for (const char* field : {"Name", "File", "Folder"}) {
            const std::string name = field + std::to_string(i);
            if (auto v = ReadRegString(HKEY_CURRENT_USER, kProfileKey, name))
                values[name] = *v;
        }
    }
    return values;
}

// The autostart value, wherever the program writes it.
std::optional<std::string> Autostart() {
    if (auto v = ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue))
        return v;
    return ReadRegString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
}

// Another program in front, as when the user clicks a shortcut in Explorer.
HWND CoverWithAnotherProgram() {
    Process notepad = StartProgram("C:\\windows\\system32\\notepad.exe");
    HWND cover = WaitForWindow(notepad.pid, IsWindowVisible, 10000);
    Require(cover != nullptr, "another program's window shown");
    SetForegroundWindow(cover);
    Require(WaitForeground(cover, 3000), "the other program has the foreground");
    return cover;
}

// Starts qmoor.exe again; it must end by itself with 0, having left nothing behind.
void SecondStartEnds(const std::string& what) {
    Process second = StartQmoor();
    auto code = WaitProcessExit(second, 10000);
    Require(code.has_value(), "the second start ends by itself, " + what);
    CheckEq(*code, 0, "the second start's exit code, " + what);
    CheckEq(CountFrames(), 1, "one hidden frame, " + what);
    CheckEq(CountProcesses(L"qmoor.exe"), 1, "one qmoor.exe process left, " + what);
}

void SecondStartShowsTheSheet() {
    WriteNumberedEntries(3);
    Qmoor q = LaunchQmoor();
    const auto profile = Profile();
    DeleteRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    CoverWithAnotherProgram();
    Sleep(500); // the taskbar settles
    const TrayCapture before = CaptureNotificationArea();

    const double start = TimeNowMs();
    SecondStartEnds("sheet closed");
    Note("second start ended after " + std::to_string(static_cast<int>(TimeNowMs() - start)) +
         " ms");
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "the running copy shows its settings sheet");
    Check(WaitForeground(sheet, 3000), "the sheet is in front");
    Sleep(300);
    Screenshot("instance-second-start");
    Check(Autostart().has_value(), "the second start wrote its autostart value");
    Check(Profile() == profile, "the profile is as it was");
    const TrayCapture after = CaptureNotificationArea();
    Check(!before.pixels.empty() && before.pixels == after.pixels,
          "the notification area shows the one icon it showed before");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// A sheet already open comes to the front: on a second start, and on the settings command;
// no second sheet opens.
void OpenSheetComesForward() {
    Qmoor q = LaunchQmoor();
    PostCommand(q.frame, kPropertyCommand);
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "the settings sheet opens");
    HWND cover = CoverWithAnotherProgram();
    SecondStartEnds("sheet open");
    Check(WaitForeground(sheet, 3000), "a second start brings the open sheet to the front");
    CheckEq(CountSheets(q.process), 1, "one sheet after the second start");

    SetForegroundWindow(cover);
    Require(WaitForeground(cover, 3000), "the other program in front again");
    PostCommand(q.frame, kPropertyCommand);
    Check(WaitForeground(sheet, 3000), "the settings command brings the open sheet to the front");
    CheckEq(CountSheets(q.process), 1, "one sheet after the settings command");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// The sheet that the start-up option opens runs before the frame is the main window.
void StartUpSheetComesForward() {
    WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "AutoPropertyRun", 1);
    Process first = StartQmoor();
    HWND sheet = WaitForDialog(first, 10000, IsSheet);
    Require(sheet != nullptr, "the sheet opens at start-up");
    CoverWithAnotherProgram();
    SecondStartEnds("start-up sheet open");
    Check(WaitForeground(sheet, 3000), "a second start brings the start-up sheet to the front");
    CheckEq(CountSheets(first), 1, "one sheet");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    Qmoor q;
    q.process = first;
    q.frame = WaitForFrame(first);
    Require(q.frame != nullptr, "start-up goes on after the sheet");
    ExitQmoor(q);
}

// A second start while a tray menu is open: the menu closes, then the sheet opens in front; a
// sheet opened inside the menu's loop would stand beside a menu that stays up.
void MenuOpenClosesFirst() {
    Qmoor q = LaunchQmoor();
    PostTray(q.view, WM_RBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the command menu opens");
    SecondStartEnds("command menu open");
    Check(WaitMenuClosed(menu, 3000), "the menu closes");
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "the sheet opens after the menu");
    Check(WaitForeground(sheet, 3000), "the sheet is in front");
    Check(!IsWindow(menu) || !IsWindowVisible(menu), "no menu beside the sheet");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

constexpr int kMenuEntries = 8;

// Entries that start the marker program.
void WriteMarkerEntries() {
    const std::string marker = HelperExe("qmmarker.exe");
    std::vector<Slot> slots;
    for (int i = 0; i < kMenuEntries; ++i)
        slots.push_back({"entry " + std::to_string(i), marker, DirectoryOf(marker)});
    WriteSlots(slots);
}

// Menu items cannot be read from another process under Wine: the item menu's eight entries
// make it much taller than the command menu's three items.
int MenuRows(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    return (r.bottom - r.top) / GetSystemMetrics(SM_CYMENU);
}

std::string RectText(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// The menu's top right corner at the pointer, as the program anchors it.
bool AtPointer(HWND menu, POINT pointer) {
    RECT r{};
    GetWindowRect(menu, &r);
    return std::abs(r.right - pointer.x) <= 3 && std::abs(r.top - pointer.y) <= 3;
}

// Down and Enter from the real keyboard start the first entry: the keyboard is in the menu.
void FirstEntryFromTheKeyboard(HWND menu, const std::string& what) {
    KeyInput(VK_DOWN);
    KeyInput(VK_RETURN);
    Check(WaitMenuClosed(menu, 3000), "Enter closes the menu, " + what);
    const double deadline = TimeNowMs() + 5000;
    while (ReadMarker().empty() && TimeNowMs() < deadline)
        Sleep(20);
    CheckEq(ReadMarker().size(), 1, "Down, Enter on the real keyboard started an entry, " + what);
}

// `qmoor.exe /menu` while a copy runs, from a shortcut set to "Run: minimized" while another
// program is in front: the second start ends with 0, and the running copy shows its item menu at
// the pointer, in front, with the keyboard in it; a plain second start afterwards still opens
// the sheet.
void MenuSwitchShowsTheRunningCopysMenu() {
    WriteMarkerEntries();
    Qmoor q = LaunchQmoor();
    CoverWithAnotherProgram();
    Sleep(300);
    const POINT pointer{600, 300};
    const struct {
        const char* args;
        int show;
    } starts[] = {{"/menu", SW_SHOWMINNOACTIVE}, {"-MENU", -1}};
    for (const auto& start : starts) {
        const std::string what = std::string(start.args) +
                                 (start.show >= 0 ? ", started minimized" : ", started plainly");
        PlacePointer(pointer);
        Process second = StartQmoor(start.args, "", start.show);
        auto code = WaitProcessExit(second, 10000);
        Require(code.has_value(), "the second start ends by itself, " + what);
        CheckEq(*code, 0, "the second start's exit code, " + what);
        CheckEq(CountFrames(), 1, "one hidden frame, " + what);
        HWND menu = WaitForMenu(q.process, 5000);
        Require(menu != nullptr, "the running copy shows a menu, " + what);
        Sleep(200);
        if (start.show >= 0)
            Screenshot("instance-menu-switch");
        Check(MenuRows(menu) > 6,
              "the item menu, " + std::to_string(MenuRows(menu)) + " rows high, " + what);
        Check(AtPointer(menu, pointer), "the menu at the pointer: " + RectText(menu) + ", " + what);
        Check(GetForegroundWindow() == q.frame, "the running copy in front, " + what);
        CheckEq(CountSheets(q.process), 0, "no sheet, " + what);
        FirstEntryFromTheKeyboard(menu, what);
        DeleteFileW(Wide(MarkerFile()).c_str());
        CoverWithAnotherProgram();
    }
    SecondStartEnds("after the menu");
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "a start without /menu still shows the settings sheet");
    Check(WaitForeground(sheet, 3000), "the sheet is in front");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// `qmoor.exe /menu` with no copy running: the program starts as usual, and its menu shows once
// the icon is up; with an empty list it is the command menu. A shortcut's "Run: minimized"
// shows no frame.
void MenuSwitchOnTheFirstStart() {
    for (bool empty : {false, true}) {
        const std::string what = empty ? "empty list" : "eight entries, started minimized";
        CleanProfile();
        if (!empty)
            WriteMarkerEntries();
        const POINT pointer{500, 260};
        PlacePointer(pointer);
        Process first = StartQmoor("/Menu", "", empty ? -1 : SW_SHOWMINNOACTIVE);
        HWND menu = WaitForMenu(first, 10000);
        Require(menu != nullptr, "the menu shows after the start, " + what);
        Check(!TrayIconCentres().empty(), "the icon is up while the menu shows, " + what);
        Check(IsRunning(first), "the first start runs on, " + what);
        Sleep(200);
        Screenshot(empty ? "instance-menu-switch-first-empty" : "instance-menu-switch-first");
        Check(AtPointer(menu, pointer), "the menu at the pointer: " + RectText(menu) + ", " + what);
        Qmoor q;
        q.process = first;
        q.frame = WaitForFrame(first);
        Require(q.frame != nullptr, "the frame is there, " + what);
        Check(GetForegroundWindow() == q.frame, "the program in front, " + what);
        Check(!IsWindowVisible(q.frame), "the frame stays hidden, " + what);
        if (empty) {
            Check(MenuRows(menu) <= 4,
                  "the command menu, " + std::to_string(MenuRows(menu)) + " rows high, " + what);
            KeyInput(VK_ESCAPE);
            Check(WaitMenuClosed(menu, 3000), "Esc on the real keyboard closes the menu, " + what);
        } else {
            Check(MenuRows(menu) > 6,
                  "the item menu, " + std::to_string(MenuRows(menu)) + " rows high, " + what);
            FirstEntryFromTheKeyboard(menu, what);
        }
        ExitQmoor(q);
    }
}

std::wstring UserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

// Someone else made the object under our name first, publishing a window of his: the program
// starts as usual and never sends its request there. Wine lets any owner be set, so Everyone
// (S-1-1-0) stands in for the other user; on Windows only an administrator could do that.
void SquattedName() {
    const std::wstring name = std::wstring(L"Local\\") + kInstanceName + L"." + UserSid();
    const struct {
        const char* what;
        const wchar_t* security;
    } squatters[] = {
        {"open to everyone", L"O:WDD:P(A;;GA;;;WD)"},
        {"closed to us", L"O:WDD:P"},
    };
    const UINT comeForward = RegisterWindowMessageW(kComeForwardMessage);
    for (const auto& squatter : squatters) {
        const std::string what = std::string("a squatted name ") + squatter.what;
        HWND bait = CreateWindowExW(0, L"STATIC", L"bait", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
        PSECURITY_DESCRIPTOR sd = nullptr;
        Require(ConvertStringSecurityDescriptorToSecurityDescriptorW(squatter.security,
                                                                     SDDL_REVISION_1, &sd, nullptr),
                "security descriptor, " + what);
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        HANDLE mapping =
            CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 16, name.c_str());
        LocalFree(sd);
        Require(mapping != nullptr && GetLastError() != ERROR_ALREADY_EXISTS,
                "the name taken first, " + what);
        // What a running copy publishes: its process and its window.
        if (auto* record = static_cast<LONG64*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 16))) {
            record[0] = GetCurrentProcessId();
            record[1] = reinterpret_cast<LONG_PTR>(bait);
            UnmapViewOfFile(record);
        }
        Qmoor q = LaunchQmoor();
        Sleep(300);
        MSG msg;
        Check(!PeekMessageW(&msg, bait, comeForward, comeForward, PM_REMOVE),
              "no request sent to the squatter's window, " + what);
        Check(WaitForDialog(q.process, 300, IsSheet) == nullptr, "no sheet, " + what);
        ExitQmoor(q);
        CloseHandle(mapping);
        DestroyWindow(bait);
    }
}

const Test kTests[] = {
    {"instance.second_start", SecondStartShowsTheSheet},
    {"instance.open_sheet_forward", OpenSheetComesForward},
    {"instance.startup_sheet_forward", StartUpSheetComesForward},
    {"instance.menu_open_closes_first", MenuOpenClosesFirst},
    {"instance.menu_switch", MenuSwitchShowsTheRunningCopysMenu},
    {"instance.menu_switch_first_start", MenuSwitchOnTheFirstStart},
    {"instance.squatted_name", SquattedName},
};
Registrar registrar(kTests);

} // namespace
