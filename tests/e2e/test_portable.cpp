// A portable copy on the real program: qmoor.exe with a qmoor.ini beside it keeps its profile
// in that file, writes nothing to the registry, changes only the lines of the values a save
// changes, and keeps the file as qmoor.ini.bak before a save drops what it could not read.
#include "harness.h"

namespace {

using namespace e2e;

constexpr UINT kFirstEntryCommand = 800;
constexpr int kEntryList = 1004;
constexpr int kDeleteButton = 4;
constexpr int kAutoProperty = 1004; // the option page's box
const char* const kUserRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The copy in its own folder, started from another working folder, as a user starts it.
Qmoor StartCopy(const std::string& exe) {
    Qmoor q;
    q.process = StartProgram(exe, "", "C:\\");
    q.frame = WaitForFrame(q.process);
    Require(q.frame != nullptr, "the portable copy's frame found");
    q.view = FindView(q.frame);
    return q;
}

void CheckRegistryUntouched(const std::string& when) {
    HKEY key = nullptr;
    const bool profile =
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velkor", 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key)
        RegCloseKey(key);
    Check(!profile, "no HKCU\\Software\\Velkor " + when);
    Check(!ReadRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue), "no machine Run value " + when);
    Check(!ReadRegValue(HKEY_CURRENT_USER, kUserRunKey, kRunValue), "no user Run value " + when);
}

// Nothing of the program's under the maker's key or in either Run key to begin with.
void CleanRegistry() {
    DeleteRegTree(HKEY_CURRENT_USER, "Software\\Velkor");
    DeleteRegValue(HKEY_CURRENT_USER, kUserRunKey, kRunValue);
}

void ProfileInFile() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-portable 表");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    DeleteFileW(Wide(ini + ".bak").c_str());
    const std::string a = TempFolder("qm-portable-a"), b = TempFolder("qm-portable-b");
    const std::string marker = HelperExe("qmmarker.exe");
    // Written by hand: blanks around a name and a number, a comment.
    const std::string mine = "; mine\r\nCount = 2\r\nDoubleClick=1\r\nName0=ツール\r\nFile0=\"" +
                             marker + "\" -x\r\nFolder0=" + a + "\r\nName1=Zoë\r\nFile1=" + marker +
                             "\r\nFolder1=" + b + "\r\n";
    WriteFileText(ini, mine);

    Qmoor q = StartCopy(exe);
    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "entry 0 of the file started");
    CheckEq(lines[0].cwd, a, "in its folder");
    CheckRegistryUntouched("while the copy runs");
    ExitQmoor(q);

    // The exit's save found every value as the table has it, so the hand edit stays as it was,
    // comment and blanks too.
    const std::string saved = mine;
    CheckEq(ReadWholeFile(ini).value_or("<none>"), saved, "the file as the exit saved it");
    Check(!Exists(ini + ".new") && !Exists(ini + ".bak"), "nothing else beside it");
    CheckRegistryUntouched("after the exit");

    DeleteFileW(Wide(MarkerFile()).c_str());
    q = StartCopy(exe);
    PostTray(q.view, WM_LBUTTONDBLCLK); // the double-click entry, 1, as the file keeps it
    lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the double-click entry started after the restart");
    CheckEq(lines[0].cwd, b, "entry 1's folder");
    ExitQmoor(q);
    CheckEq(ReadWholeFile(ini).value_or("<none>"), saved, "the file after the second exit");
    CheckRegistryUntouched("after the restart");
}

bool IsBox(HWND w) {
    return TextOf(w) == "Quillmoor";
}

// Entry `row` deleted on the sheet's menu page, and the sheet's OK.
void DeleteEntryOnTheSheet(const Qmoor& q, int row, const std::string& rowsAfter) {
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    HWND list = GetDlgItem(page, kEntryList);
    SendWait(list, LB_SETCURSEL, static_cast<WPARAM>(row));
    ClickButton(page, kDeleteButton);
    HWND question = WaitForDialog(q.process, 5000, IsBox);
    Require(question != nullptr, "delete asks first");
    ClickButton(question, IDOK);
    Require(WaitWindowGone(question, 3000), "the question closes");
    CheckEq(Joined(ListRows(list)), rowsAfter, "the entry deleted on the page");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");
}

// A list kept by hand: a comment, a blank line, a name of no use to the program, a
// commented-out entry, an LF line among CRLF ones and no line break at the end. The sheet's OK
// that deletes the middle entry changes the lines of the values it moves, in their places;
// every other byte stays as the user wrote it, and there is nothing to keep in a .bak.
void HandEditSurvivesTheSheet() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-portable-edit");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    DeleteFileW(Wide(ini + ".bak").c_str());
    const std::string mine = "\xEF\xBB\xBF; my tools\r\n\r\nCount=3\r\nDoubleClick=0\r\n"
                             "# in the order I use them\r\n"
                             "Name0=ツール\r\nFile0=C:\\a.exe\r\nFolder0=C:\\\r\n"
                             "Name1=B\r\nFile1=C:\\b.exe\r\nFolder1=C:\\\r\n"
                             ";Name3=old\r\nTheme=dark\n"
                             "Name2=C\r\nFile2=C:\\c.exe\r\nFolder2=C:\\";
    WriteFileText(ini, mine);

    Qmoor q = StartCopy(exe);
    DeleteEntryOnTheSheet(q, 1, "ツール | C");
    std::string expected = mine;
    auto change = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        Require(at != std::string::npos, from + " in the file");
        expected.replace(at, from.size(), to);
    };
    change("Count=3\r\n", "Count=2\r\n");
    change("Name1=B\r\nFile1=C:\\b.exe\r\n", "Name1=C\r\nFile1=C:\\c.exe\r\n");
    CheckEq(ReadWholeFile(ini).value_or("<none>"), expected, "the file after the sheet's OK");
    Check(!Exists(ini + ".new") && !Exists(ini + ".bak"), "nothing else beside it");
    ExitQmoor(q);
    CheckEq(ReadWholeFile(ini).value_or("<none>"), expected, "the file after the exit");
    CheckRegistryUntouched("after the hand-edited file's save");
}

// A hand edit saved as Shift JIS, with a broken line: what can be read loads, and the exit
// leaves the file as it is. A save that overwrites the name it could not read keeps the file
// as it was first; the broken line stays in the new one.
void BadFileIsKept() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-portable-bad");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    DeleteFileW(Wide(ini + ".bak").c_str());
    const std::string marker = HelperExe("qmmarker.exe");
    const std::string bad =
        "Count=2\r\nDoubleClick=0\r\nName0=\x83\x63\x81\x5B\x83\x8B\r\nFile0=" + marker +
        "\r\nFolder0=" + folder + "\r\nthis line is broken\r\nName1=B\r\nFile1=" + marker +
        "\r\nFolder1=" + folder + "\r\n";
    WriteFileText(ini, bad);
    Qmoor q = StartCopy(exe);
    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the readable entry started");
    CheckEq(lines[0].cwd, folder, "in its folder");
    ExitQmoor(q);
    CheckEq(ReadWholeFile(ini).value_or("<none>"), bad, "the exit leaves the file as it is");
    Check(!Exists(ini + ".bak"), "nothing lost, nothing kept");

    q = StartCopy(exe);
    DeleteEntryOnTheSheet(q, 0, "B");
    CheckEq(ReadWholeFile(ini + ".bak").value_or("<none>"), bad,
            "qmoor.ini.bak holds the file as it was");
    const std::string saved = ReadWholeFile(ini).value_or("");
    Check(saved.find("Count=1\r\nDoubleClick=0\r\nName0=B\r\n") == 0 &&
              saved.find("\r\nthis line is broken\r\n") != std::string::npos,
          "the new file: entry 1 in slot 0, the broken line where it was: " + saved);
    ExitQmoor(q);
    CheckRegistryUntouched("after the bad file's save");
}

// Another program holds qmoor.ini open without sharing it while the copy starts, and lets it go
// before the copy ends: the copy says it could not read its list, shows the command menu as for
// an empty one, and its exit leaves the file byte for byte as it was, with nothing beside it.
void HeldFileIsNotWrittenOver() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-portable-held Zoë");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    DeleteFileW(Wide(ini + ".bak").c_str());
    const std::string mine =
        "; mine\r\nCount=2\r\nDoubleClick=1\r\nName0=ツール\r\nFile0=" + HelperExe("qmmarker.exe") +
        "\r\nFolder0=" + folder + "\r\nName1=Zoë\r\nFile1=C:\\x.exe\r\nFolder1=C:\\\r\n";
    WriteFileText(ini, mine);

    HANDLE held =
        CreateFileW(Wide(ini).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Require(held != INVALID_HANDLE_VALUE, "qmoor.ini held open without sharing");
    Qmoor q = StartCopy(exe);
    HWND box = WaitForDialog(q.process, 5000);
    Require(box != nullptr, "the start says that the list could not be read");
    const std::string text = MessageText(box);
    Check(StartsWith(text, "保存されているメニューを読み込めませんでした。"),
          "the notice's text: " + text);
    Screenshot("portable-held-notice");
    ClickButton(box, IDOK);
    Check(WaitWindowGone(box, 3000), "the notice closed");

    // A left click while the file is still held: the command menu, as for an empty list.
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "a menu for the left click");
    // Its first item is the version's: the About box, where the item menu would start entry 0.
    MenuKey(menu, VK_DOWN);
    MenuKey(menu, VK_RETURN);
    Check(WaitMenuClosed(menu, 3000), "the menu closed");
    HWND about = WaitForDialog(q.process, 5000);
    Require(about != nullptr, "the command menu's first item opened the About box");
    ClickButton(about, IDOK);
    Check(WaitWindowGone(about, 3000), "the About box closed");
    Check(ReadMarker().empty(), "no entry started");

    CloseHandle(held);
    ExitQmoor(q);
    CheckEq(ReadWholeFile(ini).value_or("<none>"), mine, "the file after the exit");
    Check(!Exists(ini + ".new") && !Exists(ini + ".bak"), "nothing else beside it");

    // Free now, the next start reads the list and starts its entries.
    DeleteFileW(Wide(MarkerFile()).c_str());
    q = StartCopy(exe);
    PostCommand(q.frame, kFirstEntryCommand);
    const auto lines = WaitMarker(1, 5000);
    Check(lines.size() == 1, "entry 0 started once the file could be read");
    ExitQmoor(q);
    CheckEq(ReadWholeFile(ini).value_or("<none>"), mine, "the file after the second exit");
}

// The file system's id of the file: what a save's replace changes.
std::string FileIndex(const std::string& path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return ok ? Hex((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                    info.nFileIndexLow)
              : "none";
}

// One running copy per profile file, however the path of its folder is spelt: started again
// through Wine's Z: drive, or with the folder's name in capitals (ë as Ë), the copy hands
// over to the one that runs, which comes forward with its sheet, and ends with 0. A save in
// between, which puts a new file in the place of qmoor.ini, changes nothing.
void OtherSpellingHandsOver() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-claim zoë");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    WriteFileText(ini, "Count=0\r\n");
    const struct {
        const char* what;
        std::string exe;
    } spellings[] = {
        {"through Wine's Z: drive", ThroughUnixDrive(exe)},
        {"with the folder in capitals", TempPath() + "QM-CLAIM ZOË\\qmoor.exe"},
    };
    Qmoor q = StartCopy(exe);
    bool saved = false;
    for (const auto& spelling : spellings) {
        const std::string what = std::string(spelling.what) + " (" + spelling.exe + ")";
        Process second = StartProgram(spelling.exe, "", "C:\\");
        const auto code = WaitProcessExit(second, 10000);
        Require(code.has_value(), "the start " + what + " ends by itself");
        CheckEq(*code, 0, "its exit code");
        HWND sheet = WaitForDialog(q.process, 5000, IsSheet);
        Require(sheet != nullptr, "the running copy shows its sheet after the start " + what);
        Check(IsRunning(q.process), "the running copy runs on");
        if (!saved) {
            // A change confirmed: the copy saves its profile. A second name keeps the old file
            // meanwhile, so that its number cannot go to the new one.
            const std::string before = FileIndex(ini);
            const std::string keeper = TempPath() + "qm-claim-old.ini";
            DeleteFileW(Wide(keeper).c_str());
            Require(CreateHardLinkW(Wide(keeper).c_str(), Wide(ini).c_str(), nullptr),
                    "a second name for qmoor.ini");
            SendWait(sheet, PSM_SETCURSEL, 1);
            HWND page = SheetPage(sheet, "オプション");
            Require(page != nullptr, "the option page");
            ClickButton(page, kAutoProperty);
            ClickButton(sheet, IDOK);
            Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");
            Check(ReadWholeFile(ini).value_or("").find("AutoPropertyRun=1") != std::string::npos,
                  "the save reached qmoor.ini");
            Check(FileIndex(ini) != before, "the save put a new file in the place of qmoor.ini");
            DeleteFileW(Wide(keeper).c_str());
            saved = true;
        } else {
            ClickButton(sheet, IDCANCEL);
            Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
        }
    }
    ExitQmoor(q);
}

const Test kTests[] = {
    {"portable.profile_in_file", ProfileInFile},
    {"portable.bad_file_is_kept", BadFileIsKept},
    {"portable.held_file_is_not_written_over", HeldFileIsNotWrittenOver},
    {"portable.hand_edit_survives_the_sheet", HandEditSurvivesTheSheet},
    {"portable.other_spelling_hands_over", OtherSpellingHandsOver},
};
const Registrar registrar(kTests);

} // namespace
