// Several simulated processes on one machine: what Windows shares between processes and
// the program relies on. Named objects live per log-on session and belong to the user who
// made them; window handles are unique machine-wide, so one process can post to another's
// window; registered window messages have one number for every process; and only one
// process at a time has the foreground, which it may pass on.
//
// A SimPlatform made without a machine is a machine of its own, as before.
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimHotKeys.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

class SimPlatform;

// Who runs a process, and in which log-on session.
struct SimLogon {
    std::string user = "S-1-5-21-1111-2222-3333-1001"; // the user's SID
    unsigned session = 1;
};

class SimMachine {
  public:
    SimMachine() = default;
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    // An object made by `owner`, not by our program, under the name that `victim`'s copy
    // looks for (`name` as the program gives it), publishing `window`. Whether it lets others
    // open it or not, it is not the victim's: its owner is not the victim's user, and only
    // administrators could make it so. It is held by a process outside the simulation and
    // stays until the machine goes.
    void squat(const std::string& name, const SimLogon& victim, const std::string& owner,
               WinId window = 0);
    // Whether an object of that name exists in the session, and who owns it.
    bool objectExists(const std::string& name, const SimLogon& logon) const;
    // The window the object publishes, 0 for none or no object.
    WinId publishedWindow(const std::string& name, const SimLogon& logon) const;

    // The machine's file system, which every process on it shares.
    SimFiles& files() { return files_; }
    // The session's hotkeys, which every process on it shares (the simulation has one session
    // with a keyboard).
    SimHotKeys& hotKeys() { return hotKeys_; }

    // The process that has the foreground; a process the user starts takes it.
    SimPlatform* foregroundProcess() const { return foreground_; }
    void setForegroundProcess(SimPlatform* process) { foreground_ = process; }

    // For SimPlatform.
    void attach(SimPlatform* process);
    void detach(SimPlatform* process);
    Handle handleBase() const; // the start of the next process's handles
    SimPlatform* processOf(WinId win) const;
    unsigned registerMessage(const std::string& name);
    InstanceClaim claim(SimPlatform* process, const std::string& name, WinId* window);
    void publish(SimPlatform* process, WinId window);
    void allowForeground(SimPlatform* from, SimPlatform* to);
    bool mayTakeForeground(SimPlatform* process) const;
    void tookForeground(SimPlatform* process);
    // The process received the last input event (a hotkey's WM_HOTKEY): SetForegroundWindow's
    // rule lets it take the foreground.
    void receivedInput(SimPlatform* process) { mayForeground_.insert(process); }

  private:
    struct Object {
        std::string owner;
        SimPlatform* holder = nullptr; // null: a process outside the simulation
        WinId window = 0;
    };
    using Key = std::pair<unsigned, std::string>; // session, full name
    static Key KeyFor(const std::string& name, const SimLogon& logon);

    SimFiles files_;
    SimHotKeys hotKeys_;
    std::map<Key, Object> objects_;
    std::vector<SimPlatform*> processes_;
    std::size_t started_ = 0;
    std::map<std::string, unsigned> messages_;
    SimPlatform* foreground_ = nullptr;
    std::set<SimPlatform*> mayForeground_;
};

} // namespace qm::sim
