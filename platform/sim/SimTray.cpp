#include "platform/sim/SimTray.h"

#include "framework/Types.h"
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace qm::sim {

const TrayIcon* SimTray::find(WinId window, unsigned id) const {
    auto it = std::find_if(icons_.begin(), icons_.end(),
                           [&](const TrayIcon& i) { return i.window == window && i.id == id; });
    return it == icons_.end() ? nullptr : &*it;
}

bool SimTray::notify(unsigned op, const TrayIcon& icon) {
    history_.push_back({op, icon});
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](const TrayIcon& i) {
        return i.window == icon.window && i.id == icon.id;
    });
    switch (op) {
    case NIM_ADD:
        if (refuseAdd_ || it != icons_.end()) {
            return false;
        }
        if (refuseAdds_ > 0) {
            --refuseAdds_;
            return false;
        }
        icons_.push_back(icon);
        // A new icon speaks the oldest protocol until it asks for another.
        icons_.back().version = 0;
        return true;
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
        return true;
    case NIM_DELETE:
        if (it == icons_.end()) {
            return false;
        }
        icons_.erase(it);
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

void SimTray::act(WinId window, unsigned id, std::initializer_list<Event> events, bool keyboard) {
    if (window == 0) {
        if (icons_.size() != 1) {
            os_.fail("tray: the action needs exactly one icon, there are " +
                     std::to_string(icons_.size()));
            return;
        }
        window = icons_.front().window;
        id = icons_.front().id;
    } else if (!find(window, id)) {
        os_.fail("tray: no icon " + std::to_string(id) + " of that window");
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
            return; // the program removed it in between
        }
        // The shell drops an icon whose window has gone once the mouse passes over it.
        if (!os_.IsWindow(window)) {
            notify(NIM_DELETE, *icon);
            history_.pop_back();
            return;
        }
        if (icon->version < e.sinceVersion || icon->version >= e.beforeVersion) {
            continue;
        }
        if (icon->flags & NIF_MESSAGE) {
            MsgW w = id;
            MsgL l = static_cast<MsgL>(e.message);
            if (icon->version >= 4) {
                const int x = keyboard ? anchorX : os_.cursorX;
                const int y = keyboard ? anchorY : os_.cursorY;
                w = MAKEWPARAM_(static_cast<unsigned>(x), static_cast<unsigned>(y));
                l = MAKELPARAM_(e.message, id);
            }
            heard_ = true;
            os_.sendFromOtherThread(window, icon->callbackMessage, w, l);
        }
    }
    os_.pump();
}

void SimTray::leftClick(WinId window, unsigned id) {
    act(window, id, {{WM_LBUTTONDOWN}, {WM_LBUTTONUP}, {NIN_SELECT, 3, ~0u, true}});
}

void SimTray::rightClick(WinId window, unsigned id) {
    act(window, id, {{WM_RBUTTONDOWN}, {WM_RBUTTONUP}, {WM_CONTEXTMENU, 3, ~0u, true}});
}

void SimTray::doubleClick(WinId window, unsigned id) {
    act(window, id,
        {{WM_LBUTTONDOWN},
         {WM_LBUTTONUP},
         {NIN_SELECT, 3, ~0u, true},
         {WM_LBUTTONDBLCLK},
         {WM_LBUTTONUP},
         {NIN_SELECT, 3, ~0u, true}});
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
