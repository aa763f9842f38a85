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
#pragma once

#include "framework/Afx.h"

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
        OpenMenu, // the click's menu
        Start,    // the double-click entry
    };

    // The shell's WM_LBUTTONDOWN, or its WM_LBUTTONDBLCLK (`paired`); `inMenu` while one of the
    // view's popup menus runs its loop.
    Act ShellPress(const Press& now, bool paired, bool inMenu);
    // The shell's WM_LBUTTONUP.
    Act ShellRelease(const Press& now, bool inMenu);
    // A press outside a popup menu that ended it, once the menu has closed. Only the item menu
    // of a left click (`clickMenu`) has a first press that this one can follow.
    Act MenuEnded(const qm::MenuPress& ended, bool clickMenu);
    // Another button pressed: no double click of the left one spans it, as in Windows.
    void OtherButtonPress();
    // A menu of the keyboard or of the right button: a press after it starts no double click.
    void Forget() { m_last.valid = false; }
    // The latest press counted: the one of the click whose menu opens now.
    const Press& LastPress() const { return m_last; }

    // Windows' rule: the second press within the double-click time and the double-click
    // rectangle around the first.
    static bool IsSecondPress(const Press& first, const Press& second);

  private:
    // The latest press counted, and whether it was a double click's second.
    Press m_last;
    bool m_lastSecond = false;
    // A press has been told whose release the shell has still to report, and what it does.
    bool m_releasePending = false;
    bool m_releaseOpensMenu = false;
    // The press that ended a menu or made a double click: the shell may tell of it once more.
    Press m_handled;
};
