// Popup menus: the platform's menu handles, where a menu opens, and its modal loop.
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimInternal.h"
#include "platform/sim/SimText.h"
#include "platform/Utf.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

namespace {

constexpr unsigned MF_GRAYED_ = 0x0001;
constexpr unsigned MF_DISABLED_ = 0x0002;
constexpr unsigned MF_BITMAP_ = 0x0004;
constexpr unsigned MF_POPUP_ = 0x0010;
constexpr unsigned MF_OWNERDRAW_ = 0x0100;
constexpr unsigned MF_MENUBARBREAK_ = 0x0020;
constexpr unsigned MF_MENUBREAK_ = 0x0040;
constexpr unsigned TPM_CENTERALIGN_ = 0x0004;
constexpr unsigned TPM_RIGHTALIGN_ = 0x0008;
constexpr unsigned TPM_VCENTERALIGN_ = 0x0010;
constexpr unsigned TPM_BOTTOMALIGN_ = 0x0020;
constexpr unsigned TPM_VERTICAL_ = 0x0040;

bool Choosable(const SimMenuItem& item) {
    return (item.flags & (MF_SEPARATOR | MF_POPUP_ | MF_GRAYED_ | MF_DISABLED_ | MF_BITMAP_ |
                          MF_OWNERDRAW_)) == 0;
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

int Scaled(int px, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(px) * dpi + 48) / 96);
}

// A menu's text as the menu font draws it at 96 DPI: 7 pixels for a character of the narrow
// forms (ASCII, half-width katakana), 13 for the others; the mnemonic's & takes no room.
int TextWidth(const std::string& text) {
    int width = 0;
    for (const std::string& c : Characters(text)) {
        if (c == "&") {
            continue;
        }
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
        const bool halfKana = c.size() == 3 && b(0) == 0xEF &&
                              ((b(1) == 0xBD && b(2) >= 0xA1) || (b(1) == 0xBE && b(2) <= 0x9F));
        width += c.size() == 1 || halfKana ? 7 : 13;
    }
    return width;
}

// The rows of a popup menu with its top left corner at (0, 0) and the menu's size, as Windows
// lays out a themed menu at `dpi`: a 3-pixel frame, rows of 22 pixels (separators 9), the
// text between a 28-pixel gutter for the check mark or bitmap and a 28-pixel margin.
std::vector<ScreenRect> MenuRows(const std::vector<SimMenuItem>& items, unsigned dpi, int* cx,
                                 int* cy) {
    const int frame = Scaled(3, dpi);
    int text = 0;
    for (const SimMenuItem& item : items) {
        text = std::max(text, TextWidth(item.text));
    }
    *cx = 2 * frame + Scaled(28 + text + 28, dpi);
    std::vector<ScreenRect> rows;
    int y = frame;
    for (const SimMenuItem& item : items) {
        const int height = Scaled(item.flags & MF_SEPARATOR ? 9 : 22, dpi);
        rows.push_back({frame, y, *cx - frame, y + height});
        y += height;
    }
    *cy = y + frame;
    return rows;
}

} // namespace

ScreenRect PlaceMenu(int cx, int cy, unsigned flags, int x, int y, const ScreenRect& area,
                     const ScreenRect& work, const ScreenRect* exclude, bool wine) {
    int left = x, top = y;
    if (flags & TPM_RIGHTALIGN_) {
        left -= cx;
    } else if (flags & TPM_CENTERALIGN_) {
        left -= cx / 2;
    }
    if (flags & TPM_BOTTOMALIGN_) {
        top -= cy;
    } else if (flags & TPM_VCENTERALIGN_) {
        top -= cy / 2;
    }
    // Along one axis: the menu's low edge `low` and its size against the bounds, its
    // anchor at `at`.
    auto keepOn = [wine](int low, int size, int at, int lowBound, int highBound) {
        if (wine) {
            low = std::min(low, highBound - size);
            return std::max(low, lowBound);
        }
        if (low + size > highBound) {
            low = at - size >= lowBound ? at - size : highBound - size;
        }
        if (low < lowBound) {
            low = at + size <= highBound ? at : lowBound;
        }
        return low;
    };
    const ScreenRect& bounds = wine ? work : area;
    left = keepOn(left, cx, x, bounds.left, bounds.right);
    top = keepOn(top, cy, y, bounds.top, bounds.bottom);
    ScreenRect menu{left, top, left + cx, top + cy};
    if (wine || !exclude) {
        return menu;
    }
    const ScreenRect clear{std::max(exclude->left, area.left), std::max(exclude->top, area.top),
                           std::min(exclude->right, area.right),
                           std::min(exclude->bottom, area.bottom)};
    if (clear.left >= clear.right || clear.top >= clear.bottom || !Overlap(menu, clear)) {
        return menu;
    }
    const bool vertical = (flags & TPM_VERTICAL_) != 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool alongY = (attempt < 2) == vertical;
        // The side the alignment asks for first, the other one second.
        const bool before = ((alongY ? flags & TPM_BOTTOMALIGN_ : flags & TPM_RIGHTALIGN_) != 0) ==
                            (attempt % 2 == 0);
        ScreenRect moved = menu;
        if (alongY) {
            moved.top = before ? clear.top - cy : clear.bottom;
            moved.bottom = moved.top + cy;
        } else {
            moved.left = before ? clear.left - cx : clear.right;
            moved.right = moved.left + cx;
        }
        if (Inside(moved, area) && !Overlap(moved, clear)) {
            return moved;
        }
    }
    return menu;
}

// ---- Menus

const SimMenu* SimPlatform::menu(MenuId menu) const {
    auto it = menus_.find(menu);
    return it == menus_.end() ? nullptr : &it->second;
}

std::size_t SimPlatform::liveMenus() const {
    return static_cast<std::size_t>(std::count_if(
        menus_.begin(), menus_.end(), [](const auto& m) { return !m.second.destroyed; }));
}

MenuId SimPlatform::CreatePopupMenu() {
    if (failCreatePopupMenu) {
        return 0;
    }
    MenuId id = handle();
    menus_[id] = SimMenu{};
    return id;
}

bool SimPlatform::AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) {
    auto it = menus_.find(menu);
    if (failAppendMenu || it == menus_.end() || it->second.destroyed) {
        return false;
    }
    it->second.items.push_back({flags, id, (flags & MF_SEPARATOR) ? std::string() : text});
    return true;
}

bool SimPlatform::RemoveMenu(MenuId menu, unsigned position, unsigned flags) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    auto& items = it->second.items;
    if (flags & MF_BYPOSITION) {
        if (position >= items.size()) {
            return false;
        }
        items.erase(items.begin() + position);
        return true;
    }
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const SimMenuItem& i) { return i.id == position; });
    if (item == items.end()) {
        return false;
    }
    items.erase(item);
    return true;
}

bool SimPlatform::SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    if (bitmap >= Platform::kIconRoom && bitmap != kMenuCallbackBitmap &&
        (icons_.bitmap(bitmap) == nullptr || icons_.bitmap(bitmap)->deleted)) {
        fail("a menu item was given a bitmap that does not exist");
        return false;
    }
    SimMenuItem* item = itemByCommand(menu, id);
    if (item == nullptr) {
        return false;
    }
    item->bitmap = bitmap;
    return true;
}

SimMenuItem* SimPlatform::itemByCommand(MenuId menu, unsigned id) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return nullptr;
    }
    // As Windows searches by command: the items of a submenu before the item that opens it,
    // which a command of its own (MIIM_ID) names too.
    for (SimMenuItem& item : it->second.items) {
        if (item.submenu != 0 && item.submenu != menu) {
            if (SimMenuItem* inner = itemByCommand(item.submenu, id)) {
                return inner;
            }
        }
        if (item.id == id && (item.flags & MF_SEPARATOR) == 0) {
            return &item;
        }
    }
    return nullptr;
}

bool SimPlatform::SetMenuItemSubmenu(MenuId menu, unsigned id, MenuId submenu) {
    SimMenuItem* item = itemByCommand(menu, id);
    if (item == nullptr || submenu == menu || menus_.count(submenu) == 0 ||
        menus_[submenu].destroyed) {
        return false;
    }
    item->submenu = submenu;
    item->flags |= MF_POPUP_;
    return true;
}

void SimPlatform::ReopenSubmenu(WinId) {
    user_.scheduleReopen();
}

bool SimPlatform::DestroyMenu(MenuId menu) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    if (user_.isTracked(menu)) {
        // Wine frees the menu that its TrackPopupMenu goes on using.
        fail("a popup menu was destroyed while its loop was running");
    }
    it->second.destroyed = true;
    // As Windows does, the submenus go with the menu that holds them.
    const std::vector<SimMenuItem> items = it->second.items;
    for (const SimMenuItem& item : items) {
        if (item.submenu != 0) {
            DestroyMenu(item.submenu);
        }
    }
    return true;
}

// ---- SimUser: the menu's loop

bool SimUser::runMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                      const ScreenRect* exclude) {
    const SimMenu* m = os_.menu(menu);
    if (!m || m->destroyed) {
        return false;
    }
    // Under Wine the program icons of a menu are drawn for its owner by the backend's window
    // procedure, which frames and views have and dialogs do not.
    const SimWindow* drawer = os_.window(owner);
    const bool canDraw = drawer != nullptr && drawer->alive &&
                         (drawer->role == SimRole::Frame || drawer->role == SimRole::View);
    for (const SimMenuItem& item : m->items) {
        if (item.bitmap != 0 && !canDraw) {
            fail("a menu with icons was shown for an owner that does not draw them");
            break;
        }
    }
    std::size_t record = shownMenus_.size();
    SimShownMenu shownNow;
    shownNow.menu = menu;
    shownNow.items = m->items;
    for (const SimMenuItem& item : m->items) {
        if ((item.flags & (MF_OWNERDRAW_ | MF_MENUBREAK_ | MF_MENUBARBREAK_)) != 0 ||
            item.bitmap == kMenuCallbackBitmap) {
            shownNow.themed = false;
        }
    }
    // The backend's own flag is no Win32 one: the system sees the rest, and the Down that it
    // stands for selects the first item that is no separator.
    if (flags & kTrackSelectFirst) {
        flags &= ~kTrackSelectFirst;
        for (std::size_t i = 0; i < m->items.size(); ++i) {
            if ((m->items[i].flags & MF_SEPARATOR) == 0) {
                shownNow.selected = static_cast<int>(i);
                break;
            }
        }
    }
    shownNow.flags = flags;
    shownNow.x = x;
    shownNow.y = y;
    shownNow.owner = owner;
    shownNow.dark = shownNow.themed && os_.menusDark();
    if (exclude) {
        shownNow.exclude = *exclude;
    }
    if (!os_.monitors.empty()) {
        const std::size_t at = os_.monitorAt(x, y);
        int cx = 0, cy = 0;
        shownNow.rows = MenuRows(m->items, os_.monitorDpi(at), &cx, &cy);
        const SimMonitor& monitor = os_.monitors[at];
        // A menu taller than the screen scrolls within it (Windows: the monitor, Wine: the
        // work area).
        cy = std::min(cy, (os_.wineMenuPlacement ? monitor.work : monitor.area).Height());
        shownNow.screen = PlaceMenu(cx, cy, flags, x, y, monitor.area, monitor.work, exclude,
                                    os_.wineMenuPlacement);
        for (ScreenRect& row : shownNow.rows) {
            row = {row.left + shownNow.screen.left, row.top + shownNow.screen.top,
                   row.right + shownNow.screen.left, row.bottom + shownNow.screen.top};
        }
    }
    shownMenus_.push_back(std::move(shownNow));
    // The item under a point of the screen, -1 for none (outside, on the frame).
    auto itemAt = [&](int px, int py) {
        const SimShownMenu& shown = shownMenus_[record];
        for (std::size_t i = 0; i < shown.rows.size(); ++i) {
            if (shown.rows[i].Contains(px, py)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    tracked_.push_back(menu);
    menuEnding_ = false;
    endingPress_.reset();
    unsigned chosen = 0;
    // The menu's modal loop delivers what is posted while it is open; the choice itself is
    // posted once the menu has closed. Unlike a dialog's, it does not end on WM_QUIT: it takes
    // the quit out of the queue like any other message and drops it, and stays open (Wine's
    // loop does so; Windows documents nothing else). EndMenu closes it: the request reaches
    // the loop through the menu's window, ahead of a quit, which comes out of a queue only once
    // it is otherwise empty; a menu whose owner is gone has lost its window and the request
    // with it, and then drops the quit too.
    auto settle = [&] {
        os_.pump();
        const bool ended = menuEnding_ && os_.IsWindow(owner);
        if (!ended && os_.dropQuit()) {
            ++quitsLostInMenus_;
        }
    };
    SimTray& tray = os_.tray();
    // The pointer rests on the icon that opened the menu: a tip the shell would show there
    // covers the menu. The shell's tip takes far longer to come than the loop takes to
    // deliver what was posted before the menu opened, so it is judged from then on.
    auto noteTip = [&] { shownMenus_[record].tipShown |= tray.anyTipShows(); };
    settle();
    noteTip();
    std::optional<SimInput> press;
    int pressedItem = -1; // the item a press on the menu went to
    bool onMenu = false;
    if (tray.lingeringPress) {
        press = tray.lingeringPress; // the press still in the queue ends this menu at once
    }
    while (!menuEnding_ && !press && !chosen && tray.hasInput()) {
        SimInput in = tray.takeInput();
        if (in.time > os_.now()) {
            os_.advance(static_cast<unsigned>(in.time - os_.now()));
        }
        if (in.recorded == SimInput::Recorded::Callback) {
            // Dispatched by the menu's loop, which goes on.
            if (tray.deliver(in)) {
                settle();
            }
            continue;
        }
        // A recorded press ended the menu where it came: it was outside.
        const bool down = in.message == WM_LBUTTONDOWN || in.message == WM_RBUTTONDOWN;
        if (in.recorded == SimInput::Recorded::MenuPress) {
            press = in;
        } else if (down && shownMenus_[record].screen.Contains(in.x, in.y)) {
            onMenu = true;
            pressedItem = itemAt(in.x, in.y);
        } else if (down) {
            press = in;
        } else if (onMenu) {
            // The release chooses the item it was pressed on, when it is let go there.
            const bool button = in.message == WM_LBUTTONUP || (flags & TPM_RIGHTBUTTON_);
            const int item = itemAt(in.x, in.y);
            const std::vector<SimMenuItem>& items = shownMenus_[record].items;
            if (button && item >= 0 && item == pressedItem && Choosable(items[item])) {
                chosen = items[item].id;
            }
            onMenu = false;
        } // a release before any press, outside the menu, does nothing
    }
    if (press) {
        if (press->recorded == SimInput::Recorded::MenuPress) {
            tray.lingeringPress = press;
        }
        shownMenus_[record].endedByPress = press->message;
        endingPress_ =
            MenuPress{press->message, press->x, press->y, static_cast<unsigned>(press->time)};
        // A recording says by itself where the press's release went.
        const bool redeliver = tray.redeliverMenuPress && press->recorded == SimInput::Recorded::No;
        // A release in the same moment was already in the program's queue behind the press,
        // and goes to the menu with it.
        if (!redeliver && press->recorded == SimInput::Recorded::No && tray.hasInput()) {
            SimInput release = tray.takeInput();
            if (release.time != press->time) {
                tray.putBack(release);
            }
        }
        if (redeliver) {
            press->toShell = true;
            tray.putBack(*press);
        }
    } else if (menuEnding_) {
        // Closed before the user did anything.
        shownMenus_[record].endedByProgram = true;
    } else if (chosen) {
        settle(); // the choice was made with the mouse, no script needed
    } else if (tray.replaying()) {
        shownMenus_[record].leftOpen = true; // the recorded user did nothing more
    } else if (menuScripts_.empty()) {
        fail("popup menu opened with no script");
    } else {
        MenuScript script = std::move(menuScripts_.front());
        menuScripts_.pop_front();
        SimShownMenu shown = shownMenus_[record];
        chosen = script.keys ? typeKeys(record, *script.keys, owner) : script.run(shown);
        bool found = false;
        for (const SimMenuItem& item : shown.items) {
            found = found || (item.id == chosen && Choosable(item));
        }
        // An item of a submenu the user opened, as it stands now.
        for (const MenuId sub : openedSubmenus_) {
            const SimMenu* opened = os_.menu(sub);
            for (std::size_t i = 0; opened && !opened->destroyed && i < opened->items.size(); ++i) {
                found = found || (opened->items[i].id == chosen && Choosable(opened->items[i]));
            }
        }
        if (chosen && !found) {
            fail(script.what + ": the menu shown has no item " + std::to_string(chosen) +
                 " to choose");
            chosen = 0;
        }
        settle();
        noteTip();
        if (menuEnding_) {
            chosen = 0; // the menu was closed under the user's hand
            shownMenus_[record].endedByProgram = true;
        }
    }
    tracked_.pop_back();
    closeSubmenus(0, owner);
    menuEnding_ = false;
    shownMenus_[record].chosen = chosen;
    // The choice goes to the owner's queue; with no owner it reaches nobody.
    if (chosen && owner) {
        shownMenus_[record].delivered =
            os_.PostMessage(owner, WM_COMMAND, MAKEWPARAM_(chosen, 0), 0);
    }
    return true;
}

namespace {

constexpr unsigned WM_MENUCHAR_ = 0x0120;
constexpr unsigned MNC_CLOSE_ = 1;
constexpr unsigned MNC_EXECUTE_ = 2;
constexpr unsigned MNC_SELECT_ = 3;

// The access key of an item's text: the unit after its first & that is not one of a pair
// ("&&" shows one &); none without one.
std::optional<std::u16string> AccessKey(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    for (std::size_t i = 0; i + 1 < wide.size(); ++i) {
        if (wide[i] != u'&') {
            continue;
        }
        if (wide[i + 1] != u'&') {
            return std::u16string(1, wide[i + 1]);
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace

unsigned SimUser::typeKeys(std::size_t record, const std::u16string& keys, WinId owner) {
    unsigned chosen = 0;
    bool closed = false;
    for (const char16_t unit : keys) {
        SimMenuKey key;
        key.unit = unit;
        const std::vector<SimMenuItem> items = shownMenus_[record].items;
        const int count = static_cast<int>(items.size());
        int& highlight = shownMenus_[record].highlight;
        if (unit == u'\r') {
            if (highlight >= 0 && Choosable(items[highlight])) {
                chosen = items[highlight].id;
            }
            closed = highlight >= 0;
        } else if (unit == 0x1B) {
            closed = true;
        } else {
            // Windows compares access keys as CharUpper has them.
            const std::string typed = UpperFileName(Utf16ToUtf8(std::u16string(1, unit)));
            std::vector<int> owners;
            for (int i = 0; i < count; ++i) {
                const std::optional<std::u16string> access = AccessKey(items[i].text);
                if ((items[i].flags & MF_SEPARATOR) == 0 && access &&
                    UpperFileName(Utf16ToUtf8(*access)) == typed) {
                    owners.push_back(i);
                }
            }
            if (owners.size() == 1) {
                key.accessKey = true;
                closed = Choosable(items[owners[0]]);
                chosen = closed ? items[owners[0]].id : 0;
                highlight = owners[0];
            } else if (!owners.empty()) {
                // Several items share the key: the next of them after the selected one.
                key.accessKey = true;
                auto next = std::find_if(owners.begin(), owners.end(),
                                         [&](int i) { return i > highlight; });
                highlight = next == owners.end() ? owners.front() : *next;
            } else {
                key.menuChar = true;
                key.answer = os_.SendMessage(owner, WM_MENUCHAR_, MAKEWPARAM_(unit, MF_POPUP_),
                                             static_cast<MsgL>(shownMenus_[record].menu));
                const unsigned what = HIWORD_(static_cast<std::uintptr_t>(key.answer));
                const int at = static_cast<int>(LOWORD_(static_cast<std::uintptr_t>(key.answer)));
                const bool item = at < count && (items[at].flags & MF_SEPARATOR) == 0;
                if (what == MNC_CLOSE_) {
                    closed = true;
                } else if (what == MNC_EXECUTE_ && item) {
                    // As a click on it: a grayed or disabled item is not chosen.
                    closed = Choosable(items[at]);
                    chosen = closed ? items[at].id : 0;
                } else if (what == MNC_SELECT_ && item) {
                    highlight = at;
                } else {
                    key.beep = true; // MNC_IGNORE, and an answer that names no item
                }
                os_.pump(); // the loop goes on with what the owner posted meanwhile
            }
        }
        key.highlight = shownMenus_[record].highlight;
        shownMenus_[record].keys.push_back(key);
        if (closed || menuEnding_) {
            break;
        }
    }
    return chosen;
}

MenuId SimUser::openSubmenu(MenuId parent, int position) {
    constexpr unsigned WM_INITMENUPOPUP_ = 0x0117;
    const SimMenu* m = os_.menu(parent);
    const bool shownOrOpened =
        isTracked(parent) ||
        std::find(openedSubmenus_.begin(), openedSubmenus_.end(), parent) != openedSubmenus_.end();
    if (!m || m->destroyed || !shownOrOpened || position < 0 ||
        static_cast<std::size_t>(position) >= m->items.size() ||
        m->items[static_cast<std::size_t>(position)].submenu == 0 ||
        (m->items[static_cast<std::size_t>(position)].flags & (MF_GRAYED_ | MF_DISABLED_))) {
        fail("a submenu was opened that the menu shown does not hold");
        return 0;
    }
    const MenuId sub = m->items[static_cast<std::size_t>(position)].submenu;
    const WinId owner = shownMenus_.empty() ? 0 : shownMenus_.back().owner;
    // A submenu closes with the ones it holds when another item of its parent opens.
    closeSubmenus(parent, owner);
    openedSubmenus_.push_back(sub);
    os_.SendMessage(owner, WM_INITMENUPOPUP_, static_cast<MsgW>(sub),
                    static_cast<MsgL>(position & 0xFFFF));
    os_.pump();
    return sub;
}

void SimUser::closeSubmenus(MenuId parent, WinId owner) {
    constexpr unsigned WM_UNINITMENUPOPUP_ = 0x0125;
    auto at = std::find(openedSubmenus_.begin(), openedSubmenus_.end(), parent);
    const std::size_t keep = at == openedSubmenus_.end()
                                 ? 0
                                 : static_cast<std::size_t>(at - openedSubmenus_.begin()) + 1;
    // The innermost first, each as its window goes.
    while (openedSubmenus_.size() > keep) {
        const MenuId closed = openedSubmenus_.back();
        openedSubmenus_.pop_back();
        os_.SendMessage(owner, WM_UNINITMENUPOPUP_, static_cast<MsgW>(closed), 0);
    }
}

bool SimUser::reopenDue() const {
    return reopenDue_;
}

void SimUser::reopenInnermost() {
    constexpr unsigned WM_INITMENUPOPUP_ = 0x0117, WM_UNINITMENUPOPUP_ = 0x0125;
    reopenDue_ = false;
    if (openedSubmenus_.empty() || tracked_.empty()) {
        return;
    }
    ++reopened_;
    const MenuId sub = openedSubmenus_.back();
    const WinId owner = shownMenus_.empty() ? 0 : shownMenus_.back().owner;
    os_.SendMessage(owner, WM_UNINITMENUPOPUP_, static_cast<MsgW>(sub), 0);
    os_.SendMessage(owner, WM_INITMENUPOPUP_, static_cast<MsgW>(sub), 0);
}

int SimUser::highlightedItem(MenuId menu) const {
    if (!isTracked(menu)) {
        return -1;
    }
    for (auto it = shownMenus_.rbegin(); it != shownMenus_.rend(); ++it) {
        if (it->menu == menu) {
            return it->highlight;
        }
    }
    return -1;
}

bool SimUser::menuEndingPress(MenuPress* press) const {
    if (!endingPress_) {
        return false;
    }
    *press = *endingPress_;
    return true;
}

bool SimUser::endMenu() {
    if (tracked_.empty()) {
        return false;
    }
    menuEnding_ = true;
    return true;
}

// ---- the menus' theme: uxtheme's ordinals 135 and 136 as each build of Windows has them

void SimPlatform::SetMenuTheme(MenuTheme theme) {
    // A build below 17763 has neither ordinal, and the program must not look for them there.
    const int mode = AppModeArgument(windowsBuild, theme);
    if (mode < 0) {
        return;
    }
    uxthemeCalls.push_back({kUxThemePreferredAppMode, mode});
    appMode_ = mode;
    uxthemeCalls.push_back({kUxThemeFlushMenuThemes, 0});
    // The menus take the mode on: dark when forced (18362 on), or when allowed (1, which is all
    // that 17763's AllowDarkModeForApp gives) and the user's apps use the dark theme; never
    // under high contrast, whose colours stand.
    const std::optional<std::uint32_t> light = registry_.dword(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme");
    const bool userDark = light && *light == 0;
    const bool forced = windowsBuild >= kFirstBuildWithPreferredAppMode && appMode_ == 2;
    menusDark_ = !highContrast && (forced || (appMode_ == 1 && userDark));
}

} // namespace qm::sim
