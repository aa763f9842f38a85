// Starting entries with parameters and as administrator on the real program. Entries start the
// marker program, which writes down its folder and the command line it got.
#include "harness.h"

#include <iterator>

namespace {

using namespace e2e;

constexpr UINT kFirstEntryCommand = 800;

// The text of a message box the program shows within the time, or "" for none (it is closed).
std::string BoxShown(const Qmoor& q, int timeoutMs) {
    HWND box = WaitForDialog(q.process, timeoutMs);
    if (!box)
        return "";
    std::string text = "(a box without text)";
    for (const Control& control : DialogTexts(box))
        if (control.id == 0xFFFF)
            text = control.text;
    ClickButton(box, IDOK);
    WaitWindowGone(box, 3000);
    return text;
}

// "PATH" REST starts PATH with REST as its parameters, in the entry's folder; a text without
// the quote is handed over whole, and an unclosed quote is a file name that does not exist.
void Arguments() {
    const std::string folder = TempFolder("qm-args 表");
    const std::string program = folder + "\\qm marker.exe";
    Require(CopyFileW(Wide(HelperExe("qmmarker.exe")).c_str(), Wide(program).c_str(), FALSE),
            "marker copied to " + program);
    WriteSlots({{"args", "\"" + program + "\" -P \"work dir\" Zoë", folder},
                {"bare", "\"" + program + "\"", TempPath()},
                {"unclosed", "\"" + program + " -P", folder}});
    Qmoor q = LaunchQmoor();

    PostCommand(q.frame, kFirstEntryCommand);
    auto lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the entry with parameters started the marker");
    CheckEq(lines[0].cwd, folder, "its working folder");
    // The marker sees the command line the shell built: the program, then the parameters.
    Check(lines[0].commandLine.size() > 0 &&
              lines[0].commandLine.find("-P \"work dir\" Zoë") != std::string::npos &&
              lines[0].commandLine.find("qm marker.exe") != std::string::npos,
          "command line of the started marker: " + lines[0].commandLine);
    Note("started with: " + lines[0].commandLine);
    CheckEq(BoxShown(q, 500), "", "no message for the start with parameters");
    DeleteFileW(Wide(MarkerFile()).c_str());

    PostCommand(q.frame, kFirstEntryCommand + 1);
    lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "the quoted path without parameters started the marker");
    Note("started with: " + lines[0].commandLine);
    DeleteFileW(Wide(MarkerFile()).c_str());

    PostCommand(q.frame, kFirstEntryCommand + 2);
    CheckEq(BoxShown(q, 5000), "ファイルが見つかりません。", "the unclosed quote is no file");
    CheckEq(ReadMarker().size(), 0, "nothing started for the unclosed quote");
    // The stored text is the whole command line, as it was.
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "File0").value_or(""),
            "\"" + program + "\" -P \"work dir\" Zoë", "File0 after the starts");
    ExitQmoor(q);
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "File0").value_or(""),
            "\"" + program + "\" -P \"work dir\" Zoë", "File0 after the exit");
}

bool SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> input;
    for (const auto& [vk, up] : keys) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.push_back(i);
    }
    return SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)) == input.size();
}

// Ctrl+Shift held while an item is chosen: the shell gets the "runas" verb (the native tests
// show the verb). Wine has no elevation: its ShellExecuteEx takes "runas" for a program and
// starts it as the same user, so the entry starts with its parameters and nothing is shown.
// Wine's menu takes Enter only as its character, and with Ctrl held that is a line feed, so
// Ctrl+Shift+Enter chooses nothing there (Windows' menu takes the key itself); the click is
// real input to the menu and is the way shown here.
void RunAsAdministrator() {
    const std::string folder = TempFolder("qm-runas");
    WriteSlots({{"elevated", "\"" + HelperExe("qmmarker.exe") + "\" --admin", folder}});
    Qmoor q = LaunchQmoor();

    PlacePointer({700, 500});
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens");
    Require(SendKeys({{VK_CONTROL, false}, {VK_SHIFT, false}}), "Ctrl+Shift pressed");
    Sleep(100);
    RECT r{};
    GetWindowRect(menu, &r);
    SetCursorPos(r.left + 20, r.top + 10);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Require(SendInput(2, click, sizeof(INPUT)) == 2, "the click sent");
    Check(WaitMenuClosed(menu, 3000), "the menu closes with the click");
    auto lines = WaitMarker(1, 5000);
    const std::string box = BoxShown(q, lines.empty() ? 3000 : 500);
    SendKeys({{VK_SHIFT, true}, {VK_CONTROL, true}});
    Require(lines.size() == 1, "the entry started");
    CheckEq(lines[0].cwd, folder, "in the entry's folder");
    Check(lines[0].commandLine.find("--admin") != std::string::npos,
          "with its parameters: " + lines[0].commandLine);
    CheckEq(box, "", "no message");
    Note("Ctrl+Shift with the click: Wine started the marker as the same user (" +
         lines[0].commandLine + ")" + (box.empty() ? ", no message" : ", the message " + box));
    ExitQmoor(q);
}

const Test kTests[] = {
    {"launch.arguments", Arguments},
    {"launch.run_as_administrator", RunAsAdministrator},
};
const Registrar registrar(kTests);

} // namespace
