// The system's table of hotkeys (RegisterHotKey), which every process of a session shares: one
// combination of modifiers and key belongs to one window at a time, or to Windows itself.
#pragma once

#include "platform/Platform.h"

#include <vector>

namespace qm::sim {

class SimPlatform;

class SimHotKeys {
  public:
    // With the combinations that Windows keeps for itself (Win+L, Win+E and the other Win+
    // letters of the shell, Ctrl+Alt+Del, Ctrl+Shift+Esc): RegisterHotKey fails on them.
    SimHotKeys();

    struct Held {
        SimPlatform* process = nullptr; // null: Windows, or a program outside the simulation
        WinId window = 0;
        int id = 0;
        unsigned modifiers = 0; // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
        unsigned vk = 0;
        bool noRepeat = false; // MOD_NOREPEAT: a key held down posts no further WM_HOTKEY
    };

    // RegisterHotKey of `process` for its window: 0, or the Win32 error. The combination is
    // taken whoever holds it, the same window under another id too (1409). The same window
    // and id once more keeps the first beside it, as Windows does from Vista on.
    long add(SimPlatform& process, WinId window, int id, unsigned modifiers, unsigned vk);
    // UnregisterHotKey: the oldest of the window's hotkeys with that id; false for none.
    bool remove(SimPlatform& process, WinId window, int id);
    // A window destroyed, a process ended: their hotkeys are free again.
    void dropWindow(const SimPlatform& process, WinId window);
    void dropProcess(const SimPlatform& process);
    // A program outside the simulation holds the combination.
    void holdOutside(unsigned modifiers, unsigned vk);

    // The user presses `vk` with exactly `modifiers` held (`repeat`: the key's auto-repeat while
    // it stays down). The holder's window gets WM_HOTKEY posted, with the id in wParam and the
    // modifiers and key in lParam's words. What holds the combination; null when nothing does,
    // and the key then goes to the window with the keyboard as usual.
    const Held* press(unsigned modifiers, unsigned vk, bool repeat = false);
    const Held* holder(unsigned modifiers, unsigned vk) const;
    const std::vector<Held>& held() const { return held_; }
    // Every RegisterHotKey call made, successful or not, by whom, with what, and its result.
    struct Call {
        const SimPlatform* process = nullptr;
        unsigned modifiers = 0, vk = 0;
        long result = 0;
    };
    const std::vector<Call>& calls() const { return calls_; }
    std::size_t callsOf(const SimPlatform& process) const;

  private:
    std::vector<Held> held_;
    std::vector<Call> calls_;
};

} // namespace qm::sim
