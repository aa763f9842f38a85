// The click rules on their own: what each sequence of the shell's notifications and of the
// presses that ended a menu does. Each row is a sequence that Windows or Wine really produces,
// with what the user sees. The driver stands in for the view: a menu it is told to open stays
// open until a press ends it, the user closes it, or a double click inside its loop makes the
// view end it.
#include "tray/ClickRules.h"

#include "platform/sim/SimTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Act = CClickRules::Act;

// Replays timed sequences of tray notifications and menu-ending presses through the click rules
// and compares the menus and starts that come out, as one line of text, with the expected text.
// Each sequence gets a fresh rules object and a small driver that keeps track of whether a menu is
// open. An ordinary step goes to Notify, and a step that closes the menu goes to MenuClosed. Both
// answers pass through the same handler, which updates the open state and writes the result. The
// steps run strictly in the order listed.
constexpr UINT kDown = WM_LBUTTONDOWN, kUp = WM_LBUTTONUP, kDbl = WM_LBUTTONDBLCLK,
               kRDown = WM_RBUTTONDOWN, kRUp = WM_RBUTTONUP, kSel = NIN_SELECT,
               kKey = NIN_KEYSELECT, kCtx = WM_CONTEXTMENU, kMove = WM_MOUSEMOVE;
// Not messages: a press outside the open menu that ended it (with the press's message), and
// the user closing the open menu (Escape, a choice, a click elsewhere that the program is not
// told of).
constexpr UINT kEnded = 0x10000, kClosed = 0x20000;

// One event of a sequence. Real messages fit in the low 16 bits, so kEnded can be combined with
// the message of the press: kDown | kEnded is 0x10201, which splits back into the flag and 0x201.
struct Step {
    // Milliseconds, on the same scale as the double-click time; serves both as the event's own
    // time and as the moment a menu closed.
    DWORD at;
    UINT what;
    int dx = 0; // from the icon's place, along the bar
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    // Closings are not written here, so a menu that ends without starting anything leaves no trace
    // in the text.
    const char* seen; // the menus opened and the starts, in order
};

class ClickRulesTest : public qm::sim::SimTest {
  protected:
    ClickRulesTest() { app.Attach(os); } // the system's double-click rule, through the app
    CWinApp app;
    std::string Run(const std::vector<Step>& steps) {
        // New for every sequence, so no press remembered from one row can pair with a press of the
        // next.
        CClickRules rules;
        std::string seen;
        // clickMenu remembers how the latest menu was opened and is handed back to MenuClosed,
        // which needs it to tell a click's menu from the keyboard's.
        bool open = false, clickMenu = false;
        auto note = [&](const char* text) {
            seen += seen.empty() ? text : std::string(", ") + text;
        };
        // What the view does with an answer; `keyboard` when a keyboard notification asked.
        std::function<void(Act, DWORD, bool)> carry = [&](Act act, DWORD at, bool keyboard) {
            switch (act) {
            case Act::ItemMenu:
            case Act::CommandMenu:
                EXPECT_FALSE(open) << "a menu asked for inside another, at " << at;
                note(act == Act::ItemMenu ? "item menu" : "command menu");
                open = true;
                // Only an item menu opened by a mouse message counts as a click's. One opened by
                // kSel, kKey or kCtx does not, nor does a command menu, whichever way it was asked
                // for.
                clickMenu = act == Act::ItemMenu && !keyboard;
                break;
            case Act::Start:
                if (open) { // the view ends the menu; the entry starts once it has closed
                    // Cleared before the nested call: were it still set, a Start answered by
                    // MenuClosed would come back into this branch instead of being written.
                    open = false;
                    // The first Start only closes the menu; "start" is written when MenuClosed
                    // answers Start in its turn. With kDbl at 110 inside the menu, the handler
                    // runs twice, the second time with no menu open. No press is passed, as the
                    // double click came as a notification.
                    carry(rules.MenuClosed(at, nullptr, clickMenu), at, false);
                } else {
                    note("start");
                }
                break;
            case Act::None:
                break;
            }
        };
        for (const Step& s : steps) {
            const POINT pt = {1013 + s.dx, 757};
            if (s.what & (kEnded | kClosed)) {
                EXPECT_TRUE(open) << "no menu open to close at " << s.at;
                // Must come before the answer is carried out, so that a Start is written at once
                // and a new menu is not taken for one inside another.
                open = false;
                qm::MenuPress press;
                press.message = s.what & 0xFFFF;
                press.x = pt.x;
                press.y = pt.y;
                press.time = s.at;
                // Null tells the rules that the menu closed without a press they could pair; the
                // press filled in above is then ignored.
                carry(rules.MenuClosed(s.at, (s.what & kEnded) ? &press : nullptr, clickMenu), s.at,
                      false);
                // The press that ended the menu is not a notification as well. Rows where the
                // shell hears of it too say so with a step of their own, such as kDbl at 112.
                continue;
            }
            CClickRules::Heard heard;
            heard.message = s.what;
            heard.time = s.at;
            heard.pt = pt;
            // The state before this step's answer: in the Enter row the kKey at 1 is heard inside
            // the menu that the kKey at 0 opened.
            heard.inMenu = open;
            carry(rules.Notify(heard), s.at, s.what == kSel || s.what == kKey || s.what == kCtx);
        }
        return seen;
    }
};

TEST_F(ClickRulesTest, SequencesOfTheShellAndWhatTheUserSees) {
    // The rows' times are chosen around this value: a second press at 110 falls within it, one at
    // 700 does not. With another value the table would prove nothing, so the test stops here.
    ASSERT_EQ(os.doubleClickTime, 500u);
    // In the triple click the kDbl at 222 adds no start. In the quadruple click the second start
    // therefore belongs to the press at 331, which follows the one at 221 by 110 ms.
    const std::vector<Case> cases = {
        {"a click: its menu opens on the release, and its NIN_SELECT is the same click",
         {{0, kDown}, {30, kUp}, {40, kSel}, {3000, kClosed}},
         "item menu"},
        {"the shell tells of the click only by its release",
         {{0, kUp}, {10, kSel}, {3000, kClosed}},
         "item menu"},
        {"a click the shell tells only as NIN_SELECT opens the menu at the icon",
         {{0, kSel}, {3000, kClosed}},
         "item menu"},
        {"a double click whose second press the menu's loop took (Windows, Wine 8)",
         {{0, kDown}, {30, kUp}, {40, kSel}, {110, kDown | kEnded}, {140, kUp}, {141, kSel}},
         "item menu, start"},
        {"the second press reached the shell before the menu took the capture: its double "
         "click comes inside the menu's loop",
         {{0, kDown}, {30, kUp}, {110, kDbl}, {140, kUp}, {141, kSel}},
         "item menu, start"},
        {"the press that ended the menu passed on to the shell as well, as a double click",
         {{0, kDown}, {30, kUp}, {110, kDown | kEnded}, {112, kDbl}, {140, kUp}, {141, kSel}},
         "item menu, start"},
        {"the same, told as a bare press",
         {{0, kDown}, {30, kUp}, {110, kDown | kEnded}, {112, kDown}, {140, kUp}},
         "item menu, start"},
        {"the release of the press that ended the menu comes without its press",
         {{0, kDown}, {30, kUp}, {110, kDown | kEnded}, {111, kMove}, {140, kUp}, {140, kSel}},
         "item menu, start"},
        {"a press far from the first ends the menu and starts nothing; its release opens none",
         {{0, kDown}, {30, kUp}, {110, kDown | kEnded, 40}, {140, kUp, 40}},
         "item menu"},
        {"a press after the double-click time ends the menu; the next click is a new one",
         {{0, kDown},
          {30, kUp},
          {700, kDown | kEnded},
          {730, kUp},
          {1500, kDown},
          {1530, kUp},
          {4000, kClosed}},
         "item menu, item menu"},
        {"a triple click under Wine: the shell pairs the third press with the second",
         {{2, kDown},
          {33, kUp},
          {64, kSel},
          {110, kDown | kEnded},
          {146, kUp},
          {146, kSel},
          {222, kDbl},
          {253, kUp},
          {253, kSel}},
         "item menu, start"},
        {"a quadruple click under Wine: two double clicks",
         {{1, kDown},
          {32, kUp},
          {59, kSel},
          {110, kDown | kEnded},
          {145, kUp},
          {146, kSel},
          {221, kDbl},
          {251, kUp},
          {252, kSel},
          {331, kDown},
          {362, kUp},
          {375, kSel}},
         "item menu, start, start"},
        {"a triple click told by Windows: down, up, double click, up, down, up",
         {{0, kDown}, {30, kUp}, {110, kDown | kEnded}, {140, kUp}, {220, kDown}, {250, kUp}},
         "item menu, start"},
        {"a click, then a double click over its open menu",
         {{2, kDown},
          {33, kUp},
          {59, kSel},
          {701, kDown | kEnded},
          {737, kUp},
          {737, kSel},
          {811, kDown},
          {842, kUp},
          {842, kSel}},
         "item menu, start"},
        {"the right button between two presses: no double click spans it",
         {{0, kDown},
          {30, kUp},
          {60, kClosed},
          {100, kRDown},
          {130, kRUp},
          {131, kCtx},
          {160, kClosed},
          {200, kDown},
          {230, kUp},
          {3000, kClosed}},
         "item menu, command menu, item menu"},
        {"a right press ends the item menu; its release opens the command menu",
         {{0, kDown}, {30, kUp}, {110, kRDown | kEnded}, {140, kRUp}, {141, kCtx}, {3000, kClosed}},
         "item menu, command menu"},
        {"a right click's WM_CONTEXTMENU after its menu has closed is still the same click",
         {{0, kRDown}, {30, kRUp}, {200, kClosed}, {210, kCtx}},
         "command menu"},
        {"a right click, then the context-menu key later: a menu of its own",
         {{0, kRDown}, {30, kRUp}, {31, kCtx}, {200, kClosed}, {2000, kCtx}, {3000, kClosed}},
         "command menu, command menu"},
        {"Enter gives NIN_KEYSELECT twice, the second while its menu is open",
         {{0, kKey}, {1, kKey}, {3000, kClosed}},
         "item menu"},
        {"Enter's second NIN_KEYSELECT after the menu has closed",
         {{0, kKey}, {100, kClosed}, {110, kKey}},
         "item menu"},
        {"Enter, and Enter again a second after its menu closed",
         {{0, kKey}, {1, kKey}, {100, kClosed}, {1200, kKey}, {1201, kKey}, {3000, kClosed}},
         "item menu, item menu"},
        {"Space gives one NIN_KEYSELECT; Space again later opens the menu again",
         {{0, kKey}, {100, kClosed}, {1000, kKey}, {3000, kClosed}},
         "item menu, item menu"},
        {"the keyboard's menu is no click: a press after it makes no double click",
         {{0, kKey}, {1, kKey}, {100, kClosed}, {200, kDown}, {230, kUp}, {3000, kClosed}},
         "item menu, item menu"},
        {"Shift+F10 or the context-menu key", {{0, kCtx}, {3000, kClosed}}, "command menu"},
    };
    for (const Case& c : cases) {
        // Names the row in every failure, including those raised inside Run, which give only a
        // time.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.steps), c.seen);
    }
}

} // namespace
