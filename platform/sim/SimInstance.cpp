// One running copy, and the foreground handed between the copies.
#include "platform/sim/SimPlatform.h"

namespace qm::sim {

// ---- One running copy

InstanceClaim SimPlatform::ClaimInstance(const std::string& name, WinId* window) {
    if (machine_) {
        return machine_->claim(this, name, window);
    }
    *window = 0;
    claimed_ = true;
    return InstanceClaim::First; // alone on its machine
}

void SimPlatform::PublishInstanceWindow(WinId window) {
    if (machine_) {
        machine_->publish(this, window);
    } else if (claimed_) {
        published_ = window;
    }
}

void SimPlatform::AllowForegroundTo(WinId window) {
    if (machine_) {
        machine_->allowForeground(this, machine_->processOf(window));
    }
}

void SimPlatform::BringToFront(WinId win) {
    WinId front = topLevel(win);
    if (!IsWindow(front)) {
        return;
    }
    // The window it last had active: the dialog it owns, and so on up the chain of owners.
    for (bool found = true; found;) {
        found = false;
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            const SimWindow& o = **it;
            if (o.alive && o.visible && o.owner == front && o.parent == 0) {
                front = o.id;
                found = true;
                break;
            }
        }
    }
    SetForegroundWindow(front);
}

} // namespace qm::sim
