// Stands in for a Quillmoor that does not end when asked: a hidden frame of the program's class
// and title that ignores the exit command. With "close" it still ends on WM_CLOSE; with "never"
// it ignores that too, and only ends when its process is ended.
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
