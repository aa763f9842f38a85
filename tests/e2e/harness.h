// Driver library for the end-to-end tests: starts qmoor.exe and the helper programs, finds
// their windows, pokes them the way the shell and the user would, and reads back the
// registry, the marker file and the screen. Every wait has a timeout, so a program that
// misbehaves fails its test instead of hanging the run.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// ---- Tests ------------------------------------------------------------------------------

struct Test {
    const char* name;
    void (*run)();
};

// One per test file, over a static table of that file's tests.
class Registrar {
  public:
    template <size_t N> explicit Registrar(const Test (&tests)[N]) { Add(tests, N); }

  private:
    static void Add(const Test* tests, size_t count);
};

// Runs the registered tests whose name contains one of the filters (all when none given),
// each from a clean profile; prints a line per test and "N passed, N failed". Returns the
// number of failed tests, or 1 when no test was selected.
int RunTests(const std::vector<std::string>& filters);
void ListTests();
// What every test starts from: no profile, no autostart value of the user's or the machine's
// and no switch for it, no marker file.
void CleanProfile();

// Startup timing of qmoor.exe against the bare window (measure_startup.cpp).
int MeasureStartup(int runs);
// Start-up of a portable copy whose qmoor.ini holds a megabyte of short lines
// (measure_startup.cpp).
int MeasureLargeProfile(int runs);
// Tray click to popup, and memory, of qmoor.exe against the bare tray program (measure_tray.cpp).
int MeasureTray(int runs);
// Real clicks on the icon: the menus and the double click, against the bare tray program
// (measure_clicks.cpp).
int MeasureClicks(int runs);
// This qmoor.exe and another build of it taking turns (measure_compare.cpp).
int MeasureCompare(int runs, const std::string& otherExe);
// The settings sheet shown with 49 entries and with none, and its OK (measure_settings.cpp).
int MeasureSettings(int runs);

// A failed Check lets the test go on; a failed Require ends it.
void Check(bool ok, const std::string& what, const char* file = __builtin_FILE(),
           int line = __builtin_LINE());
void Require(bool ok, const std::string& what, const char* file = __builtin_FILE(),
             int line = __builtin_LINE());
void CheckEq(const std::string& actual, const std::string& expected, const std::string& what,
             const char* file = __builtin_FILE(), int line = __builtin_LINE());
void CheckEq(long long actual, long long expected, const std::string& what,
             const char* file = __builtin_FILE(), int line = __builtin_LINE());
// Free-form lines shown under the test's result.
void Note(const std::string& text);

// ---- Text -------------------------------------------------------------------------------

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Hex(unsigned long long value);
bool StartsWith(const std::string& text, const std::string& prefix);

// The user's temporary folder, with its trailing backslash.
std::string TempPath();
// A folder of that name in the temporary folder, made if it is not there.
std::string TempFolder(const std::string& name);
// The same path on C: through Wine's Z: drive, which shows the whole Unix tree:
// Z:\<the prefix's drive_c>\..., a second spelling of every path on C:.
std::string ThroughUnixDrive(const std::string& path);

// Figures of repeated runs.
double Quantile(std::vector<double> values, double q); // 0 for none
inline double Median(const std::vector<double>& values) {
    return Quantile(values, 0.5);
}

// ---- Processes --------------------------------------------------------------------------

struct Process {
    HANDLE handle = nullptr;
    DWORD pid = 0;
};

// Paths of the programs, as Windows paths. qmoor.exe comes from QMOOR_EXE, else from next to
// the runner or two folders up (the build tree's layout); the helpers sit next to the runner.
std::string QmoorExe();
std::string HelperExe(const std::string& fileName);
std::string DirectoryOf(const std::string& path);

// The ANSI code page this run is meant to have: 932 unless QM_EXPECT_ACP says otherwise. Wine
// takes the Windows locale from the Unix locale of the first process and hands it down to the
// processes that one starts, so run.sh runs the tests named "unicode." a second time under a
// Western locale (code page 1252), and those tests check that they got it.
UINT ExpectedCodePage();
std::string LocaleName(); // for messages: "code page 932" and the like

// Starts a program; an empty workdir means the program's own folder. The harness terminates
// whatever is still running when the test ends. A show state of 0 or more goes to the program
// in its startup info (STARTF_USESHOWWINDOW), as a shortcut's "Run" setting gives it.
Process StartProgram(const std::string& exe, const std::string& args = "",
                     const std::string& workdir = "", int show = -1);
Process StartQmoor(const std::string& args = "", const std::string& workdir = "", int show = -1);
bool IsRunning(const Process& process);
// The exit code, or nothing when the process is still running after the timeout.
std::optional<DWORD> WaitProcessExit(const Process& process, int timeoutMs);

struct MemoryInfo {
    size_t workingSet = 0;
    size_t peakWorkingSet = 0;
    size_t privateBytes = 0;
    size_t privateCommitted = 0;
};
MemoryInfo ProcessMemory(const Process& process);
// The committed private pages of the process, region by region: the private-bytes figure
// under Wine, whose process counters leave PrivateUsage at 0.
size_t PrivateCommitted(const Process& process);

// How many committed private regions the process has: a figure that stops moving once
// whatever the process loads in the background (the item menu's icons) has come.
size_t PrivateRegions(const Process& process);
// Under Wine, the Linux process that runs `process`, found through the Z: drive's /proc: the
// newest process of the program's name (as Linux keeps it, its first 15 bytes) with this
// runner's WINEPREFIX, so a measure must run one program of a name at a time. 0 when there is
// none (not under Wine, or /proc out of reach).
DWORD LinuxPid(const Process& process);
// That process's private dirty memory in KB, all of it (the Windows side and Wine's own
// libraries' heap alike), from smaps_rollup; nothing when it cannot be read.
std::optional<double> LinuxPrivateDirtyKb(DWORD linuxPid);

double TimeNowMs();

// qmoor.exe started, once its frame holds its view and answers messages.
struct Qmoor {
    Process process;
    HWND frame = nullptr;
    HWND view = nullptr;
};
Qmoor LaunchQmoor();
// The exit command posted to the frame; the process must end.
void ExitQmoor(const Qmoor& q);

// ---- Windows ----------------------------------------------------------------------------

std::string ClassOf(HWND window);
std::string TextOf(HWND window);
DWORD StyleOf(HWND window);
DWORD ProcessOf(HWND window);

// Top-level windows of the process, hidden ones included, polled until one satisfies pred.
HWND WaitForWindow(DWORD pid, const std::function<bool(HWND)>& pred, int timeoutMs);
// Until the process waits for input and window's thread answers messages.
bool WaitReady(const Process& process, HWND window, int timeoutMs);
// The hidden frame titled "Quillmoor" (a message box has the same caption, so dialogs are
// not taken), once it holds its view and answers messages.
HWND WaitForFrame(const Process& process, int timeoutMs = 10000);
HWND FindView(HWND frame, const wchar_t* viewClass = L"QuillmoorView");
// A visible dialog (class "#32770") of the process; pred narrows it down.
HWND WaitForDialog(const Process& process, int timeoutMs = 5000,
                   const std::function<bool(HWND)>& pred = {});
// A visible popup menu (class "#32768") of the process.
HWND WaitForMenu(const Process& process, int timeoutMs = 5000);
bool WaitWindowGone(HWND window, int timeoutMs);
// Until the popup menu window is hidden or gone: before that, the next popup could be
// mistaken for it.
bool WaitMenuClosed(HWND menu, int timeoutMs);
// A message sent with a timeout, so a hung program fails the test instead of hanging it.
LRESULT SendWait(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0);
// The rows of a list box, or of a combo box's list.
std::vector<std::string> ListRows(HWND list, bool combo = false);
std::string Joined(const std::vector<std::string>& rows); // "a | b | c"
// The page of a property sheet whose template caption is `caption`, once it exists.
HWND SheetPage(HWND sheet, const std::string& caption);

void PostCommand(HWND window, UINT id);
constexpr UINT kTrayMessage = 800;
constexpr UINT kTrayIconId = 1;
void PostTray(HWND view, UINT mouseMessage);

struct Control {
    HWND hwnd;
    int id;
    std::string cls;
    std::string text;
    DWORD style;
};
// The dialog's child controls in z-order, which is template order.
std::vector<Control> DialogTexts(HWND dialog);
void ClickButton(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);
// Key presses to an open popup menu: it takes them as posted messages even when its owner
// could not become the foreground window.
void MenuKey(HWND menu, UINT vk);
// Ctrl+key as real keyboard input to the thread of window: it becomes the foreground window
// first so that the input lands there with the key state set, which accelerators need.
bool PressCtrlKey(HWND window, UINT vk);

// ---- Registry ---------------------------------------------------------------------------

extern const char* const kProfileKey; // under HKEY_CURRENT_USER
// The Run key: the user's under HKEY_CURRENT_USER, every user's under HKEY_LOCAL_MACHINE.
extern const char* const kRunKey;
// Where Explorer keeps its switch for each value of the user's Run key (HKEY_CURRENT_USER).
extern const char* const kStartupApprovedKey;
extern const char* const kRunValue;

struct RegValue {
    DWORD type = REG_NONE;
    std::string text; // REG_SZ and REG_EXPAND_SZ, UTF-8, without the terminating zero
    DWORD number = 0; // REG_DWORD
    DWORD size = 0;   // stored size in bytes as the wide API reports it
};
std::optional<RegValue> ReadRegValue(HKEY root, const std::string& key, const std::string& name);
std::optional<std::string> ReadRegString(HKEY root, const std::string& key,
                                         const std::string& name);
std::optional<DWORD> ReadRegDword(HKEY root, const std::string& key, const std::string& name);
bool WriteRegString(HKEY root, const std::string& key, const std::string& name,
                    const std::string& value);
bool WriteRegDword(HKEY root, const std::string& key, const std::string& name, DWORD value);
bool DeleteRegTree(HKEY root, const std::string& key);
bool DeleteRegValue(HKEY root, const std::string& key, const std::string& name);
// One entry as the profile stores it.
struct Slot {
    std::string name, file;
    std::string folder = {};
};
// Slot `index`'s three values; false when one of them could not be written.
bool WriteSlot(size_t index, const Slot& slot);
// The profile holds `slots` as slots 0, 1, ..., and the numbers given (count: the slots').
void WriteSlots(const std::vector<Slot>& slots, DWORD count, DWORD doubleClick);
void WriteSlots(const std::vector<Slot>& slots);
// A profile of `count` entries "エントリ 0", "エントリ 1", ... that all start the marker program
// in the temporary folder, for the measurements.
void WriteNumberedEntries(int count);
// The same entries as the text of a portable copy's qmoor.ini at `path`.
void WriteNumberedProfileFile(const std::string& path, int count);

// ---- Files and screen -------------------------------------------------------------------

// The file the marker program appends to; the runner points QM_MARKER_FILE at a file of its
// own and deletes it before every test.
std::string MarkerFile();
struct MarkerLine {
    std::string cwd;
    std::string commandLine;
    std::string module;    // the started program file
    std::string quillmoor; // its QUILLMOOR variable, empty for none
    UINT codePage = 0;     // the ANSI code page the marker ran with
};
std::vector<MarkerLine> ReadMarker();
// The marker's lines once there are at least `count`, or what there is when the time is up.
std::vector<MarkerLine> WaitMarker(size_t count, int timeoutMs);

// The pixels of a part of the screen as the user sees it, row by row from the top, 0x00RRGGBB;
// empty for an empty rectangle.
std::vector<DWORD> CaptureScreen(const RECT& area);

// The pixels of the notification area as the user sees them: the right half of the taskbar,
// where the icons are (Wine 8 draws them into the bar itself, Wine 10 makes each a child
// window of class `__wine_tray_icon`), or, when the shell's Shell_TrayWnd is no bar but Wine
// 10's small window of the icons at the top left, its whole client area. Empty without either.
struct TrayCapture {
    RECT area{};
    std::vector<DWORD> pixels;
};
TrayCapture CaptureNotificationArea();
// Where the icons are in a capture: the centre of the pixels that differ from the bar's own
// colour (its bottom right corner, which no icon covers). With one icon shown, that icon.
bool IconAt(const TrayCapture& c, POINT* centre);

// The icons of the notification area as the user sees them, each the centre of a run of
// columns whose pixels differ from the bar's own colour, left to right; none without a taskbar.
std::vector<POINT> TrayIconCentres();
// Runs `body` on a thread of its own on the desktop `name` (made when there is none); the
// programs it starts run there too. A desktop that the prefix's virtual-desktop setting does not
// name is no virtual desktop and has no taskbar: the tray icons show in a small window at the top
// left of the screen (StandaloneTrayWindow). A failed Require ends the body.
void OnDesktop(const std::wstring& name, const std::function<void()>& body);
// That window of this thread's desktop: Wine 8's display driver shows the icons in a window of
// its own (`__winex11_standalone_tray`); Wine 10's shell makes its Shell_TrayWnd a small
// captioned window with the icons as child windows in its client area. Nothing while there is
// neither, or when Shell_TrayWnd is a taskbar.
HWND StandaloneTrayWindow();
// The icons in that window, found by their pixels (the shell cannot tell where they are): the
// centre of all of them and the rectangle they cover.
bool StandaloneTrayIcon(POINT* centre, RECT* area);
// Until `count` icons show; the centres go to `centres`.
bool WaitTrayIcons(size_t count, std::vector<POINT>* centres, int timeoutMs);
// Real mouse input at a point on the screen: the move there with one button flag
// (MOUSEEVENTF_LEFTDOWN, ...), through SendInput, as from the mouse itself. A bare move
// (no flag) returns once the pointer is there.
void MouseInput(POINT at, DWORD buttonFlag);
// Puts the pointer at `at` for every process: SetCursorPos alone does not hold under Wine
// once real input has moved the pointer (another process then reads the real place for a
// while), so the pointer is moved for real too, and the move waited for.
void PlacePointer(POINT at);
// How long a real click holds its button down.
constexpr int kClickHoldMs = 30;
// A real click at `at`: the press (MOUSEEVENTF_LEFTDOWN, ...), `holdMs` ms, the release.
void RealClick(POINT at, DWORD down, DWORD up, int holdMs = kClickHoldMs);
// A real key press and release, as from the keyboard.
void KeyInput(WORD vk);
// The settings sheet's window (by its caption).
bool IsSheet(HWND w);
// The sheet opened as the user opens it: the command menu of a right click on the icon, then
// its ﾌﾟﾛﾊﾟﾃｨ(&P).
HWND OpenSheetFromTray(const Qmoor& q);
// The entry editor opened with "登録" on the menu page, its program chosen with 参照 in the real
// file dialog; returned open, once its file field shows `shown` (empty: `path` itself).
HWND RegisterThroughFileDialog(const Qmoor& q, HWND page, const std::string& path,
                               const std::string& shown = "");
// The text of a message box: its first static control that says something.
std::string MessageText(HWND box);
// Whether a menu opened by a click at `click` stands beside it as the program places it: clear
// of a small icon's square (or the double-click rectangle, when larger) around the click, with
// a side against that square and a corner at the click along the other axis, within 3 pixels.
bool MenuBesideClick(HWND menu, POINT click);
// A visible popup menu of the process, or none; polls nothing.
HWND VisibleMenuOf(DWORD pid);
// The system's double-click time for processes started from now on: HKCU\Control Panel\Mouse
// "DoubleClickSpeed", and this process's own (SPI_SETDOUBLECLICKTIME). 0 takes the value away.
void SetPrefixDoubleClickTime(UINT ms);

void WriteFileText(const std::string& path, const std::string& text);
// The whole file, read while others may write or delete it; nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);
// A tray callback's event by its name ("WM_LBUTTONUP", "NIN_SELECT"), else in hex.
std::string TrayEventName(UINT event);

// The Wine version that runs the tests ("8.0", "10.0"; ntdll's wine_get_version), its major
// number (0 when not under Wine). The tests check what each version does where they differ.
std::string WineVersion();
int WineMajor();

// Asks the Linux side for a PNG of the whole display, named name.png in the screenshot
// folder. Returns the Unix path written, or "" when screenshots are not set up.
std::string Screenshot(const std::string& name);

} // namespace e2e
