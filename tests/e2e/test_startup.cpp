// Start-up, the About box and the two ways to exit, on the real program.
#include "harness.h"

#include <cctype>
#include <cstdlib>

namespace {

using namespace e2e;

// Starts the real program and checks what can be seen from outside: the hidden frame, the About
// box, the exit code and the autostart values in the registry. The usual path is to start it, wait
// for the frame, check, and call Exit, which waits for the process to end so that no instance runs
// on into the next case. ExitCommand and CtrlE wait for the end themselves because they also look
// at the exit code. The autostart tests compare the registry with what QuotedIfBlank makes of the
// program's path, and AutostartInstalled cleans the profile before each case, as every start can
// change those values.
constexpr UINT kAboutCommand = 57664;
constexpr UINT kExitCommand = 57665;

// For tests that are about something else: it insists that the process ends within 5 seconds but
// leaves the exit code alone.
void Exit(const Process& qmoor, HWND frame) {
    PostCommand(frame, kExitCommand);
    Require(WaitProcessExit(qmoor, 5000).has_value(), "qmoor.exe ends after the exit command");
}

// The form the program is expected to store. C:\\qmoor.exe stays as it is, while C:\\My
// Tools\\qmoor.exe gets quotes; without them Windows would first try C:\\My.exe with the rest as
// arguments.
std::string QuotedIfBlank(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// The user's value names the program file itself, whatever the working folder, and is quoted
// when that path has a blank, so that the log-on start does not split it. The machine-wide key
// is never written, though Wine lets every program write it.
void AutostartValue() {
    const std::string built = QmoorExe();
    const std::string copy = TempFolder("Quill Tools") + "\\qmoor.exe";
    // FALSE lets the copy replace one left by an earlier run.
    Require(CopyFileW(Wide(built).c_str(), Wide(copy).c_str(), FALSE),
            "qmoor.exe copied to " + copy);
    // Characters outside code page 932 (ë) and inside it (表); run under both kinds of Windows.
    const std::string unicodeDir = "C:\\Zoë 表";
    // The result is not looked at, since the call also fails when the folder is already there; if
    // it can't be made, the copy below fails and says so.
    CreateDirectoryW(Wide(unicodeDir).c_str(), nullptr);
    const std::string unicodeCopy = unicodeDir + "\\qmoor.exe";
    Require(CopyFileW(Wide(built).c_str(), Wide(unicodeCopy).c_str(), FALSE),
            "qmoor.exe copied to " + unicodeCopy);
    // The expected value comes from `exe` alone. The first two cases start the same file from
    // different working folders, so a path put together from the working folder would come out
    // wrong in the second.
    const struct {
        std::string what;
        std::string exe;
        std::string workdir;
    } cases[] = {
        {"started in its own folder", built, DirectoryOf(built)},
        {"started in a drive root", built, "C:\\"},
        {"lying in a folder with a blank", copy, DirectoryOf(copy)},
        {"in " + unicodeDir + ", " + LocaleName(), unicodeCopy, unicodeDir},
    };
    // The names are chosen for what the code page can and cannot hold, so under another one the
    // cases would test something else.
    CheckEq(GetACP(), ExpectedCodePage(), "the run's ANSI code page");
    for (const auto& c : cases) {
        Process qmoor = StartProgram(c.exe, "", c.workdir);
        HWND frame = WaitForFrame(qmoor);
        Require(frame != nullptr, std::string("frame found, ") + c.what);
        auto value = ReadRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
        Check(!ReadRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue),
              std::string("no machine-wide value, ") + c.what);
        // A missing value is a failed check rather than the end of the test; the value can't be
        // read then, but the case still goes on to Exit.
        if (!value) {
            Check(false, std::string("run value written, ") + c.what);
        } else {
            CheckEq(value->type, REG_SZ, std::string("run value type, ") + c.what);
            CheckEq(value->text, QuotedIfBlank(c.exe), std::string("run value, ") + c.what);
            // The stored size is in bytes and includes the closing null: the 12 characters of
            // C:\\qmoor.exe take (12 + 1) * 2 = 26.
            CheckEq(value->size, (Wide(QuotedIfBlank(c.exe)).size() + 1) * sizeof(wchar_t),
                    std::string("run value's stored size, ") + c.what);
        }
        Exit(qmoor, frame);
    }
}

void HiddenFrame() {
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    Require(frame != nullptr, "frame \"Quillmoor\" found");
    CheckEq(ClassOf(frame), "QuillmoorFrame", "frame class");
    // The system adds WS_CLIPSIBLINGS to every top-level window; the program asks for no more
    // than the caption.
    CheckEq(StyleOf(frame), WS_CAPTION | WS_CLIPSIBLINGS, "frame style");
    Check(FindView(frame) != nullptr, "view inside the frame");
    Sleep(500); // past the first activation, which is what hides the frame
    // With a wait of 0 this asks about the windows there are now, instead of giving one time to
    // appear.
    if (HWND shown = WaitForWindow(qmoor.pid, IsWindowVisible, 0))
        Check(false, "no window shown at start, but \"" + TextOf(shown) + "\" (" + ClassOf(shown) +
                         ") is");
    Exit(qmoor, frame);
}

const char* const kVersionText = "Quillmoor Version 2.1 (Build 980122)";
const char* const kMailIntro = "バグおよび質問は以下のMailアドレスを使ってください。\n";
const char* const kWebIntro = "ﾊﾞｰｼﾞｮﾝｱｯﾌﾟなどは以下のURLで行います。\n";

// The first control whose text begins with the prefix, or null. The pointer leads into the
// caller's vector and holds only as long as that vector is neither changed nor destroyed.
const Control* FindText(const std::vector<Control>& controls, const std::string& prefix) {
    for (const Control& c : controls) {
        if (StartsWith(c.text, prefix))
            return &c;
    }
    return nullptr;
}

// Needs a control that was found; the caller tests its pointers first. Tops are in screen
// coordinates, so those of different controls can be compared.
int TopOf(const Control* control) {
    RECT r{};
    GetWindowRect(control->hwnd, &r);
    return r.top;
}

void CheckAboutBox(HWND about) {
    DWORD style = StyleOf(about);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with 0 asks for both to
    // be absent.
    CheckEq(style & WS_CAPTION, 0, "About box has no title bar");
    Check(style & WS_THICKFRAME, "About box has a sizing border");
    Check(!(style & WS_SYSMENU), "About box has no system menu");

    RECT box{};
    GetWindowRect(about, &box);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(about, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Twice the centres are compared, so 4 allows two pixels. A box 301 wide in a work area 1024
    // wide may stand at 361 to 662: 1023 against 1024, half a pixel off.
    Check(std::abs((box.left + box.right) - (work.left + work.right)) <= 4 &&
              std::abs((box.top + box.bottom) - (work.top + work.bottom)) <= 4,
          "About box centred in the work area");

    auto controls = DialogTexts(about);
    const Control* version = FindText(controls, kVersionText);
    const Control* mail = FindText(controls, kMailIntro);
    const Control* web = FindText(controls, kWebIntro);
    const Control* ok = nullptr;
    for (const Control& c : controls) {
        if (c.id == IDOK)
            ok = &c;
    }
    // FindText is content with a matching start; this also refuses a line that goes on after the
    // version. A missing line is reported by the next check.
    if (version)
        CheckEq(version->text, kVersionText, "version line");
    Check(version != nullptr, "version line shown");
    // Only the opening line is known here, so any text after it counts as the address.
    Check(mail && mail->text.size() > std::string(kMailIntro).size(), "mail block with address");
    Check(web && web->text.size() > std::string(kWebIntro).size(), "web block with address");
    Require(ok != nullptr, "OK button (id 1)");
    CheckEq(ok->cls, "Button", "OK button class");
    CheckEq(ok->text, "OK", "OK button text");
    Check(ok->style & BS_DEFPUSHBUTTON, "OK is the default button");
    // The order can be compared only when all the blocks were found; `ok` has already been
    // required above.
    if (version && mail && web)
        Check(TopOf(version) < TopOf(mail) && TopOf(mail) < TopOf(web) && TopOf(web) < TopOf(ok),
              "version, mail block, web block and OK from top to bottom");
}

// The box opens again after each way of closing it, and closing it leaves the program as it
// was.
void AboutBox() {
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    Require(frame != nullptr, "frame found");
    // The lambdas capture nothing and so fit the plain function pointer. Both keys are posted to
    // the OK button, because a dialog's message loop turns Enter and Esc into commands as it takes
    // them from the queue; a key sent straight to the button would pass that loop by.
    const struct {
        const char* how;
        void (*close)(HWND about);
    } closings[] = {
        {"the OK button", [](HWND about) { ClickButton(about, IDOK); }},
        {"Enter",
         [](HWND about) { PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, VK_RETURN, 0); }},
        {"Esc",
         [](HWND about) { PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    bool first = true;
    for (const auto& closing : closings) {
        PostCommand(frame, kAboutCommand);
        HWND about = WaitForDialog(qmoor);
        Require(about != nullptr,
                std::string("About box opens, before closing with ") + closing.how);
        // The look of the box is checked and photographed once; the later rounds ask only that it
        // opens and closes again.
        if (first) {
            CheckAboutBox(about);
            Screenshot("about");
            first = false;
        }
        closing.close(about);
        Check(WaitWindowGone(about, 3000), std::string("About box closes with ") + closing.how);
        // The frame is looked at as well as the process, since closing the box must not take the
        // main window with it.
        Require(IsRunning(qmoor) && IsWindow(frame),
                std::string("qmoor.exe still running after closing with ") + closing.how);
    }
    Exit(qmoor, frame);
}

void ExitCommand() {
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    Require(frame != nullptr, "frame found");
    PostCommand(frame, kExitCommand);
    auto code = WaitProcessExit(qmoor, 5000);
    // Nothing is in `code` when the wait runs out, so this has to come before it is read.
    Require(code.has_value(), "qmoor.exe ends within 5 s");
    CheckEq(*code, 0, "exit code");
    Check(!IsWindow(frame), "frame gone");
}

void CtrlE() {
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    Require(frame != nullptr, "frame found");
    HWND view = FindView(frame);
    // The key goes to the view, or to the frame when no view is found.
    Require(PressCtrlKey(view ? view : frame, 'E'), "Ctrl+E sent to qmoor.exe");
    auto code = WaitProcessExit(qmoor, 5000);
    Require(code.has_value(), "qmoor.exe ends within 5 s of Ctrl+E");
    CheckEq(*code, 0, "exit code");
}

// A file on the command line becomes the document: one that opens changes nothing, one that
// cannot be opened ends the start-up after saying so.
void CommandLineFile() {
    const std::string existing = TempFolder("qm-cmdline") + "\\notes.txt";
    HANDLE f = CreateFileW(Wide(existing).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    Require(f != INVALID_HANDLE_VALUE, "document file created");
    // The file was opened without sharing, so as long as this handle stayed open the program could
    // not open it. An empty file is enough.
    CloseHandle(f);
    {
        Process qmoor = StartQmoor("\"" + existing + "\"");
        HWND frame = WaitForFrame(qmoor);
        Require(frame != nullptr, "frame found with a document that opens");
        Check(FindView(frame) != nullptr, "view inside the frame");
        Exit(qmoor, frame);
    }
    const std::string missing = "C:\\no such folder\\notes.txt";
    // The path has blanks, so without the quotes it would reach the program as several arguments.
    Process qmoor = StartQmoor("\"" + missing + "\"");
    HWND box = WaitForDialog(qmoor);
    Require(box != nullptr, "a message box tells that the file cannot be opened");
    CheckEq(TextOf(box), "Quillmoor", "message box caption");
    // Any of the box's controls may hold the path, with any words around it; the wording of the
    // message is not tested.
    bool named = false;
    for (const Control& c : DialogTexts(box))
        named |= c.text.find(missing) != std::string::npos;
    Check(named, "the message names the file");
    ClickButton(box, IDOK);
    auto code = WaitProcessExit(qmoor, 5000);
    Require(code.has_value(), "qmoor.exe ends once the message is closed");
    auto value = ReadRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    Check(value.has_value(), "the autostart value was written before");
}

// Creates the key if it is not there yet. The length comes from the string's size and not from a
// closing null, so bytes of zero are stored like the others.
bool WriteRegBinary(HKEY root, const std::string& key, const std::string& name,
                    const std::string& bytes) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, Wide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(handle, Wide(name).c_str(), 0, REG_BINARY,
                                   reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

// The value's type and bytes as stored, or "(none)".
std::string RegBytes(HKEY root, const std::string& key, const std::string& name) {
    // `size` goes in as the room in the buffer and comes back as the number of bytes stored, to
    // which the string is then cut. A value of more than 256 bytes does not fit and reads as
    // "(none)".
    DWORD type = 0, size = 256;
    std::string bytes(size, '\0');
    if (RegGetValueW(root, Wide(key).c_str(), Wide(name).c_str(), RRF_RT_ANY, &type, bytes.data(),
                     &size) != ERROR_SUCCESS)
        return "(none)";
    bytes.resize(size);
    // The type stands in front, so a value rewritten with the same bytes but another type still
    // compares as different; REG_BINARY gives "3:".
    std::string shown = std::to_string(type) + ":";
    // Taken as unsigned, so that a byte from 0x80 up does not turn into a negative number on its
    // way to Hex.
    for (unsigned char b : bytes)
        shown += Hex(b).substr(2) + " ";
    return shown;
}

// The machine-wide value of an installation already starts the program it names at every
// log-on: a start of that file, however the value spells it, writes no value of the user's
// and takes away one that names the same file; a copy elsewhere writes its own.
void AutostartInstalled() {
    const std::string built = QmoorExe();
    const std::string copy = TempFolder("Quill Tools") + "\\qmoor.exe";
    Require(CopyFileW(Wide(built).c_str(), Wide(copy).c_str(), FALSE),
            "qmoor.exe copied to " + copy);
    std::string upper = copy;
    // std::toupper is defined only for values of an unsigned char, and a plain char beyond ASCII
    // may be negative, hence the inner cast.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Letters beyond ASCII compare without regard to case too, under either code page.
    const std::string unicodeDir = "C:\\Zoë 表";
    CreateDirectoryW(Wide(unicodeDir).c_str(), nullptr);
    const std::string unicodeCopy = unicodeDir + "\\qmoor.exe";
    Require(CopyFileW(Wide(built).c_str(), Wide(unicodeCopy).c_str(), FALSE),
            "qmoor.exe copied to " + unicodeCopy);
    // Each row gives the file started, the machine-wide value and the user's value before and
    // after. In the third, the user's value names the copy in capitals and has to go. In the
    // fourth, the machine-wide value names the built file while the copy is started, so the copy
    // writes its own. The last has e in place of ë: letters may differ in case, but not in their
    // accent.
    const struct {
        const char* what;
        std::string exe, machine, userBefore, userAfter; // "" for none
    } cases[] = {
        {"named quoted", copy, QuotedIfBlank(copy), "", ""},
        {"named unquoted, in other case", copy, upper, "", ""},
        {"named, a user's value naming it too", copy, QuotedIfBlank(copy), upper, ""},
        {"naming another copy", copy, QuotedIfBlank(built), "", QuotedIfBlank(copy)},
        {"named in other case beyond ASCII", unicodeCopy, "\"C:\\ZOË 表\\QMOOR.EXE\"", "", ""},
        {"naming a file with another letter", unicodeCopy, "\"C:\\Zoe 表\\qmoor.exe\"", "",
         QuotedIfBlank(unicodeCopy)},
    };
    CheckEq(GetACP(), ExpectedCodePage(), "the run's ANSI code page");
    for (const auto& c : cases) {
        // Comes before the values are written, so that each row starts from its own values and not
        // from what the row before left behind.
        CleanProfile();
        Require(WriteRegString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, c.machine),
                std::string("machine-wide value written, ") + c.what);
        // With an empty string nothing is written, so the program finds no value at all rather
        // than an empty one.
        if (!c.userBefore.empty())
            Require(WriteRegString(HKEY_CURRENT_USER, kRunKey, kRunValue, c.userBefore),
                    std::string("user's value written, ") + c.what);
        Process qmoor = StartProgram(c.exe);
        HWND frame = WaitForFrame(qmoor);
        Require(frame != nullptr, std::string("frame found, ") + c.what);
        // A missing value reads as "", the table's sign for none.
        CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or(""), c.userAfter,
                std::string("user's value, ") + c.what);
        // A deleted value would read as "(none)", which equals none of the paths in the table, so
        // a removal is caught as well as a change.
        CheckEq(ReadRegString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).value_or("(none)"), c.machine,
                std::string("machine-wide value as it was, ") + c.what);
        Exit(qmoor, frame);
    }
}

// Task Manager turns the start at log-on off with a mark of Explorer's beside the value; the
// program writes its value again at each start and leaves the mark as it was.
void AutostartSwitchedOff() {
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first of them, after a single byte.
    const std::string disabled("\x03\0\0\0\x10\x20\x30\x40\x50\x60\xd7\x01", 12);
    Require(WriteRegBinary(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue, disabled),
            "start turned off");
    // Read back in the same form as the later reading, so the two can be compared as they are.
    const std::string before = RegBytes(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue);
    Process qmoor = StartQmoor();
    HWND frame = WaitForFrame(qmoor);
    Require(frame != nullptr, "frame found");
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"),
            QuotedIfBlank(QmoorExe()), "the user's value written");
    Exit(qmoor, frame);
    // Read only after the exit, so that a change made while the program closes down is noticed
    // too.
    CheckEq(RegBytes(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue), before,
            "the mark as it was after a start and an exit");
}

const Test kTests[] = {
    {"startup.command_line_file", CommandLineFile},
    {"unicode.autostart_value", AutostartValue},
    {"startup.hidden_frame", HiddenFrame},
    {"startup.about_box", AboutBox},
    {"startup.exit_command", ExitCommand},
    {"startup.ctrl_e", CtrlE},
    {"unicode.autostart_installed", AutostartInstalled},
    {"startup.autostart_switched_off", AutostartSwitchedOff},
};
Registrar registrar(kTests);

} // namespace
