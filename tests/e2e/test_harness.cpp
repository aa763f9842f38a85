// The test environment itself, on the bare programs: when one of these fails, the tests of
// qmoor.exe say nothing about qmoor.exe.
#include "harness.h"

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;

// Both waits may take 10 s, so a failing start can last 20 s before null comes back. The frame
// counts as found only once it has a child window, so callers can look up BareView straight away.
HWND WaitForBareFrame(const Process& process) {
    HWND frame = WaitForWindow(
        process.pid, [](HWND w) { return ClassOf(w) == "BareFrame" && GetWindow(w, GW_CHILD); },
        10000);
    return frame && WaitReady(process, frame, 10000) ? frame : nullptr;
}

// Japanese texts only come out right with code page 932 and the font replacements.
void JapaneseEnvironment() {
    CheckEq(GetACP(), 932, "ANSI code page");
    auto face =
        ReadRegString(HKEY_CURRENT_USER, "Software\\Wine\\Fonts\\Replacements", "ＭＳ Ｐゴシック");
    Check(face.has_value(), "font replacement for the dialog face is set");

    // In code page 932 the second byte of both ソ (83 5C) and 表 (95 5C) equals the backslash, so
    // code that handles this path byte by byte would break it here.
    const std::string text = "ﾊﾞｰｼﾞｮﾝ情報 C:\\ソフト\\表.exe";
    Require(WriteRegString(HKEY_CURRENT_USER, kProfileKey, "Name0", text), "profile writable");
    CheckEq(ReadRegString(HKEY_CURRENT_USER, kProfileKey, "Name0").value_or("<none>"), text,
            "string read back");
    // The values are planted with Require because the checks after CleanProfile look for absence:
    // had a write failed, they would pass without anything having been removed.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        Require(WriteRegString(root, kRunKey, kRunValue, "x"), "run key writable");
    Require(WriteRegString(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue, "x"),
            "startup switch writable");
    CleanProfile();
    Check(!ReadRegValue(HKEY_CURRENT_USER, kProfileKey, "Name0"), "profile gone after cleaning");
    Check(!ReadRegValue(HKEY_CURRENT_USER, kRunKey, kRunValue), "user's run value gone");
    Check(!ReadRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue), "machine's run value gone");
    Check(!ReadRegValue(HKEY_CURRENT_USER, kStartupApprovedKey, kRunValue), "switch gone");
}

// What the startup tests of qmoor.exe take for granted about a hidden captioned frame.
void HiddenFrameAndCommand() {
    Process bare = StartProgram(HelperExe("bare_window.exe"));
    HWND frame = WaitForBareFrame(bare);
    Require(frame != nullptr, "bare frame found");
    Check(!IsWindowVisible(frame), "frame hidden");
    // The system adds WS_CLIPSIBLINGS to a captioned top-level window by itself. The comparison is
    // exact, so a stray WS_VISIBLE would fail it too.
    CheckEq(StyleOf(frame), WS_CAPTION | WS_CLIPSIBLINGS, "style of a WS_CAPTION frame");
    Check(FindView(frame, L"BareView") != nullptr, "view found");
    PostCommand(frame, kExitCommand);
    auto code = WaitProcessExit(bare, 5000);
    Require(code.has_value(), "ends after the exit command");
    CheckEq(*code, 0, "exit code");
}

// Keyboard input that an accelerator sees: Ctrl must be down in the target's key state.
void CtrlKeyReachesAccelerator() {
    Process bare = StartProgram(HelperExe("bare_window.exe"));
    HWND frame = WaitForBareFrame(bare);
    Require(frame != nullptr, "bare frame found");
    // No exit command is posted here, so the process ending is the evidence that the key was
    // translated with Ctrl down.
    Require(PressCtrlKey(FindView(frame, L"BareView"), 'E'), "Ctrl+E sent");
    auto code = WaitProcessExit(bare, 5000);
    Require(code.has_value(), "Ctrl+E ends it");
    CheckEq(*code, 0, "exit code");
}

// The right click goes to the window through PostTray, not through the mouse, so whether the shell
// took the icon is read from the exit code at the end.
void TrayIconAndMenu() {
    Process tray = StartProgram(HelperExe("bare_tray.exe"));
    HWND window = WaitForWindow(
        tray.pid, [](HWND w) { return ClassOf(w) == "BareTray"; }, 10000);
    Require(window != nullptr && WaitReady(tray, window, 10000), "tray window found");
    PostTray(window, WM_RBUTTONUP);
    HWND menu = WaitForMenu(tray);
    Require(menu != nullptr, "popup menu opens");
    Check(!Screenshot("bare_tray_menu").empty(), "screenshot taken");
    // Return acts on the selected item, so Down has to come first.
    MenuKey(menu, VK_DOWN);
    MenuKey(menu, VK_RETURN);
    auto code = WaitProcessExit(tray, 5000);
    Require(code.has_value(), "the menu's exit item ends it");
    CheckEq(*code, 0, "exit code (2: the shell refused the icon)");
}

void MarkerLeavesItsLine() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    // GetTempPathW returns the length without the terminating null, and resize cuts the buffer to
    // it: "C:\Temp\" gives 8. The path ends in a backslash, so the folder name is appended
    // directly.
    temp.resize(GetTempPathW(MAX_PATH + 1, temp.data()));
    std::string folder = Utf8(temp) + "qm marker ディレクトリ";
    // The result is ignored, as the folder may remain from an earlier run.
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    Process marker = StartProgram(HelperExe("qmmarker.exe"), "one \"two three\"", folder);
    auto code = WaitProcessExit(marker, 5000);
    Require(code.has_value(), "marker ends");
    CheckEq(*code, 0, "exit code");
    auto lines = ReadMarker();
    // Exactly one line is required before lines[0] is read; a leftover line from another start
    // would fail here too.
    Require(lines.size() == 1, "one line in " + MarkerFile());
    CheckEq(lines[0].cwd, folder, "folder");
    CheckEq(lines[0].commandLine, "\"" + HelperExe("qmmarker.exe") + "\" one \"two three\"",
            "command line");
    CheckEq(lines[0].module, HelperExe("qmmarker.exe"), "program file");
    CheckEq(lines[0].quillmoor, "", "no QUILLMOOR from the driver");
}

const Test kTests[] = {
    {"harness.japanese_environment", JapaneseEnvironment},
    {"harness.hidden_frame_and_command", HiddenFrameAndCommand},
    {"harness.ctrl_key_reaches_accelerator", CtrlKeyReachesAccelerator},
    {"harness.tray_icon_and_menu", TrayIconAndMenu},
    {"harness.marker_leaves_its_line", MarkerLeavesItsLine},
};
// Constructed during static initialization, before main; kTests has to be defined above it.
Registrar registrar(kTests);

} // namespace
