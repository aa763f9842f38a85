// What the files of the Win32 backend share: the casts between the platform's handles and the
// system's, the conversions of texts, the program's own module, and the libraries loaded on
// first use. Nothing outside platform/win32 includes it.
#pragma once

#include "platform/win32/WinApi.h"

#include "platform/win32/SystemLibrary.h"

#include "platform/Platform.h"
#include "platform/Utf.h"

#include <cwchar>
#include <optional>
#include <string>

namespace qm {

// Atom of the system's dialog class: dialogs and property pages both belong to it.
constexpr ULONG_PTR kDialogClassAtom = 0x8002;

template <class H> H As(Handle h) {
    return reinterpret_cast<H>(h);
}
template <class H> Handle Id(H h) {
    return reinterpret_cast<Handle>(h);
}

// WaitForSingleObject, by the wait the program imports anyway: no input ends it (no wake mask).
inline DWORD WaitFor(HANDLE object, DWORD ms) {
    return MsgWaitForMultipleObjects(1, &object, FALSE, ms, 0);
}

inline HINSTANCE Exe() {
    return GetModuleHandleW(nullptr);
}

// What GetCurrentProcess returns: the pseudo-handle of the process itself, the constant -1 on
// every Windows (the token's pseudo-handle, -4, is of the same kind).
inline HANDLE ThisProcess() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

// Whether the window is minimized, which is what IsIconic tells: its WS_MINIMIZE style.
inline bool Minimized(HWND window) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE) != 0;
}

// Whether the window takes input, which is what IsWindowEnabled tells: no WS_DISABLED style. A
// window that is not there is not (it has no style at all, where every real window has some).
inline bool Enabled(HWND window) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    return style != 0 && (style & WS_DISABLED) == 0;
}

// An icon of the program's resources at the system's icon size, loaded once and shared, as
// LoadIconW loads it.
inline HICON ProgramIcon(unsigned id) {
    return static_cast<HICON>(
        LoadImageW(Exe(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// The program's texts are UTF-8 whatever the ANSI code page is; the system's are UTF-16.
// Both conversions take explicit lengths, so an embedded zero (a REG_SZ's terminator, the
// separators of a filter) is converted like any other character.
inline std::wstring Widen(const char* text, std::size_t size) {
    return Utf8ToUtf16<wchar_t>(text, size);
}

inline std::wstring Widen(const std::string& text) {
    return Widen(text.data(), text.size());
}

inline std::string Narrow(const wchar_t* text, std::size_t size) {
    return Utf16ToUtf8(text, size);
}

inline std::string Narrow(const std::wstring& text) {
    return Narrow(text.data(), text.size());
}
inline std::string Narrow(const wchar_t* text) {
    return Narrow(text, wcslen(text));
}

// Null for "not given", so the API applies its own default; an empty text is still a text.
inline const wchar_t* OrNull(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

inline std::optional<std::wstring> Widen(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return Widen(*text);
}

inline ScreenRect ToScreen(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// ---- libraries loaded on first use -------------------------------------------------------

// The common controls, the common dialogs and COM serve the sheets, the dialogs and the
// commands the user starts. A tray program spends most of its life showing none of them, and
// as imports they would be loaded (and their classes registered) on every start, before the
// frame exists. So each is loaded when first wanted and then kept for the life of the process,
// from the system folder (SystemLibrary.h).

// Loaded from the GUI thread while the exe's own activation context is active, so the
// manifest decides which comctl32 comes: version 6, as it would have been for an import.
// Everything that makes windows of the system's controls (dialogs, sheets, message boxes)
// calls this first: user32 might fetch the versioned classes on its own when a dialog asks
// for them, but whether it does is the system's business, so it is not left to chance.
inline HMODULE CommonControls() {
    static const HMODULE module = [] {
        const HMODULE loaded = SystemLibrary(L"comctl32.dll");
        if (const auto init =
                Proc<decltype(&InitCommonControlsEx)>(loaded, "InitCommonControlsEx")) {
            INITCOMMONCONTROLSEX icc{};
            icc.dwSize = sizeof(icc);
            icc.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
            init(&icc);
        }
        return loaded;
    }();
    return module;
}

inline HMODULE CommonDialogs() {
    static const HMODULE module = SystemLibrary(L"comdlg32.dll");
    return module;
}

inline HMODULE Com() {
    static const HMODULE module = SystemLibrary(L"ole32.dll");
    return module;
}

// ---- the tray icon's anchor (Shell.cpp) ---------------------------------------------------

// Notes a callback of the program's tray icon: where it came from, for the sheet's monitor.
void NoteTrayCallback(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// The monitor that the settings sheet opens on.
HMONITOR SheetMonitor();

// ---- popup menus (Menus.cpp) ----------------------------------------------------------------

// What the owner of a popup menu answered to WM_MENUCHAR, seen before the menu's loop takes it.
void MenuCharAnswered(HWND owner, LPARAM menu, LRESULT answer);

} // namespace qm
