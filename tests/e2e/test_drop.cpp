// Files dropped onto the menu page of the real program. The page's window must accept files,
// which its template does not say; the drop itself is synthesized: the runner builds the
// drop's block of paths (DROPFILES, as the shell builds it) inside qmoor.exe's own memory and
// posts WM_DROPFILES with it, so the program reads it with its real DragQueryFileW and
// releases it with DragFinish.
#include "harness.h"

#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;
constexpr int kEntryList = 1004;

// The drop's block in the target process: DROPFILES, then the paths in UTF-16, each with its
// zero, and one zero more. The memory is the program's from then on.
bool PostDrop(const Process& process, HWND target, const std::vector<std::string>& paths, POINT at,
              double* postedAt = nullptr) {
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
    if (postedAt)
        *postedAt = TimeNowMs();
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

    WriteSlots({{"P", "C:\\x.exe", "C:\\"}, {"Q", "C:\\x.exe", "C:\\"}});

    Process process = StartQmoor();
    HWND frame = WaitForFrame(process);
    Require(frame != nullptr, "frame found");
    HWND view = FindView(frame);
    Require(view != nullptr, "view found");
    PostTray(view, WM_RBUTTONUP);
    HWND menu = WaitForMenu(process, 5000);
    Require(menu != nullptr, "command menu opens");
    MenuKey(menu, 'P');
    HWND sheet = WaitForDialog(process, 5000, IsSheet);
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

bool IsBox(HWND w) {
    return IsWindowVisible(w) && ClassOf(w) == "#32770" && TextOf(w) == "Quillmoor";
}

// The box's window as soon as it is made, before it is laid out and shown.
bool IsBoxMade(HWND w) {
    return ClassOf(w) == "#32770" && TextOf(w) == "Quillmoor";
}

// The message box of the process, looked for every millisecond; null after the timeout.
HWND PollBox(const Process& process, int timeoutMs, bool (*pred)(HWND) = IsBox) {
    const double deadline = TimeNowMs() + timeoutMs;
    for (;;) {
        if (HWND box = WaitForWindow(process.pid, pred, -1))
            return box;
        if (TimeNowMs() > deadline)
            return nullptr;
        Sleep(1);
    }
}

// Drops of 50, 800 and 10,000 files onto an empty menu page, three of each: the page takes
// 49 and says once that no more fit. The time runs from the drop's message to the box on the
// window's making (the box takes near 90 ms more under Wine to be laid out and shown, which is
// left out); a drop of one file onto the full page right after shows what the way to the box
// costs alone, and the difference is the drop's.
// 10,000 files must be done within 50 ms.
void DropTimes() {
    constexpr int kRuns = 7;
    Process process = StartQmoor();
    HWND frame = WaitForFrame(process);
    Require(frame != nullptr, "frame found");
    HWND view = FindView(frame);
    Require(view != nullptr, "view found");
    std::vector<std::string> paths;
    for (int i = 0; i < 10000; ++i)
        paths.push_back("C:\\Drop\\Programs\\program " + std::to_string(10000 + i) + ".exe");

    double tenThousand = 0;
    for (const size_t count : {size_t{50}, size_t{800}, size_t{10000}}) {
        std::vector<double> times, alone;
        for (int run = 0; run < kRuns; ++run) {
            PostTray(view, WM_RBUTTONUP);
            HWND menu = WaitForMenu(process, 5000);
            Require(menu != nullptr, "command menu opens");
            MenuKey(menu, 'P');
            HWND sheet = WaitForDialog(process, 5000, IsSheet);
            Require(sheet != nullptr, "settings sheet opens");
            HWND page = SheetPage(sheet, "メニュー");
            Require(page != nullptr, "menu page found");
            HWND list = GetDlgItem(page, kEntryList);

            const std::vector<std::string> dropped(paths.begin(),
                                                   paths.begin() + static_cast<long>(count));
            double start = 0;
            Require(PostDrop(process, page, dropped, {20, 40}, &start), "drop posted to the page");
            HWND box = PollBox(process, 60000, IsBoxMade);
            if (!box) {
                Note(std::to_string(count) + " files: no answer within 60 s");
                Check(false, std::to_string(count) + " files taken within 60 s");
                return;
            }
            times.push_back(TimeNowMs() - start);
            box = PollBox(process, 5000);
            Require(box != nullptr, "the box shows");
            CheckEq(MessageText(box), "これ以上登録できません!", "the full table is told");
            ClickButton(box, IDOK);
            Require(WaitWindowGone(box, 3000), "the box closes");
            Check(WaitRows(list, 49, 3000), "49 rows after the drop");

            double startAlone = 0;
            Require(PostDrop(process, page, {paths[0]}, {20, 40}, &startAlone), "one more posted");
            box = PollBox(process, 5000, IsBoxMade);
            Require(box != nullptr, "the full page tells again");
            alone.push_back(TimeNowMs() - startAlone);
            box = PollBox(process, 5000);
            Require(box != nullptr, "the box shows");
            ClickButton(box, IDOK);
            Require(WaitWindowGone(box, 3000), "the box closes");
            ClickButton(sheet, IDCANCEL);
            Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
        }
        // What the drop itself costs: the box's own making taken off, run by run.
        std::vector<double> own;
        for (size_t i = 0; i < times.size(); ++i)
            own.push_back(times[i] - alone[i]);
        char line[200];
        snprintf(line, sizeof line,
                 "%5zu files: %.1f ms for the drop (median of %d, least %.1f; to the box's window "
                 "%.1f ms, slowest %.1f; one file onto the full page %.1f ms)",
                 count, Median(own), kRuns, Quantile(times, 0) - Quantile(alone, 0), Median(times),
                 Quantile(times, 1.0), Median(alone));
        Note(line);
        if (count == 10000)
            tenThousand = Median(own);
    }
    Check(tenThousand < 50, "10,000 dropped files are taken within 50 ms");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(0), 0,
            "nothing stored: every sheet was cancelled");
    PostCommand(frame, kExitCommand);
    Require(WaitProcessExit(process, 5000).has_value(), "qmoor.exe ends after the exit command");
}

const Test kTests[] = {
    {"settings.drop_onto_menu_page", DropOntoMenuPage},
    {"settings.drop_times", DropTimes},
};
Registrar registrar(kTests);

} // namespace
