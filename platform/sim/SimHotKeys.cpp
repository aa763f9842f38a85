#include "platform/sim/SimHotKeys.h"

#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace qm::sim {

SimHotKeys::SimHotKeys() {
    // The shell's own Win+ letters (action centre, notification area, desktop, Explorer,
    // settings, lock, minimise, run, search, quick links), and the two of the session.
    for (const char c : {'A', 'B', 'D', 'E', 'I', 'L', 'M', 'R', 'S', 'X'}) {
        holdOutside(MOD_WIN, static_cast<unsigned>(c));
    }
    holdOutside(MOD_CONTROL | MOD_ALT, VK_DELETE);
    holdOutside(MOD_CONTROL | MOD_SHIFT, 0x1B); // Esc: Task Manager
}

long SimHotKeys::add(SimPlatform& process, WinId window, int id, unsigned modifiers, unsigned vk) {
    long result = 0;
    const unsigned combination = modifiers & ~MOD_NOREPEAT;
    if (!process.IsWindow(window)) {
        result = ERROR_INVALID_WINDOW_HANDLE; // a window of another process is none of this one's
    } else if ((combination & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) != 0 || vk == 0 ||
               vk > 0xFE) {
        result = ERROR_INVALID_PARAMETER;
    } else if (holder(combination, vk) != nullptr) {
        result = ERROR_HOTKEY_ALREADY_REGISTERED;
    } else {
        held_.push_back({&process, window, id, combination, vk, (modifiers & MOD_NOREPEAT) != 0});
    }
    calls_.push_back({&process, modifiers, vk, result});
    return result;
}

std::size_t SimHotKeys::callsOf(const SimPlatform& process) const {
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const Call& c) { return c.process == &process; }));
}

bool SimHotKeys::remove(SimPlatform& process, WinId window, int id) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->process == &process && it->window == window && it->id == id) {
            held_.erase(it);
            return true;
        }
    }
    return false;
}

void SimHotKeys::dropWindow(const SimPlatform& process, WinId window) {
    held_.erase(
        std::remove_if(held_.begin(), held_.end(),
                       [&](const Held& h) { return h.process == &process && h.window == window; }),
        held_.end());
}

void SimHotKeys::dropProcess(const SimPlatform& process) {
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](const Held& h) { return h.process == &process; }),
                held_.end());
}

void SimHotKeys::holdOutside(unsigned modifiers, unsigned vk) {
    held_.push_back({nullptr, 0, 0, modifiers, vk, true});
}

const SimHotKeys::Held* SimHotKeys::holder(unsigned modifiers, unsigned vk) const {
    for (const Held& h : held_) {
        if (h.modifiers == modifiers && h.vk == vk) {
            return &h;
        }
    }
    return nullptr;
}

const SimHotKeys::Held* SimHotKeys::press(unsigned modifiers, unsigned vk, bool repeat) {
    const Held* h = holder(modifiers, vk);
    if (h && h->process && !(repeat && h->noRepeat)) {
        if (SimMachine* machine = h->process->machine()) {
            machine->receivedInput(h->process);
        }
        h->process->PostMessage(h->window, WM_HOTKEY, static_cast<MsgW>(h->id),
                                MAKELPARAM_(modifiers, vk));
    }
    return h;
}

} // namespace qm::sim
