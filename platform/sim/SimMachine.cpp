#include "platform/sim/SimMachine.h"

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimText.h"

#include <algorithm>

namespace qm::sim {

namespace {
// Each process's handles lie in a range of their own.
constexpr Handle kProcessHandleSpan = 0x1000000;
} // namespace

SimMachine::Key SimMachine::KeyFor(const std::string& name, const SimLogon& logon) {
    // As the Win32 backend names it: the user's SID added, in the session's own namespace.
    return {logon.session, FoldCase(name + "." + logon.user)};
}

void SimMachine::squat(const std::string& name, const SimLogon& victim, const std::string& owner,
                       WinId window) {
    Object& o = objects_[KeyFor(name, victim)];
    o.owner = owner;
    o.holder = nullptr;
    o.window = window;
}

bool SimMachine::objectExists(const std::string& name, const SimLogon& logon) const {
    return objects_.count(KeyFor(name, logon)) != 0;
}

WinId SimMachine::publishedWindow(const std::string& name, const SimLogon& logon) const {
    auto it = objects_.find(KeyFor(name, logon));
    return it == objects_.end() ? 0 : it->second.window;
}

void SimMachine::attach(SimPlatform* process) {
    processes_.push_back(process);
    ++started_;
    foreground_ = process; // started by the user, who is at the screen
}

void SimMachine::detach(SimPlatform* process) {
    processes_.erase(std::remove(processes_.begin(), processes_.end(), process), processes_.end());
    // A process's handles close when it ends; an object nobody holds any more is gone.
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.holder == process) {
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
    mayForeground_.erase(process);
    if (foreground_ == process) {
        foreground_ = nullptr;
    }
}

Handle SimMachine::handleBase() const {
    return 0x10000 + static_cast<Handle>(started_) * kProcessHandleSpan;
}

SimPlatform* SimMachine::processOf(WinId win) const {
    for (SimPlatform* p : processes_) {
        if (p->window(win)) {
            return p;
        }
    }
    return nullptr;
}

unsigned SimMachine::registerMessage(const std::string& name) {
    auto [it, added] = messages_.try_emplace(FoldCase(name), 0);
    if (added) {
        it->second = 0xC000 + static_cast<unsigned>(messages_.size() - 1);
    }
    return it->second;
}

InstanceClaim SimMachine::claim(SimPlatform* process, const std::string& name, WinId* window) {
    *window = 0;
    const Key key = KeyFor(name, process->logon);
    auto it = objects_.find(key);
    if (it == objects_.end()) {
        objects_[key] = Object{process->logon.user, process, 0};
        return InstanceClaim::First;
    }
    const Object& o = it->second;
    if (o.holder == process) {
        return InstanceClaim::First;
    }
    // Someone else's object, whether it shuts us out or lets us in: run without it.
    if (o.owner != process->logon.user) {
        return InstanceClaim::Alone;
    }
    // The published window counts only when a process of this user in this session has it.
    if (SimPlatform* p = processOf(o.window); p && p->IsWindow(o.window) &&
                                              p->logon.user == process->logon.user &&
                                              p->logon.session == process->logon.session) {
        *window = o.window;
    }
    return InstanceClaim::Running;
}

void SimMachine::publish(SimPlatform* process, WinId window) {
    for (auto& [key, o] : objects_) {
        if (o.holder == process) {
            o.window = window;
        }
    }
}

void SimMachine::allowForeground(SimPlatform* from, SimPlatform* to) {
    // Only a process that may take the foreground itself may pass the right on.
    if (to && mayTakeForeground(from)) {
        mayForeground_.insert(to);
    }
}

bool SimMachine::mayTakeForeground(SimPlatform* process) const {
    return foreground_ == process || mayForeground_.count(process) != 0;
}

void SimMachine::tookForeground(SimPlatform* process) {
    foreground_ = process;
    mayForeground_.clear();
}

} // namespace qm::sim
