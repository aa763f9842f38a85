// The entry editor through the real dialog, the real edit controls and the real common file
// dialog, opened by qmeditor.exe: real key presses, the browse button, a long pasted path.
#include "harness.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace e2e;

const char* const kEditorKey = "Software\\Velkor\\QuillmoorEditorTest";
const char* const kEditorCaption = "登録と変更";
constexpr int kName = 1002, kFile = 1005, kFolder = 1006, kBrowse = 3;
// The common file dialog's file-type list and file name box.
constexpr int kFileTypes = 0x470, kFileNameEdit = 0x480, kFileNameCombo = 0x47C;

struct Fields {
    std::string file, name, folder;
};

struct Editor {
    Process process;
    HWND dialog = nullptr;
};

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    double deadline = TimeNowMs() + timeoutMs;
    while (!done()) {
        if (TimeNowMs() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

Editor OpenEditor(const Fields& entry) {
    DeleteRegTree(HKEY_CURRENT_USER, kEditorKey);
    Require(WriteRegString(HKEY_CURRENT_USER, kEditorKey, "Name", entry.name) &&
                WriteRegString(HKEY_CURRENT_USER, kEditorKey, "File", entry.file) &&
                WriteRegString(HKEY_CURRENT_USER, kEditorKey, "Folder", entry.folder),
            "entry written for the editor");
    Editor e;
    e.process = StartProgram(HelperExe("qmeditor.exe"));
    e.dialog = WaitForDialog(e.process, 10000, [](HWND w) { return TextOf(w) == kEditorCaption; });
    Require(e.dialog != nullptr, "the editor opens");
    Require(WaitReady(e.process, e.dialog, 5000), "the editor answers messages");
    return e;
}

std::string Field(HWND dialog, int id) {
    return TextOf(GetDlgItem(dialog, id));
}

void CheckFields(HWND dialog, const Fields& expected, const std::string& when) {
    CheckEq(Field(dialog, kFile), expected.file, "file field " + when);
    CheckEq(Field(dialog, kName), expected.name, "name field " + when);
    CheckEq(Field(dialog, kFolder), expected.folder, "folder field " + when);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus
                                                                              : nullptr;
}

// Key presses go to the foreground window's thread: the editor is made the foreground
// window first, asked again while waiting, since the desktop may still be settling.
void Foreground(HWND window) {
    double deadline = TimeNowMs() + 3000;
    for (int tries = 0; GetForegroundWindow() != window; ++tries) {
        Require(TimeNowMs() < deadline, "the editor becomes the foreground window");
        if (tries % 10 == 0)
            SetForegroundWindow(window);
        Sleep(10);
    }
}

void SendKeys(std::vector<INPUT> keys) {
    Require(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size(),
            "key presses sent");
}

INPUT Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void PressKey(WORD vk) {
    SendKeys({Key(vk, false), Key(vk, true)});
}

void PressCtrl(WORD vk) {
    SendKeys({Key(VK_CONTROL, false), Key(vk, false), Key(vk, true), Key(VK_CONTROL, true)});
}

// One character as the keyboard delivers a character it has no key for: the system turns it
// into WM_CHAR, whatever the keyboard layout.
void TypeChar(wchar_t c) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wScan = c;
    down.ki.dwFlags = KEYEVENTF_UNICODE;
    INPUT up = down;
    up.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendKeys({down, up});
}

// From the name field, where the editor opens with the focus, to the file field.
void FocusFileField(const Editor& e) {
    Foreground(e.dialog);
    HWND file = GetDlgItem(e.dialog, kFile);
    Require(WaitUntil([&] { return FocusOf(e.dialog) == GetDlgItem(e.dialog, kName); }, 3000),
            "the editor opens with the focus in the name field");
    PressKey(VK_TAB);
    Require(WaitUntil([&] { return FocusOf(e.dialog) == file; }, 3000),
            "Tab moves the focus to the file field");
}

// What the editor stored on closing, once the process has ended.
struct Outcome {
    std::optional<DWORD> result;
    Fields handedBack;
    // EN_CHANGE notifications of the three fields that reached the editor as the user's edits
    // (file, name, folder), and those that arrived during the editor's own writes.
    int userChanges[3] = {0, 0, 0};
    int ownChanges = 0;
};

// Reads the editor's notification record ("id:code" in hex, "*" for its own writes).
void CountChanges(const std::string& record, Outcome* o) {
    const int fields[3] = {kFile, kName, kFolder};
    size_t at = 0;
    while (at < record.size()) {
        size_t end = record.find(' ', at);
        if (end == std::string::npos)
            end = record.size();
        const std::string item = record.substr(at, end - at);
        at = end + 1;
        unsigned id = 0, code = 0;
        if (std::sscanf(item.c_str(), "%X:%X", &id, &code) != 2 || code != EN_CHANGE)
            continue;
        if (item.back() == '*') {
            ++o->ownChanges;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            if (static_cast<int>(id) == fields[i])
                ++o->userChanges[i];
        }
    }
}

Outcome Closed(const Editor& e) {
    Require(WaitProcessExit(e.process, 5000).has_value(), "qmeditor.exe ends with the editor");
    Outcome o;
    o.result = ReadRegDword(HKEY_CURRENT_USER, kEditorKey, "Result");
    o.handedBack = {ReadRegString(HKEY_CURRENT_USER, kEditorKey, "OutFile").value_or("(none)"),
                    ReadRegString(HKEY_CURRENT_USER, kEditorKey, "OutName").value_or("(none)"),
                    ReadRegString(HKEY_CURRENT_USER, kEditorKey, "OutFolder").value_or("(none)")};
    CountChanges(ReadRegString(HKEY_CURRENT_USER, kEditorKey, "Notifications").value_or(""), &o);
    return o;
}

// The user edited the file field only, with `edits` notifications; every change of another
// field was the editor's own write.
void CheckChanges(const Outcome& o, int edits) {
    CheckEq(o.userChanges[0], edits, "EN_CHANGE of the file field as the user's edits");
    CheckEq(o.userChanges[1], 0, "EN_CHANGE of the name field as the user's edits");
    CheckEq(o.userChanges[2], 0, "EN_CHANGE of the folder field as the user's edits");
    Check(o.ownChanges > 0, "the editor's own writes were heard as such");
}

void CheckHandedBack(const Outcome& o, const Fields& expected) {
    CheckEq(o.result.value_or(0), IDOK, "DoModal's result");
    CheckEq(o.handedBack.file, expected.file, "file handed back");
    CheckEq(o.handedBack.name, expected.name, "name handed back");
    CheckEq(o.handedBack.folder, expected.folder, "folder handed back");
}

// Key by key into the file field of a new entry: after every key the file field holds
// exactly what was typed (the editor's own writes leave the caret alone), and at the steps
// below the name and the folder are the derived ones.
void TypedPathFillsNameAndFolder() {
    struct Step {
        const char* keys;
        const char* name;
        const char* folder;
    };
    const struct {
        const char* shot;
        std::vector<Step> steps;
    } paths[] = {
        {nullptr,
         {{"C:", "", "C:"},
          {"\\WIN", "WIN", "C:"},
          {"DOWS\\", "", "C:\\WINDOWS"},
          {"NOTEPAD.EXE", "NOTEPAD", "C:\\WINDOWS"}}},
        {"entry_editor",
         {{"C:\\ソ", "ソ", "C:"},
          {"フト\\", "", "C:\\ソフト"},
          {"表", "表", "C:\\ソフト"},
          {"計算.EXE", "表計算", "C:\\ソフト"}}},
    };
    for (const auto& p : paths) {
        Editor e = OpenEditor({});
        FocusFileField(e);
        std::string typed;
        for (const Step& s : p.steps) {
            for (wchar_t c : Wide(s.keys)) {
                typed += Utf8(std::wstring(1, c));
                TypeChar(c);
                Require(WaitUntil([&] { return Field(e.dialog, kFile) == typed; }, 3000),
                        "the file field holds \"" + typed + "\" after its key, not \"" +
                            Field(e.dialog, kFile) + "\"");
            }
            CheckFields(e.dialog, {typed, s.name, s.folder}, "after \"" + typed + "\"");
        }
        if (p.shot) {
            std::string shot = Screenshot(p.shot);
            if (!shot.empty())
                Note("screenshot of the editor: " + shot);
        }
        PressKey(VK_RETURN); // the default button
        const Outcome o = Closed(e);
        CheckHandedBack(o, {typed, p.steps.back().name, p.steps.back().folder});
        // One EN_CHANGE of the file field per key, however many bytes its character has.
        CheckChanges(o, static_cast<int>(Wide(typed).size()));
    }
}

// The file dialog as the editor shows it, found among the process's dialogs by its title.
HWND WaitForFileDialog(const Editor& e) {
    HWND found = WaitForDialog(e.process, 10000, [&](HWND w) { return w != e.dialog; });
    Require(found != nullptr, "a file dialog opens");
    Require(WaitReady(e.process, found, 5000), "the file dialog answers messages");
    return found;
}

void CloseFileDialog(HWND fileDialog, int button) {
    ClickButton(fileDialog, button);
    Require(WaitWindowGone(fileDialog, 5000), "the file dialog closes");
}

// Browse on an entry whose name the user had changed (so it stays) and whose folder is the
// derived one (so it follows): Cancel changes nothing, a chosen file lands in the file field.
void BrowseChoiceLandsInTheFileField() {
    const std::string folder = TempPath() + "qm editor ソフト";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::string chosen = folder + "\\表計算.EXE";
    HANDLE file =
        CreateFileW(Wide(chosen).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "file " + chosen + " created");
    CloseHandle(file);

    const Fields opened{"C:\\WINDOWS\\NOTEPAD.EXE", "メモ帳", "C:\\WINDOWS"};
    Editor e = OpenEditor(opened);

    ClickButton(e.dialog, kBrowse);
    HWND dlg = WaitForFileDialog(e);
    CheckEq(TextOf(dlg), "参照", "file dialog title");
    Check(!IsWindowEnabled(e.dialog), "the editor waits, disabled, while the file dialog is open");
    Screenshot("entry_editor_browse");
    HWND types = GetDlgItem(dlg, kFileTypes);
    if (types) {
        DWORD_PTR count = 99;
        SendMessageTimeoutW(types, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
        CheckEq(static_cast<long long>(count), 0, "file types offered");
    } else {
        Note("the file dialog has no file-type box at all");
    }
    CloseFileDialog(dlg, IDCANCEL);
    Require(WaitUntil([&] { return IsWindowEnabled(e.dialog) != FALSE; }, 3000),
            "the editor is enabled again");
    CheckFields(e.dialog, opened, "after Cancel in the file dialog");

    ClickButton(e.dialog, kBrowse);
    dlg = WaitForFileDialog(e);
    HWND nameBox = GetDlgItem(dlg, kFileNameEdit);
    if (!nameBox)
        nameBox = GetDlgItem(dlg, kFileNameCombo);
    Require(nameBox != nullptr, "the file dialog has a file name box");
    SetControlText(dlg, GetDlgCtrlID(nameBox), chosen);
    CloseFileDialog(dlg, IDOK);
    const Fields after{chosen, "メモ帳", folder};
    Check(WaitUntil([&] { return Field(e.dialog, kFile) == chosen; }, 3000),
          "the chosen file lands in the file field");
    CheckFields(e.dialog, after, "after choosing a file");
    ClickButton(e.dialog, IDOK);
    const Outcome o = Closed(e);
    CheckHandedBack(o, after);
    CheckChanges(o, 0); // the chosen path, too, is written by the editor
}

// Browse opens in the folder of the program already in the file field, wherever the editor's
// process started: a bare file name chosen there comes back as a path in that folder.
void BrowseOpensInTheTypedProgramsFolder() {
    const std::string folder = TempPath() + "qm editor 参照先";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::string chosen = folder + "\\道具.EXE";
    HANDLE file =
        CreateFileW(Wide(chosen).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "file " + chosen + " created");
    CloseHandle(file);

    Editor e = OpenEditor({folder + "\\前の版.EXE", "道具", "C:\\WINDOWS"});
    ClickButton(e.dialog, kBrowse);
    HWND dlg = WaitForFileDialog(e);
    Screenshot("entry_editor_browse_folder");
    HWND nameBox = GetDlgItem(dlg, kFileNameEdit);
    if (!nameBox)
        nameBox = GetDlgItem(dlg, kFileNameCombo);
    Require(nameBox != nullptr, "the file dialog has a file name box");
    SetControlText(dlg, GetDlgCtrlID(nameBox), "道具.EXE");
    CloseFileDialog(dlg, IDOK);
    Check(WaitUntil([&] { return Field(e.dialog, kFile) == chosen; }, 3000),
          "the bare name chosen is in the typed program's folder: \"" + Field(e.dialog, kFile) +
              "\"");
    ClickButton(e.dialog, IDCANCEL);
    Closed(e);
}

// No field has a limit: a path of more than 5,000 bytes pasted into the file field derives
// whole and comes back whole.
void LongPastedPathComesBackWhole() {
    std::string folder = "C:";
    for (int i = 0; folder.size() < 5000; ++i)
        folder += "\\長いフォルダ名 " + std::to_string(i);
    const std::string path = folder + "\\道具.exe";

    const std::wstring wide = Wide(path);
    Require(OpenClipboard(nullptr), "the clipboard opens");
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    Require(text != nullptr, "clipboard memory");
    std::memcpy(GlobalLock(text), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(text);
    const bool placed = SetClipboardData(CF_UNICODETEXT, text) != nullptr;
    CloseClipboard();
    Require(placed, "the path is on the clipboard");

    Editor e = OpenEditor({});
    FocusFileField(e);
    PressCtrl('V');
    Require(WaitUntil([&] { return Field(e.dialog, kFile) == path; }, 5000),
            "the whole path is pasted into the file field (" +
                std::to_string(Field(e.dialog, kFile).size()) + " of " +
                std::to_string(path.size()) + " bytes)");
    CheckFields(e.dialog, {path, "道具", folder}, "after the paste");
    PressKey(VK_RETURN);
    const Outcome o = Closed(e);
    CheckHandedBack(o, {path, "道具", folder});
    CheckChanges(o, 1);
}

const Test tests[] = {
    {"editor.browse_choice_lands_in_the_file_field", BrowseChoiceLandsInTheFileField},
    {"editor.browse_opens_in_the_typed_programs_folder", BrowseOpensInTheTypedProgramsFolder},
    {"editor.long_pasted_path_comes_back_whole", LongPastedPathComesBackWhole},
    {"editor.typed_path_fills_name_and_folder", TypedPathFillsNameAndFolder},
};
Registrar registrar(tests);

} // namespace
