// Environment variables in entries' paths on the real program: %QUILLMOOR% and %WINDIR% start
// the programs they name, and a portable copy stores a file chosen inside its folder through
// %QUILLMOOR%. Under code page 932 and 1252 alike, in folders named beyond both.
#include "harness.h"

#include <tlhelp32.h>

namespace {

using namespace e2e;

constexpr UINT kFirstEntryCommand = 800;
constexpr int kEntryName = 1002, kEntryFile = 1005, kEntryFolder = 1006, kPortableHint = 1019;

std::string Upper(const std::string& text) {
    std::wstring wide = Wide(text);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf8(wide);
}

// The system's own expansion, which the simulated platform models (platform/sim).
void ExpansionRules() {
    SetEnvironmentVariableW(L"QM_E2E_A", L"C:\\A");
    SetEnvironmentVariableW(L"QM_E2E_NESTED", L"%QM_E2E_A%\\x");
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%QM_E2E_A%\\b", "C:\\A\\b"},
        {"%qm_e2e_a%", "C:\\A"},
        {"%QM_E2E_NONE%\\b", "%QM_E2E_NONE%\\b"},
        {"%QM_E2E_NESTED%", "%QM_E2E_A%\\x"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%QM_E2E_A%", "%%QM_E2E_A%"},
        {"%%%QM_E2E_A%%", "%%C:\\A%"},
        {"%QM_E2E_NONE%QM_E2E_A%", "%QM_E2E_NONE%QM_E2E_A%"},
        {"%QM_E2E_A", "%QM_E2E_A"},
    };
    for (const auto& c : cases) {
        wchar_t out[256] = {};
        const DWORD n = ExpandEnvironmentStringsW(Wide(c.text).c_str(), out, 256);
        Check(n > 0, std::string("expanded: ") + c.text);
        CheckEq(Utf8(out), c.expanded, std::string("the system's expansion of ") + c.text);
    }
}

// The full path of the first process whose program file is named `name`, which is ended.
std::string EndProcessNamed(const std::wstring& name, int timeoutMs) {
    const double deadline = TimeNowMs() + timeoutMs;
    do {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        DWORD pid = 0;
        for (BOOL more = Process32FirstW(snapshot, &entry); more && pid == 0;
             more = Process32NextW(snapshot, &entry))
            if (lstrcmpiW(entry.szExeFile, name.c_str()) == 0)
                pid = entry.th32ProcessID;
        CloseHandle(snapshot);
        if (pid != 0) {
            HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
            std::string path;
            if (process) {
                wchar_t buffer[MAX_PATH * 4];
                DWORD size = static_cast<DWORD>(std::size(buffer));
                if (QueryFullProcessImageNameW(process, 0, buffer, &size))
                    path = Utf8(std::wstring(buffer, size));
                TerminateProcess(process, 0);
                CloseHandle(process);
            }
            return path;
        }
        Sleep(50);
    } while (TimeNowMs() < deadline);
    return "";
}

// A copy of the program in a folder of its own starts %QUILLMOOR%\tools\... there, in
// %QUILLMOOR%\tools, and the program it starts sees QUILLMOOR; %WINDIR%\notepad.exe starts the
// system's Notepad; an unset variable is told as written.
void VariablesStartWhatTheyName() {
    CheckEq(GetACP(), ExpectedCodePage(), "the run's ANSI code page");
    const std::string how = " (" + LocaleName() + ")";
    const std::string folder = TempFolder("qm-env Zoë Ölund 한");
    const std::string tools = folder + "\\tools";
    CreateDirectoryW(Wide(tools).c_str(), nullptr);
    const std::string exe = folder + "\\qmoor.exe";
    const std::string marker = tools + "\\ツール ë.exe";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(marker).c_str(), FALSE),
            "marker copied to " + marker);
    WriteSlots({{"own", "%QUILLMOOR%\\tools\\ツール ë.exe", "%QUILLMOOR%\\tools"},
                {"notepad", "%WINDIR%\\notepad.exe", "%windir%"},
                {"gone", "%QM_E2E_UNSET%\\gone.exe", ""}},
               3, 0);
    DeleteFileW(Wide(MarkerFile()).c_str());
    Qmoor q;
    q.process = StartProgram(exe, "", "C:\\");
    q.frame = WaitForFrame(q.process);
    Require(q.frame != nullptr, "the copy's frame found");
    q.view = FindView(q.frame);

    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "%QUILLMOOR%\\tools\\... started" + how);
    CheckEq(Upper(lines[0].module), Upper(marker), "the started program file" + how);
    CheckEq(Upper(lines[0].cwd), Upper(tools), "its working folder" + how);
    CheckEq(lines[0].quillmoor, folder, "the QUILLMOOR it inherited" + how);
    Check(!WaitForDialog(q.process, 300), "no message box" + how);

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    PostCommand(q.frame, kFirstEntryCommand + 1);
    const std::string notepad = EndProcessNamed(L"notepad.exe", 10000);
    Note("%WINDIR%\\notepad.exe started " + notepad);
    CheckEq(Upper(notepad), Upper(Utf8(windows) + "\\notepad.exe"),
            "%WINDIR%\\notepad.exe started the system's Notepad" + how);

    PostCommand(q.frame, kFirstEntryCommand + 2);
    HWND box = WaitForDialog(q.process, 5000);
    Require(box != nullptr, "a message box for the unset variable");
    std::string text;
    for (const Control& control : DialogTexts(box))
        if (control.id == 0xFFFF)
            text = control.text;
    Screenshot("env_paths_unset_variable");
    CheckEq(text, "ファイルが見つかりません。", "the file-not-found message" + how);
    ClickButton(box, IDOK);
    WaitWindowGone(box, 3000);

    ExitQmoor(q);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "File0").value_or(""),
            "%QUILLMOOR%\\tools\\ツール ë.exe", "File0 as written after the exit");
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Folder1").value_or(""), "%windir%",
            "Folder1 as written after the exit");
}

// 参照 in a portable copy: the file chosen inside the copy's folder lands in the editor, and in
// qmoor.ini, as %QUILLMOOR%\...; the editor says so. The entry then starts that file.
void PortableBrowseStoresThroughQuillmoor() {
    CheckEq(GetACP(), ExpectedCodePage(), "the run's ANSI code page");
    const std::string how = " (" + LocaleName() + ")";
    DeleteRegTree(HKEY_CURRENT_USER, "Software\\Velkor");
    const std::string folder = TempFolder("qm-travel Zoë Ölund 한");
    const std::string tools = folder + "\\Werkzeug ë";
    CreateDirectoryW(Wide(tools).c_str(), nullptr);
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    const std::string tool = tools + "\\tool 한.exe";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(tool).c_str(), FALSE),
            "tool in " + tools);
    WriteFileText(ini, "");
    Qmoor q;
    q.process = StartProgram(exe, "", "C:\\");
    q.frame = WaitForFrame(q.process);
    Require(q.frame != nullptr, "the portable copy's frame found");
    q.view = FindView(q.frame);

    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    const std::string stored = "%QUILLMOOR%\\Werkzeug ë\\tool 한.exe";
    HWND editor = RegisterThroughFileDialog(q, page, tool, stored);
    CheckEq(TextOf(GetDlgItem(editor, kEntryName)), "tool 한", "the derived name" + how);
    CheckEq(TextOf(GetDlgItem(editor, kEntryFolder)), "%QUILLMOOR%\\Werkzeug ë",
            "the derived folder" + how);
    HWND hint = GetDlgItem(editor, kPortableHint);
    Check(hint != nullptr && IsWindowVisible(hint), "the editor tells of %QUILLMOOR%" + how);
    CheckEq(TextOf(hint), "本体のフォルダ内のパスは%QUILLMOOR%で保存します", "its line" + how);
    Screenshot("env_paths_portable_editor");
    ClickButton(editor, IDOK);
    Require(WaitWindowGone(editor, 3000), "the editor closes with OK");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 3000), "OK closes the sheet");
    const std::string saved = ReadWholeFile(ini).value_or("<none>");
    Check(saved.find("File0=" + stored + "\r\n") != std::string::npos,
          "qmoor.ini keeps the file through %QUILLMOOR%" + how + ": " + saved);
    Check(saved.find("Folder0=%QUILLMOOR%\\Werkzeug ë\r\n") != std::string::npos,
          "and its folder" + how + ": " + saved);

    DeleteFileW(Wide(MarkerFile()).c_str());
    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the stored entry started" + how);
    CheckEq(Upper(lines[0].module), Upper(tool), "the chosen file started" + how);
    CheckEq(Upper(lines[0].cwd), Upper(tools), "in its folder" + how);
    ExitQmoor(q);
}

const Test tests[] = {
    {"env.expansion_rules", ExpansionRules},
    {"unicode.env_variables_start_what_they_name", VariablesStartWhatTheyName},
    {"unicode.env_portable_browse_stores_through_quillmoor", PortableBrowseStoresThroughQuillmoor},
};
Registrar registrar(tests);

} // namespace
