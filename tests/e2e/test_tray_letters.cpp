// The item menu's first-letter search on the real program: the menu opened with a real click on
// the icon, letters typed with real key input (SendInput). A letter that begins several names
// highlights the next of them, Enter starts it; a letter of one name starts it at once.
#include "harness.h"

namespace {

using namespace e2e;

constexpr int kItems = 4;

// A key as the keyboard sends it: a virtual key with its scan code, or a character of its own
// (VK_PACKET, as an input method sends one).
void Type(WORD vk, wchar_t character = 0) {
    INPUT keys[2] = {};
    for (INPUT& in : keys) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = character ? 0 : vk;
        in.ki.wScan =
            character ? character : static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = character ? KEYEVENTF_UNICODE : 0;
    }
    keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    Require(SendInput(2, keys, sizeof(INPUT)) == 2, "the key sent");
    Sleep(300);
}

// The item the menu shows highlighted, found by its pixels (another process cannot read the
// menu's items under Wine): the band of the highlight's colour down the menu's right margin,
// where no text is, among `items` rows of equal height. -1 for none.
int Highlighted(HWND menu, int items) {
    RECT r{};
    GetWindowRect(menu, &r);
    const std::vector<DWORD> pixels = CaptureScreen(r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (pixels.empty())
        return -2;
    auto asPixel = [](COLORREF c) {
        return static_cast<DWORD>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    const DWORD highlight = asPixel(GetSysColor(COLOR_HIGHLIGHT));
    const DWORD flat = asPixel(GetSysColor(COLOR_MENUHILIGHT));
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const DWORD p = pixels[static_cast<size_t>(y * width + width - 6)] & 0xFFFFFF;
        if (p == highlight || p == flat) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return -1;
    // One row's band, not two rows highlighted at once.
    return bottom - top + 1 <= height / items ? (top + bottom) / 2 * items / height : -2;
}

std::string Named(int item) {
    static const char* const names[] = {"Alpha", "Beta", "Atlas", "カメラ"};
    return item >= 0 && item < kItems ? names[item] : item == -1 ? "none" : "more than one row";
}

void FirstLetter() {
    const std::string marker = HelperExe("qmmarker.exe");
    const std::string folders[kItems] = {
        TempFolder("qm-letter-alpha"), TempFolder("qm-letter-beta"), TempFolder("qm-letter-atlas"),
        TempFolder("qm-letter-kamera")};
    std::vector<Slot> slots;
    for (int i = 0; i < kItems; ++i)
        slots.push_back({Named(i), marker, folders[i]});
    WriteSlots(slots);
    DeleteFileW(Wide(MarkerFile()).c_str());
    Qmoor q = LaunchQmoor();
    std::vector<POINT> icons;
    Require(WaitTrayIcons(1, &icons, 5000), "qmoor.exe's icon shows, the only one");
    const POINT icon = icons[0];
    Sleep(300);
    auto open = [&](const std::string& what) {
        RealClick(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        HWND menu = WaitForMenu(q.process, 5000);
        Require(menu != nullptr, "a click opens the item menu, " + what);
        Sleep(300);
        return menu;
    };
    // The pointer stays on the icon, beside the menu, so it highlights nothing itself.
    HWND menu = open("to type a");
    CheckEq(Named(Highlighted(menu, kItems)), "none", "nothing highlighted at first");
    const struct {
        const char* shot;
        int item;
    } steps[] = {{"letter-a-alpha", 0}, {"letter-a-atlas", 2}, {"letter-a-round", 0}};
    for (const auto& step : steps) {
        Type('A');
        const int shown = Highlighted(menu, kItems);
        Note("a: " + Named(shown) + " highlighted, " + Screenshot(step.shot));
        CheckEq(Named(shown), Named(step.item), "the item a highlights");
        Check(IsWindowVisible(menu) != FALSE, "the menu stays open while several names match");
    }
    Check(ReadMarker().empty(), "nothing started by a letter of several names");
    Type(VK_RETURN);
    Check(WaitMenuClosed(menu, 3000), "Enter closes the menu");
    std::vector<MarkerLine> lines = WaitMarker(1, 5000);
    Require(lines.size() == 1, "Enter started the highlighted entry");
    CheckEq(lines[0].cwd, folders[0], "Enter after a, a, a started Alpha");

    // One name begins with the letter: it starts at once, as by a click.
    const struct {
        const char* what;
        WORD vk;
        wchar_t character;
        int item;
    } singles[] = {{"b", 'B', 0, 1}, {"か, against カメラ", 0, L'か', 3}};
    for (const auto& single : singles) {
        menu = open(std::string("to type ") + single.what);
        const size_t before = ReadMarker().size();
        Type(single.vk, single.character);
        Check(WaitMenuClosed(menu, 3000), std::string(single.what) + " closes the menu");
        lines = WaitMarker(before + 1, 5000);
        Require(lines.size() == before + 1, std::string(single.what) + " started an entry");
        CheckEq(lines.back().cwd, folders[single.item],
                std::string(single.what) + " started " + Named(single.item));
    }

    // No name begins with it: the menu stays as it was.
    menu = open("to type z");
    Type('Z');
    Check(IsWindowVisible(menu) != FALSE, "z leaves the menu open");
    CheckEq(Named(Highlighted(menu, kItems)), "none", "z highlights nothing");
    Type(VK_ESCAPE);
    Check(WaitMenuClosed(menu, 3000), "Esc closes the menu");
    CheckEq(static_cast<long long>(ReadMarker().size()), 3, "z started nothing");
    Check(!WaitForDialog(q.process, 0), "no message box");
    ExitQmoor(q);
}

const Test kTests[] = {
    {"tray.first_letter", FirstLetter},
};
const Registrar registrar(kTests);

} // namespace
