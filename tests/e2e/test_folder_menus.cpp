// A folder entry as a cascading menu of what the folder holds (FolderMenus on), on the real
// program: opened with the keyboard and with the mouse, a program in it started.
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <tlhelp32.h>

namespace {

using namespace e2e;

// The visible popup menus of the process other than `except`.
HWND OtherMenu(DWORD pid, HWND except) {
    struct Find {
        DWORD pid;
        HWND except, found;
    } find{pid, except, nullptr};
    EnumWindows(
        [](HWND w, LPARAM l) -> BOOL {
            auto* f = reinterpret_cast<Find*>(l);
            wchar_t cls[16] = {};
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            GetClassNameW(w, cls, 16);
            if (owner == f->pid && w != f->except && IsWindowVisible(w) &&
                lstrcmpW(cls, L"#32768") == 0) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

HWND WaitOtherMenu(DWORD pid, HWND except, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (HWND w = OtherMenu(pid, except))
            return w;
        Sleep(5);
    }
    return nullptr;
}

void Key(WORD vk) {
    INPUT i[2] = {};
    i[0].type = i[1].type = INPUT_KEYBOARD;
    i[0].ki.wVk = i[1].ki.wVk = vk;
    i[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, i, sizeof(INPUT));
    Sleep(60);
}

void ClickAt(int x, int y) {
    SetCursorPos(x, y);
    Sleep(300);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
}

int Dpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// 開く, Sub 1, Sub 2 ĳ, notes.txt, qm marker.exe: the marker is the fifth item.
void KeyboardAndMouse() {
    // Names outside the code pages of Japan and of the West alike.
    const std::string folder = TempFolder("qm-folder 表 ü€ Ω");
    CreateDirectoryW(Wide(folder + "\\Sub 1").c_str(), nullptr);
    CreateDirectoryW(Wide(folder + "\\Sub 2 ĳ").c_str(), nullptr);
    WriteFileText(folder + "\\Sub 2 ĳ\\inner.txt", "x");
    WriteFileText(folder + "\\notes.txt", "x");
    const std::string program = folder + "\\qm marker.exe";
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(program).c_str(), FALSE),
            "marker copied to " + program);
    WriteSlots({{"Folder", folder, ""}});
    Require(WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "FolderMenus", 1), "FolderMenus set");
    Qmoor q = LaunchQmoor();
    Sleep(1500); // the entries asked whether they are folders

    PlacePointer({700, 500});
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens");
    Key(VK_DOWN);
    const auto asked = std::chrono::steady_clock::now();
    Key(VK_RIGHT);
    HWND sub = WaitOtherMenu(q.process.pid, menu, 3000);
    Require(sub != nullptr, "the folder's submenu opens with the right arrow");
    Note("submenu shown " +
         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - asked)
                            .count()) +
         " ms after the key");
    Sleep(500);
    RECT r{};
    GetWindowRect(sub, &r);
    Note("submenu " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
    Screenshot("folder-menu-" + std::to_string(Dpi()) + "dpi");
    for (int i = 0; i < 4; ++i)
        Key(VK_DOWN);
    Key(VK_RETURN);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the program in the folder started from the keyboard");
    CheckEq(lines[0].cwd, folder, "in its own folder");
    DeleteFileW(Wide(MarkerFile()).c_str());

    // The mouse: onto the entry, which opens the submenu, then a click on the fifth item.
    PostTray(q.view, WM_LBUTTONUP);
    menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens again");
    GetWindowRect(menu, &r);
    SetCursorPos(r.left + 30, r.top + (r.bottom - r.top) / 2);
    sub = WaitOtherMenu(q.process.pid, menu, 3000);
    Require(sub != nullptr, "the submenu opens under the pointer");
    Sleep(500);
    GetWindowRect(sub, &r);
    const int row = (r.bottom - r.top - 6) / 5;
    ClickAt(r.left + 40, r.top + 3 + row * 4 + row / 2);
    lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the program in the folder started with the mouse");
    CheckEq(lines[0].cwd, folder, "in its own folder");
    ExitQmoor(q);
}

// A folder of 200 files: how soon its submenu shows with its items after the right arrow.
void TwoHundredFiles() {
    const std::string folder = TempFolder("qm-folder-200");
    for (int i = 0; i < 200; ++i)
        WriteFileText(folder + "\\file " + std::to_string(i) + ".txt", "x");
    WriteSlots({{"Many", folder, ""}});
    Require(WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "FolderMenus", 1), "FolderMenus set");
    Qmoor q = LaunchQmoor();
    Sleep(1500);
    PlacePointer({700, 500});
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens");
    Key(VK_DOWN);
    INPUT right[2] = {};
    right[0].type = right[1].type = INPUT_KEYBOARD;
    right[0].ki.wVk = right[1].ki.wVk = VK_RIGHT;
    right[1].ki.dwFlags = KEYEVENTF_KEYUP;
    const auto asked = std::chrono::steady_clock::now();
    SendInput(2, right, sizeof(INPUT));
    HWND sub = nullptr;
    while (sub == nullptr && std::chrono::steady_clock::now() - asked < std::chrono::seconds(3))
        sub = OtherMenu(q.process.pid, menu);
    Require(sub != nullptr, "the submenu opens");
    const auto shown = std::chrono::steady_clock::now();
    RECT first{}, later{};
    GetWindowRect(sub, &first);
    Sleep(1000);
    GetWindowRect(sub, &later);
    Note("200 files: submenu shown " +
         std::to_string(
             std::chrono::duration_cast<std::chrono::milliseconds>(shown - asked).count()) +
         " ms after the key, " + std::to_string(first.bottom - first.top) + " px tall, " +
         std::to_string(later.bottom - later.top) + " px a second later");
    Screenshot("folder-menu-200-" + std::to_string(Dpi()) + "dpi");
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    ExitQmoor(q);
}

// The threads of the process `pid`.
std::vector<DWORD> ThreadsOf(DWORD pid) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == pid)
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

void SuspendThreads(const std::vector<DWORD>& ids, bool suspend) {
    for (DWORD id : ids) {
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
        if (thread) {
            suspend ? SuspendThread(thread) : ResumeThread(thread);
            CloseHandle(thread);
        }
    }
}

// A folder that takes longer to read than the opening waits for, made so by holding the
// program's reading threads: the submenu shows "(読み込み中…)", and opens again with its items
// once they have come, or with "(開けません)" after 3 s; closed before that, it stays closed.
void SlowFolder() {
    const std::string folder = TempFolder("qm-folder-slow");
    for (int i = 0; i < 30; ++i)
        WriteFileText(folder + "\\f" + std::to_string(i) + ".txt", "");
    WriteSlots({{"Slow", folder, ""}, {"Tool", HelperExe("qmmarker.exe"), ""}});
    Require(WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "FolderMenus", 1), "FolderMenus set");
    Qmoor q = LaunchQmoor();
    Sleep(1500);
    PlacePointer({700, 500});
    const std::vector<DWORD> before = ThreadsOf(q.process.pid);
    // The first opening starts the reading thread.
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens");
    Key(VK_DOWN);
    Key(VK_RIGHT);
    Require(WaitOtherMenu(q.process.pid, menu, 3000) != nullptr, "the submenu opens");
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    Sleep(300);
    std::vector<DWORD> readers;
    for (DWORD id : ThreadsOf(q.process.pid))
        if (std::find(before.begin(), before.end(), id) == before.end())
            readers.push_back(id);
    Require(!readers.empty(), "a thread reads the folders");

    const struct {
        int holdMs;
        bool closeFirst;
        const char* what;
    } rounds[] = {
        {1000, false, "answered after a second"},
        {4000, false, "not answered in time"},
        {1000, true, "closed before the answer"},
    };
    for (const auto& round : rounds) {
        SuspendThreads(readers, true);
        PostTray(q.view, WM_LBUTTONUP);
        menu = WaitForMenu(q.process, 5000);
        Require(menu != nullptr, "the item menu opens");
        Key(VK_DOWN);
        Key(VK_RIGHT);
        HWND sub = WaitOtherMenu(q.process.pid, menu, 3000);
        Require(sub != nullptr, "the submenu opens");
        RECT first{};
        GetWindowRect(sub, &first);
        if (round.closeFirst)
            Key(VK_LEFT);
        Sleep(round.holdMs);
        SuspendThreads(readers, false);
        Sleep(1000);
        HWND now = OtherMenu(q.process.pid, menu);
        if (round.closeFirst) {
            Check(now == nullptr, std::string(round.what) + ": the submenu stays closed");
        } else {
            Require(now != nullptr, std::string(round.what) + ": the submenu is open");
            RECT later{};
            GetWindowRect(now, &later);
            Note(std::string(round.what) + ": " + std::to_string(first.bottom - first.top) +
                 " px tall at first, " + std::to_string(later.bottom - later.top) + " px after");
            if (round.holdMs < 3000)
                Check(later.bottom - later.top > 5 * (first.bottom - first.top),
                      std::string(round.what) + ": laid out again with its items");
            Screenshot("folder-menu-slow-" + std::to_string(round.holdMs) + "-" +
                       std::to_string(Dpi()) + "dpi");
            Key(VK_ESCAPE);
        }
        Key(VK_ESCAPE);
        Sleep(300);
    }
    ExitQmoor(q);
}

const Test kTests[] = {
    {"unicode.folders_keyboard_and_mouse", KeyboardAndMouse},
    {"folders.two_hundred_files", TwoHundredFiles},
    {"folders.slow_folder", SlowFolder},
};
const Registrar registrar(kTests);

} // namespace
