#include "platform/sim/SimTray.h"

#include "framework/Types.h"
#include "platform/sim/SimPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm::sim {

void SimTray::noteShowTip(const TrayIcon& icon) {
    const std::pair<WinId, unsigned> key(icon.window, icon.id);
    noShowTip_.erase(std::remove(noShowTip_.begin(), noShowTip_.end(), key), noShowTip_.end());
    // NIF_SHOWTIP, as the backend sets it: with NIF_TIP and a text.
    if (!(icon.flags & NIF_TIP) || icon.tip.empty()) {
        noShowTip_.push_back(key);
    }
}

bool SimTray::anyTipShows() const {
    return std::any_of(icons_.begin(), icons_.end(),
                       [&](const TrayIcon& i) { return tipShows(i.window, i.id); });
}

bool SimTray::tipShows(WinId window, unsigned id) const {
    const TrayIcon* icon = nullptr;
    if (window == 0) {
        icon = icons_.size() == 1 ? &icons_.front() : nullptr;
    } else {
        icon = find(window, id);
    }
    if (!icon || icon->tip.empty()) {
        return false;
    }
    return ignoresShowTip || icon->version < 4 ||
           std::find(noShowTip_.begin(), noShowTip_.end(),
                     std::make_pair(icon->window, icon->id)) == noShowTip_.end();
}

const TrayIcon* SimTray::find(WinId window, unsigned id) const {
    auto it = std::find_if(icons_.begin(), icons_.end(),
                           [&](const TrayIcon& i) { return i.window == window && i.id == id; });
    return it == icons_.end() ? nullptr : &*it;
}

bool SimTray::iconRectOf(WinId window, unsigned id, ScreenRect* rect) const {
    if (!knowsIconRect || !find(window, id)) {
        return false;
    }
    *rect = iconRect;
    return true;
}

bool SimTray::notify(unsigned op, const TrayIcon& icon) {
    const bool done = apply(op, icon);
    // The shell's callbacks are sent messages: a thread that waits on its own call to the
    // shell handles those the shell sends meanwhile. Of a recording, the callbacks due by the
    // time the call comes back are handled inside it.
    while (replaying_ && !input_.empty() &&
           input_.front().recorded == SimInput::Recorded::Callback &&
           input_.front().time <= os_.now() + kShellCallMs) {
        const SimInput in = takeInput();
        os_.skipTo(std::max(in.time, os_.now()));
        if (!deliver(in)) {
            break;
        }
        os_.handleSent();
    }
    return done;
}

bool SimTray::apply(unsigned op, const TrayIcon& icon) {
    history_.push_back({op, icon});
    const auto sameGuid = [&](const Guid& g) { return std::memcmp(&g, &icon.guid, sizeof g) == 0; };
    const bool byGuid = (icon.flags & NIF_GUID) != 0;
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](const TrayIcon& i) {
        if ((i.flags & NIF_GUID) != 0) {
            return byGuid && sameGuid(i.guid);
        }
        return !byGuid && i.window == icon.window && i.id == icon.id;
    });
    switch (op) {
    case NIM_ADD: {
        if (refuseAdd_ || it != icons_.end()) {
            return false;
        }
        if (refuseAdds_ > 0) {
            --refuseAdds_;
            return false;
        }
        if (byGuid) {
            auto tie = std::find_if(guidPaths_.begin(), guidPaths_.end(),
                                    [&](const auto& t) { return sameGuid(t.first); });
            if (tie == guidPaths_.end()) {
                guidPaths_.push_back({icon.guid, os_.moduleFileName});
            } else if (!os_.SameFileName(tie->second, os_.moduleFileName)) {
                return false;
            }
        }
        icons_.push_back(icon);
        // A new icon speaks the oldest protocol until it asks for another.
        icons_.back().version = 0;
        noteShowTip(icon);
        return true;
    }
    case NIM_MODIFY:
        if (it == icons_.end()) {
            return false;
        }
        // Only the members named by the flags change.
        if (icon.flags & NIF_MESSAGE) {
            it->callbackMessage = icon.callbackMessage;
        }
        if (icon.flags & NIF_ICON) {
            it->icon = icon.icon;
        }
        if (icon.flags & NIF_TIP) {
            it->tip = icon.tip;
        }
        it->flags |= icon.flags;
        noteShowTip(icon);
        return true;
    case NIM_DELETE:
        if (it == icons_.end()) {
            return false;
        }
        icons_.erase(it);
        noShowTip_.erase(
            std::remove(noShowTip_.begin(), noShowTip_.end(), std::make_pair(icon.window, icon.id)),
            noShowTip_.end());
        heard_ = false;
        return true;
    case NIM_SETVERSION:
        // Only the versions the shell knows; 3 and 4 are those of Windows 2000 and Vista.
        if (it == icons_.end() || (icon.version != 0 && icon.version != 3 && icon.version != 4)) {
            return false;
        }
        it->version = icon.version;
        return true;
    }
    return false;
}

bool SimTray::target(WinId* window, unsigned* id) {
    if (*window == 0) {
        if (icons_.size() != 1) {
            os_.fail("tray: the action needs exactly one icon, there are " +
                     std::to_string(icons_.size()));
            return false;
        }
        *window = icons_.front().window;
        *id = icons_.front().id;
    } else if (!find(*window, *id)) {
        os_.fail("tray: no icon " + std::to_string(*id) + " of that window");
        return false;
    }
    return true;
}

bool SimTray::sendEvent(WinId window, unsigned id, unsigned message, bool keyboard) {
    const TrayIcon* icon = find(window, id);
    if (!icon) {
        return false; // the program removed it in between
    }
    // The shell drops an icon whose window has gone once the mouse passes over it.
    if (!os_.IsWindow(window)) {
        notify(NIM_DELETE, *icon);
        history_.pop_back();
        return false;
    }
    if (icon->flags & NIF_MESSAGE) {
        MsgW w = id;
        MsgL l = static_cast<MsgL>(message);
        if (icon->version >= 4) {
            const int x = keyboard ? anchorX : os_.cursorX;
            const int y = keyboard ? anchorY : os_.cursorY;
            w = MAKEWPARAM_(static_cast<unsigned>(x), static_cast<unsigned>(y));
            l = MAKELPARAM_(message, id);
        }
        heard_ = true;
        os_.sendFromOtherThread(window, icon->callbackMessage, w, l);
    }
    return true;
}

void SimTray::act(WinId window, unsigned id, std::initializer_list<Event> events, bool keyboard) {
    if (!target(&window, &id)) {
        return;
    }
    bool first = true;
    for (const Event& e : events) {
        if (!e.withPrevious && !first) {
            os_.pump();
        }
        first = false;
        const TrayIcon* icon = find(window, id);
        if (!icon) {
            return;
        }
        if (icon->version < e.sinceVersion || icon->version >= e.beforeVersion) {
            continue;
        }
        if (!sendEvent(window, id, e.message, keyboard)) {
            return;
        }
    }
    os_.pump();
}

SimInput SimTray::takeInput() {
    SimInput next = input_.front();
    input_.pop_front();
    return next;
}

bool SimTray::toShell(const SimInput& in, WinId window, unsigned id) {
    os_.cursorX = in.x;
    os_.cursorY = in.y;
    const TrayIcon* icon = find(window, id);
    if (!icon) {
        return false;
    }
    const bool v3 = icon->version >= 3;
    switch (in.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // Windows' rule, for the shell's window as for any whose class asks for double clicks:
        // the same button again within the double-click time and rectangle of the press before,
        // which was no double click's second press itself.
        int cx = 0, cy = 0;
        os_.DoubleClickSize(&cx, &cy);
        const bool dbl = lastPress_.valid && lastPress_.message == in.message &&
                         in.time - lastPress_.time < os_.doubleClickTime &&
                         2 * std::abs(in.x - lastPress_.x) < cx &&
                         2 * std::abs(in.y - lastPress_.y) < cy;
        lastPress_ = {!dbl, in.message, in.time, in.x, in.y};
        const unsigned message =
            dbl ? (in.message == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK) : in.message;
        return sendEvent(window, id, message, false);
    }
    case WM_LBUTTONUP:
        return sendEvent(window, id, WM_LBUTTONUP, false) &&
               (!v3 || sendEvent(window, id, NIN_SELECT, false));
    case WM_RBUTTONUP:
        return sendEvent(window, id, WM_RBUTTONUP, false) &&
               (!v3 || sendEvent(window, id, WM_CONTEXTMENU, false));
    }
    return true;
}

void SimTray::clicks(const std::vector<SimClick>& clicks, bool busy, WinId window, unsigned id) {
    if (!target(&window, &id)) {
        return;
    }
    if (!input_.empty()) {
        os_.fail("tray: clicks begun while others are still going on");
        return;
    }
    const int x = os_.cursorX, y = os_.cursorY;
    std::uint64_t at = os_.now();
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const SimClick& c = clicks[i];
        at += c.after;
        if (i + 1 < clicks.size() && c.hold >= clicks[i + 1].after) {
            os_.fail("tray: a click's button is let go only after the next press");
            input_.clear();
            return;
        }
        const unsigned down = c.right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        const unsigned up = c.right ? WM_RBUTTONUP : WM_LBUTTONUP;
        input_.push_back({at, down, x + c.dx, y + c.dy, false});
        input_.push_back({at + c.hold, up, x + c.dx, y + c.dy, false});
    }
    if (busy) {
        // The program's thread runs nothing meanwhile: no timer, no message, no menu.
        while (!input_.empty()) {
            const SimInput in = takeInput();
            os_.skipTo(in.time);
            if (!toShell(in, window, id)) {
                break;
            }
        }
        input_.clear();
        os_.pump();
        return;
    }
    while (!input_.empty()) {
        const SimInput in = takeInput();
        if (in.time > os_.now()) {
            os_.advance(static_cast<unsigned>(in.time - os_.now()));
        }
        if (!toShell(in, window, id)) {
            input_.clear();
            return;
        }
        os_.pump();
    }
}

void SimTray::replay(const std::vector<SimHeard>& heard, WinId window, unsigned id) {
    if (!target(&window, &id)) {
        return;
    }
    if (!input_.empty()) {
        os_.fail("tray: a recording replayed while clicks are still going on");
        return;
    }
    const std::uint64_t start = os_.now();
    for (const SimHeard& h : heard) {
        SimInput in;
        in.time = start + h.at;
        in.message = h.message;
        in.x = h.x;
        in.y = h.y;
        in.recorded = h.menuPress ? SimInput::Recorded::MenuPress : SimInput::Recorded::Callback;
        input_.push_back(in);
    }
    replaying_ = true;
    replayWindow_ = window;
    replayId_ = id;
    while (!input_.empty()) {
        const SimInput in = takeInput();
        if (in.time > os_.now()) {
            os_.advance(static_cast<unsigned>(in.time - os_.now()));
        }
        if (in.recorded == SimInput::Recorded::MenuPress) {
            os_.fail("tray: the recorded press at +" + std::to_string(in.time - start) +
                     " ms ended a menu, and no menu is open: the recording does not fit");
            break;
        }
        if (!deliver(in)) {
            break;
        }
        lingeringPress.reset(); // the program's loop reads the queue again
        os_.pump();
    }
    input_.clear();
    lingeringPress.reset();
    replaying_ = false;
    os_.pump();
}

bool SimTray::deliver(const SimInput& in) {
    os_.cursorX = in.x;
    os_.cursorY = in.y;
    return sendEvent(replayWindow_, replayId_, in.message, false);
}

void SimTray::leftClick(WinId window, unsigned id) {
    clicks({SimClick{}}, false, window, id);
}

void SimTray::rightClick(WinId window, unsigned id) {
    SimClick right;
    right.right = true;
    clicks({right}, false, window, id);
}

void SimTray::doubleClick(WinId window, unsigned id) {
    SimClick second;
    second.after = os_.doubleClickTime / 5;
    clicks({SimClick{}, second}, false, window, id);
}

void SimTray::move(WinId window, unsigned id) {
    act(window, id, {{WM_MOUSEMOVE}});
}

void SimTray::send(unsigned event, WinId window, unsigned id) {
    act(window, id, {{event}}, event == NIN_KEYSELECT || event == WM_CONTEXTMENU);
}

void SimTray::pressEnter(WinId window, unsigned id) {
    act(window, id,
        {{NIN_KEYSELECT, 3},
         {NIN_KEYSELECT, 3, ~0u, true},
         {WM_RBUTTONDOWN, 0, 3},
         {WM_RBUTTONUP, 0, 3}},
        true);
}

void SimTray::pressSpace(WinId window, unsigned id) {
    act(window, id, {{NIN_KEYSELECT, 3}, {WM_RBUTTONDOWN, 0, 3}, {WM_RBUTTONUP, 0, 3}}, true);
}

void SimTray::pressContextKey(WinId window, unsigned id) {
    act(window, id, {{WM_CONTEXTMENU, 3}, {WM_RBUTTONDOWN, 0, 3}, {WM_RBUTTONUP, 0, 3}}, true);
}

void SimTray::restartShell() {
    icons_.clear();
    noShowTip_.clear();
    unsigned msg = os_.RegisterWindowMessage("TaskbarCreated");
    std::vector<WinId> topLevel;
    for (const SimWindow* w : os_.windows()) {
        if (w->alive && w->parent == 0 && os_.shellMessagePasses(w->id, msg)) {
            topLevel.push_back(w->id);
        }
    }
    for (WinId win : topLevel) {
        os_.SendMessage(win, msg, 0, 0);
    }
    os_.pump();
}

} // namespace qm::sim
