// Where the settings sheet and the windows over it open on the real program, and the entry
// list's double click and Delete key with real input.
#include "harness.h"

#include <commctrl.h>

namespace {

using namespace e2e;

// Drives the running program with real mouse and keyboard input and measures where its windows
// land on the screen. Each test starts the program, waits for a dialog that a predicate such as
// IsEditor recognises, and hands its rectangle to CheckCentredOver together with the window or
// work area it belongs over. Two tests first write three entries, find the tray icon and open the
// sheet by a right click; AtStartUp has the sheet open by itself through a profile value. Real
// input goes to whatever lies under the pointer or has the focus, so the waits between the steps
// are part of the tests.
constexpr int kRegister = 5, kDelete = 4, kEntryList = 1004, kBrowse = 3;
constexpr int kEntryName = 1002, kEntryFile = 1005, kEntryFolder = 1006;

std::string Rect(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// The monitor less its taskbar. Asking for the nearest monitor gives an answer even for a window
// that lies off every screen.
RECT WorkAreaOf(HWND w) {
    MONITORINFO info{};
    // The size has to be filled in before the call, which uses it to tell which structure it was
    // given.
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Edges may coincide: a window pushed flush against the work area still counts as inside.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Centred on `over` within two pixels (halves round either way), or pushed inside `work`.
void CheckCentredOver(HWND w, const RECT& over, const RECT& work, const std::string& what) {
    const RECT r = WindowRect(w);
    Check(Inside(r, work), what + " " + Rect(r) + " lies inside the work area " + Rect(work));
    // The sums of opposite edges are twice the centres, so nothing is halved and 4 here means two
    // pixels. Over a span of 0 to 1024, a window from 301 to 724 gives 1025 - 1024 = 1, half a
    // pixel off.
    const int dx = (r.left + r.right) - (over.left + over.right);
    const int dy = (r.top + r.bottom) - (over.top + over.bottom);
    // Touching an edge of the work area excuses the window on that axis alone; on the other axis
    // it still has to be centred.
    const bool pushedX = r.left == work.left || r.right == work.right;
    const bool pushedY = r.top == work.top || r.bottom == work.bottom;
    Check((dx >= -4 && dx <= 4) || pushedX,
          what + " " + Rect(r) + " is centred across " + Rect(over));
    Check((dy >= -4 && dy <= 4) || pushedY,
          what + " " + Rect(r) + " is centred down " + Rect(over));
}

// The screen shows the sheet where its rectangle says: the dialog face near its inner corners.
void CheckSheetPainted(HWND sheet) {
    RECT client{};
    GetClientRect(sheet, &client);
    // With a count of 2 the rectangle is converted as two points, from the sheet's client
    // coordinates to the screen's, which GetPixel on the screen's DC needs.
    MapWindowPoints(sheet, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HDC screen = GetDC(nullptr);
    const POINT probes[] = {{client.left + 3, client.bottom - 3},
                            {client.right - 3, client.bottom - 3}};
    // Each matching pixel adds 1, so 2 means both corners. The pixels come from the screen and not
    // from the sheet's own DC, so a sheet that is covered or not yet painted does not pass.
    int onFace = 0;
    for (const POINT& p : probes)
        onFace += GetPixel(screen, p.x, p.y) == face;
    ReleaseDC(nullptr, screen);
    CheckEq(onFace, 2, "the screen shows the sheet's face at its bottom corners");
}

// The icon's place: the shell's word for it where it gives one, else the pixels of the
// notification area that differ from the bar.
bool IconCentre(const Qmoor& q, POINT* centre, std::string* how) {
    // The shell knows an icon by its window and id together, so both have to be those the program
    // added it with.
    NOTIFYICONIDENTIFIER id{};
    id.cbSize = sizeof id;
    id.hWnd = q.view;
    id.uID = kTrayIconId;
    RECT r{};
    const HRESULT hr = Shell_NotifyIconGetRect(&id, &r);
    // A success with an empty rectangle counts as no answer, and the search by pixels gets its
    // turn.
    if (SUCCEEDED(hr) && r.right > r.left) {
        *centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        *how = "Shell_NotifyIconGetRect " + Rect(r);
        return true;
    }
    *how = "Shell_NotifyIconGetRect fails (" + Hex(static_cast<unsigned long>(hr)) + ")";
    const double deadline = TimeNowMs() + 3000;
    for (;;) {
        if (IconAt(CaptureNotificationArea(), centre)) {
            *how +=
                ", icon pixels at " + std::to_string(centre->x) + "," + std::to_string(centre->y);
            return true;
        }
        // The deadline is looked at after a try, so the area is captured at least once; an icon
        // that is drawn late is still found within about 3 seconds.
        if (TimeNowMs() > deadline)
            return false;
        Sleep(50);
    }
}

// Moves the pointer, then sends all the button events in one SendInput call, so that no other
// input gets between them. `at` is in screen pixels on the primary monitor.
void Mouse(POINT at, std::initializer_list<DWORD> buttons) {
    SetCursorPos(at.x, at.y);
    std::vector<INPUT> input;
    for (DWORD flags : buttons) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        // Absolute mouse coordinates run from 0 to 65535 across the primary screen whatever its
        // size. On a screen 1024 wide, pixel 0 gives 0, pixel 200 gives 12812 and pixel 1023 gives
        // 65535.
        in.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
        // Every event carries the position as well as its button, so the press and the release
        // both land on the point.
        in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
        input.push_back(in);
    }
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void PointerAway() {
    PlacePointer({300, 200});
    Sleep(200);
}

bool IsEditor(HWND w) {
    return GetDlgItem(w, kEntryFile) != nullptr && GetDlgItem(w, kEntryFolder) != nullptr;
}
// The caption alone is not enough, as other windows of the program carry it too; the text control
// must be there as well.
bool IsQuestion(HWND w) {
    return TextOf(w) == "Quillmoor" && GetDlgItem(w, 0xFFFF) != nullptr;
}

// The tests count on this order: row 0 is P, row 1 is Q and row 2 is R. It runs before the launch,
// so that the program starts with these entries.
void WriteThree() {
    const std::string dir = TempPath();
    std::vector<Slot> slots;
    for (const char* name : {"P", "Q", "R"})
        slots.push_back({name, dir + name + ".exe", dir});
    WriteSlots(slots);
}

// The centre of a row of the entry list on the screen.
POINT RowCentre(HWND list, int row) {
    RECT r{};
    // The system carries the rectangle back from the other process for this message. It is in the
    // list's client coordinates, hence the conversion below before Mouse can use it.
    SendWait(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
}

// The sheet opened for real: a right click on the icon, then "ﾌﾟﾛﾊﾟﾃｨ(&P)".
HWND OpenFromIcon(const Qmoor& q, POINT icon) {
    Mouse(icon, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "a real right click on the icon opens the command menu");
    MenuKey(menu, 'P');
    HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
    Require(sheet != nullptr, "the sheet opens from the command menu");
    Require(WaitReady(q.process, sheet, 3000), "the sheet is up");
    // The callers measure and photograph the sheet straight away, so it gets a moment to settle
    // first.
    Sleep(300);
    return sheet;
}

// Named after the DPI too, so the runs at 96 and 144 DPI keep their pictures apart.
void Shot(const std::string& name) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    Screenshot(name + "-" + std::to_string(dpi) + "dpi");
}

// Goes to the log only and checks nothing. The size and work area are the primary monitor's; the
// checks take theirs from WorkAreaOf.
void NoteScreen() {
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Note("Wine: " + std::to_string(GetSystemMetrics(SM_CMONITORS)) + " monitor(s), screen " +
         Rect(screen) + ", work area " + Rect(work) + ", " +
         std::to_string(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX)) + " DPI");
}

// The sheet from a real click on the icon: centred in the work area of the icon's monitor, and
// the editor, the delete question and the file dialog each centred over the window they open
// from.
void FromTheIcon() {
    WriteThree();
    Qmoor q = LaunchQmoor();
    NoteScreen();
    POINT icon{};
    std::string how;
    Require(IconCentre(q, &icon, &how), "the icon shows in the notification area");
    Note("icon: " + how);
    HWND sheet = OpenFromIcon(q, icon);
    PointerAway();
    const RECT work = WorkAreaOf(sheet);
    // A sheet off every monitor gives null here, which can't equal the monitor nearest to the
    // icon, so it fails instead of being counted to a neighbour.
    Check(MonitorFromWindow(sheet, MONITOR_DEFAULTTONULL) ==
              MonitorFromPoint(icon, MONITOR_DEFAULTTONEAREST),
          "the sheet is on the icon's monitor");
    CheckCentredOver(sheet, work, work, "the sheet");
    CheckSheetPainted(sheet);
    Note("sheet " + Rect(WindowRect(sheet)) + " in the work area " + Rect(work));
    Shot("sheet-from-tray");
    // Taken once, before anything opens over the sheet; the editor and the delete question are
    // both measured against this place.
    const RECT sheetRect = WindowRect(sheet);

    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    ClickButton(page, kRegister);
    HWND editor = WaitForDialog(q.process, 5000, IsEditor);
    Require(editor != nullptr, "the editor opens");
    WaitReady(q.process, editor, 3000);
    Sleep(200);
    Check(GetWindow(editor, GW_OWNER) == sheet, "the editor is owned by the sheet");
    CheckCentredOver(editor, sheetRect, work, "the editor");
    Shot("sheet-editor-over");

    ClickButton(editor, kBrowse);
    HWND files = WaitForDialog(q.process, 10000, [](HWND w) { return TextOf(w) == "参照"; });
    std::string track = Rect(WindowRect(files));
    Require(files != nullptr && WaitReady(q.process, files, 5000), "the file dialog opens");
    // Six readings over 300 ms put into the log whether the dialog still moves after it appears;
    // its place is checked only after them.
    for (int i = 0; i < 6; ++i) {
        track += " " + Rect(WindowRect(files));
        Sleep(50);
    }
    Note("file dialog: " + track);
    Check(GetWindow(files, GW_OWNER) == editor, "the file dialog is owned by the editor");
    // Measured against the editor, its owner, and not against the sheet.
    CheckCentredOver(files, WindowRect(editor), work, "the file dialog");
    Shot("sheet-file-dialog-over");
    PostMessageW(files, WM_COMMAND, IDCANCEL, 0);
    Require(WaitWindowGone(files, 5000), "the file dialog closes");
    ClickButton(editor, IDCANCEL);
    Require(WaitWindowGone(editor, 3000), "the editor closes");

    // Row 1 is selected by message, so that the delete button has an entry to ask about.
    SendWait(GetDlgItem(page, kEntryList), LB_SETCURSEL, 1);
    ClickButton(page, kDelete);
    HWND question = WaitForDialog(q.process, 5000, IsQuestion);
    Require(question != nullptr, "the delete question opens");
    WaitReady(q.process, question, 3000);
    Sleep(200);
    Check(GetWindow(question, GW_OWNER) == sheet, "the question is owned by the sheet");
    CheckCentredOver(question, sheetRect, work, "the delete question");
    Shot("sheet-delete-question-over");
    // Cancel, so that the entry stays.
    PostMessageW(question, WM_COMMAND, IDCANCEL, 0);
    Require(WaitWindowGone(question, 3000), "the question closes");

    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// At start-up the sheet opens where the pointer is: centred in that monitor's work area.
void AtStartUp() {
    // Has to be in the registry before the start, since it is what makes the sheet open without a
    // click.
    WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "AutoPropertyRun", 1);
    // A flag of 0 adds no button, so this is a plain move. It comes before the start because the
    // sheet goes to the monitor the pointer is on.
    Mouse({200, 150}, {0});
    Process p = StartQmoor();
    HWND sheet = WaitForDialog(p, 10000, IsSheet);
    Require(sheet != nullptr, "the sheet opens at start-up");
    WaitReady(p, sheet, 3000);
    Sleep(300);
    const RECT work = WorkAreaOf(sheet);
    Check(MonitorFromWindow(sheet, MONITOR_DEFAULTTONULL) ==
              MonitorFromPoint({200, 150}, MONITOR_DEFAULTTONEAREST),
          "the sheet is on the pointer's monitor");
    CheckCentredOver(sheet, work, work, "the sheet at start-up");
    Shot("sheet-at-start-up");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes it");
    // Start-up goes on only once the sheet is closed, so the frame is waited for after Cancel.
    HWND frame = WaitForFrame(p);
    Require(frame != nullptr, "start-up goes on after the sheet");
    PostCommand(frame, 57665);
    Require(WaitProcessExit(p, 5000).has_value(), "qmoor.exe ends");
}

// A real double click on a row opens the editor for it, a change keeps the row selected, and
// the Delete key on the list asks the delete question; Cancel stores nothing.
void ListDoubleClickAndDeleteKey() {
    WriteThree();
    Qmoor q = LaunchQmoor();
    POINT icon{};
    std::string how;
    Require(IconCentre(q, &icon, &how), "the icon shows in the notification area");
    HWND sheet = OpenFromIcon(q, icon);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    HWND list = GetDlgItem(page, kEntryList);
    // The Delete key further down goes to the foreground window, so the sheet has to be that
    // window.
    Check(GetForegroundWindow() == sheet, "the sheet is in the foreground");

    const POINT q1 = RowCentre(list, 1);
    // Both clicks go out in one call and at one point, which keeps them within the system's time
    // and distance for a double click.
    Mouse(q1, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    HWND editor = WaitForDialog(q.process, 5000, IsEditor);
    Require(editor != nullptr, "a real double click on row 1 opens the editor");
    CheckEq(TextOf(GetDlgItem(editor, kEntryName)), "Q", "the editor shows the row's entry");
    SetControlText(editor, kEntryName, "Q2");
    ClickButton(editor, IDOK);
    Require(WaitWindowGone(editor, 3000), "OK closes the editor");
    Sleep(200);
    CheckEq(Joined(ListRows(list)), "P | Q2 | R", "the list after the change");
    CheckEq(SendWait(list, LB_GETCURSEL), 1, "the changed row stays selected");

    // A real click on row 2 gives the list the focus; then the Delete key.
    Mouse(RowCentre(list, 2), {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    // Lets the double click time run out, so that the click is over as a single one before the key
    // comes.
    Sleep(GetDoubleClickTime() + 100);
    KeyInput(VK_DELETE);
    HWND question = WaitForDialog(q.process, 5000, IsQuestion);
    Require(question != nullptr, "the Delete key on the list asks the delete question");
    std::string text;
    for (const Control& c : DialogTexts(question))
        if (c.id == 0xFFFF)
            text = c.text;
    // A result of 0 means the text begins with this; the name further along in the text would not
    // do.
    Check(text.find("[登録名:R]") == 0, "the question names the selected entry: " + text);
    Shot("sheet-delete-key-question");
    ClickButton(question, IDOK);
    Require(WaitWindowGone(question, 3000), "OK closes the question");
    Sleep(200);
    CheckEq(Joined(ListRows(list)), "P | Q2", "the list after the Delete key and OK");

    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    // The rename and the removal were both confirmed with OK, yet only inside the sheet. Had they
    // been stored, this would read Q2 and the count below 2. A missing value reads as empty or 0
    // and fails too.
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name1").value_or(""), "Q",
            "nothing is stored after Cancel");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(0), 3,
            "Count unchanged after Cancel");
    PointerAway();
    ExitQmoor(q);
}

const Test kTests[] = {
    {"sheet_place.from_the_icon", FromTheIcon},
    {"sheet_place.at_start_up", AtStartUp},
    {"sheet_place.list_double_click_and_delete_key", ListDoubleClickAndDeleteKey},
};
// Objects in one file are built from top to bottom, so the table has to stand above the registrar
// that takes it.
const Registrar registrar(kTests);

} // namespace
