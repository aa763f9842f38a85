// The settings sheet on the real program: the user's whole journey through the menu page, the
// entry editor and the option page, and what the tray makes of the confirmed list.
#include "harness.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

namespace {

using namespace e2e;

constexpr UINT kPropertyCommand = 57666;
constexpr UINT kExitCommand = 57665;
constexpr int kRegister = 5, kDelete = 4, kMoveUp = 1002, kMoveDown = 1003;
constexpr int kEntryList = 1004, kDoubleClickCombo = 1014, kAutoProperty = 1004;
constexpr int kEntryName = 1002, kEntryFile = 1005, kEntryFolder = 1006;

// A copy of the marker program in a folder of its own: which one ran shows in the marker file.
std::string MarkerIn(const std::string& folderName, const std::string& fileName) {
    const std::string file = TempFolder(folderName) + "\\" + fileName;
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(file).c_str(), FALSE),
            "marker copied to " + file);
    return file;
}

// What a click on a row does in the entry list, or on an item of the drop-down list: the
// selection, then the notification the list sends its page.
void SelectEntryRow(HWND page, int row) {
    SendWait(GetDlgItem(page, kEntryList), LB_SETCURSEL, static_cast<WPARAM>(row));
}
void ChooseDoubleClickRow(HWND page, int row) {
    HWND combo = GetDlgItem(page, kDoubleClickCombo);
    SendWait(combo, CB_SETCURSEL, static_cast<WPARAM>(row));
    SendWait(page, WM_COMMAND, MAKEWPARAM(kDoubleClickCombo, CBN_SELCHANGE),
             reinterpret_cast<LPARAM>(combo));
}

bool IsEditor(HWND w) {
    return GetDlgItem(w, kEntryFile) != nullptr && GetDlgItem(w, kEntryFolder) != nullptr;
}

void SheetLooks() {
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    HWND menuPage = SheetPage(sheet, "メニュー");
    Check(menuPage != nullptr && IsWindowVisible(menuPage), "the sheet opens on the menu page");
    HWND apply = GetDlgItem(sheet, 0x3021);
    Check(!apply || !IsWindowVisible(apply), "no Apply button");
    Screenshot("settings-menu-page");
    ClickButton(sheet, IDCANCEL);
    Check(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// The program shows no window but the sheet, so the sheet stands in the taskbar and the task
// switcher while it is open, though the hidden frame owns it: WS_EX_APPWINDOW, which Windows
// honours for an owned window. The taskbars of Wine 8 and 10 list no owned window, whatever
// its styles, so the screenshot shows the bar without it there.
void SheetHasATaskbarButton() {
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    Check(GetWindow(sheet, GW_OWNER) != nullptr, "the sheet has an owner");
    Check((GetWindowLongW(sheet, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0,
          "the sheet has WS_EX_APPWINDOW");
    // Its icons are not asked for here: under Wine, WM_GETICON sent from another process gets
    // no answer from any window (SendMessageTimeout fails; WM_GETTEXTLENGTH is answered). The
    // dpi screens find the small one in its caption.
    Sleep(300);
    Screenshot("settings-sheet-taskbar");
    ClickButton(sheet, IDCANCEL);
    Check(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

// The editor over the page after a click on `button`; its file field typed as `path` (one
// WM_SETTEXT, so one EN_CHANGE, as a paste gives), then OK.
void RegisterTyped(const Qmoor& q, HWND page, const std::string& path, const std::string& name,
                   const std::string& folder, const char* shot = nullptr) {
    ClickButton(page, kRegister);
    HWND editor = WaitForDialog(q.process, 5000, IsEditor);
    Require(editor != nullptr, "the editor opens from \"登録\"");
    Check(!IsWindowEnabled(GetAncestor(page, GA_ROOT)),
          "the sheet takes no input under the editor");
    SetControlText(editor, kEntryFile, path);
    CheckEq(TextOf(GetDlgItem(editor, kEntryName)), name, "name follows the typed file");
    CheckEq(TextOf(GetDlgItem(editor, kEntryFolder)), folder, "folder follows the typed file");
    if (shot)
        Screenshot(shot);
    ClickButton(editor, IDOK);
    Require(WaitWindowGone(editor, 3000), "OK closes the editor");
}

// The editor over the page; the program chosen with 参照 in the real file dialog, then OK.
void RegisterBrowsed(const Qmoor& q, HWND page, const std::string& path, const std::string& name,
                     const std::string& folder) {
    HWND editor = RegisterThroughFileDialog(q, page, path);
    CheckEq(TextOf(GetDlgItem(editor, kEntryName)), name, "name follows the chosen file");
    CheckEq(TextOf(GetDlgItem(editor, kEntryFolder)), folder, "folder follows the chosen file");
    ClickButton(editor, IDOK);
    Require(WaitWindowGone(editor, 3000), "OK closes the editor");
}

// Register two programs, one typed and one chosen in the file dialog, move the second up, choose
// the double-click entry, OK: the profile, the next item menu and the double click all follow the
// confirmed list.
void Journey() {
    const std::string a = MarkerIn("qm-set-a Zoë", "表ソ a.exe");
    const std::string b = MarkerIn("qm-set-b", "b.tool.exe");
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    RegisterTyped(q, page, a, "表ソ a", DirectoryOf(a), "settings-editor");
    RegisterBrowsed(q, page, b, "b", DirectoryOf(b));
    HWND list = GetDlgItem(page, kEntryList);
    CheckEq(Joined(ListRows(list, false)), "表ソ a | b", "entry list after two registrations");

    SelectEntryRow(page, 1);
    ClickButton(page, kMoveUp);
    Sleep(200);
    CheckEq(Joined(ListRows(list, false)), "b | 表ソ a", "entry list after ↑");
    CheckEq(SendWait(list, LB_GETCURSEL), 0, "the moved entry stays selected");
    ChooseDoubleClickRow(page, 1);
    CheckEq(Joined(ListRows(GetDlgItem(page, kDoubleClickCombo), true)), "b | 表ソ a",
            "double-click list");
    Screenshot("settings-menu-page");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");

    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(99), 2, "Count");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "DoubleClick").value_or(99), 1,
            "DoubleClick");
    const std::string slots[][3] = {{"b", b, DirectoryOf(b)}, {"表ソ a", a, DirectoryOf(a)}};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name" + n).value_or("-"),
                slots[i][0], "Name" + n);
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "File" + n).value_or("-"),
                slots[i][1], "File" + n);
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Folder" + n).value_or("-"),
                slots[i][2], "Folder" + n);
    }

    // The next left click shows the new list: its first item is b.
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "item menu opens");
    MenuKey(menu, VK_DOWN);
    MenuKey(menu, VK_RETURN);
    auto lines = WaitMarker(1, 5000);
    Check(lines.size() == 1 && lines[0].cwd == DirectoryOf(b), "the first item starts b");
    // The double click starts the chosen entry, a.
    PostTray(q.view, WM_LBUTTONDBLCLK);
    PostTray(q.view, WM_LBUTTONUP);
    lines = WaitMarker(2, 5000);
    Check(lines.size() == 2 && lines[1].cwd == DirectoryOf(a), "the double click starts a");
    ExitQmoor(q);
}

void WriteTwo(const std::string& a, const std::string& b) {
    Require(WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", 2) &&
                WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "DoubleClick", 0) &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name0", "one") &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File0", a) &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder0", DirectoryOf(a)) &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name1", "two") &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File1", b) &&
                WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder1", DirectoryOf(b)),
            "profile written");
}

bool IsMessageBox(HWND w) {
    return TextOf(w) == "Quillmoor";
}

// Delete asks with the entry's three strings; the deletion and a move, then Cancel, leave the
// profile and the item menu as they were.
void DeleteAsksAndCancelKeepsAll() {
    const std::string a = MarkerIn("qm-set-c", "one.exe");
    const std::string b = MarkerIn("qm-set-d", "two.exe");
    WriteTwo(a, b);
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    SelectEntryRow(page, 0);
    ClickButton(page, kDelete);
    HWND box = WaitForDialog(q.process, 5000, IsMessageBox);
    Require(box != nullptr, "delete asks first");
    CheckEq(MessageText(box),
            "[登録名:one]\n[ﾌｧｲﾙ名:" + a + "]\n[実行ﾌｫﾙﾀﾞ:" + DirectoryOf(a) +
                "]\n削除してよろしいですか?",
            "the question");
    Check(GetDlgItem(box, IDOK) && GetDlgItem(box, IDCANCEL), "OK and Cancel");
    Check(!IsWindowEnabled(sheet), "the sheet takes no input under the question");
    Screenshot("settings-delete");
    ClickButton(box, IDOK);
    Require(WaitWindowGone(box, 3000), "the question closes");
    CheckEq(Joined(ListRows(GetDlgItem(page, kEntryList), false)), "two", "list after delete");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(99), 2, "Count kept");
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name0").value_or("-"), "one",
            "Name0 kept");
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "item menu opens");
    MenuKey(menu, VK_DOWN);
    MenuKey(menu, VK_RETURN);
    auto lines = WaitMarker(1, 5000);
    Check(lines.size() == 1 && lines[0].cwd == DirectoryOf(a), "the first item is still one");
    ExitQmoor(q);
}

// The option page stores its box on OK; the next start opens the sheet before anything else.
void OptionOpensSheetAtStart() {
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    SendWait(sheet, PSM_SETCURSEL, 1);
    HWND page = SheetPage(sheet, "オプション");
    Require(page != nullptr && IsWindowVisible(page), "option page shown");
    Check(SendWait(GetDlgItem(page, kAutoProperty), BM_GETCHECK) == BST_UNCHECKED,
          "box starts off");
    ClickButton(page, kAutoProperty);
    Sleep(200);
    Screenshot("settings-option-page");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "AutoPropertyRun").value_or(99), 1,
            "AutoPropertyRun stored");
    ExitQmoor(q);

    // The start writes its autostart value before the sheet opens, not once it has closed.
    DeleteRegValue(HKEY_CURRENT_USER, kRunKey, "Quillmoor");
    Process again = StartQmoor();
    sheet = WaitForDialog(again, 10000, IsSheet);
    Require(sheet != nullptr, "the sheet opens at start-up");
    Check(ReadRegString(HKEY_CURRENT_USER, kRunKey, "Quillmoor").has_value(),
          "the autostart value is there while the start-up sheet is open");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes it");
    HWND frame = WaitForFrame(again);
    Require(frame != nullptr, "start-up goes on after the sheet");
    PostCommand(frame, kExitCommand);
    Require(WaitProcessExit(again, 5000).has_value(), "qmoor.exe ends");
}

// "終了" on the option page ends the program, from a sheet opened from the tray and from the
// sheet shown at start-up, before the program has a main window: exit code 0, the view's table
// saved as at any exit, nothing of the sheet stored.
void ExitButtonEndsTheProgram() {
    const std::string a = MarkerIn("qm-set-e", "one.exe");
    const std::string b = MarkerIn("qm-set-f", "two.exe");
    for (bool atStart : {false, true}) {
        const std::string how = atStart ? " (sheet shown at start-up)" : " (sheet from the tray)";
        CleanProfile();
        WriteTwo(a, b);
        WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "AutoPropertyRun", atStart ? 1 : 0);
        Process process = StartQmoor();
        HWND sheet = nullptr;
        if (atStart) {
            sheet = WaitForDialog(process, 10000, IsSheet);
        } else {
            Qmoor q;
            q.process = process;
            q.frame = WaitForFrame(process);
            Require(q.frame != nullptr, "frame found" + how);
            q.view = FindView(q.frame);
            sheet = OpenSheetFromTray(q);
        }
        Require(sheet != nullptr, "sheet open" + how);
        HWND menuPage = SheetPage(sheet, "メニュー");
        Require(menuPage != nullptr, "menu page found" + how);
        SelectEntryRow(menuPage, 0);
        ClickButton(menuPage, kMoveDown); // an edit that must not be stored
        Sleep(200);
        // Taken away while the program runs: only the view's save at the exit brings it back.
        DeleteRegValue(HKEY_CURRENT_USER, kProfileKey, "Name0");
        SendWait(sheet, PSM_SETCURSEL, 1);
        HWND option = SheetPage(sheet, "オプション");
        Require(option != nullptr, "option page shown" + how);
        ClickButton(option, kAutoProperty);
        ClickButton(option, kExitCommand);
        auto code = WaitProcessExit(process, 5000);
        Require(code.has_value(), "qmoor.exe ends after \"終了\"" + how);
        CheckEq(*code, 0, "exit code" + how);
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name0").value_or("-"), "one",
                "the view's table saved at the exit" + how);
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name1").value_or("-"), "two",
                "the sheet's move not stored" + how);
        CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "AutoPropertyRun").value_or(99),
                atStart ? 1 : 0, "the option not stored" + how);
    }
}

// Until neither window has anything left to paint.
bool WaitDrawn(HWND a, HWND b) {
    const double start = TimeNowMs();
    while (GetUpdateRect(a, nullptr, FALSE) || GetUpdateRect(b, nullptr, FALSE)) {
        if (TimeNowMs() - start > 3000)
            return false;
        Sleep(5);
    }
    Sleep(100);
    return true;
}

// The window's pixels on the screen as the program left them, and whether they are what it
// shows once the window is painted afresh. Windows leaves a list that was refilled without
// drawing as it was until the program has it drawn again; Wine 8's list box draws itself again
// as drawing is turned back on, so here this shows only that the screen is right, and the
// native tests show the rule.
bool ShowsWhatItHolds(HWND window, HWND other) {
    RECT r{};
    GetWindowRect(window, &r);
    const std::vector<DWORD> left = CaptureScreen(r);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    WaitDrawn(window, other);
    return !left.empty() && CaptureScreen(r) == left;
}

// ↑ and ↓ with 49 entries, clicked: the moved entry stays selected, the list scrolls only as far
// as that row needs (it starts again at the top when it is refilled, as it always has), and both
// lists show on the screen what they hold.
void MovesInAFullListKeepTheSelectionInView() {
    WriteNumberedEntries(49);
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    HWND list = GetDlgItem(page, kEntryList), combo = GetDlgItem(page, kDoubleClickCombo);
    RECT client{};
    GetClientRect(list, &client);
    const int rowHeight = static_cast<int>(SendWait(list, LB_GETITEMHEIGHT));
    Require(rowHeight > 0, "the list's rows have a height");
    const int rows = (client.bottom - client.top) / rowHeight; // shown whole
    Note("the list shows " + std::to_string(rows) + " whole rows");
    struct Case {
        int selected, button, selectedAfter;
    };
    const Case cases[] = {{30, kMoveDown, 31}, {30, kMoveUp, 29}, {3, kMoveDown, 4}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.button == kMoveDown ? "↓" : "↑") + " on row " +
                                 std::to_string(c.selected);
        std::vector<std::string> expected = ListRows(list, false);
        std::swap(expected[static_cast<size_t>(c.selected)],
                  expected[static_cast<size_t>(c.selectedAfter)]);
        SelectEntryRow(page, c.selected);
        Require(WaitDrawn(list, combo), "the selection is drawn");
        RECT r{};
        GetWindowRect(GetDlgItem(page, c.button), &r);
        RealClick({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, MOUSEEVENTF_LEFTDOWN,
                  MOUSEEVENTF_LEFTUP);
        const double start = TimeNowMs();
        while (SendWait(list, LB_GETCURSEL) != c.selectedAfter && TimeNowMs() - start < 3000)
            Sleep(10);
        Check(WaitDrawn(list, combo), what + ": both lists drawn");
        CheckEq(SendWait(list, LB_GETCURSEL), c.selectedAfter, what + ": the moved entry selected");
        CheckEq(SendWait(list, LB_GETTOPINDEX), std::max(0, c.selectedAfter - rows + 1),
                what + ": the top row");
        CheckEq(Joined(ListRows(list, false)), Joined(expected), what + ": the list");
        CheckEq(Joined(ListRows(combo, true)), Joined(expected), what + ": the double-click list");
        CheckEq(SendWait(combo, CB_GETCURSEL), 0, what + ": the double-click row");
        if (c.selected == 30)
            Screenshot(c.button == kMoveDown ? "settings-move-down" : "settings-move-up");
        Check(ShowsWhatItHolds(list, combo), what + ": the list on the screen");
        Check(ShowsWhatItHolds(combo, list), what + ": the double-click list on the screen");
    }
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

const Test kTests[] = {
    {"settings.sheet_looks", SheetLooks},
    {"settings.sheet_has_a_taskbar_button", SheetHasATaskbarButton},
    {"settings.journey", Journey},
    {"settings.delete_asks_and_cancel_keeps_all", DeleteAsksAndCancelKeepsAll},
    {"settings.option_opens_sheet_at_start", OptionOpensSheetAtStart},
    {"settings.exit_button_ends_the_program", ExitButtonEndsTheProgram},
    {"settings.moves_in_a_full_list_keep_the_selection_in_view",
     MovesInAFullListKeepTheSelectionInView},
};
const Registrar registrar(kTests);

} // namespace
