// The settings sheet's extra page (拡張) on the real program: how it looks, the start with
// Windows turned off and on again in the real registry, and a hotkey typed into the system's hot
// key control with real key presses.
#include "harness.h"

#include <commctrl.h>

namespace {

using namespace e2e;

constexpr int kAutostart = 1100, kAutostartNote = 1101, kHotKey = 1102, kHotKeyWin = 1103,
              kHotKeyClear = 1104;
constexpr DWORD kModAlt = 1, kModControl = 2;

int Dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The sheet from the tray with its third tab chosen; the page once it shows.
HWND OpenExtraPage(const Qmoor& q, HWND* sheet) {
    *sheet = OpenSheetFromTray(q);
    SendWait(*sheet, PSM_SETCURSEL, 2);
    HWND page = SheetPage(*sheet, "拡張");
    Require(page != nullptr && IsWindowVisible(page), "the extra page shows");
    return page;
}

void CloseWith(HWND sheet, int button) {
    ClickButton(sheet, button);
    Require(WaitWindowGone(sheet, 3000),
            button == IDOK ? "OK closes the sheet" : "Cancel closes the sheet");
}

std::string OurRunCommand() {
    const std::string exe = QmoorExe();
    return exe.find(' ') == std::string::npos ? exe : "\"" + exe + "\"";
}

// The page as a user meets it, with and without the installer's value for every user: the box
// on, no hotkey; with the installer's value naming this program, the box on and greyed and the
// line under it. Screenshots at the run's DPI (run.sh's QM_DPI).
void ExtraPageLooks() {
    const std::string dpi = std::to_string(Dpi()) + "dpi";
    Note("DPI " + dpi);
    for (const bool installed : {false, true}) {
        const std::string how = installed ? " (installed)" : "";
        CleanProfile();
        if (installed)
            Require(WriteRegString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, OurRunCommand()),
                    "the installer's value written");
        Qmoor q = LaunchQmoor();
        HWND sheet = nullptr;
        HWND page = OpenExtraPage(q, &sheet);
        HWND box = GetDlgItem(page, kAutostart);
        Check(SendWait(box, BM_GETCHECK) == BST_CHECKED, "the box is on" + how);
        Check(IsWindowEnabled(box) != installed, "the box is greyed only when installed" + how);
        Check(IsWindowVisible(GetDlgItem(page, kAutostartNote)) == installed,
              "the line about the installation shows only then" + how);
        HWND field = GetDlgItem(page, kHotKey);
        CheckEq(ClassOf(field), "msctls_hotkey32", "the system's hot key control");
        CheckEq(SendWait(field, HKM_GETHOTKEY), 0, "no hotkey" + how);
        Check(SendWait(GetDlgItem(page, kHotKeyWin), BM_GETCHECK) == BST_UNCHECKED,
              "the Windows key is off" + how);
        Sleep(200);
        Screenshot(std::string("settings-extra-page") + (installed ? "-installed-" : "-") + dpi);
        CloseWith(sheet, IDCANCEL);
        ExitQmoor(q);
        if (installed) {
            CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"),
                    "(none)", "no value of the user's beside the installer's");
            CheckEq(ReadRegString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).value_or("(none)"),
                    OurRunCommand(), "the installer's value is left alone");
        }
    }
    DeleteRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
}

// The user's Run value once it is `expected` ("(none)" for none), or what it is after a second.
// A start writes it right after asking the shell for its icon, and the frame may answer a
// message while that call waits for the shell, before the value is there.
std::string RunValueOnceItIs(const std::string& expected) {
    std::string now;
    for (int i = 0; i < 100; ++i) {
        now = ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)");
        if (now == expected)
            break;
        Sleep(10);
    }
    return now;
}

// Off at OK takes the Run value away, and no later start writes it; on again writes it at OK
// and at every start.
void AutostartOffAndOnAgain() {
    Qmoor q = LaunchQmoor();
    CheckEq(RunValueOnceItIs(OurRunCommand()), OurRunCommand(), "the start wrote the Run value");
    HWND sheet = nullptr;
    HWND page = OpenExtraPage(q, &sheet);
    ClickButton(page, kAutostart);
    Sleep(200);
    Check(SendWait(GetDlgItem(page, kAutostart), BM_GETCHECK) == BST_UNCHECKED, "box turned off");
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"), "(none)",
            "OK took the Run value away");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Autostart").value_or(99), 0,
            "Autostart stored as 0");
    ExitQmoor(q);

    q = LaunchQmoor();
    Sleep(300); // a start that wrote the value would have written it by now
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"), "(none)",
            "the next start writes none");
    page = OpenExtraPage(q, &sheet);
    Check(SendWait(GetDlgItem(page, kAutostart), BM_GETCHECK) == BST_UNCHECKED,
          "the box shows off");
    ClickButton(page, kAutostart);
    Sleep(200);
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"),
            OurRunCommand(), "OK wrote the Run value again");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Autostart").value_or(99), 1,
            "Autostart stored as 1");
    ExitQmoor(q);

    DeleteRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    q = LaunchQmoor();
    CheckEq(RunValueOnceItIs(OurRunCommand()), OurRunCommand(), "every start writes it again");
    ExitQmoor(q);
}

// Keys as the keyboard sends them: the modifiers pressed in order, the key, all let go.
void PressCombination(std::initializer_list<WORD> modifiers, WORD vk) {
    std::vector<WORD> down(modifiers);
    down.push_back(vk);
    std::vector<INPUT> keys;
    for (size_t i = 0; i < down.size() * 2; ++i) {
        const bool up = i >= down.size();
        const WORD key = up ? down[down.size() * 2 - 1 - i] : down[i];
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(in);
    }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
    Sleep(200);
}

// A real click into the field: the sheet comes to the front and the field has the keyboard.
bool FocusField(HWND field) {
    RECT r{};
    GetWindowRect(field, &r);
    RealClick({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, MOUSEEVENTF_LEFTDOWN,
              MOUSEEVENTF_LEFTUP);
    const DWORD thread = GetWindowThreadProcessId(field, nullptr);
    for (int i = 0; i < 200; ++i) {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (GetGUIThreadInfo(thread, &info) && info.hwndFocus == field)
            return true;
        Sleep(10);
    }
    return false;
}

bool IsMessageBox(HWND w) {
    return TextOf(w) == "Quillmoor";
}

// Ctrl+Alt+K typed into the field is what the field holds and what OK stores. A key typed
// alone is refused at OK with a message, the sheet staying open; 解除 clears the field.
void HotKeyTypedIsStored() {
    Qmoor q = LaunchQmoor();
    HWND sheet = nullptr;
    HWND page = OpenExtraPage(q, &sheet);
    HWND field = GetDlgItem(page, kHotKey);
    Require(FocusField(field), "a click puts the keyboard into the field");
    PressCombination({VK_CONTROL, VK_MENU}, 'K');
    CheckEq(SendWait(field, HKM_GETHOTKEY), 'K' | (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8,
            "the field took Ctrl+Alt+K");
    Screenshot("settings-extra-hotkey-" + std::to_string(Dpi()) + "dpi");
    if (Dpi() == 96)
        Screenshot("settings-extra-page"); // the README's picture (scripts/readme-shots.sh)
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey").value_or(0),
            'K' | (kModControl | kModAlt) << 16, "HotKey stored");
    ExitQmoor(q);

    q = LaunchQmoor();
    page = OpenExtraPage(q, &sheet);
    field = GetDlgItem(page, kHotKey);
    CheckEq(SendWait(field, HKM_GETHOTKEY), 'K' | (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8,
            "the next sheet shows the stored hotkey");
    Require(FocusField(field), "the field has the keyboard again");
    PressCombination({}, 'J');
    CheckEq(SendWait(field, HKM_GETHOTKEY) & 0xFF, 'J', "the field took J alone");
    ClickButton(sheet, IDOK);
    HWND box = WaitForDialog(q.process, 5000, IsMessageBox);
    Require(box != nullptr, "OK asks for a modifier");
    CheckEq(MessageText(box),
            "キーだけのホットキーは使えません。\nCtrl、Alt、Shift または Windows "
            "キーと組み合わせてください。",
            "the message");
    Screenshot("settings-extra-refused");
    ClickButton(box, IDOK);
    Require(WaitWindowGone(box, 3000), "the message closes");
    Check(IsWindow(sheet) && IsWindowVisible(page), "the sheet stays open on the page");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey").value_or(0),
            'K' | (kModControl | kModAlt) << 16, "nothing stored meanwhile");
    ClickButton(page, kHotKeyClear);
    Sleep(200);
    CheckEq(SendWait(field, HKM_GETHOTKEY), 0, "解除 clears the field");
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey").value_or(99), 0,
            "no hotkey stored");
    ExitQmoor(q);
}

// A portable copy in a folder whose name has characters outside code page 932 and 1252 alike
// writes no Run value until its box is ticked; then the value names it, spelt exactly, at OK
// and at every start, and goes when the box is unticked. The choice is kept in qmoor.ini, and
// nothing else of the copy reaches the registry.
void PortableAutostartOnAndOff() {
    DeleteRegTree(HKEY_CURRENT_USER, "Software\\Velkor");
    const std::string folder = TempFolder("qm-extra Zoë Ölund 表");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string ini = folder + "\\qmoor.ini";
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    WriteFileText(ini, "");
    const std::string quoted = "\"" + exe + "\"";
    const auto startCopy = [&] {
        Qmoor q;
        q.process = StartProgram(exe, "", "C:\\");
        q.frame = WaitForFrame(q.process);
        Require(q.frame != nullptr, "the portable copy's frame found");
        q.view = FindView(q.frame);
        return q;
    };
    Qmoor q = startCopy();
    Sleep(300);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"), "(none)",
            "no Run value from a portable copy's start, " + LocaleName());
    HWND sheet = nullptr;
    HWND page = OpenExtraPage(q, &sheet);
    Check(SendWait(GetDlgItem(page, kAutostart), BM_GETCHECK) == BST_UNCHECKED,
          "the box starts off");
    ClickButton(page, kAutostart);
    Sleep(200);
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"), quoted,
            "OK wrote the Run value naming the copy, " + LocaleName());
    Check(ReadWholeFile(ini).value_or("").find("Autostart=1\r\n") != std::string::npos,
          "Autostart=1 in qmoor.ini");
    ExitQmoor(q);

    DeleteRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    q = startCopy();
    CheckEq(RunValueOnceItIs(quoted), quoted, "the next start wrote it again");
    page = OpenExtraPage(q, &sheet);
    ClickButton(page, kAutostart);
    Sleep(200);
    CloseWith(sheet, IDOK);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kRunKey, kRunValue).value_or("(none)"), "(none)",
            "unticked, the value is gone");
    Check(ReadWholeFile(ini).value_or("").find("Autostart=0\r\n") != std::string::npos,
          "Autostart=0 in qmoor.ini");
    ExitQmoor(q);
    HKEY key = nullptr;
    Check(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velkor", 0, KEY_READ, &key) != ERROR_SUCCESS,
          "nothing of the copy under HKCU\\Software\\Velkor");
    if (key)
        RegCloseKey(key);
}

const Test kTests[] = {
    {"extra.page_looks", ExtraPageLooks},
    {"extra.autostart_off_and_on_again", AutostartOffAndOnAgain},
    {"extra.hotkey_typed_is_stored", HotKeyTypedIsStored},
    {"unicode.extra_portable_autostart_on_and_off", PortableAutostartOnAndOff},
};
const Registrar registrar(kTests);

} // namespace
