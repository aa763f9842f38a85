// Stands in for a Quillmoor that does not end when asked: a hidden frame of the program's class
// and title that ignores the exit command. With "close" it still ends on WM_CLOSE; with "never"
// it ignores that too, and only ends when its process is ended. With "lock PATH" it shows no
// window and holds the file PATH open without sharing its deletion, as a virus scanner or a
// backup might, until its process is ended; once it holds it, it makes the file that the
// environment variable QM_HOLDOUT_HELD names, if any.
#include <windows.h>

namespace {

constexpr UINT kIdAppExit = 57665;
bool g_closes = false;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdAppExit)
            return 0;
        break;
    case WM_CLOSE:
        if (g_closes)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    if (wcsncmp(commandLine, L"lock ", 5) == 0) {
        // The path comes in quotes when it has a blank.
        wchar_t* path = commandLine + 5;
        const size_t n = wcslen(path);
        if (n >= 2 && path[0] == L'"' && path[n - 1] == L'"') {
            path[n - 1] = L'\0';
            ++path;
        }
        if (CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) ==
            INVALID_HANDLE_VALUE)
            return 1;
        // The file named by QM_HOLDOUT_HELD, when set, tells the test that the lock is taken:
        // the process runs well before it has opened the file.
        wchar_t held[MAX_PATH];
        const DWORD heldSize = GetEnvironmentVariableW(L"QM_HOLDOUT_HELD", held, MAX_PATH);
        if (heldSize > 0 && heldSize < MAX_PATH)
            CloseHandle(CreateFileW(held, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        Sleep(INFINITE);
    }
    g_closes = lstrcmpW(commandLine, L"close") == 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"QuillmoorFrame";
    if (!RegisterClassW(&wc) ||
        !CreateWindowExW(0, wc.lpszClassName, L"Quillmoor", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, instance, nullptr))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
