// The item menu's program icons on the real program: what the menu shows, that the icons
// never hold it up, and that rebuilding the menu leaves no GDI objects behind. Also the
// screens that the DPI checks look at.
#include "harness.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;
constexpr UINT kAboutCommand = 57664;
constexpr UINT kPropertyCommand = 57666;

// The icon tests' entries all start in the temporary folder.
void WriteProfile(std::vector<Slot> slots) {
    for (Slot& slot : slots)
        slot.folder = TempPath();
    WriteSlots(slots);
}

// A shortcut as Explorer makes one, through the shell's own link object.
void MakeShortcut(const std::string& link, const std::string& target) {
    Require(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)), "COM for the shortcut");
    IShellLinkW* shell = nullptr;
    IPersistFile* file = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&shell))) &&
              SUCCEEDED(shell->SetPath(Wide(target).c_str())) &&
              SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Save(Wide(link).c_str(), TRUE));
    if (file)
        file->Release();
    if (shell)
        shell->Release();
    CoUninitialize();
    Require(ok, "shortcut " + link + " made");
}

// What the process holds: its GDI objects as GetGuiResources counts them, and its committed
// private memory regions. Wine's GetGuiResources answers 0 whatever the process holds; there
// each DIB section's pixels are a region of their own, so a bitmap that is never freed shows
// up as one more region.
struct Footprint {
    DWORD gdi = 0;
    size_t regions = 0;
    bool operator!=(const Footprint& o) const { return gdi != o.gdi || regions != o.regions; }
};

Footprint FootprintOf(const Qmoor& q) {
    Footprint f;
    f.gdi = GetGuiResources(q.process.handle, GR_GDIOBJECTS);
    MEMORY_BASIC_INFORMATION info{};
    for (char* at = nullptr;
         VirtualQueryEx(q.process.handle, at, &info, sizeof info) == sizeof info;
         at = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            ++f.regions;
    }
    return f;
}

std::string Describe(const Footprint& f) {
    return std::to_string(f.gdi) + " GDI objects, " + std::to_string(f.regions) +
           " private regions";
}

// The footprint once it has not changed for `quietMs`: the icons have all arrived.
// `settledAt` gets the time of the last change.
Footprint Settled(const Qmoor& q, int quietMs, int timeoutMs, double* settledAt = nullptr) {
    const double start = TimeNowMs();
    Footprint last = FootprintOf(q);
    double changed = TimeNowMs();
    while (TimeNowMs() - changed < quietMs && TimeNowMs() - start < timeoutMs) {
        Sleep(2);
        const Footprint now = FootprintOf(q);
        if (now != last) {
            last = now;
            changed = TimeNowMs();
        }
    }
    if (settledAt)
        *settledAt = changed;
    return last;
}

HWND OpenItemMenu(const Qmoor& q, double* elapsed) {
    const double start = TimeNowMs();
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    *elapsed = TimeNowMs() - start;
    return menu;
}

// Pixels as 0xRRGGBB, top row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> p;
    DWORD at(int x, int y) const { return p[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// A 32-bit top-down DIB section of the size, selected into a memory DC, for drawing and reading.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        if (bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        if (bitmap) {
            SelectObject(dc, old);
            DeleteObject(bitmap);
        }
        DeleteDC(dc);
    }
    Pixels Read() const {
        GdiFlush();
        Pixels out{width, height, {}};
        if (bits)
            out.p.assign(bits, bits + static_cast<size_t>(width) * height);
        return out;
    }
};

Pixels ScreenPixels(const RECT& r) {
    Canvas c(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(c.dc, 0, 0, c.width, c.height, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return c.Read();
}

// The icon as the system draws it at `size` over a plain background.
Pixels IconOver(HICON icon, int size, DWORD background) {
    Canvas c(size, size);
    for (int i = 0; i < size * size && c.bits; ++i)
        c.bits[i] = background;
    DrawIconEx(c.dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    return c.Read();
}

bool NearOnScreen(DWORD a, DWORD b) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > 40)
            return false;
    }
    return true;
}

// Where `picture` shows on `screen`: the place with the fewest pixels that differ.
struct Match {
    int x = -1, y = -1;
    int differing = 1 << 30;
};
Match Find(const Pixels& screen, const Pixels& picture) {
    Match best;
    for (int y = 0; y + picture.height <= screen.height; ++y) {
        for (int x = 0; x + picture.width <= screen.width; ++x) {
            int differing = 0;
            for (int j = 0; j < picture.height && differing < best.differing; ++j) {
                for (int i = 0; i < picture.width; ++i)
                    differing += !NearOnScreen(screen.at(x + i, y + j), picture.at(i, j));
            }
            if (differing < best.differing)
                best = {x, y, differing};
        }
    }
    return best;
}

// The most frequent colour: the background of a window or bar.
DWORD MostFrequent(const Pixels& pixels) {
    std::vector<DWORD> sorted;
    for (DWORD p : pixels.p)
        sorted.push_back(p & 0xFFFFFF);
    std::sort(sorted.begin(), sorted.end());
    DWORD best = 0;
    size_t bestRun = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = sorted[i];
        }
        i = j;
    }
    return best;
}

// The screen shows qmoor.exe's icon `id` at `size` pixels, as the system draws that image,
// somewhere inside `area`; checked pixel by pixel, so a picture enlarged from a smaller image
// (blocky, or with a dark band where the mask was stretched) does not pass.
void CheckIconShown(unsigned id, int size, const RECT& area, const std::string& where) {
    HMODULE exe = LoadLibraryExW(Wide(QmoorExe()).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Require(exe != nullptr, "qmoor.exe loads as a resource file");
    HICON icon = static_cast<HICON>(
        LoadImageW(exe, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    Require(icon != nullptr, "icon " + std::to_string(id) + " at " + std::to_string(size));
    const Pixels screen = ScreenPixels(area);
    const Pixels expected = IconOver(icon, size, MostFrequent(screen));
    DestroyIcon(icon);
    FreeLibrary(exe);
    const Match m = Find(screen, expected);
    Check(m.differing <= size * size / 50,
          where + ": the " + std::to_string(size) + "-pixel icon " + std::to_string(id) +
              " found with " + std::to_string(m.differing) + " of " + std::to_string(size * size) +
              " pixels differing, at " + std::to_string(m.x) + "," + std::to_string(m.y));
}

// ---- Tests ------------------------------------------------------------------------------

RECT MenuRect(const Qmoor& q) {
    double elapsed = 0;
    HWND menu = OpenItemMenu(q, &elapsed);
    Require(menu != nullptr, "item menu opens");
    RECT r{};
    GetWindowRect(menu, &r);
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "item menu closes with Esc");
    return r;
}

// A program, a document, a shortcut, a folder, a missing file and a share that does not
// exist: the menu opens as quickly as ever while the icons come, and then shows them; the
// same names without files give the narrower menu of plain texts.
void ItemMenuShowsProgramIcons() {
    const std::string temp = TempPath();
    const std::string document = temp + "qm-icons-note.txt";
    WriteFileText(document, "note\r\n");
    const std::string link = temp + "qm-icons-link.lnk";
    MakeShortcut(link, QmoorExe());
    const std::string folder = temp + "qm-icons-folder";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    std::vector<Slot> slots = {{"プログラム", QmoorExe()},
                               {"文書", document},
                               {"<separater>", ""},
                               {"ショートカット", link},
                               {"フォルダ", folder},
                               {"ないファイル", temp + "qm-icons-missing.exe"},
                               {"共有", "\\\\qm-no-such-host\\share\\tool.exe"}};
    WriteProfile(slots);
    const POINT cursor = {700, 500};
    PlacePointer(cursor);
    Qmoor q = LaunchQmoor();

    const UINT doubleClickTime = GetDoubleClickTime();
    double elapsed = 0;
    HWND menu = OpenItemMenu(q, &elapsed);
    Require(menu != nullptr, "item menu opens while the icons are on their way");
    Check(elapsed < doubleClickTime + 500, "item menu after " +
                                               std::to_string(static_cast<int>(elapsed)) +
                                               " ms, not held up by the icons (double-click time " +
                                               std::to_string(doubleClickTime) + " ms)");
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "item menu closes with Esc");

    double settled = 0;
    const double started = TimeNowMs();
    const Footprint f = Settled(q, 1500, 30000, &settled);
    Note("footprint settled " + std::to_string(static_cast<int>(settled - started)) +
         " ms after the first menu closed: " + Describe(f));

    PlacePointer(cursor);
    menu = OpenItemMenu(q, &elapsed);
    Require(menu != nullptr, "item menu opens again");
    Sleep(300);
    RECT withIcons{};
    GetWindowRect(menu, &withIcons);
    Screenshot("item-menu-icons");
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "item menu closes with Esc");
    ExitQmoor(q);

    for (Slot& slot : slots)
        slot.file.clear();
    WriteProfile(slots);
    PlacePointer(cursor);
    Qmoor plain = LaunchQmoor();
    Settled(plain, 500, 5000);
    const RECT withoutIcons = MenuRect(plain);
    ExitQmoor(plain);
    const int wide = withIcons.right - withIcons.left;
    const int narrow = withoutIcons.right - withoutIcons.left;
    Check(wide >= narrow + GetSystemMetrics(SM_CXSMICON),
          "the menu with icons is " + std::to_string(wide) + " pixels wide, without " +
              std::to_string(narrow) + ": wider by at least an icon");
}

// ---- The icons' cells ---------------------------------------------------------------------

// The menu window's pixels as the user sees them now.
struct MenuShot {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

MenuShot ShootMenu(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    MenuShot shot;
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    shot.pixels = CaptureScreen(r);
    Require(shot.pixels.size() == static_cast<size_t>(shot.width) * shot.height,
            "menu captured from the screen");
    return shot;
}

int Channel(DWORD p, int c) {
    return static_cast<int>((p >> (8 * c)) & 0xFF);
}

bool Near(DWORD a, DWORD b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(Channel(a, c) - Channel(b, c)) > 3)
            return false;
    }
    return true;
}

std::string Rgb(DWORD p) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06lX", static_cast<unsigned long>(p & 0xFFFFFF));
    return text;
}

// How much of the background shows through a picture pixel seen as `normal` over the menu's
// colour and as `lit` over the highlight: 0 opaque, 1 fully transparent; -1 when the two
// cannot be one picture pixel blended over each (something black behind it, or inverted).
// Each channel where the two backgrounds differ enough tells the share, (normal - lit) /
// (menu - highlight); the channels must agree.
double BackgroundShare(DWORD normal, DWORD lit, DWORD menu, DWORD highlight) {
    double low = 2, high = -1;
    for (int c = 0; c < 3; ++c) {
        const int span = Channel(menu, c) - Channel(highlight, c);
        const int diff = Channel(normal, c) - Channel(lit, c);
        if (std::abs(span) < 48) {
            if (std::abs(diff) > std::abs(span) + 8)
                return -1;
            continue;
        }
        const double share = static_cast<double>(diff) / span;
        low = std::min(low, share);
        high = std::max(high, share);
    }
    if (low > 1)
        return 0; // no channel tells
    if (low < -0.08 || high > 1.08 || high - low > 0.2)
        return -1;
    return std::clamp((low + high) / 2, 0.0, 1.0);
}

// One row of the item menu with its icon, seen normal and highlighted.
struct IconCell {
    std::string name;
    int top = 0, bottom = 0; // the highlighted band
    int left = 0, right = 0; // the picture: the columns that are not all background
    int textLeft = 0;        // the first column of the text
    DWORD menu = 0, highlight = 0;
    int mismatched = 0;  // pixels left of the text that are not one blend over both colours
    int transparent = 0; // pixels inside the picture's box that let the background through
    int pictureRows = 0;
    std::string firstMismatch;
};

IconCell ReadCell(const std::string& name, const MenuShot& normal, const MenuShot& lit) {
    IconCell cell;
    cell.name = name;
    const int probe = normal.width - 4; // right of every text, inside the border
    int top = -1, bottom = -1;
    for (int y = 0; y < normal.height; ++y) {
        if (!Near(normal.At(probe, y), lit.At(probe, y))) {
            if (top < 0)
                top = y;
            bottom = y + 1;
        }
    }
    Require(top >= 0, name + ": the highlighted row is found");
    cell.top = top;
    cell.bottom = bottom;
    cell.menu = normal.At(probe, (top + bottom) / 2);
    cell.highlight = lit.At(probe, (top + bottom) / 2);
    int from = 0;
    while (from < normal.width && !Near(lit.At(from, top), cell.highlight))
        ++from;
    auto blankColumn = [&](int x) {
        for (int y = top; y < bottom; ++y) {
            if (!Near(normal.At(x, y), cell.menu) || !Near(lit.At(x, y), cell.highlight))
                return false;
        }
        return true;
    };
    int x = from;
    while (x < probe && blankColumn(x))
        ++x;
    cell.left = x;
    while (x < probe && !(blankColumn(x) && blankColumn(x + 1)))
        ++x;
    cell.right = x;
    while (x < probe && blankColumn(x))
        ++x;
    cell.textLeft = x;
    for (int y = top; y < bottom; ++y) {
        bool inPicture = false;
        for (int px = from; px < cell.textLeft; ++px) {
            const DWORD n = normal.At(px, y);
            const DWORD h = lit.At(px, y);
            // A white picture pixel on a white menu is told from the background by its
            // highlighted twin.
            const bool background = Near(n, cell.menu) && Near(h, cell.highlight);
            const bool ok = background || BackgroundShare(n, h, cell.menu, cell.highlight) >= 0;
            if (!ok && cell.mismatched++ == 0)
                cell.firstMismatch = "(" + std::to_string(px - from) + ", " +
                                     std::to_string(y - top) + ") " + Rgb(n) + " / " + Rgb(h);
            if (px >= cell.left && px < cell.right) {
                inPicture = inPicture || !background;
            }
        }
        cell.pictureRows += inPicture ? 1 : 0;
    }
    // The pixels within the picture's box (the rows and columns that hold some of it) through
    // which the background shows, wholly or in part: none at all is a square drawn opaque.
    int boxTop = top, boxBottom = bottom;
    auto blankRow = [&](int y) {
        for (int px = cell.left; px < cell.right; ++px) {
            if (!Near(normal.At(px, y), cell.menu) || !Near(lit.At(px, y), cell.highlight))
                return false;
        }
        return true;
    };
    while (boxTop < boxBottom && blankRow(boxTop))
        ++boxTop;
    while (boxBottom > boxTop && blankRow(boxBottom - 1))
        --boxBottom;
    for (int y = boxTop; y < boxBottom; ++y) {
        for (int px = cell.left; px < cell.right; ++px) {
            if (BackgroundShare(normal.At(px, y), lit.At(px, y), cell.menu, cell.highlight) >= 0.1)
                ++cell.transparent;
        }
    }
    return cell;
}

// A program, a document, a folder and a missing file, normal and highlighted, at the DPI of
// the run: in each icon's cell every pixel outside the picture is the menu's colour, and
// highlighted the highlight's; the picture's own pixels are one picture over both (nothing
// black behind it, nothing inverted); the picture fits the small-icon size, its transparent
// parts show, and some room is left before the text.
void ItemMenuCellsShowTheMenuBackground() {
    const int dpi = static_cast<int>(
        ReadRegDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels").value_or(96));
    const int size = MulDiv(16, dpi, 96);
    const std::string tag = "dpi" + std::to_string(dpi) + "-item-icons-";
    const std::string temp = TempPath();
    const std::string document = temp + "qm-cells-note.txt";
    WriteFileText(document, "note\r\n");
    const std::string folder = temp + "qm-cells-folder";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::vector<Slot> slots = {{"プログラム", QmoorExe()},
                                     {"文書", document},
                                     {"フォルダ", folder},
                                     {"ないファイル", temp + "qm-cells-missing.exe"}};
    WriteProfile(slots);
    PlacePointer({700, 500});
    Qmoor q = LaunchQmoor();
    Settled(q, 1000, 20000);

    double elapsed = 0;
    HWND menu = OpenItemMenu(q, &elapsed);
    Require(menu != nullptr, "item menu opens");
    SetCursorPos(5, 5); // away from the menu: no row is highlighted by the pointer
    Sleep(400);
    const MenuShot normal = ShootMenu(menu);
    Screenshot(tag + "normal");
    std::vector<MenuShot> lit;
    for (size_t i = 0; i < slots.size(); ++i) {
        MenuKey(menu, VK_DOWN);
        Sleep(300);
        lit.push_back(ShootMenu(menu));
        Screenshot(tag + "row" + std::to_string(i + 1) + "-highlighted");
    }
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "item menu closes with Esc");
    ExitQmoor(q);

    const int minGap = std::max(2, size / 8);
    for (size_t i = 0; i < slots.size(); ++i) {
        const IconCell c = ReadCell(slots[i].name, normal, lit[i]);
        Note(c.name + ": row " + std::to_string(c.top) + ".." + std::to_string(c.bottom) +
             ", picture columns " + std::to_string(c.left) + ".." + std::to_string(c.right) +
             " in " + std::to_string(c.pictureRows) + " rows, text from " +
             std::to_string(c.textLeft) + ", menu " + Rgb(c.menu) + ", highlight " +
             Rgb(c.highlight) + ", " + std::to_string(c.transparent) +
             " pixels in the picture's box let the background through");
        Check(c.right > c.left && c.right - c.left <= size && c.pictureRows <= size,
              c.name + ": a picture no larger than " + std::to_string(size) + " pixels");
        Check(c.mismatched == 0, c.name + ": " + std::to_string(c.mismatched) +
                                     " pixels of the icon's cell are not the picture over the "
                                     "menu's and the highlight's colour" +
                                     (c.mismatched ? ", first " + c.firstMismatch : ""));
        Check(c.transparent > 0, c.name + ": the picture's transparent parts show the background");
        Check(c.textLeft - c.right >= minGap,
              c.name + ": " + std::to_string(c.textLeft - c.right) +
                  " pixels between the icon and the text, at least " + std::to_string(minGap));
    }
}

HWND VisibleSheetOf(DWORD pid) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
        if (ProcessOf(w) == pid && IsWindowVisible(w) && TextOf(w) == "Quillmoorのプロパティ")
            return w;
    }
    return nullptr;
}

bool ConfirmSheet(const Qmoor& q) {
    PostCommand(q.frame, kPropertyCommand);
    HWND sheet = nullptr;
    const double start = TimeNowMs();
    while (!(sheet = VisibleSheetOf(q.process.pid)) && TimeNowMs() - start < 5000)
        Sleep(5);
    if (!sheet)
        return false;
    ClickButton(sheet, IDOK);
    return WaitWindowGone(sheet, 5000);
}

// Each OK of the settings sheet rebuilds the item menu and fetches its icons anew; after a
// hundred the process holds as many GDI objects as after the first.
void NoGdiLeakAfterRebuilds() {
    std::vector<Slot> slots;
    for (const char* exe : {"regedit.exe", "notepad.exe", "winhlp32.exe", "explorer.exe"})
        slots.push_back({exe, std::string("C:\\windows\\") + exe});
    slots.push_back({"<separater>", ""});
    slots.push_back({"missing", TempPath() + "qm-icons-missing.exe"});
    WriteProfile(slots);
    Qmoor q = LaunchQmoor();
    // The first sheet loads the common controls and their fonts and brushes for good.
    Require(ConfirmSheet(q), "the sheet opens and closes with OK");
    const Footprint before = Settled(q, 1000, 20000);
    for (int i = 0; i < 100; ++i)
        Require(ConfirmSheet(q), "sheet OK number " + std::to_string(i + 2));
    const Footprint after = Settled(q, 1000, 20000);
    Note("after the first rebuild " + Describe(before) + "; after 100 more " + Describe(after));
    CheckEq(after.gdi, before.gdi, "GDI objects (GetGuiResources) after 100 more rebuilds");
    // Five bitmaps a rebuild: a leak would add 500 regions; the heap may add a few.
    Check(after.regions < before.regions + 20,
          "private regions after 100 more rebuilds: " + std::to_string(after.regions) +
              ", before " + std::to_string(before.regions));
    ExitQmoor(q);
}

// Each size the shell asks for at 100 % to 200 %, and the largest, comes from an image of its
// own: exactly that size, with smoothed (partly transparent) edges, which only the 32-bit
// images have; 16 pixels is the 16-colour image. Through LoadImage and through
// LoadIconWithScaleDown, both reading the PNG-compressed images.
void IconsLoadAtEverySize() {
    HMODULE exe = LoadLibraryExW(Wide(QmoorExe()).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Require(exe != nullptr, "qmoor.exe loads as a resource file");
    using ScaleDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    const auto scaleDown = reinterpret_cast<ScaleDown>(reinterpret_cast<void*>(
        GetProcAddress(LoadLibraryW(L"comctl32.dll"), "LoadIconWithScaleDown")));
    Check(scaleDown != nullptr, "comctl32 has LoadIconWithScaleDown");
    for (unsigned id : {128u, 130u}) {
        for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
            const std::string what = "icon " + std::to_string(id) + " at " + std::to_string(size);
            for (int way = 0; way < 2; ++way) {
                HICON icon = nullptr;
                if (way == 0) {
                    icon = static_cast<HICON>(LoadImageW(exe, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                                         size, size, LR_DEFAULTCOLOR));
                } else if (scaleDown == nullptr ||
                           FAILED(scaleDown(exe, MAKEINTRESOURCEW(id), size, size, &icon))) {
                    icon = nullptr;
                }
                const std::string how =
                    what + (way == 0 ? " (LoadImage)" : " (LoadIconWithScaleDown)");
                if (!icon) {
                    Check(way == 1 && scaleDown == nullptr, how + " loads");
                    continue;
                }
                ICONINFO info{};
                BITMAP colour{};
                const bool read = GetIconInfo(icon, &info) && info.hbmColor &&
                                  GetObjectW(info.hbmColor, sizeof colour, &colour) != 0;
                Check(read, how + ": colour bitmap");
                CheckEq(colour.bmWidth, size, how + ": width");
                CheckEq(colour.bmHeight, size, how + ": height");
                // The alpha channel as DrawIconEx has it.
                int partial = 0;
                if (read) {
                    Canvas c(size, size);
                    BITMAPINFO bi{};
                    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
                    bi.bmiHeader.biWidth = size;
                    bi.bmiHeader.biHeight = -size;
                    bi.bmiHeader.biPlanes = 1;
                    bi.bmiHeader.biBitCount = 32;
                    std::vector<DWORD> bits(static_cast<size_t>(size) * size);
                    GetDIBits(c.dc, info.hbmColor, 0, size, bits.data(), &bi, DIB_RGB_COLORS);
                    for (DWORD p : bits) {
                        const DWORD a = p >> 24;
                        partial += a != 0 && a != 255;
                    }
                }
                if (size == 16)
                    CheckEq(partial, 0, how + ": the 16-colour image, no alpha");
                else
                    Check(partial > 0, how + ": smoothed edges (" + std::to_string(partial) +
                                           " partly transparent pixels)");
                if (info.hbmColor)
                    DeleteObject(info.hbmColor);
                if (info.hbmMask)
                    DeleteObject(info.hbmMask);
                DestroyIcon(icon);
            }
        }
    }
    FreeLibrary(exe);
}

// The screens to look at for clipped texts and stretched pictures, named after the DPI.
void DpiScreens() {
    // The prefix's setting; this runner is not DPI aware, so the system would say 96.
    const int dpi = static_cast<int>(
        ReadRegDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels").value_or(96));
    const std::string tag = "dpi" + std::to_string(dpi) + "-";
    WriteProfile({{"レジストリ エディタ", "C:\\windows\\regedit.exe"},
                  {"<separater>", ""},
                  {"メモ帳", "C:\\windows\\notepad.exe"},
                  {"フォルダ", "C:\\windows"}});
    PlacePointer({700, 500});
    Qmoor q = LaunchQmoor();
    Settled(q, 1000, 20000);
    Note("system DPI " + std::to_string(dpi));

    // The tray icon at the notification area's size for this DPI, its own image unscaled.
    const int small = MulDiv(16, dpi, 96);
    const double trayStart = TimeNowMs();
    TrayCapture bar = CaptureNotificationArea();
    while (bar.pixels.empty() && TimeNowMs() - trayStart < 5000) {
        Sleep(50);
        bar = CaptureNotificationArea();
    }
    Require(!bar.pixels.empty(), "a taskbar to show the icon");
    Sleep(300);
    Screenshot(tag + "tray");
    CheckIconShown(130, small, bar.area, "notification area at " + std::to_string(dpi) + " DPI");

    double elapsed = 0;
    HWND menu = OpenItemMenu(q, &elapsed);
    Require(menu != nullptr, "item menu opens");
    Sleep(300);
    Screenshot(tag + "item-menu");
    MenuKey(menu, VK_ESCAPE);
    Require(WaitMenuClosed(menu, 3000), "item menu closes");

    PostCommand(q.frame, kAboutCommand);
    HWND about = WaitForDialog(q.process, 5000);
    Require(about != nullptr, "About box opens");
    Sleep(300);
    Screenshot(tag + "about");
    RECT box{};
    GetWindowRect(about, &box);
    CheckIconShown(128, MulDiv(32, dpi, 96), box, "About box at " + std::to_string(dpi) + " DPI");
    ClickButton(about, IDOK);
    Require(WaitWindowGone(about, 3000), "About box closes");

    PostCommand(q.frame, kPropertyCommand);
    HWND sheet = nullptr;
    const double start = TimeNowMs();
    while (!(sheet = VisibleSheetOf(q.process.pid)) && TimeNowMs() - start < 5000)
        Sleep(5);
    Require(sheet != nullptr, "settings sheet opens");
    Sleep(300);
    Screenshot(tag + "menu-page");
    // The small icon at the left of the sheet's caption, over the caption's colour.
    RECT caption{};
    GetWindowRect(sheet, &caption);
    caption.right = caption.left + 3 * small;
    caption.bottom = caption.top + MulDiv(30, dpi, 96);
    CheckIconShown(128, small, caption,
                   "settings sheet's caption at " + std::to_string(dpi) + " DPI");
    HWND page = nullptr;
    for (HWND child = FindWindowExW(sheet, nullptr, L"#32770", nullptr); child;
         child = FindWindowExW(sheet, child, L"#32770", nullptr)) {
        if (IsWindowVisible(child))
            page = child;
    }
    Require(page != nullptr, "menu page shown");
    ClickButton(page, 5); // 登録: the entry editor
    HWND editor = WaitForDialog(q.process, 5000, [&](HWND d) { return d != sheet; });
    Require(editor != nullptr, "entry editor opens");
    Sleep(300);
    Screenshot(tag + "editor");
    ClickButton(editor, IDCANCEL);
    Require(WaitWindowGone(editor, 3000), "entry editor closes");
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    Sleep(300);
    Screenshot(tag + "option-page");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "settings sheet closes");
    ExitQmoor(q);
}

const Test tests[] = {
    {"icons.item_menu_shows_program_icons", ItemMenuShowsProgramIcons},
    {"icons.no_gdi_leak_after_100_rebuilds", NoGdiLeakAfterRebuilds},
    {"icons.item_menu_cells_show_the_menu_background", ItemMenuCellsShowTheMenuBackground},
    {"icons.load_at_every_size", IconsLoadAtEverySize},
    {"dpi.screens", DpiScreens},
};
Registrar registrar(tests);

} // namespace
