// The simulated platform: the whole program runs on it in the native tests.
//
// Windows, messages, timers, menus, the registry, the tray and the shell live in memory; the
// dialog templates, strings, icons and accelerators come from the compiled resource script, the
// same one that goes into qmoor.exe. Everything is synchronous and deterministic: posted
// messages wait until the test (or a modal loop, or the message loop) pumps them, and time moves
// only when the test advances it. The user is a script (SimUser).
#pragma once

#include "framework/Types.h"
#include "platform/Placement.h"
#include "platform/Platform.h"
#include "platform/sim/ResFile.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFolders.h"
#include "platform/sim/SimIcons.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimTray.h"
#include "platform/sim/SimUser.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::sim {

enum class SimRole { Frame, View, Dialog, Sheet, Page, Control };

// One window as the simulator keeps it. Destroyed windows stay inspectable.
struct SimWindow {
    WinId id = 0;
    SimRole role = SimRole::Frame;
    WinId parent = 0; // 0 for top-level windows
    WinId owner = 0;  // the window a modal dialog or sheet is owned by
    std::vector<WinId> children;
    WindowSink* sink = nullptr;
    unsigned style = 0, exStyle = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned menuId = 0, iconId = 0;
    unsigned templateId = 0; // dialogs and pages
    bool alive = true;
    bool destroying = false;
    bool visible = false;
    bool everVisible = false;
    bool enabled = true;
    bool acceptsFiles = false;
    // Top-level windows: how often DefWindowProc has drawn the caption (and a frame's menu
    // bar) anew for a change of activation, which it does unless WM_NCACTIVATE's lParam is -1.
    int nonClientPaints = 0;

    // Controls
    std::string className;
    unsigned ctrlId = 0; // 16 bits, as a template stores it
    unsigned check = 0;
    std::vector<std::string> items;
    int selection = -1;
    // List boxes: the row at the top (LB_GETTOPINDEX). The list shows listRows() whole rows and
    // scrolls as Windows' does: a row selected with LB_SETCURSEL comes into view, the least
    // scrolling that shows it whole, and emptying it puts row 0 at the top.
    int topIndex = 0;
    // List and combo boxes draw every change (a row in or out, the selection, the scrolling) as
    // it is made; each counts as one drawing. After WM_SETREDRAW FALSE they draw nothing, and
    // what they show falls behind what they hold (`stale`); WM_SETREDRAW TRUE lets them draw
    // again but draws nothing itself: only RedrawWindow brings them up to date, as on Windows,
    // where the program must ask for that drawing (Wine 8's list box draws itself again when
    // its drawing is turned on; the simulator keeps to the rule). A hidden window draws nothing
    // and is drawn whole when it is shown.
    bool redraw = true;
    int paints = 0;
    bool stale = false;
    std::size_t caret = 0; // edit controls: byte position where the next key goes
    IconId image = 0;      // static icon controls: the icon STM_SETICON last gave
    // Hot key controls (msctls_hotkey32): the key in the low byte, its HOTKEYF_ modifiers in
    // the high byte, as HKM_GETHOTKEY answers.
    unsigned hotkey = 0;
    // Top-level windows: the icons of WM_SETICON, ICON_BIG and ICON_SMALL.
    IconId bigIcon = 0, smallIcon = 0;

    // Modal dialogs
    bool ended = false;
    int result = 0;
    // Where a sheet or a dialog opened over a visible window was put, in screen pixels; a
    // dialog opened over no visible window stays where the system puts it (placed false).
    bool placed = false;
    ScreenRect screen;
};

// One monitor of the desktop: its whole area and its work area (without the taskbar), in
// screen pixels, and its DPI; 0 there means the platform's `dpi`.
struct SimMonitor {
    ScreenRect area;
    ScreenRect work;
    unsigned dpi = 0;
};

struct SimMenu {
    std::vector<SimMenuItem> items;
    bool destroyed = false;
};

// A message as a window's sink received it.
struct SimMessage {
    WinId win = 0;
    unsigned msg = 0;
    MsgW w = 0;
    MsgL l = 0;
};

class SimPlatform : public Platform {
  public:
    SimPlatform();
    // A process on a machine that others share, run by `logon`'s user in its session.
    explicit SimPlatform(SimMachine& machine, SimLogon logon = {});
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // Process facts, free for a test to change.
    std::string moduleFileName = "C:\\Program Files\\Quillmoor\\qmoor.exe";
    std::string currentDirectory = "C:\\Program Files\\Quillmoor";
    std::vector<std::string> commandLineArgs;
    std::set<std::string> openableFiles; // compared without regard to case
    // The process's environment variables in the order they were set; names compare as
    // Windows compares them, regardless of case (setEnv, SetEnvironmentVariable).
    std::vector<std::pair<std::string, std::string>> environment;
    void setEnv(const std::string& name, const std::string& value);
    const std::string* env(const std::string& name) const; // null when unset
    int cursorX = 0, cursorY = 0;
    std::set<unsigned> keysDown; // virtual-key codes held now
    unsigned doubleClickTime = 500;
    int doubleClickCx = 4, doubleClickCy = 4; // SM_CXDOUBLECLK, SM_CYDOUBLECLK
    // The program runs elevated: the shell's messages reach a window only where it let them
    // through (AllowMessageFromShell). Without it HKEY_LOCAL_MACHINE is read-only, as for every
    // process without administrator rights: opening or creating a key there for any right
    // beyond reading is refused with ERROR_ACCESS_DENIED.
    bool elevated = false;
    // The DPI of the one monitor; change it with changeDpi once windows exist.
    unsigned dpi = 96;
    // Popup menus are placed as Wine places them: the excluded rectangle is ignored, and a
    // menu that sticks out of the work area is pushed back against its edge. By default they
    // are placed as Windows places them (SimUser::runMenu).
    bool wineMenuPlacement = false;
    // Windows' build (RtlGetVersion; 0 for a system that is no Windows 10 or later), which
    // decides what uxtheme's ordinals 135 and 136 are (MenuTheme.h), and high contrast.
    unsigned windowsBuild = 19045;
    bool highContrast = false;
    // What the program asked of uxtheme's ordinals: {ordinal, argument (none for 136)}.
    std::vector<std::pair<unsigned, int>> uxthemeCalls;
    // Whether a menu shown now is drawn dark: what the last FlushMenuThemes took on.
    bool menusDark() const { return menusDark_; }
    // The desktop, the primary monitor first; the taskbar, and with it the tray icon's place
    // (SimTray::anchorX, anchorY), at the bottom of the primary one.
    std::vector<SimMonitor> monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0}};
    // Who runs the process; it counts on a shared machine.
    SimLogon logon;
    SimMachine* machine() const { return machine_; }

    SimRegistry& registry() { return registry_; }
    // The machine's disks when the process runs on a shared machine: every process there sees
    // the same files.
    SimFiles& files() { return machine_ ? machine_->files() : files_; }
    SimUser& user() { return user_; }
    // The hotkeys of the machine, or of this process's own machine without one.
    SimHotKeys& hotKeys() { return machine_ ? machine_->hotKeys() : hotKeys_; }
    SimTray& tray() { return tray_; }
    SimShell& shell() { return shell_; }
    SimIcons& icons() { return icons_; }
    SimFolders& folders() { return folders_; }
    // The item with command `id` as Windows finds it (MF_BYCOMMAND); null for none.
    SimMenuItem* itemByCommand(MenuId menu, unsigned id);
    // The compiled resource script, read once per process.
    static const res::ResFile& resources();

    // Windows
    const SimWindow* window(WinId win) const;
    std::vector<const SimWindow*> windows() const; // every window ever created, in order
    WinId foregroundWindow() const { return foreground_; }
    AccelId accelerators(WinId win) const;
    const std::vector<SimMessage>& messageLog() const { return log_; }
    void clearMessageLog() { log_.clear(); }
    // While set, CreateWindow of that kind fails before the window gets any message.
    void failCreateWindow(WindowKind kind, bool fail = true);
    // While set, CreatePopupMenu returns no menu / AppendMenu adds nothing and fails.
    bool failCreatePopupMenu = false;
    bool failAppendMenu = false;

    // Messages and time
    void pump(); // delivers posted messages until none is left
    // A message that another thread (the shell's) sends without waiting (SendNotifyMessage):
    // it waits for the next pump, or the next modal loop, ahead of every posted message.
    void sendFromOtherThread(WinId win, unsigned msg, MsgW w, MsgL l);
    // What other threads have sent, handled now, as a thread does while it waits on its own
    // send to another thread.
    void handleSent() {
        while (!sent_.empty()) {
            const Posted p = sent_.front();
            sent_.pop_front();
            SendMessage(p.win, p.msg, p.w, p.l);
        }
    }
    // Moves the clock, delivering each timer's WM_TIMER as it falls due.
    void advance(unsigned ms);
    // Moves the clock with nothing delivered, as while the program's thread is held up.
    void skipTo(std::uint64_t time) {
        if (time > now_) {
            now_ = time;
        }
    }
    std::uint64_t now() const { return now_; }
    std::size_t queued() const { return queue_.size() + sent_.size(); }
    // The code of the last PostQuitMessage. While a quit is pending (until RunMessageLoop has
    // returned it), an open modal dialog or sheet closes with IDCANCEL at the user's next step,
    // as Windows' modal loops end on WM_QUIT and leave it to the loop outside.
    std::optional<int> quitCode() const { return quitCode_; }
    bool quitPending() const { return quitPending_; }
    // A loop that drops WM_QUIT (a popup menu's) takes the pending quit out of the queue; true
    // when there was one. The program's own loop then never sees it.
    bool dropQuit() {
        const bool was = quitPending_;
        quitPending_ = false;
        return was;
    }
    // A key pressed while `target` has the focus: translated through the accelerator table of
    // the target or its nearest ancestor that has one, whose window then gets the WM_COMMAND.
    // True when a key of the table matched.
    bool pressKey(WinId target, unsigned vk, bool ctrl, bool shift = false, bool alt = false);

    // The monitor's DPI changes: every top-level window hears WM_DPICHANGED, then the windows
    // inside it WM_DPICHANGED_AFTERPARENT, as under per-monitor awareness (version 2).
    void changeDpi(unsigned newDpi);
    // The size an icon handle was loaded at by LoadIconAtSize; 0 for any other handle.
    int iconSize(IconId icon) const;
    // Whether the window has a button on the taskbar and a place in the task switcher, by
    // Windows' rule: a visible top-level window that no other window owns, or that has
    // WS_EX_APPWINDOW, and is no tool window.
    bool onTaskbar(WinId win) const;

    // Menus, destroyed ones included; null for a handle that was never a menu.
    const SimMenu* menu(MenuId menu) const;
    std::size_t liveMenus() const;

    // Platform
    std::string ModuleFileName() override { return moduleFileName; }
    std::string ProgramFileKey() override;
    std::string CurrentDirectory() override { return currentDirectory; }
    std::vector<std::string> CommandLineArgs() override { return commandLineArgs; }
    std::optional<std::string> LoadString(unsigned id) override;
    IconId LoadIcon(unsigned id) override;
    IconId LoadIconAtSize(unsigned id, int size) override;
    AccelId LoadAccelerators(unsigned id) override;
    bool CanOpenFile(const std::string& path) override;
    std::string ExpandEnvironment(const std::string& text) override;
    bool SetEnvironmentVariable(const std::string& name, const std::string& value) override;
    bool FileExists(const std::string& path) override { return files().exists(path); }
    bool FolderExists(const std::string& path) override { return files().folderExists(path); }
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t limit) override {
        return files().read(path, limit);
    }
    bool WriteFileThrough(const std::string& path, const std::string& data) override {
        return files().write(path, data);
    }
    bool CopyFileOver(const std::string& from, const std::string& to) override {
        return files().copy(from, to);
    }
    bool MoveFileOver(const std::string& from, const std::string& to) override {
        return files().move(from, to);
    }
    bool RemoveFile(const std::string& path) override { return files().remove(path); }

    long RegCreateKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) override;
    long RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) override;
    long RegSetValue(KeyId key, const std::string& name, unsigned type,
                     const std::string& data) override {
        return registry_.set(key, name, type, data);
    }
    long RegQueryValue(KeyId key, const std::string& name, RegValue* value) override {
        return registry_.query(key, name, value);
    }
    long RegDeleteValue(KeyId key, const std::string& name) override {
        return registry_.remove(key, name);
    }
    void RegCloseKey(KeyId key) override { registry_.close(key); }
    bool SameFileName(const std::string& a, const std::string& b) override;
    std::string FileIdentity(const std::string& path) override { return files().identity(path); }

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
    // Only to windows: the program posts no thread messages, so a window of 0 fails.
    bool PostMessage(WinId win, unsigned msg, MsgW w, MsgL l) override;
    MsgResult DefaultProc(WinId win, unsigned msg, MsgW w, MsgL l) override;
    void RedrawWindow(WinId win) override;
    // Whether the user sees the window: it and every window it lies in are alive and shown.
    bool shown(WinId win) const;
    // The whole rows a list box control shows: a row is as high as the dialog's font, 8 dialog
    // units, and the border takes about a unit at the top and at the bottom.
    static int listRows(const SimWindow& list) { return list.cy > 10 ? (list.cy - 2) / 8 : 1; }
    // Row `row` of a list or combo box selected: a list box scrolls it into view, whole, by
    // as little as that takes. Drawn as every change is.
    void selectListRow(SimWindow& list, int row);
    // A change of what a list or combo box shows: drawn when it draws itself and is shown.
    void drawChange(SimWindow& control);
    void DragAcceptFiles(WinId win, bool accept) override;
    std::size_t DroppedFileCount(DropId drop) override;
    std::optional<std::string> DroppedFile(DropId drop, std::size_t index) override;
    void FinishDrop(DropId drop) override;
    // Files let go over `win`, as Explorer drops them: the window or its nearest ancestor that
    // accepts files gets WM_DROPFILES posted; hidden and disabled windows take no drop. False
    // when no window took it.
    bool dropFiles(WinId win, const std::vector<std::string>& paths);
    // Drops whose handler has not called FinishDrop yet.
    std::size_t openDrops() const { return drops_.size(); }
    // Paths the program has fetched from drops, one per DroppedFile call that found one.
    std::size_t droppedPathReads() const { return droppedPathReads_; }
    bool GetCursorPos(int* x, int* y) override;
    bool KeyDown(unsigned vk) override { return keysDown.count(vk) != 0; }
    long RegisterHotKey(WinId win, int id, unsigned modifiers, unsigned vk) override {
        return hotKeys().add(*this, win, id, modifiers | MOD_NOREPEAT, vk); // as the backend
    }
    bool UnregisterHotKey(WinId win, int id) override { return hotKeys().remove(*this, win, id); }
    // The names of a US keyboard layout, as GetKeyNameText gives them: letters and digits as
    // themselves, F1 to F24, the named keys of the main block and the keypad ("Num Del" for the
    // keypad's Delete, "Delete" for the extended one); empty for a key it has no name for.
    std::string KeyName(unsigned vk, bool extended) override;
    // Whether the keyboard sends `vk` as a key of the extended set (the arrows, Insert, Delete,
    // Home, End, Page Up and Down beside the keypad, the keypad's divide, Num Lock).
    static bool ExtendedKey(unsigned vk);
    unsigned RegisterWindowMessage(const std::string& name) override;
    void AllowMessageFromShell(WinId win, unsigned msg) override;
    // Whether a message from the shell reaches the window, as the message filter decides.
    bool shellMessagePasses(WinId win, unsigned msg) const;
    void SetTimer(WinId win, unsigned id, unsigned ms) override;
    void KillTimer(WinId win, unsigned id) override;
    unsigned DoubleClickTime() override { return doubleClickTime; }
    void DoubleClickSize(int* cx, int* cy) override {
        *cx = doubleClickCx;
        *cy = doubleClickCy;
    }
    unsigned TickCount() override { return static_cast<unsigned>(now_); }
    void SetAccelerators(WinId win, AccelId accel) override;
    // Delivers posted messages until a quit is posted or nothing is left; returns the quit code,
    // or -1 when the queue ran dry without one.
    int RunMessageLoop() override;
    void PostQuitMessage(int code) override;

    int DialogBox(unsigned templateId, WinId parent, WindowSink* sink) override {
        return user_.runDialog(templateId, parent, sink);
    }
    void EndDialog(WinId dialog, int result) override;
    int PropertySheet(const SheetSpec& spec) override { return user_.runSheet(spec); }
    std::optional<std::string> FileDialog(const FileDialogSpec& spec) override {
        return user_.runFileDialog(spec);
    }
    int MessageBox(WinId owner, const std::string& text, const std::string& caption,
                   unsigned type) override {
        return user_.runMessageBox(owner, text, caption, type);
    }

    MenuId CreatePopupMenu() override;
    bool AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) override;
    bool RemoveMenu(MenuId menu, unsigned position, unsigned flags) override;
    bool SetMenuItemSubmenu(MenuId menu, unsigned id, MenuId submenu) override;
    void ReopenSubmenu(WinId owner) override;
    bool DestroyMenu(MenuId menu) override;
    bool TrackPopupMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                        const ScreenRect* exclude) override {
        return user_.runMenu(menu, flags, x, y, owner, exclude);
    }
    bool MenuEndingPress(MenuPress* press) override { return user_.menuEndingPress(press); }
    bool EndMenu() override { return user_.endMenu(); }
    bool SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) override;
    void SetMenuTheme(MenuTheme theme) override;
    bool HighContrast() override { return highContrast; }
    int HighlightedMenuItem(MenuId menu) override { return user_.highlightedItem(menu); }
    bool SameTextForUser(const std::string& a, const std::string& b) override;

    int SmallIconSize(WinId win) override;
    int IconSize(WinId win) override;

    void FetchFileIcon(const std::string& path, int size, IconSink* sink,
                       std::uint64_t ticket) override {
        icons_.fetch(path, size, sink, ticket);
    }
    void CancelFileIcons(IconSink* sink) override {
        icons_.cancel(sink);
        folders_.cancel(sink);
    }
    void ListFolder(const std::string& path, IconSink* sink, std::uint64_t ticket) override {
        folders_.list(path, sink, ticket);
    }
    // The reads that are done come at once; when that is not enough, the wait passes on the
    // clock (no timer fires inside it).
    void AwaitBackground(unsigned ms, const bool& done) override {
        while (!done && folders_.hasReady()) {
            folders_.deliverOne();
        }
        if (!done) {
            now_ += ms;
        }
    }
    // Fails the test for a bitmap that is no live one, or that a menu item still shows.
    void DeleteBitmap(BitmapId bitmap) override;

    InstanceClaim ClaimInstance(const std::string& name, WinId* window) override;
    void PublishInstanceWindow(WinId window) override;
    void AllowForegroundTo(WinId window) override;
    void BringToFront(WinId win) override;
    // Without a machine: the window this process published, 0 for none.
    WinId publishedWindow() const { return published_; }

    ScreenRect MonitorArea(int x, int y) override;
    bool NotifyIcon(unsigned op, const TrayIcon& icon) override { return tray_.notify(op, icon); }
    bool NotifyIconRect(WinId window, unsigned id, ScreenRect* rect) override {
        return tray_.iconRectOf(window, id, rect);
    }
    std::uintptr_t ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                const std::string& file, const std::optional<std::string>& params,
                                const std::optional<std::string>& dir, int show) override;

    // For the simulator's own parts (the scripted user and the tray).
    SimWindow* find(WinId win);
    // A dialog or page window from its template: WM_CREATE, the controls, WM_INITDIALOG. 0 when
    // the sink refused creation (the window is destroyed again).
    WinId buildDialog(SimRole role, unsigned templateId, const res::DialogTemplate& tmpl,
                      WinId parent, WinId owner, WindowSink* sink);
    WinId newWindow(SimRole role, WinId parent, unsigned style, const std::string& text,
                    WindowSink* sink);
    WinId topLevel(WinId win) const;
    // The monitor that holds the point, or the nearest one; and its DPI.
    std::size_t monitorAt(int x, int y) const;
    unsigned monitorDpi(std::size_t monitor) const;
    // Placement of the modal windows, as the Win32 backend does it when they first become
    // active: the sheet in the middle of the work area of the tray icon's monitor once the user
    // has used the icon, of the pointer's before; a dialog over the visible window it opens
    // from. Sizes are the templates' at the monitor's DPI, the dialog manager's scaling under
    // per-monitor awareness.
    void placeSheet(WinId sheet, const SheetSpec& spec);
    void placeOver(WinId dialog, WinId owner);
    void fail(const std::string& what) { user_.fail(what); }

  private:
    int appMode_ = 0;        // ordinal 135's last argument
    bool menusDark_ = false; // as of the last flush
    struct Posted {
        WinId win;
        unsigned msg;
        MsgW w;
        MsgL l;
    };
    struct Timer {
        WinId win;
        unsigned id;
        unsigned interval;
        std::uint64_t due;
    };

    Handle handle() { return nextHandle_ += 4; }
    MsgResult deliver(WinId win, unsigned msg, MsgW w, MsgL l);
    MsgResult controlMessage(SimWindow& control, unsigned msg, MsgW w, const std::string* text);

    SimMachine* machine_ = nullptr;
    bool claimed_ = false; // without a machine
    WinId published_ = 0;

    SimRegistry registry_;
    SimFiles files_;
    SimHotKeys hotKeys_;
    SimUser user_;
    SimTray tray_;
    SimShell shell_;
    SimIcons icons_;
    SimFolders folders_;

    Handle nextHandle_ = 0x10000;
    std::vector<std::unique_ptr<SimWindow>> windows_;
    std::unordered_map<WinId, SimWindow*> byId_;
    std::set<WindowKind> failingKinds_;
    WinId foreground_ = 0;
    std::vector<SimMessage> log_;

    std::deque<Posted> queue_;
    std::deque<Posted> sent_; // from other threads, delivered before queue_
    std::vector<Timer> timers_;
    std::uint64_t now_ = 0;
    std::optional<int> quitCode_;
    bool quitPending_ = false;

    std::map<std::string, unsigned> registered_;
    std::set<std::pair<WinId, unsigned>> allowedFromShell_;
    std::map<unsigned, IconId> iconHandles_;
    std::map<std::pair<unsigned, int>, IconId> sizedIcons_;
    std::map<IconId, int> iconSizes_;
    std::map<unsigned, AccelId> accelHandles_;
    std::map<AccelId, std::vector<res::AccelEntry>> accelTables_;
    std::map<WinId, AccelId> accelWindows_;
    std::map<MenuId, SimMenu> menus_;
    std::map<DropId, std::vector<std::string>> drops_;
    std::size_t droppedPathReads_ = 0;
};

} // namespace qm::sim
