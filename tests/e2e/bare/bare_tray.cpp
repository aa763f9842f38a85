// A hidden window with a tray icon and a one-item popup menu: the least a tray program does.
// It shows what the notification area and popup menus look like under the test display, and
// is the reference for qmoor.exe's figures. Exit code 2 says the shell refused the icon.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr UINT kExitCommand = 57665;
constexpr UINT kTrayMessage = 800;
constexpr UINT kIconId = 1;

HMENU popup = nullptr;

// With QM_MARKS naming a file, the same marks as qmoor.exe's at the same moments (start, the
// call to the shell, the icon added, the loop), so that the two starts can be laid side by side.
HANDLE marks = nullptr;
ULONGLONG created = 0;

ULONGLONG Ticks(const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void Mark(const char* name) {
    if (!marks)
        return;
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    char line[64];
    const int len =
        wsprintfA(line, "%.32s %u\n", name, static_cast<unsigned>((Ticks(now) - created) / 10));
    DWORD written = 0;
    WriteFile(marks, line, static_cast<DWORD>(len), &written, nullptr);
}

void StartMarks() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"QM_MARKS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    marks = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME c, e, k, u;
    if (marks == INVALID_HANDLE_VALUE || !GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u)) {
        marks = nullptr;
        return;
    }
    created = Ticks(c);
    Mark("start");
}

LRESULT CALLBACK TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kTrayMessage:
        if (lParam == WM_RBUTTONUP) {
            POINT at;
            GetCursorPos(&at);
            // Without it the menu does not close when the user clicks elsewhere.
            SetForegroundWindow(window);
            TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
            PostMessageW(window, WM_NULL, 0, 0);
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kExitCommand) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    StartMarks();
    WNDCLASSW trayClass{};
    trayClass.lpfnWndProc = TrayProc;
    trayClass.hInstance = instance;
    trayClass.lpszClassName = L"BareTray";
    if (!RegisterClassW(&trayClass))
        return 1;
    HWND window = CreateWindowExW(0, L"BareTray", L"Bare tray", WS_CAPTION, CW_USEDEFAULT, 0,
                                  CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, kExitCommand, L"終了(&X)");

    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = kIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = kTrayMessage;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(icon.szTip, L"bare tray", ARRAYSIZE(icon.szTip));
    Mark("icon-add");
    bool added = Shell_NotifyIconW(NIM_ADD, &icon);
    Mark("icon");
    Mark("loop");

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (added)
        Shell_NotifyIconW(NIM_DELETE, &icon);
    DestroyMenu(popup);
    return added ? static_cast<int>(msg.wParam) : 2;
}
