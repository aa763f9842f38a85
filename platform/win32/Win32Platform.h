// The platform on real Windows: every call goes to the wide-character Win32 API, and texts are
// converted between UTF-8 and UTF-16 here, explicitly (platform/Utf.h), so that the program's
// Japanese texts and every path Windows can name come out right whatever code page the Windows
// installation runs with.
#pragma once

#if defined(CreateWindow) || defined(LoadString) || defined(MessageBox)
#error "include platform/win32/WinApi.h rather than <windows.h>: its macros rename Platform members"
#endif

#include "platform/Platform.h"

#include <memory>
#include <tuple>

namespace qm {

class IconWorker;
struct InstanceRecord;

class Win32Platform final : public Platform {
  public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    std::string ModuleFileName() override;
    std::string ProgramFileKey() override;
    std::string CurrentDirectory() override;
    std::vector<std::string> CommandLineArgs() override;
    std::optional<std::string> LoadString(unsigned id) override;
    IconId LoadIcon(unsigned id) override;
    IconId LoadIconAtSize(unsigned id, int size) override;
    AccelId LoadAccelerators(unsigned id) override;
    bool CanOpenFile(const std::string& path) override;
    std::string ExpandEnvironment(const std::string& text) override;
    bool SetEnvironmentVariable(const std::string& name, const std::string& value) override;
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t limit) override;
    bool WriteFileThrough(const std::string& path, const std::string& data) override;
    bool CopyFileOver(const std::string& from, const std::string& to) override;
    bool MoveFileOver(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;

    long RegCreateKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) override;
    long RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) override;
    long RegSetValue(KeyId key, const std::string& name, unsigned type,
                     const std::string& data) override;
    long RegQueryValue(KeyId key, const std::string& name, RegValue* value) override;
    long RegDeleteValue(KeyId key, const std::string& name) override;
    void RegCloseKey(KeyId key) override;
    bool SameFileName(const std::string& a, const std::string& b) override;
    std::string FileIdentity(const std::string& path) override;

    WinId CreateWindow(const WindowSpec& spec, WindowSink* sink) override;
    void DestroyWindow(WinId win) override;
    bool IsWindow(WinId win) override;
    void ShowWindow(WinId win, int cmd) override;
    bool SetForegroundWindow(WinId win) override;
    void SetWindowText(WinId win, const std::string& text) override;
    std::string GetWindowText(WinId win) override;
    void EnableWindow(WinId win, bool enable) override;
    bool IsWindowEnabled(WinId win) override;
    WinId GetDlgItem(WinId dialog, unsigned id) override;
    MsgResult SendMessage(WinId win, unsigned msg, MsgW w, MsgL l) override;
    MsgResult SendTextMessage(WinId win, unsigned msg, MsgW w, const std::string& text) override;
    bool PostMessage(WinId win, unsigned msg, MsgW w, MsgL l) override;
    MsgResult DefaultProc(WinId win, unsigned msg, MsgW w, MsgL l) override;
    void RedrawWindow(WinId win) override;
    void DragAcceptFiles(WinId win, bool accept) override;
    std::size_t DroppedFileCount(DropId drop) override;
    std::optional<std::string> DroppedFile(DropId drop, std::size_t index) override;
    void FinishDrop(DropId drop) override;
    bool GetCursorPos(int* x, int* y) override;
    bool KeyDown(unsigned vk) override;
    long RegisterHotKey(WinId win, int id, unsigned modifiers, unsigned vk) override;
    bool UnregisterHotKey(WinId win, int id) override;
    std::string KeyName(unsigned vk, bool extended) override;
    unsigned RegisterWindowMessage(const std::string& name) override;
    void AllowMessageFromShell(WinId win, unsigned msg) override;
    void SetTimer(WinId win, unsigned id, unsigned ms) override;
    void KillTimer(WinId win, unsigned id) override;
    unsigned DoubleClickTime() override;
    void DoubleClickSize(int* cx, int* cy) override;
    unsigned TickCount() override;
    void SetAccelerators(WinId win, AccelId accel) override;
    int RunMessageLoop() override;
    void PostQuitMessage(int code) override;

    int DialogBox(unsigned templateId, WinId parent, WindowSink* sink) override;
    void EndDialog(WinId dialog, int result) override;
    int PropertySheet(const SheetSpec& spec) override;
    std::optional<std::string> FileDialog(const FileDialogSpec& spec) override;
    int MessageBox(WinId owner, const std::string& text, const std::string& caption,
                   unsigned type) override;

    MenuId CreatePopupMenu() override;
    bool AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) override;
    bool RemoveMenu(MenuId menu, unsigned position, unsigned flags) override;
    bool SetMenuItemSubmenu(MenuId menu, unsigned id, MenuId submenu) override;
    void ReopenSubmenu(WinId owner) override;
    bool DestroyMenu(MenuId menu) override;
    bool TrackPopupMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                        const ScreenRect* exclude) override;
    bool MenuEndingPress(MenuPress* press) override;
    bool EndMenu() override;
    bool SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) override;
    void SetMenuTheme(MenuTheme theme) override;
    bool HighContrast() override;
    int HighlightedMenuItem(MenuId menu) override;
    bool SameTextForUser(const std::string& a, const std::string& b) override;

    int SmallIconSize(WinId win) override;
    int IconSize(WinId win) override;

    void FetchFileIcon(const std::string& path, int size, IconSink* sink,
                       std::uint64_t ticket) override;
    void CancelFileIcons(IconSink* sink) override;
    void DeleteBitmap(BitmapId bitmap) override;
    void ListFolder(const std::string& path, IconSink* sink, std::uint64_t ticket) override;
    void AwaitBackground(unsigned ms, const bool& done) override;

    InstanceClaim ClaimInstance(const std::string& name, WinId* window) override;
    void PublishInstanceWindow(WinId window) override;
    void AllowForegroundTo(WinId window) override;
    void BringToFront(WinId win) override;

    ScreenRect MonitorArea(int x, int y) override;
    bool NotifyIcon(unsigned op, const TrayIcon& icon) override;
    bool NotifyIconRect(WinId window, unsigned id, ScreenRect* rect) override;
    std::uintptr_t ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                const std::string& file, const std::optional<std::string>& params,
                                const std::optional<std::string>& dir, int show) override;

  private:
    void EnsureCom();

    std::unique_ptr<IconWorker> icons_; // started by the first FetchFileIcon
    std::vector<std::tuple<unsigned, int, IconId>> sizedIcons_;

    bool comTried_ = false;
    bool comReady_ = false; // owes the matching CoUninitialize
    WinId accelWindow_ = 0;
    AccelId accel_ = 0;

    // The running copy's record, held for the life of the process once claimed.
    void* instance_ = nullptr;
    InstanceRecord* instanceRecord_ = nullptr;
};

} // namespace qm
