// Another program that holds a hotkey, for the tests: qmhotkey.exe MODIFIERS VK [SECONDS], the
// numbers in hex as RegisterHotKey takes them. Its hidden window is titled "qmhotkey held 0"
// once the combination is its own (the number counts the WM_HOTKEYs it has heard since), or
// "qmhotkey refused ERROR" when RegisterHotKey failed. It ends on WM_CLOSE, or after SECONDS
// (60 unless given).
#include <windows.h>

#include <cwchar>
#include <cstdlib>

namespace {

int g_heard = 0;

void Title(HWND window, const wchar_t* what, unsigned long number) {
    wchar_t text[64];
    swprintf(text, 64, L"qmhotkey %ls %lu", what, number);
    SetWindowTextW(window, text);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_HOTKEY)
        Title(window, L"held", static_cast<unsigned long>(++g_heard));
    if (message == WM_TIMER || message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    const UINT modifiers = static_cast<UINT>(wcstoul(argv[1], nullptr, 16));
    const UINT vk = static_cast<UINT>(wcstoul(argv[2], nullptr, 16));
    const UINT seconds = argc > 3 ? static_cast<UINT>(wcstoul(argv[3], nullptr, 10)) : 60;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"QmHotKey";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(L"QmHotKey", L"qmhotkey", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, instance, nullptr);
    if (!window)
        return 3;
    if (RegisterHotKey(window, 1, modifiers, vk))
        Title(window, L"held", 0);
    else
        Title(window, L"refused", GetLastError());
    SetTimer(window, 1, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
