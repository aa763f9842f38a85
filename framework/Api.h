// The operating-system calls the program makes outside the framework's classes, in their
// familiar form, over the platform the application runs on.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"
#include "platform/Platform.h"

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
using HINSTANCE_ = std::uintptr_t;

// The notification-area record in its code-page form: 88 bytes on the system it was laid out
// for, which is what cbSize says; a backend hands the shell its own record.
struct NOTIFYICONDATA {
    DWORD cbSize = 0;
    qm::WinId hWnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    qm::IconId hIcon = 0;
    char szTip[64] = {};
    UINT uVersion = 0; // for NIM_SETVERSION; lies beyond the 88 bytes, in the shell's later form
    qm::Guid guidItem; // with NIF_GUID; beyond the 88 bytes too
};

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
struct NOTIFYICONIDENTIFIER {
    DWORD cbSize = sizeof(NOTIFYICONIDENTIFIER);
    qm::WinId hWnd = 0;
    UINT uID = 0;
};
// E_NOTIMPL where the shell cannot tell where the icon is (Wine's).
HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation);
HINSTANCE_ ShellExecute(qm::WinId owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCmd);
// The files of a drop (WM_DROPFILES' wParam). With index 0xFFFFFFFF the number of files;
// otherwise the length in bytes of file `index`'s path, which goes into *path when given.
using HDROP = qm::DropId;
UINT DragQueryFile(HDROP drop, UINT index, CString* path);
void DragFinish(HDROP drop);
BOOL SetForegroundWindow(qm::WinId win);
// Bit 0x8000 set while the key is down.
SHORT GetKeyState(int virtKey);
BOOL GetCursorPos(POINT* point);
UINT GetDoubleClickTime();
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
// Only SM_CXDOUBLECLK and SM_CYDOUBLECLK; 0 for any other index.
int GetSystemMetrics(int index);
DWORD GetTickCount();
// The whole area of the monitor nearest the point (MonitorFromPoint with
// MONITOR_DEFAULTTONEAREST, then GetMonitorInfo's rcMonitor).
RECT MonitorRectFromPoint(POINT pt);
// The press of a mouse button outside the popup menu that ended the last TrackPopupMenu.
BOOL GetMenuEndingPress(qm::MenuPress* press);
BOOL EndMenu();
// A system-wide hotkey for the window (qm::Platform::RegisterHotKey): ERROR_SUCCESS, or the
// error, ERROR_HOTKEY_ALREADY_REGISTERED while another program holds the combination.
LONG RegisterHotKey(qm::WinId win, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(qm::WinId win, int id);
// The theme of the popup menus shown from now on (qm::Platform::SetMenuTheme).
void SetMenuTheme(qm::MenuTheme theme);
BOOL IsHighContrastOn();
UINT RegisterWindowMessage(LPCSTR name);
constexpr DWORD MSGFLT_ALLOW = 1;
// Only MSGFLT_ALLOW is offered, and no status record.
BOOL ChangeWindowMessageFilterEx(qm::WinId win, UINT message, DWORD action, void* status);
// One running copy per user log-on (qm::Platform::ClaimInstance and what goes with it).
qm::InstanceClaim ClaimInstance(LPCSTR name, qm::WinId* running);
void PublishInstanceWindow(qm::WinId window);
// Passes this process's right to take the foreground on to the process behind `window`.
void AllowForegroundTo(qm::WinId window);
// The top-level window holding `win`, or the dialog it has open, to the front.
void BringToFront(qm::WinId win);
// Copies with the terminating zero; cut to `capacity` bytes where the record has a fixed field.
void lstrcpyn(char* dest, const CString& src, int capacity);

LONG RegCreateKeyEx(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    DWORD access, void* security, HKEY* result, DWORD* disposition);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const unsigned char* data,
                   DWORD size);
LONG RegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
// The value's type and, for the text types, its text up to the first zero character; the
// bytes as stored for the others.
LONG RegQueryValueEx(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, CString* data);
LONG RegDeleteValue(HKEY key, LPCSTR name);
LONG RegCloseKey(HKEY key);
// Whether two paths name the same file as the file system compares names: without regard to
// case, character for character otherwise.
BOOL SameFileName(const CString& a, const CString& b);

// The small-icon size (SM_CXSMICON) for the DPI of the monitor the window is on.
int GetSmallIconSize(qm::WinId win);
// The large-icon size (SM_CXICON) for the DPI of the monitor the window is on.
int GetIconSize(qm::WinId win);

// Program icons, fetched in the background (qm::Platform::FetchFileIcon): each answer comes
// later to the sink on this thread.
void FetchFileIcon(const CString& path, int size, qm::IconSink* sink, std::uint64_t ticket);
void CancelFileIcons(qm::IconSink* sink);
BOOL DeleteObject(qm::BitmapId bitmap);

// Full path of the running program file, however long.
CString GetModuleFileName();
// The text with each %NAME% of a set environment variable replaced by its value
// (qm::Platform::ExpandEnvironment); unset ones stay as written.
CString ExpandEnvironmentStrings(const CString& text);
BOOL SetEnvironmentVariable(const char* name, const CString& value);
// A file, not a folder, is there.
BOOL FileExists(const CString& path);
