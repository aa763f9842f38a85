// The least a program with a hidden frame does: a captioned frame that is never shown, a
// child view, a Ctrl+E accelerator for exit, and a message loop. Startup times and memory of
// qmoor.exe are read against this one.
#include <windows.h>

namespace {

constexpr UINT kExitCommand = 57665;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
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
    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hInstance = instance;
    frameClass.lpszClassName = L"BareFrame";
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = DefWindowProcW;
    viewClass.hInstance = instance;
    viewClass.lpszClassName = L"BareView";
    if (!RegisterClassW(&frameClass) || !RegisterClassW(&viewClass))
        return 1;
    HWND frame = CreateWindowExW(0, L"BareFrame", L"Bare", WS_CAPTION, CW_USEDEFAULT, 0,
                                 CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!frame || !CreateWindowExW(0, L"BareView", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame,
                                   nullptr, instance, nullptr))
        return 1;
    ACCEL exit = {FVIRTKEY | FCONTROL, 'E', kExitCommand};
    HACCEL accelerators = CreateAcceleratorTableW(&exit, 1);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        bool forFrame = msg.hwnd == frame || IsChild(frame, msg.hwnd);
        if (forFrame && TranslateAcceleratorW(frame, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyAcceleratorTable(accelerators);
    return static_cast<int>(msg.wParam);
}
