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
    // The shell refuses the next `count` adds (still starting), then takes them.
    void refuseAdds(int count) { refuseAdds_ = count; }

    // Where the shell anchors what the keyboard opens on an icon: the icon's place on screen.
    int anchorX = 1880, anchorY = 1050;

    // The user's mouse over an icon: each event is sent as the icon's callback message in the
    // form its version asks for, and posted messages are delivered after each one. Before
    // version 3 wParam is the icon's id and lParam the mouse message; from version 4 on lParam
    // holds the event and the id, wParam the cursor's (for the keyboard: the anchor's) screen
    // position. From version 3 on the shell follows a left button-up with NIN_SELECT and a
    // right one with WM_CONTEXTMENU. Without a window the action goes to the only icon there is.
    void leftClick(WinId window = 0, unsigned id = 0);
    void rightClick(WinId window = 0, unsigned id = 0);
    // In the order Windows reports a double click.
    void doubleClick(WinId window = 0, unsigned id = 0);
    void move(WinId window = 0, unsigned id = 0);
    void send(unsigned event, WinId window = 0, unsigned id = 0);

    // The keyboard on an icon the user reached with Win+B and the arrow keys. From version 3
    // on Enter gives NIN_KEYSELECT twice, Space once, and Shift+F10 or the context-menu key
    // WM_CONTEXTMENU; older icons hear a right click for each of them.
    void pressEnter(WinId window = 0, unsigned id = 0);
    void pressSpace(WinId window = 0, unsigned id = 0);
    void pressContextKey(WinId window = 0, unsigned id = 0);

    // Explorer restarting: every icon is forgotten and every top-level window hears the
    // registered "TaskbarCreated" message, as far as the message filter lets it through.
    void restartShell();

    bool notify(unsigned op, const TrayIcon& icon);
    // Whether the shell has sent an icon of the program a callback since it was added.
    bool heard() const { return heard_; }

  private:
    // Each event with the version it needs at least; events of a newer version than the
    // icon's are not sent.
    // The shell sends its messages from its own thread without waiting, so those of one
    // moment (a button's release and the notification for it) reach the program together,
    // while its first one is still being handled.
    struct Event {
        unsigned message;
        unsigned sinceVersion = 0;
        unsigned beforeVersion = ~0u; // not sent to icons of this version or later
        bool withPrevious = false;    // in the same moment as the event before
    };
    void act(WinId window, unsigned id, std::initializer_list<Event> events, bool keyboard = false);

    SimPlatform& os_;
    std::vector<TrayIcon> icons_;
    std::vector<std::pair<unsigned, TrayIcon>> history_;
    bool refuseAdd_ = false;
    int refuseAdds_ = 0;
    bool heard_ = false;
};

} // namespace qm::sim
