// Files dropped onto the menu page of the real program. The page's window must accept files,
// which its template does not say; the drop itself is synthesized: the runner builds the
// drop's block of paths (DROPFILES, as the shell builds it) inside qmoor.exe's own memory and
// posts WM_DROPFILES with it, so the program reads it with its real DragQueryFileW and
// releases it with DragFinish.
#include "harness.h"

#include <shlobj.h>

#include <vector>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;
constexpr int kEntryList = 1004;

// The drop's block in the target process: DROPFILES, then the paths in UTF-16, each with its
// zero, and one zero more. The memory is the program's from then on.
bool PostDrop(const Process& process, HWND target, const std::vector<std::string>& paths,
              POINT at) {
    std::vector<wchar_t> names;
    for (const std::string& p : paths) {
        const std::wstring w = Wide(p);
        names.insert(names.end(), w.begin(), w.end());
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.pt = at;
    header.fNC = FALSE;
    header.fWide = TRUE;
    std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
    memcpy(block.data(), &header, sizeof header);
    memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    void* remote = VirtualAllocEx(process.handle, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (!remote)
        return false;
    SIZE_T written = 0;
    if (!WriteProcessMemory(process.handle, remote, block.data(), block.size(), &written) ||
        written != block.size())
        return false;
    return PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

bool WaitRows(HWND list, size_t count, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    while (ListRows(list).size() != count) {
        if (TimeNowMs() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

std::string Stored(const std::string& name) {
    return ReadRegString(HKEY_CURRENT_USER, kProfileKey, name).value_or("<absent>");
}

// A program, a folder and a shortcut dropped in front of the selected row: each an entry with
// the derived name and folder, the shortcut as itself; stored only with OK.
void DropOntoMenuPage() {
    const std::string folder = TempFolder("qm-drop ツール表");
    const std::string program = folder + "\\edit.v2.exe";
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(program).c_str(), FALSE),
            "program copied to " + program);
    const std::string subfolder = TempFolder("qm-drop ツール表\\Reports");
    const std::string shortcut = folder + "\\Zoë.lnk";
    HANDLE file =
        CreateFileW(Wide(shortcut).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "shortcut file written");
    CloseHandle(file);

    bool ok = WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", 2) &&
              WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "DoubleClick", 0);
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        ok = ok && WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name" + n, i ? "Q" : "P") &&
             WriteRegString(HKEY_CURRENT_USER, kProfileKey, "File" + n, "C:\\x.exe") &&
             WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Folder" + n, "C:\\");
    }
    Require(ok, "profile written");

    Process process = StartQmoor();
    HWND frame = WaitForFrame(process);
    Require(frame != nullptr, "frame found");
    HWND view = FindView(frame);
    Require(view != nullptr, "view found");
    PostTray(view, WM_RBUTTONUP);
    HWND menu = WaitForMenu(process, 5000);
    Require(menu != nullptr, "command menu opens");
    MenuKey(menu, 'P');
    HWND sheet =
        WaitForDialog(process, 5000, [](HWND w) { return TextOf(w) == "Quillmoorのプロパティ"; });
    Require(sheet != nullptr, "settings sheet opens");
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    Check((GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0,
          "the menu page accepts dropped files (WS_EX_ACCEPTFILES)");
    HWND list = GetDlgItem(page, kEntryList);
    SendWait(list, LB_SETCURSEL, 1);

    Require(PostDrop(process, page, {program, subfolder, shortcut}, {20, 40}),
            "drop posted to the page");
    Check(WaitRows(list, 5, 3000), "five rows after the drop");
    CheckEq(Joined(ListRows(list)), "P | edit | Reports | Zoë | Q",
            "rows: the dropped ones in drop order in front of the selected row");
    CheckEq(SendWait(list, LB_GETCURSEL), 1, "the first dropped entry is selected");
    Screenshot("settings-drop");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(99), 2,
            "nothing stored before OK");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");
    Require(IsRunning(process), "qmoor.exe runs on after the drop was released");

    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(99), 5, "Count");
    const std::string slots[][3] = {
        {"edit", program, folder}, {"Reports", subfolder, folder}, {"Zoë", shortcut, folder}};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        CheckEq(Stored("Name" + n), slots[i][0], "Name" + n);
        CheckEq(Stored("File" + n), slots[i][1], "File" + n);
        CheckEq(Stored("Folder" + n), slots[i][2], "Folder" + n);
    }
    PostCommand(frame, kExitCommand);
    Require(WaitProcessExit(process, 5000).has_value(), "qmoor.exe ends after the exit command");
}

const Test kTests[] = {
    {"settings.drop_onto_menu_page", DropOntoMenuPage},
};
Registrar registrar(kTests);

} // namespace
