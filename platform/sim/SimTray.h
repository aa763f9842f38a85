// The simulated notification area: the icons the program has added, and the user's mouse on them.
#pragma once

#include "platform/Platform.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace qm::sim {

class SimPlatform;

class SimTray {
  public:
    explicit SimTray(SimPlatform& os) : os_(os) {}

    // The icons now in the notification area, in the order they were added.
    const std::vector<TrayIcon>& icons() const { return icons_; }
    bool has(WinId window, unsigned id) const { return find(window, id) != nullptr; }
    const TrayIcon* find(WinId window, unsigned id) const;
    // Every NotifyIcon call as {operation, record}, refused ones included.
    const std::vector<std::pair<unsigned, TrayIcon>>& history() const { return history_; }
    // While set, the shell refuses to add icons.
    void refuseAdd(bool refuse = true) { refuseAdd_ = refuse; }

    // The user's mouse over an icon: each mouse message is sent as the icon's callback message
    // (wParam the icon's id, lParam the mouse message), and posted messages are delivered after
    // each one. Without a window the action goes to the only icon there is.
    void leftClick(WinId window = 0, unsigned id = 0);
    void rightClick(WinId window = 0, unsigned id = 0);
    // In the order Windows reports a double click.
    void doubleClick(WinId window = 0, unsigned id = 0);
    void move(WinId window = 0, unsigned id = 0);
    void send(unsigned mouseMsg, WinId window = 0, unsigned id = 0);

    // Explorer restarting: every icon is forgotten and every top-level window hears the
    // registered "TaskbarCreated" message, as far as the message filter lets it through.
    void restartShell();

    bool notify(unsigned op, const TrayIcon& icon);

  private:
    void act(WinId window, unsigned id, std::initializer_list<unsigned> mouse);

    SimPlatform& os_;
    std::vector<TrayIcon> icons_;
    std::vector<std::pair<unsigned, TrayIcon>> history_;
    bool refuseAdd_ = false;
};

} // namespace qm::sim
