// The hotkey on the real program: "HotKey" written into the registry before the start, the
// combination pressed for real (SendInput); another program (qmhotkey.exe) that holds the
// combination first; and the combination free again once the program has ended.
#include "harness.h"

#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr UINT kAboutCommand = 57664;
constexpr UINT kModifiers = MOD_CONTROL | MOD_ALT;
constexpr UINT kKey = 'K';
constexpr int kEntries = 6;

// Entries that each start the marker with their own number, so the one started is known.
void WriteEntriesAndHotKey() {
    std::vector<Slot> slots;
    for (int i = 0; i < kEntries; ++i)
        slots.push_back({"エントリ " + std::to_string(i),
                         "\"" + HelperExe("qmmarker.exe") + "\" entry" + std::to_string(i),
                         TempPath()});
    WriteSlots(slots);
    Require(WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey", (kModifiers << 16) | kKey),
            "HotKey written");
}

// Ctrl+Alt+K as from the keyboard: both modifiers down, the key down, and after a moment, as a
// hand lets go, the key and the modifiers up.
void PressHotKey() {
    const WORD order[] = {VK_CONTROL, VK_MENU, kKey, kKey, VK_MENU, VK_CONTROL};
    INPUT keys[6] = {};
    for (int i = 0; i < 6; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(order[i], MAPVK_VK_TO_VSC));
        keys[i].ki.dwFlags = i < 3 ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(3, keys, sizeof(INPUT));
    Sleep(120);
    SendInput(3, keys + 3, sizeof(INPUT));
}

bool IsItemMenu(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    return r.bottom - r.top > (kEntries - 1) * GetSystemMetrics(SM_CYMENU);
}

std::string Where(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// qmhotkey.exe holding (or refused) Ctrl+Alt+K: its window's title once it has tried.
struct Holder {
    Process process;
    HWND window = nullptr;
    std::string title;
};
Holder StartHolder() {
    Holder h;
    h.process = StartProgram(HelperExe("qmhotkey.exe"), "3 4B 60");
    h.window = WaitForWindow(
        h.process.pid, [](HWND w) { return StartsWith(TextOf(w), "qmhotkey "); }, 5000);
    Require(h.window != nullptr, "qmhotkey.exe has tried the combination");
    h.title = TextOf(h.window);
    return h;
}
void EndHolder(const Holder& h) {
    PostMessageW(h.window, WM_CLOSE, 0, 0);
    WaitProcessExit(h.process, 3000);
}

// The program is up and its first turn of the loop, which registers the hotkey, is over.
Qmoor LaunchWithHotKey() {
    Qmoor q = LaunchQmoor();
    Require(WaitReady(q.process, q.frame, 5000), "qmoor.exe waits for input");
    return q;
}

void PressOpensTheMenuAndAgainClosesIt() {
    WriteEntriesAndHotKey();
    Qmoor q = LaunchWithHotKey();
    Note("Wine " + WineVersion());
    const POINT pointer = {400, 300};
    PlacePointer(pointer);
    PressHotKey();
    HWND menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "the hotkey opens a menu");
    Check(IsItemMenu(menu), "the item menu, spanning " + Where(menu));
    RECT r{};
    GetWindowRect(menu, &r);
    Check(std::abs(r.left - pointer.x) <= 3 && std::abs(r.top - pointer.y) <= 3,
          "its top left corner at the pointer (400,300), but it spans " + Where(menu));
    Sleep(300); // the modifiers' releases have reached the menu, which stays open
    Check(VisibleMenuOf(q.process.pid) == menu, "the menu stays open once the keys are up");
    Screenshot("hotkey-item-menu");
    // The keyboard is in the menu with the first item selected: Enter starts entry 0.
    KeyInput(VK_RETURN);
    const std::vector<MarkerLine> started = WaitMarker(1, 5000);
    Require(started.size() == 1, "Enter in the hotkey's menu starts an entry");
    Check(started[0].commandLine.find("entry0") != std::string::npos,
          "the first entry started: " + started[0].commandLine);

    // Pressed again while the menu is open: it closes, and no other opens.
    Sleep(500);
    PressHotKey();
    menu = WaitForMenu(q.process, 3000);
    Require(menu != nullptr, "the hotkey opens the menu again");
    Sleep(200);
    PressHotKey();
    Check(WaitMenuClosed(menu, 3000), "a second press closes the menu");
    Sleep(500);
    Check(VisibleMenuOf(q.process.pid) == nullptr, "no menu after the second press");

    // While the About box is up, as a click on the icon does: the menu opens.
    PostCommand(q.frame, kAboutCommand);
    HWND about = WaitForDialog(q.process, 5000);
    Require(about != nullptr, "the About box opens");
    PressHotKey();
    menu = WaitForMenu(q.process, 3000);
    Check(menu != nullptr, "the hotkey opens the menu over the About box");
    if (menu) {
        Screenshot("hotkey-menu-over-about");
        PressHotKey();
        WaitMenuClosed(menu, 3000);
    }
    ClickButton(about, IDOK);
    WaitWindowGone(about, 3000);
    ExitQmoor(q);
}

void TakenByAnotherProgramIsTold() {
    WriteEntriesAndHotKey();
    const Holder holder = StartHolder();
    Require(holder.title == "qmhotkey held 0",
            "the other program holds Ctrl+Alt+K first: " + holder.title);
    Qmoor q = LaunchQmoor();
    HWND box = WaitForDialog(q.process, 5000);
    Require(box != nullptr, "a message box at start");
    const std::string text = MessageText(box);
    Note(text);
    Check(text.find("Ctrl+Alt+K") != std::string::npos, "the box names Ctrl+Alt+K");
    Check(text.find("ほかのプログラムが使用しています") != std::string::npos,
          "the box says another program uses it");
    Screenshot("hotkey-taken");
    ClickButton(box, IDOK);
    Check(WaitWindowGone(box, 3000), "the box closes");
    CheckEq(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "HotKey").value_or(0),
            (kModifiers << 16) | kKey, "the stored value stays");
    // The press goes to the other program; the program shows no menu and no second box.
    PressHotKey();
    Sleep(500);
    Check(VisibleMenuOf(q.process.pid) == nullptr, "no menu of ours");
    CheckEq(TextOf(holder.window), "qmhotkey held 1", "the other program heard its hotkey");
    Check(WaitForDialog(q.process, 500) == nullptr, "the message shows once");
    ExitQmoor(q);
    EndHolder(holder);
}

void TheEndFreesTheCombination() {
    WriteEntriesAndHotKey();
    Qmoor q = LaunchWithHotKey();
    const Holder during = StartHolder();
    CheckEq(during.title, "qmhotkey refused 1409", "another program is refused while it runs");
    EndHolder(during);
    ExitQmoor(q);
    const Holder after = StartHolder();
    CheckEq(after.title, "qmhotkey held 0", "another program has the combination afterwards");
    EndHolder(after);
}

const Test kTests[] = {
    {"hotkey.press_opens_and_closes", PressOpensTheMenuAndAgainClosesIt},
    {"hotkey.taken_by_another_program", TakenByAnotherProgramIsTold},
    {"hotkey.end_frees_the_combination", TheEndFreesTheCombination},
};
const Registrar registrar(kTests);

} // namespace
