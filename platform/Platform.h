// The seam between the program and the operating system.
//
// Everything the framework needs of the system goes through this one interface, so the same
// program code runs on the real Win32 backend (platform/win32) and on the simulated one that the
// tests script (platform/sim). Texts crossing the seam are UTF-8 byte strings; the Win32
// backend converts them to UTF-16 at its edge (platform/Utf.h). Numbers (messages, styles, flags,
// error codes) have their Win32 values.
#pragma once

#include "platform/MenuTheme.h"
#include "platform/Placement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

using Handle = std::uintptr_t; // 0 means "none" for every kind of handle below
using WinId = Handle;
using MenuId = Handle;
using IconId = Handle;
using KeyId = Handle;
using AccelId = Handle;
using BitmapId = Handle;
using MsgW = std::uintptr_t;
using MsgL = std::intptr_t;
using MsgResult = std::intptr_t;
using DropId = Handle; // the files of one drop, as WM_DROPFILES brings them in its wParam

// Receives the messages of one window. The framework's window objects implement it; a backend
// calls it for every message of the window it was given to, from WM_CREATE (and for dialogs
// WM_INITDIALOG) on, up to and including WM_NCDESTROY.
class WindowSink {
  public:
    virtual MsgResult OnWindowMessage(WinId win, unsigned msg, MsgW w, MsgL l) = 0;

  protected:
    ~WindowSink() = default;
};

// A property page: a dialog sink that also hears the sheet's page notifications.
class PageSink : public WindowSink {
  public:
    virtual void OnPageSetActive() = 0;
    virtual bool OnPageKillActive() = 0; // false keeps the page shown
    virtual void OnPageApply() = 0;      // the sheet was confirmed with OK
    virtual void OnPageReset() = 0;      // the sheet was cancelled

  protected:
    ~PageSink() = default;
};

// Hears the answers to Platform::FetchFileIcon and Platform::ListFolder, on the GUI thread.
class IconSink {
  public:
    // The bitmap belongs to the sink from now on (Platform::DeleteBitmap); 0 when the shell
    // gave no icon. `folder`: the path is a folder that exists (the icon's look-up tells).
    virtual void OnFileIcon(std::uint64_t ticket, BitmapId bitmap, bool folder) = 0;
    // `read` false: the folder could not be opened (no folder, no access, a share that is
    // gone). `names` holds the folder's names without "." and "..", hidden and system ones
    // left out, each as '/' for a folder or ' ' for a file, the name, and a NUL; in Explorer's
    // order: folders first, then files, each group by StrCmpLogicalW (case ignored, runs of
    // digits by their value).
    virtual void OnFolderListed(std::uint64_t, bool /*read*/, const std::string& /*names*/) {}

  protected:
    ~IconSink() = default;
};

enum class WindowKind { Frame, View };

struct WindowSpec {
    WindowKind kind = WindowKind::Frame;
    WinId parent = 0;
    unsigned style = 0;
    unsigned exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    unsigned menuId = 0; // frame menu resource, 0 for none
    unsigned iconId = 0; // class icon resource, 0 for none (unused by the Win32 backend,
                         // whose frame is never shown)
};

// A GUID in the system's layout: data1 to data3 in the machine's byte order, data4 as bytes.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::uint8_t data4[8] = {};
};

struct TrayIcon {
    unsigned recordSize = 0; // the caller's record size; a backend uses its own
    WinId window = 0;
    unsigned id = 0;
    // With NIF_GUID in the flags the shell knows the icon by this GUID rather than by its window
    // and id, and keeps the user's choices for it (on the taskbar or in the overflow) by it.
    Guid guid;
    unsigned flags = 0;
    unsigned callbackMessage = 0;
    IconId icon = 0;
    std::string tip; // shown as the icon's tip whatever the version; a backend asks for that
    // For NIM_SETVERSION: how the shell talks to the icon's window from then on. From 4 on the
    // callback's lParam holds the event in its low word and the icon's id in its high word,
    // wParam the event's screen position, and the keyboard has notifications of its own.
    unsigned version = 0;
};

// A press of a mouse button outside a popup menu, which ended the menu's loop.
struct MenuPress {
    unsigned message = 0; // WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN or their double clicks
    int x = 0, y = 0;     // on the screen
    unsigned time = 0;    // the input's time, on the clock of TickCount
};

struct FileDialogSpec {
    bool open = true;
    std::optional<std::string> defaultExt;
    std::optional<std::string> fileName;
    // The folder the dialog opens in, as OPENFILENAME's lpstrInitialDir; nothing for the
    // system's own choice.
    std::optional<std::string> initialDir;
    unsigned flags = 0;
    std::optional<std::string> filter;
    std::optional<std::string> title;
    WinId owner = 0;
};

struct PageSpec {
    unsigned templateId = 0;
    PageSink* sink = nullptr;
};

struct SheetSpec {
    std::string caption;
    WinId parent = 0;
    unsigned flags = 0; // PSH_* bits
    unsigned startPage = 0;
    // With PSH_USEICONID: the icon resource the sheet's window shows, in its caption as the
    // small icon and in the task switcher as the large one, each drawn at its own size.
    unsigned iconId = 0;
    // Extended styles the sheet's window has on top of its own, such as WS_EX_APPWINDOW for a
    // taskbar button of a sheet whose owner shows none.
    unsigned exStyle = 0;
    std::vector<PageSpec> pages;
};

enum class RegRoot { CurrentUser, LocalMachine };

// Platform::TrackPopupMenu: the menu opens with its first item selected.
inline constexpr unsigned kTrackSelectFirst = 0x80000000u;

// What Platform::ClaimInstance found.
enum class InstanceClaim {
    First,   // this process holds the name now, for the rest of its life
    Running, // a copy of this user in this log-on session holds it
    Alone,   // the name is another user's, or cannot be had: run without it
};

struct RegValue {
    unsigned type = 0; // REG_SZ, REG_DWORD, ...
    // For REG_DWORD and other binary types the bytes as stored. For the text types UTF-8: the
    // registry keeps UTF-16, and the text is converted on the way in and out, every unit of
    // the stored data included (a terminating zero arrives as a zero byte).
    std::string data;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Process and resources
    virtual std::string ModuleFileName() = 0; // full path of the running program file
    // ModuleFileName upper-cased by the table Windows compares file names by (CharUpperBuffW's,
    // which makes two paths that are SameFileName the same text), as UTF-16LE bytes; empty
    // when the name cannot be had.
    virtual std::string ProgramFileKey() = 0;
    virtual std::string CurrentDirectory() = 0;
    virtual std::vector<std::string> CommandLineArgs() = 0; // without the program name
    virtual std::optional<std::string> LoadString(unsigned id) = 0;
    virtual IconId LoadIcon(unsigned id) = 0;
    // Icon resource `id` drawn from its image that fits `size` pixels square best. The
    // platform keeps the icon for the life of the process, as it does LoadIcon's.
    virtual IconId LoadIconAtSize(unsigned id, int size) = 0;
    virtual AccelId LoadAccelerators(unsigned id) = 0;
    virtual bool CanOpenFile(const std::string& path) = 0; // for reading
    // The process's environment, which the programs it starts inherit. ExpandEnvironment
    // replaces each %NAME% whose variable is set (names compare regardless of case) by its
    // value, once: a value holding %OTHER% keeps it. An unset %NAME% (and %%) stays as written,
    // both signs, and the search for the next name goes on after it; a lone % stays too
    // (ExpandEnvironmentStringsW). The text as it is when the expansion fails.
    virtual std::string ExpandEnvironment(const std::string& text) = 0;
    virtual bool SetEnvironmentVariable(const std::string& name, const std::string& value) = 0;

    // Files, for a profile kept beside the program
    virtual bool FileExists(const std::string& path) = 0;   // a file, not a folder
    virtual bool FolderExists(const std::string& path) = 0; // a folder, not a file
    // The first `limit` bytes of the file (all of a shorter one); nothing when it cannot be
    // read. Others may write, rename or delete the file meanwhile.
    virtual std::optional<std::string> ReadFileBytes(const std::string& path,
                                                     std::size_t limit) = 0;
    // Creates or empties `path` and writes `data`; true once all of it is on the disk.
    virtual bool WriteFileThrough(const std::string& path, const std::string& data) = 0;
    virtual bool CopyFileOver(const std::string& from, const std::string& to) = 0;
    // Puts `from` in the place of `to` in one step, replacing it; true once that is on the disk.
    virtual bool MoveFileOver(const std::string& from, const std::string& to) = 0;
    virtual bool RemoveFile(const std::string& path) = 0;
    // A text that stands for the file at `path` whatever spelling of the path reaches it:
    // another case of its letters, a drive letter that subst or a mapped share gives a folder,
    // a junction or link on the way, Wine's Z: drive for the Unix tree. The file system's
    // volume and id of the file's folder, with the file's name: a file that a save replaces
    // by another (which has an id of its own) keeps its identity, and so does a file that is
    // not there yet. Where the file system gives no id, the path that the system resolves
    // the folder to; where the folder cannot be opened, the path's text. Names and paths are
    // folded as Windows compares file names (SameFileName). Opens nothing but the folder's
    // attributes, with full sharing, which no other program's handle refuses.
    virtual std::string FileIdentity(const std::string& path) = 0;

    // Registry; results are Win32 error codes (0 = ERROR_SUCCESS)
    virtual long RegCreateKey(RegRoot root, const std::string& path, unsigned access,
                              KeyId* key) = 0;
    virtual long RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) = 0;
    virtual long RegSetValue(KeyId key, const std::string& name, unsigned type,
                             const std::string& data) = 0;
    virtual long RegQueryValue(KeyId key, const std::string& name, RegValue* value) = 0;
    virtual long RegDeleteValue(KeyId key, const std::string& name) = 0; // needs KEY_SET_VALUE
    virtual void RegCloseKey(KeyId key) = 0;
    // Whether two paths are the same text by the rule Windows applies to file names: equal
    // after case folding, ordinal otherwise (no normalisation, no short names).
    virtual bool SameFileName(const std::string& a, const std::string& b) = 0;

    // Windows and messages
    virtual WinId CreateWindow(const WindowSpec& spec, WindowSink* sink) = 0; // 0 on failure
    virtual void DestroyWindow(WinId win) = 0;
    virtual bool IsWindow(WinId win) = 0;
    virtual void ShowWindow(WinId win, int cmd) = 0;
    virtual bool SetForegroundWindow(WinId win) = 0;
    virtual void SetWindowText(WinId win, const std::string& text) = 0;
    virtual std::string GetWindowText(WinId win) = 0;
    virtual void EnableWindow(WinId win, bool enable) = 0;
    virtual bool IsWindowEnabled(WinId win) = 0;
    virtual WinId GetDlgItem(WinId dialog, unsigned id) = 0;
    virtual MsgResult SendMessage(WinId win, unsigned msg, MsgW w, MsgL l) = 0;
    // For the list box and combo box messages that carry a text (LB_INSERTSTRING, ...).
    virtual MsgResult SendTextMessage(WinId win, unsigned msg, MsgW w, const std::string& text) = 0;
    virtual bool PostMessage(WinId win, unsigned msg, MsgW w, MsgL l) = 0;
    virtual MsgResult DefaultProc(WinId win, unsigned msg, MsgW w, MsgL l) = 0;
    // The window and its children drawn again, frames and backgrounds too (RedrawWindow with
    // RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN). A control whose drawing
    // WM_SETREDRAW turned back on shows what it holds only after this: the message itself
    // draws nothing. A window that does not draw itself (WM_SETREDRAW FALSE) stays as it is.
    virtual void RedrawWindow(WinId win) = 0;
    virtual void DragAcceptFiles(WinId win, bool accept) = 0;
    // The number of paths in a drop, and the path at `index` in the order the user dropped
    // them (nothing past the last one): one at a time, since a drop may hold thousands and
    // the caller needs only those it can use. Nothing for a drop already finished. FinishDrop
    // releases it: each WM_DROPFILES handler calls it once.
    virtual std::size_t DroppedFileCount(DropId drop) = 0;
    virtual std::optional<std::string> DroppedFile(DropId drop, std::size_t index) = 0;
    virtual void FinishDrop(DropId drop) = 0;
    virtual bool GetCursorPos(int* x, int* y) = 0;
    // Whether the key is held: as the input this thread has taken so far left it, or on the
    // keyboard right now (a key pressed before the program had the keyboard counts too).
    virtual bool KeyDown(unsigned vk) = 0;
    // The key's name as the keyboard layout gives it (GetKeyNameText of its scan code), for
    // messages: "K", "F5", "Space"; with `extended`, the key of the extended set (Delete beside
    // Enter, not the keypad's). Empty when the layout names none.
    virtual std::string KeyName(unsigned vk, bool extended) = 0;
    virtual unsigned RegisterWindowMessage(const std::string& name) = 0;
    // Lets `msg` reach the top-level window `win` also from processes of a lower integrity
    // level, such as the shell's, while this one runs elevated; otherwise a no-op.
    virtual void AllowMessageFromShell(WinId win, unsigned msg) = 0;
    virtual void SetTimer(WinId win, unsigned id, unsigned ms) = 0; // WM_TIMER with wParam id
    virtual void KillTimer(WinId win, unsigned id) = 0;
    virtual unsigned DoubleClickTime() = 0;
    // The rectangle around a first click that a second click must fall into to make a double
    // click (SM_CXDOUBLECLK, SM_CYDOUBLECLK).
    virtual void DoubleClickSize(int* cx, int* cy) = 0;
    // Milliseconds since the system started (GetTickCount), the clock of input times.
    virtual unsigned TickCount() = 0;
    // Keyboard input for `win` and its children is translated through `accel` from then on.
    virtual void SetAccelerators(WinId win, AccelId accel) = 0;
    // Runs until PostQuitMessage and returns its code.
    virtual int RunMessageLoop() = 0;
    virtual void PostQuitMessage(int code) = 0;

    // System-wide hotkeys. Key `vk` pressed with exactly the modifiers (MOD_ALT 1, MOD_CONTROL
    // 2, MOD_SHIFT 4, MOD_WIN 8) posts WM_HOTKEY to `win`, with `id` in wParam and the modifiers
    // and the key in lParam's low and high words, whichever window has the keyboard; a key held
    // down posts it once (the Win32 backend adds MOD_NOREPEAT). 0 once the combination is this
    // window's, else the Win32 error: ERROR_HOTKEY_ALREADY_REGISTERED (1409) while another
    // program, or Windows itself (Win+L, Win+E, ...), holds the combination. A second
    // registration of the same window and id keeps the first beside it (Windows from Vista on;
    // only Server 2003 replaced it), so the old one is unregistered first. A window's hotkeys
    // go with the window, a process's with the process.
    virtual long RegisterHotKey(WinId win, int id, unsigned modifiers, unsigned vk) = 0;
    virtual bool UnregisterHotKey(WinId win, int id) = 0;

    // Modal user interface; each returns when the user is done with it.
    virtual int DialogBox(unsigned templateId, WinId parent, WindowSink* sink) = 0; // -1 on failure
    virtual void EndDialog(WinId dialog, int result) = 0;
    virtual int PropertySheet(const SheetSpec& spec) = 0; // IDOK, IDCANCEL or -1
    virtual std::optional<std::string> FileDialog(const FileDialogSpec& spec) = 0;
    virtual int MessageBox(WinId owner, const std::string& text, const std::string& caption,
                           unsigned type) = 0;

    // Menus
    virtual MenuId CreatePopupMenu() = 0;
    virtual bool AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) = 0;
    virtual bool RemoveMenu(MenuId menu, unsigned position, unsigned flags) = 0;
    // The item with command `id` opens `submenu` from now on (MIIM_SUBMENU) and keeps its
    // command, by which it is still found.
    virtual bool SetMenuItemSubmenu(MenuId menu, unsigned id, MenuId submenu) = 0;
    // The innermost submenu open in `owner`'s menu closes and opens again, laid out anew for
    // what it holds now (Left, then Right, as the keyboard does it); its owner hears
    // WM_UNINITMENUPOPUP and WM_INITMENUPOPUP.
    virtual void ReopenSubmenu(WinId owner) = 0;
    virtual bool DestroyMenu(MenuId menu) = 0;
    // The menu's loop ends on a choice, Esc, EndMenu, or a press of a mouse button outside the
    // menu; MenuEndingPress then tells of that press. Windows routes such a press to the menu
    // (it holds the capture), not to the window under the cursor. With `exclude`, Windows keeps
    // the menu off that rectangle where its place at (x, y) would overlap it (TrackPopupMenuEx's
    // rcExclude, moving it as TPM_VERTICAL or horizontally asks); Wine ignores the rectangle.
    // With kTrackSelectFirst in `flags` the menu opens with its first item selected, as
    // the keyboard leaves it after Down; no Win32 flag, the backend takes it off.
    virtual bool TrackPopupMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                                const ScreenRect* exclude) = 0;
    // The press outside the menu that ended the last TrackPopupMenu of this thread; false when
    // it ended otherwise.
    virtual bool MenuEndingPress(MenuPress* press) = 0;
    // Closes the popup menu that this thread is tracking, as if the user had dismissed it:
    // TrackPopupMenu returns soon after, with no choice; false when there is none. A menu's
    // loop does not end on a quit (it takes WM_QUIT out of the queue and drops it), so a
    // program ends its menus this way.
    virtual bool EndMenu() = 0;
    // The item with command `id` shows `bitmap` left of its text (MIIM_BITMAP), 0 for none.
    // The bitmap is one of FetchFileIcon's; a second call replaces the first. It is blended
    // over the row's own background, normal or highlighted; the text, its keyboard cues and
    // the highlight stay the system's, and the menu keeps the visual styles. Windows draws it
    // in the menu's gutter itself; under Wine the platform draws it, with a gap of a quarter
    // of its width before the text, for the window given to TrackPopupMenu as the owner,
    // which must therefore be one of CreateWindow's.
    // The menu does not own the bitmap: it must outlive the item or be taken off it first.
    // A `bitmap` below kIconRoom is none, but keeps room for an icon of that many pixels, for
    // an item whose icon comes after its menu has been laid out: Windows has that room in
    // the gutter anyway; Wine lays its items out with and without icons alike.
    virtual bool SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) = 0;
    static constexpr BitmapId kIconRoom = 256;
    // The theme of the popup menus this process shows from now on, and the menus' cached
    // themes dropped, so that the next menu follows it (MenuTheme.h). Where this Windows has no
    // way to choose it, nothing happens.
    virtual void SetMenuTheme(MenuTheme theme) = 0;
    // Whether high contrast is on (SPI_GETHIGHCONTRAST): the system's colours then stand.
    virtual bool HighContrast() = 0;
    // The position of the item of `menu` that is highlighted now (MFS_HILITE), -1 for none:
    // the one a menu's loop shows selected, for its owner's WM_MENUCHAR.
    virtual int HighlightedMenuItem(MenuId menu) = 0;
    // Whether two texts are the same to the user: CompareStringEx in the user's locale,
    // regardless of case, width (full-width Latin, half-width katakana) and kana type
    // (hiragana against katakana), as the system compares names for the user.
    virtual bool SameTextForUser(const std::string& a, const std::string& b) = 0;

    // Sizes for the DPI of the monitor that `win` is on (per-monitor DPI awareness)
    virtual int SmallIconSize(WinId win) = 0; // SM_CXSMICON at that DPI
    virtual int IconSize(WinId win) = 0;      // SM_CXICON at that DPI

    // Program icons, fetched in the background
    // Asks for the small icon of `path` as the shell shows it (a program's own, a document's
    // associated one, a shortcut's target's, a folder's; the generic one of its kind for a file
    // that is missing), as a 32-bit bitmap with premultiplied alpha, `size` pixels square. The
    // answer comes later to `sink` on the GUI thread with `ticket`, never from inside this call.
    // Local paths are answered in the order asked for, each on a turn of the GUI thread's
    // message loop of its own, so that what comes in meanwhile waits for one icon at most.
    // A path that may block (IconMayBlock: on
    // a share, on a drive that is no fixed local one, or a shortcut) is answered apart from
    // them, whenever the shell is done with it: it never delays a local path's answer, and
    // delays another such path's only when that is the same path or when three others are
    // being waited for already.
    virtual void FetchFileIcon(const std::string& path, int size, IconSink* sink,
                               std::uint64_t ticket) = 0;
    // In that bitmap an icon without an alpha channel is transparent where its mask says so,
    // and an icon without an image of `size` pixels is scaled down from a larger one by
    // averaging, never by dropping rows and columns.
    // No answer to any request that `sink` has made so far reaches it any more; the bitmaps of
    // such answers are freed by the platform.
    virtual void CancelFileIcons(IconSink* sink) = 0;
    virtual void DeleteBitmap(BitmapId bitmap) = 0;

    // Folder listings, read in the background
    // Reads the names in the folder `path` where the icons of paths that may block are
    // fetched, off the GUI thread: a share that does not answer or a drive that spins up holds
    // up nothing else. The answer comes to `sink` with `ticket`, never from inside this call;
    // CancelFileIcons cancels it as it cancels icons.
    virtual void ListFolder(const std::string& path, IconSink* sink, std::uint64_t ticket) = 0;
    // Waits on the GUI thread up to `ms`, handing what the background finishes to its sinks
    // from inside this call, until `done` is true: a submenu filled before it shows is laid
    // out with its items, which an open menu is not again (Windows and Wine alike).
    virtual void AwaitBackground(unsigned ms, const bool& done) = 0;

    // One running copy per user and log-on session
    // The object named `name` in this log-on session's own namespace, with the user's identity
    // added to the name: created when there is none (First), or found (Running). It belongs to
    // the user and only the user may open it; one that another user made first gives Alone,
    // so no one can keep the program from starting. With Running, *window is the window that
    // the running copy published, checked to belong to the process that holds the name, in
    // this session and run by this user, after a short wait for one while that copy is still
    // starting; 0 when there is none.
    virtual InstanceClaim ClaimInstance(const std::string& name, WinId* window) = 0;
    // The window that later starts find (0 withdraws it); only after a First claim.
    virtual void PublishInstanceWindow(WinId window) = 0;
    // The process behind `window` may bring a window of its own to the foreground: this
    // process's right to do so, passed on.
    virtual void AllowForegroundTo(WinId window) = 0;
    // The top-level window that holds `win` comes to the front, restored when minimised, and
    // the foreground goes to the window it last had active (a dialog it owns, when one is open).
    virtual void BringToFront(WinId win) = 0;

    // The whole area of the monitor nearest the point, in screen pixels.
    virtual ScreenRect MonitorArea(int x, int y) = 0;

    // Shell
    virtual bool NotifyIcon(unsigned op, const TrayIcon& icon) = 0;
    // Where the shell shows the icon on the screen (Shell_NotifyIconGetRect, Windows 7 and
    // later); false where it cannot tell: Wine's shells answer E_NOTIMPL.
    virtual bool NotifyIconRect(WinId window, unsigned id, ScreenRect* rect) = 0;
    // ShellExecute's result: above 32 for a start, else the SE_ERR_ value. A start with a verb
    // that the user called off at the shell's prompt (the elevation's, for "runas") gives
    // ERROR_CANCELLED (1223) instead.
    virtual std::uintptr_t ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                        const std::string& file,
                                        const std::optional<std::string>& params,
                                        const std::optional<std::string>& dir, int show) = 0;
};

} // namespace qm
