#include "framework/Api.h"

#include "framework/WinApp.h"

#include <cstring>

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
    qm::TrayIcon icon;
    icon.recordSize = data->cbSize;
    icon.window = data->hWnd;
    icon.id = data->uID;
    icon.flags = data->uFlags;
    icon.callbackMessage = data->uCallbackMessage;
    icon.icon = data->hIcon;
    icon.tip.assign(data->szTip, strnlen(data->szTip, sizeof data->szTip));
    icon.version = data->uVersion;
    icon.guid = data->guidItem;
    return AfxOs().NotifyIcon(message, icon) ? TRUE : FALSE;
}

namespace {
// Keeps a null pointer apart from an empty text: null gives nullopt, while "" gives an optional
// holding an empty string.
std::optional<std::string> Opt(LPCSTR s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}
} // namespace

HINSTANCE_ ShellExecute(qm::WinId owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCmd) {
    return AfxOs().ShellExecute(owner, Opt(operation), file ? file : "", Opt(parameters),
                                Opt(directory), showCmd);
}

UINT DragQueryFile(HDROP drop, UINT index, CString* path) {
    // The counting index is tested before the index is used as a file number; *path is left
    // untouched in this case.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(AfxOs().DroppedFileCount(drop));
    std::optional<std::string> file = AfxOs().DroppedFile(drop, index);
    if (!file)
        return 0;
    // Taken before the move below, after which the size of *file can no longer be relied on.
    const auto length = static_cast<UINT>(file->size());
    if (path)
        *path = CString(std::move(*file));
    return length;
}

void DragFinish(HDROP drop) {
    AfxOs().FinishDrop(drop);
}

BOOL SetForegroundWindow(qm::WinId win) {
    return AfxOs().SetForegroundWindow(win) ? TRUE : FALSE;
}

SHORT GetKeyState(int virtKey) {
    // As a SHORT, 0x8000 is negative, so callers may test the sign or mask the bit. The low bit,
    // which Win32 uses for the toggle state, stays 0.
    return AfxOs().KeyDown(static_cast<unsigned>(virtKey)) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* point) {
    // The zeros are what the caller gets when the platform fails without writing a position, since
    // *point is filled either way.
    int x = 0, y = 0;
    const bool ok = AfxOs().GetCursorPos(&x, &y);
    point->x = x;
    point->y = y;
    return ok ? TRUE : FALSE;
}

UINT GetDoubleClickTime() {
    return AfxOs().DoubleClickTime();
}

int GetSystemMetrics(int index) {
    if (index != SM_CXDOUBLECLK && index != SM_CYDOUBLECLK)
        return 0;
    int cx = 0, cy = 0;
    AfxOs().DoubleClickSize(&cx, &cy);
    return index == SM_CXDOUBLECLK ? cx : cy;
}

DWORD GetTickCount() {
    return AfxOs().TickCount();
}

RECT MonitorRectFromPoint(POINT pt) {
    const qm::ScreenRect r = AfxOs().MonitorArea(pt.x, pt.y);
    RECT area;
    area.left = r.left;
    area.top = r.top;
    area.right = r.right;
    area.bottom = r.bottom;
    return area;
}

HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation) {
    qm::ScreenRect r;
    if (!AfxOs().NotifyIconRect(identifier->hWnd, identifier->uID, &r))
        return E_NOTIMPL;
    iconLocation->left = r.left;
    iconLocation->top = r.top;
    iconLocation->right = r.right;
    iconLocation->bottom = r.bottom;
    return S_OK;
}

BOOL GetMenuEndingPress(qm::MenuPress* press) {
    return AfxOs().MenuEndingPress(press) ? TRUE : FALSE;
}

BOOL EndMenu() {
    return AfxOs().EndMenu() ? TRUE : FALSE;
}

LONG RegisterHotKey(qm::WinId win, int id, UINT modifiers, UINT vk) {
    return AfxOs().RegisterHotKey(win, id, modifiers, vk);
}

BOOL UnregisterHotKey(qm::WinId win, int id) {
    return AfxOs().UnregisterHotKey(win, id) ? TRUE : FALSE;
}

void SetMenuTheme(qm::MenuTheme theme) {
    AfxOs().SetMenuTheme(theme);
}

BOOL IsHighContrastOn() {
    return AfxOs().HighContrast() ? TRUE : FALSE;
}

UINT RegisterWindowMessage(LPCSTR name) {
    return AfxOs().RegisterWindowMessage(name);
}

qm::InstanceClaim ClaimInstance(LPCSTR name, qm::WinId* running) {
    return AfxOs().ClaimInstance(name, running);
}

void PublishInstanceWindow(qm::WinId window) {
    AfxOs().PublishInstanceWindow(window);
}

void AllowForegroundTo(qm::WinId window) {
    AfxOs().AllowForegroundTo(window);
}

void BringToFront(qm::WinId win) {
    AfxOs().BringToFront(win);
}

BOOL ChangeWindowMessageFilterEx(qm::WinId win, UINT message, DWORD action, void* status) {
    (void)status;
    if (action != MSGFLT_ALLOW)
        return FALSE;
    AfxOs().AllowMessageFromShell(win, message);
    return TRUE;
}

void lstrcpyn(char* dest, const CString& src, int capacity) {
    // With no room even for the terminating zero, dest is left untouched.
    if (capacity <= 0)
        return;
    // Cut on a character boundary so a character is never split.
    const std::string& s = src.str();
    // One byte is held back for the zero. With capacity 4 and the four bytes of "abé", the limit
    // is 3, which falls inside the two-byte é, so n is 2 and dest becomes "ab" plus the zero.
    const size_t n = Utf8PrefixLength(s, static_cast<size_t>(capacity - 1));
    std::memcpy(dest, s.data(), n);
    dest[n] = '\0';
}

namespace {
// On false, *root is not written, so callers must return before using it.
bool RootOf(HKEY key, qm::RegRoot* root) {
    if (key == HKEY_CURRENT_USER)
        *root = qm::RegRoot::CurrentUser;
    else if (key == HKEY_LOCAL_MACHINE)
        *root = qm::RegRoot::LocalMachine;
    else
        return false;
    return true;
}
} // namespace

LONG RegCreateKeyEx(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    DWORD access, void* security, HKEY* result, DWORD* disposition) {
    (void)reserved, (void)keyClass, (void)options, (void)security;
    qm::RegRoot r;
    if (!RootOf(root, &r))
        return 6; // ERROR_INVALID_HANDLE: only the predefined roots are opened by path
    qm::KeyId key = 0;
    const long rc = AfxOs().RegCreateKey(r, subKey ? subKey : "", access, &key);
    // A failed call stores 0, so the caller does not go on with an old handle.
    if (result)
        *result = rc == ERROR_SUCCESS ? key : 0;
    if (disposition)
        *disposition = 0;
    return static_cast<LONG>(rc);
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const unsigned char* data,
                   DWORD size) {
    (void)reserved;
    // Built from the explicit size, so zero bytes inside binary or multi-string data are kept. A
    // text's terminating zero is stored only if the caller counted it in size.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return static_cast<LONG>(AfxOs().RegSetValue(key, name ? name : "", type, bytes));
}

LONG RegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD options, DWORD access, HKEY* result) {
    (void)options;
    qm::RegRoot r;
    if (!RootOf(root, &r))
        return 6; // ERROR_INVALID_HANDLE
    qm::KeyId key = 0;
    const long rc = AfxOs().RegOpenKey(r, subKey ? subKey : "", access, &key);
    if (result)
        *result = rc == ERROR_SUCCESS ? key : 0;
    return static_cast<LONG>(rc);
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, CString* data) {
    (void)reserved;
    qm::RegValue value;
    const long rc = AfxOs().RegQueryValue(key, name ? name : "", &value);
    // On failure neither *type nor *data is written.
    if (rc != ERROR_SUCCESS)
        return static_cast<LONG>(rc);
    if (type)
        *type = value.type;
    if (data) {
        // Stored text may include its terminating zero: the three bytes "ab\0" come back as "ab".
        // Without a zero, find gives npos and substr takes everything. A REG_MULTI_SZ value yields
        // just its first string.
        const bool text =
            value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
        *data = CString(text ? value.data.substr(0, value.data.find('\0')) : value.data);
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, LPCSTR name) {
    return static_cast<LONG>(AfxOs().RegDeleteValue(key, name ? name : ""));
}

LONG RegCloseKey(HKEY key) {
    AfxOs().RegCloseKey(key);
    return ERROR_SUCCESS;
}

BOOL SameFileName(const CString& a, const CString& b) {
    return AfxOs().SameFileName(a.str(), b.str()) ? TRUE : FALSE;
}

CString GetModuleFileName() {
    return CString(AfxOs().ModuleFileName());
}

CString ExpandEnvironmentStrings(const CString& text) {
    return CString(AfxOs().ExpandEnvironment(text.str()));
}

BOOL SetEnvironmentVariable(const char* name, const CString& value) {
    return AfxOs().SetEnvironmentVariable(name, value.str()) ? TRUE : FALSE;
}

BOOL FileExists(const CString& path) {
    return AfxOs().FileExists(path.str()) ? TRUE : FALSE;
}

int GetSmallIconSize(qm::WinId win) {
    return AfxOs().SmallIconSize(win);
}

int GetIconSize(qm::WinId win) {
    return AfxOs().IconSize(win);
}

// The answer comes later through the plain sink pointer, so the sink must outlive its pending
// requests or be given to CancelFileIcons first.
void FetchFileIcon(const CString& path, int size, qm::IconSink* sink, std::uint64_t ticket) {
    AfxOs().FetchFileIcon(path.str(), size, sink, ticket);
}

void CancelFileIcons(qm::IconSink* sink) {
    AfxOs().CancelFileIcons(sink);
}

BOOL DeleteObject(qm::BitmapId bitmap) {
    // 0 stands for no bitmap, and the platform is not asked to delete it.
    if (bitmap == 0)
        return FALSE;
    AfxOs().DeleteBitmap(bitmap);
    return TRUE;
}
