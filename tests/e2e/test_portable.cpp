// A portable copy on the real program: qmoor.exe with a qmoor.ini beside it keeps its profile
// in that file, writes nothing to the registry, and keeps a file it could not read cleanly as
// qmoor.ini.bak before its first save replaces it.
#include "harness.h"

namespace {

using namespace e2e;

constexpr UINT kFirstEntryCommand = 800;
constexpr int kAutoProperty = 1004; // the option page's box
const char* const kUserRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::string> ReadWhole(const std::string& path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    CloseHandle(file);
    return data;
}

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
    CheckEq(ReadWhole(ini).value_or("<none>"), saved, "the file as the exit saved it");
    Check(!Exists(ini + ".new") && !Exists(ini + ".bak"), "nothing else beside it");
    CheckRegistryUntouched("after the exit");

    DeleteFileW(Wide(MarkerFile()).c_str());
    q = StartCopy(exe);
    PostTray(q.view, WM_LBUTTONDBLCLK); // the double-click entry, 1, as the file keeps it
    lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the double-click entry started after the restart");
    CheckEq(lines[0].cwd, b, "entry 1's folder");
    ExitQmoor(q);
    CheckEq(ReadWhole(ini).value_or("<none>"), saved, "the file after the second exit");
    CheckRegistryUntouched("after the restart");
}

// A hand edit saved as Shift JIS, with a broken line: what can be read loads, and the first
// save keeps the file as it was.
void BadFileIsKept() {
    CleanRegistry();
    const std::string folder = TempFolder("qm-portable-bad");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    DeleteFileW(Wide(ini + ".bak").c_str());
    const std::string bad =
        "Count=1\r\nName0=\x83\x63\x81\x5B\x83\x8B\r\nFile0=" + HelperExe("qmmarker.exe") +
        "\r\nFolder0=" + folder + "\r\nthis line is broken\r\n";
    WriteFileText(ini, bad);
    Qmoor q = StartCopy(exe);
    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the readable entry started");
    CheckEq(lines[0].cwd, folder, "in its folder");
    ExitQmoor(q);
    CheckEq(ReadWhole(ini + ".bak").value_or("<none>"), bad,
            "qmoor.ini.bak holds the file as it was");
    const std::string saved = ReadWhole(ini).value_or("");
    Check(saved.find("Count=1\r\n") != std::string::npos &&
              saved.find("this line") == std::string::npos,
          "the new file holds what was read: " + saved);
    CheckRegistryUntouched("after the bad file's save");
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
            Check(ReadWhole(ini).value_or("").find("AutoPropertyRun=1") != std::string::npos,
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
    {"portable.other_spelling_hands_over", OtherSpellingHandsOver},
};
const Registrar registrar(kTests);

} // namespace
