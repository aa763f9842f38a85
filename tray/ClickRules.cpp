#include "tray/ClickRules.h"

bool CClickRules::IsSecondPress(const Press& first, const Press& second) {
    if (!first.valid || !second.valid)
        return false;
    const int dx = second.pt.x - first.pt.x;
    const int dy = second.pt.y - first.pt.y;
    // The tick count wraps after 49.7 days; the difference is right across the wrap. Both
    // bounds are strict, as in the systems' own rule for double clicks.
    const DWORD elapsed = second.time - first.time;
    return elapsed < GetDoubleClickTime() &&
           2 * (dx < 0 ? -dx : dx) < GetSystemMetrics(SM_CXDOUBLECLK) &&
           2 * (dy < 0 ? -dy : dy) < GetSystemMetrics(SM_CYDOUBLECLK);
}

CClickRules::Act CClickRules::ShellPress(const Press& now, bool paired, bool inMenu) {
    if (m_releasePending && !m_releaseOpensMenu && IsSecondPress(m_handled, now))
        return Act::None; // a press already handled, passed on to the shell
    // The shell goes by its own double-click time, which under Wine is the one it read when it
    // started (a later change reaches only processes started after it), and it pairs across the
    // presses that menus took. Outside a menu's loop the program's own count decides; inside,
    // the shell's word is taken, as the thread was held up and the times it would compare came
    // late.
    bool second = paired;
    if (!inMenu && m_last.valid)
        second = !m_lastSecond && IsSecondPress(m_last, now);
    const bool burst = !second && m_last.valid && m_lastSecond && IsSecondPress(m_last, now);
    m_last = now;
    m_lastSecond = second;
    m_releasePending = true;
    m_releaseOpensMenu = !second && !burst;
    if (!second)
        return Act::None;
    m_handled = now;
    if (inMenu)
        m_startAfterMenu = true;
    return Act::Start;
}

CClickRules::Act CClickRules::ShellRelease(const Press& now, bool inMenu) {
    if (m_releasePending) {
        m_releasePending = false;
        if (!m_releaseOpensMenu)
            return Act::None;
    } else if (!inMenu) {
        // The shell told of no press: the release stands for it.
        m_last = now;
        m_lastSecond = false;
    }
    // A release that comes inside a menu's loop was pressed before the menu took the capture;
    // no menu opens inside another.
    return inMenu ? Act::None : Act::ItemMenu;
}

CClickRules::Act CClickRules::Notify(const Heard& heard) {
    Press now;
    now.valid = true;
    now.time = heard.time;
    now.pt = heard.pt;
    if (m_followUp != 0 && m_followUpTimed && heard.time - m_followUpSince >= GetDoubleClickTime())
        m_followUp = 0;
    switch (heard.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return ShellPress(now, heard.message == WM_LBUTTONDBLCLK, heard.inMenu);
    case WM_LBUTTONUP:
        ExpectFollowUp(NIN_SELECT, &heard.time);
        return ShellRelease(now, heard.inMenu);
    case WM_RBUTTONDOWN:
        OtherButtonPress();
        return Act::None;
    case WM_RBUTTONUP:
        if (heard.inMenu)
            return Act::None;
        Forget();
        ExpectFollowUp(WM_CONTEXTMENU, nullptr);
        return Act::CommandMenu;
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_CONTEXTMENU:
        return KeyNotification(heard);
    default:
        return Act::None;
    }
}

CClickRules::Act CClickRules::KeyNotification(const Heard& heard) {
    if (heard.inMenu || heard.message == m_followUp) {
        if (heard.message == m_followUp)
            m_followUp = 0;
        return Act::None;
    }
    // The keyboard's menu is no click: a press after it starts no double click.
    Forget();
    if (heard.message == WM_CONTEXTMENU) {
        m_followUp = 0;
        return Act::CommandMenu;
    }
    // Enter comes as two NIN_KEYSELECTs.
    ExpectFollowUp(NIN_KEYSELECT, nullptr);
    return Act::ItemMenu;
}

void CClickRules::ExpectFollowUp(UINT notification, const DWORD* time) {
    m_followUp = notification;
    m_followUpTimed = time != nullptr;
    if (time)
        m_followUpSince = *time;
}

CClickRules::Act CClickRules::MenuClosed(DWORD time, const qm::MenuPress* ended, bool clickMenu) {
    if (m_followUp != 0 && !m_followUpTimed) {
        m_followUpTimed = true;
        m_followUpSince = time;
    }
    Act act = ended ? MenuEnded(*ended, clickMenu) : Act::None;
    if (m_startAfterMenu) {
        m_startAfterMenu = false;
        act = Act::Start;
    }
    return act;
}

CClickRules::Act CClickRules::MenuEnded(const qm::MenuPress& ended, bool clickMenu) {
    if (ended.message != WM_LBUTTONDOWN && ended.message != WM_LBUTTONDBLCLK) {
        Forget();
        return Act::None; // the other buttons' releases keep their own meaning
    }
    Press press;
    press.valid = true;
    press.time = ended.time;
    press.pt.x = ended.x;
    press.pt.y = ended.y;
    // Wine leaves the press in the queue, so a menu opened before the program reads it again
    // ends on it too: it is the press already handled.
    if (m_handled.valid && m_handled.time == press.time && m_handled.pt.x == press.pt.x &&
        m_handled.pt.y == press.pt.y)
        return Act::None;
    // The press closed the menu; its release shows nothing, whatever else it does.
    m_releasePending = true;
    m_releaseOpensMenu = false;
    m_handled = press;
    if (!clickMenu) {
        Forget();
        return Act::None;
    }
    const bool second = m_last.valid && !m_lastSecond && IsSecondPress(m_last, press);
    m_last = press;
    m_lastSecond = second;
    return second ? Act::Start : Act::None;
}

void CClickRules::OtherButtonPress() {
    Forget();
    m_releasePending = false;
}
