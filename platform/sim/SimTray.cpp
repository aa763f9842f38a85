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
        icons_.push_back(icon);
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
        return true;
    }
    return false;
}

void SimTray::act(WinId window, unsigned id, std::initializer_list<unsigned> mouse) {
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
    for (unsigned m : mouse) {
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
        if (icon->flags & NIF_MESSAGE) {
            os_.SendMessage(window, icon->callbackMessage, id, static_cast<MsgL>(m));
        }
        os_.pump();
    }
}

void SimTray::leftClick(WinId window, unsigned id) {
    act(window, id, {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

void SimTray::rightClick(WinId window, unsigned id) {
    act(window, id, {WM_RBUTTONDOWN, WM_RBUTTONUP});
}

void SimTray::doubleClick(WinId window, unsigned id) {
    act(window, id, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
}

void SimTray::move(WinId window, unsigned id) {
    act(window, id, {WM_MOUSEMOVE});
}

void SimTray::send(unsigned mouseMsg, WinId window, unsigned id) {
    act(window, id, {mouseMsg});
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
