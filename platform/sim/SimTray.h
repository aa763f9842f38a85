// The simulated notification area: the icons the program has added, and the user's mouse on them.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

class SimPlatform;

// One press and release of a mouse button by the user, on the icon unless moved off it.
struct SimClick {
    unsigned after = 0; // ms from the previous click's press to this one's; the first: from now
    int dx = 0, dy = 0; // from the cursor's place when the clicks begin
    unsigned hold = 0;  // ms the button stays down; 0: let go in the same moment
    bool right = false;
};

// A button of the mouse going down or up, as the system's input queue holds it.
struct SimInput {
    std::uint64_t time = 0;
    unsigned message = 0; // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP
    int x = 0, y = 0;
    bool toShell = false; // passed on to the window under the cursor by a menu that it ended
    // From a recording (SimTray::replay): a callback of the shell, delivered as it came, or a
    // press that a popup menu of the program took and ended on.
    enum class Recorded { No, Callback, MenuPress } recorded = Recorded::No;
};

// One thing the program met of the user's mouse on its icon under Wine, as its marks write it
// down: a callback of the shell, or a press that ended one of its popup menus, `at` ms after the
// first thing of the recording.
struct SimHeard {
    unsigned at = 0;
    unsigned message = 0; // the callback's event, or the press's button message
    int x = 0, y = 0;
    bool menuPress = false;
};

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
    // An icon added with a GUID (NIF_GUID) is known by it alone from then on: a call for it
    // must name the GUID. The shell ties each GUID to the program file that first added an
    // icon with it, as Windows does for an unsigned program, and refuses an add with it from
    // a program at another path (SimPlatform::moduleFileName, compared as file names). This
    // ties `guid` to `path` as though a program there had used it; a restart keeps the ties.
    void tieGuid(const Guid& guid, const std::string& path) { guidPaths_.push_back({guid, path}); }

    // Where the shell anchors what the keyboard opens on an icon: the icon's place on screen.
    int anchorX = 1880, anchorY = 1050;
    // Where the shell shows the icons (Shell_NotifyIconGetRect): a button of the taskbar at the
    // bottom of the screen, 24 pixels wide. Without knowsIconRect the shell cannot tell, as
    // Wine's answer E_NOTIMPL.
    ScreenRect iconRect = {1868, 1040, 1892, 1080};
    bool knowsIconRect = true;
    bool iconRectOf(WinId window, unsigned id, ScreenRect* rect) const;

    // The user's mouse over an icon: each event is sent as the icon's callback message in the
    // form its version asks for, and posted messages are delivered after each one. Before
    // version 3 wParam is the icon's id and lParam the mouse message; from version 4 on lParam
    // holds the event and the id, wParam the cursor's (for the keyboard: the anchor's) screen
    // position. From version 3 on the shell follows a left button-up with NIN_SELECT and a
    // right one with WM_CONTEXTMENU. Without a window the action goes to the only icon there is.
    void leftClick(WinId window = 0, unsigned id = 0);
    void rightClick(WinId window = 0, unsigned id = 0);
    // Two clicks a fifth of the double-click time apart.
    void doubleClick(WinId window = 0, unsigned id = 0);
    // The user's mouse: each press and release goes where Windows sends it. With no popup menu
    // open, to the shell, which tells the icon's window of it (a press within the double-click
    // time and rectangle of the press before it on the icon as WM_LBUTTONDBLCLK, a release as
    // the button-up and, from version 3 on, NIN_SELECT or WM_CONTEXTMENU). While one of the
    // program's popup menus is open, a press goes to the menu, which holds the capture, and
    // ends it (see SimUser::runMenu); a release in the same moment as that press goes with it,
    // a later one to the shell. With `busy` the program handles nothing until the shell has
    // taken all of the input, as when its thread is held up: every press then reaches the
    // shell, and its notifications wait in the program's queue.
    void clicks(const std::vector<SimClick>& clicks, bool busy = false, WinId window = 0,
                unsigned id = 0);
    // Whether a press that ended a popup menu also goes on to the window under the cursor once
    // the menu has closed. Windows does not document it; Wine drops the press.
    bool redeliverMenuPress = false;
    // Of a recording: Wine 8 leaves the press that ended a menu in the program's queue, so a
    // menu that the program opens before its loop has read the queue again ends on that press
    // too.
    std::optional<SimInput> lingeringPress;
    // For the menu's loop: the user's next input, if any is left of the clicks going on.
    bool hasInput() const { return !input_.empty(); }
    SimInput takeInput();
    void putBack(const SimInput& input) { input_.push_front(input); }
    // Replays a recording made under Wine: each callback at its time, inside a popup menu's loop
    // while one is open; each press that ended a menu to the menu then open. A recording holds
    // only as long as the program opens its menus where the recorded one did: a recorded press
    // that finds no menu open fails. A menu still open when the recording runs out is left
    // open (SimShownMenu::leftOpen) and closed afterwards, as the user would.
    void replay(const std::vector<SimHeard>& heard, WinId window = 0, unsigned id = 0);
    bool replaying() const { return replaying_; }
    // A recorded callback, inside a menu's loop.
    bool deliver(const SimInput& input);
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
    // Whether the icon's tip would show now to a pointer resting on it. The shell shows no tip
    // with an empty text. From version 4 on it shows the standard tip only while the latest add
    // or modify asked for it (NIF_SHOWTIP, which the backend sets with NIF_TIP and a text): a
    // modify without it turns the tip off, as Windows does. Before version 4, and in a shell
    // that ignores the flag (ignoresShowTip), the text alone decides. Without a window: the
    // only icon there is.
    bool tipShows(WinId window = 0, unsigned id = 0) const;
    // Wine's shell: it never looks at NIF_SHOWTIP, and shows the tip of any icon with a text.
    bool ignoresShowTip = false;
    bool anyTipShows() const;
    // Whether the shell has sent an icon of the program a callback since it was added.
    bool heard() const { return heard_; }

  private:
    // How long a call to the shell takes to come back, in ms.
    static constexpr unsigned kShellCallMs = 2;
    bool apply(unsigned op, const TrayIcon& icon);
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
    // The icon an action goes to: the only one when no window is given; false after a failure.
    bool target(WinId* window, unsigned* id);
    // The shell's side of one press or release on the icon; false when the icon is gone.
    bool toShell(const SimInput& input, WinId window, unsigned id);
    bool sendEvent(WinId window, unsigned id, unsigned message, bool keyboard);

    std::deque<SimInput> input_;
    bool replaying_ = false;
    WinId replayWindow_ = 0;
    unsigned replayId_ = 0;
    // The last press the shell saw, for its double-click rule.
    struct ShellPress {
        bool valid = false;
        unsigned message = 0;
        std::uint64_t time = 0;
        int x = 0, y = 0;
    } lastPress_;

    SimPlatform& os_;
    std::vector<TrayIcon> icons_;
    std::vector<std::pair<unsigned, TrayIcon>> history_;
    bool refuseAdd_ = false;
    int refuseAdds_ = 0;
    std::vector<std::pair<Guid, std::string>> guidPaths_;
    bool heard_ = false;
    // The icons whose latest add or modify left the standard tip off.
    void noteShowTip(const TrayIcon& icon);
    std::vector<std::pair<WinId, unsigned>> noShowTip_;
};

} // namespace qm::sim
