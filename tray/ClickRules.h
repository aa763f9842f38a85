// The left button's clicks on the tray icon, counted as Windows counts them: the press that
// comes within the double-click time and rectangle of the press before it makes a double click
// with it, unless that press was a double click's second already, and then it begins a new click.
// So a triple click is a double click and one click more, a quadruple click two double clicks.
//
// A left click opens the item menu on its button-up, at once. The second press of a double
// click then finds the menu open, and how it reaches the program depends on the system:
// - While the menu's loop runs, the menu holds the capture, so the press goes to the menu, not
//   to the shell, and ends the menu; the platform reports it (MenuEndingPress). Wine 8 gives
//   this form once the menu has the capture, and leaves the press in the queue, where a menu
//   opened before the program reads it ends on it again.
// - When the menu took the capture late (the thread was held up, or under Wine the menu was
//   still being set up some tens of milliseconds after it opened), the second press reached the
//   shell before the menu took the capture, and the shell's WM_LBUTTONDBLCLK is dispatched inside
//   the menu's loop: the menu is ended and the entry started once it has closed.
// - Windows may pass the press that ended the menu on to the shell as well (it does not
//   document either way); the shell then tells of it as a button-down or a double click once
//   the menu has closed. It is known by its place and time: within the double-click rule of
//   the press already handled, and before that press's release. A later press is a new one.
// The shell never hears of a press that a menu took, so it pairs the next press with the one
// before: under Wine the third press of a triple click comes as WM_LBUTTONDBLCLK and the fourth
// as a bare WM_LBUTTONDOWN. Outside a menu's loop the program therefore counts the presses
// itself, and takes the shell's word only where it has no press of its own to go by.
//
// The shell reports the release of a press that ended a menu, if at all, as a bare button-up;
// it belongs to that press and shows nothing, as does the release of a double click's second
// press. The press that follows a double click within the rule begins a new click, but its
// release opens no menu either: it is the same burst of clicking, and a menu then would come up
// over the program the double click has just started and take the foreground from it. A later
// click is a new click and opens the menu again.
//
// The shell tells of one gesture twice: a click as WM_LBUTTONUP and then NIN_SELECT, a right
// click as WM_RBUTTONUP and then WM_CONTEXTMENU, Enter on the icon as two NIN_KEYSELECTs. The
// second word is expected and opens no menu of its own, while the menu it belongs to is open
// and within the double-click time after it has closed (after the release, for a click). A
// NIN_SELECT that follows no release stands for a click that the shell reported no other way.
// While a menu is open the keyboard is the menu's, so a keyboard notification then is the
// shell's late word on the gesture that opened it.
#pragma once

#include "framework/Afx.h"

// Told every notification of the tray icon and every close of a menu it asked for, it answers
// what the user's gesture does. It knows no window: the view shows the menus and starts the entry.
class CClickRules {
  public:
    // A press of the left button: where and when, on the clock of GetTickCount.
    struct Press {
        bool valid = false;
        DWORD time = 0;
        POINT pt = {0, 0};
    };
    enum class Act {
        None,
        ItemMenu,    // the item menu (the view shows the command menu while the list is empty)
        CommandMenu, // the command menu
        Start,       // the double-click entry; inside a menu's loop the view ends the menu, and
                     // the entry starts once it has closed (MenuClosed answers Start then)
    };
    // One notification of the shell: its event (the mouse message, NIN_SELECT, NIN_KEYSELECT,
    // WM_CONTEXTMENU), when it was handled and where it puts the cursor, and whether one of the
    // view's menus is running its loop.
    struct Heard {
        UINT message = 0;
        DWORD time = 0;
        POINT pt = {0, 0};
        bool inMenu = false;
    };

    Act Notify(const Heard& heard);
    // The menu shown for the latest answer has closed, at `time`; `ended` the press outside it
    // that ended it, if the platform reports one. `clickMenu`: it was the item menu of a left
    // click, whose first press a second one can follow.
    Act MenuClosed(DWORD time, const qm::MenuPress* ended, bool clickMenu);
    // The latest press counted: the one of the click whose menu opens now.
    const Press& LastPress() const { return m_last; }

    // Windows' rule: the second press within the double-click time and the double-click
    // rectangle around the first.
    static bool IsSecondPress(const Press& first, const Press& second);

  private:
    // The shell's WM_LBUTTONDOWN, or its WM_LBUTTONDBLCLK (`paired`).
    Act ShellPress(const Press& now, bool paired, bool inMenu);
    // The shell's WM_LBUTTONUP.
    Act ShellRelease(const Press& now, bool inMenu);
    // NIN_SELECT, NIN_KEYSELECT and WM_CONTEXTMENU.
    Act KeyNotification(const Heard& heard);
    // A press outside a popup menu that ended it, once the menu has closed.
    Act MenuEnded(const qm::MenuPress& ended, bool clickMenu);
    // Another button pressed: no double click of the left one spans it, as in Windows.
    void OtherButtonPress();
    // A menu of the keyboard or of the right button: a press after it starts no double click.
    void Forget() { m_last.valid = false; }
    // The shell's second word on the gesture just told: expected from `time` on, or from the
    // close of the menu that the gesture opens when `time` is not given.
    void ExpectFollowUp(UINT notification, const DWORD* time);

    // The latest press counted, and whether it was a double click's second.
    Press m_last;
    bool m_lastSecond = false;
    // A press has been told whose release the shell has still to report, and what it does.
    bool m_releasePending = false;
    bool m_releaseOpensMenu = false;
    // The press that ended a menu or made a double click: the shell may tell of it once more.
    Press m_handled;
    // A double click that came inside a menu's loop: the entry starts once the menu has closed.
    bool m_startAfterMenu = false;
    // The follow-up expected, if any, and since when (not yet while its menu is open).
    UINT m_followUp = 0;
    bool m_followUpTimed = false;
    DWORD m_followUpSince = 0;
};
