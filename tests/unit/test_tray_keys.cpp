// The tray icon from the keyboard: the shell's keyboard notifications open the menus at the
// icon, while the mouse keeps its own behaviour, and the shell's second word on one gesture
// opens no second menu.
#include "AppFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The last test picks by position: the second entry, index 1, has to be the one that is launched,
// so reordering these changes what it checks.
const std::vector<Entry> kTwo = {
    {"Notepad", "C:\\WINDOWS\\NOTEPAD.EXE", "C:\\WINDOWS"},
    {"Calc", "C:\\WINDOWS\\CALC.EXE", "C:\\WINDOWS"},
};

class TrayKeysTest : public AppTest {
  protected:
    // The cursor and the icon's anchor are set far apart, so the coordinates of a shown menu tell
    // which of the two it was placed by. A failed Start() is fatal here, and the test body then
    // does not run.
    void SetUp() override {
        StoreEntries(kTwo, 1);
        os.cursorX = 640;
        os.cursorY = 480;
        os.tray().anchorX = 1500;
        os.tray().anchorY = 1040;
        ASSERT_TRUE(Start());
    }

    // The menus shown so far: "items@x,y" or "commands@x,y", at the anchor of a keyboard's
    // menu, at the click that a click's menu is kept clear of.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (const auto& m : os.user().shownMenus()) {
            const bool items = !m.items.empty() && m.items[0].id == ID_ENTRY_FIRST;
            const int x = m.exclude ? (m.exclude->left + m.exclude->right) / 2 : m.x;
            const int y = m.exclude ? (m.exclude->top + m.exclude->bottom) / 2 : m.y;
            shown.push_back(std::string(items ? "items" : "commands") + "@" + std::to_string(x) +
                            "," + std::to_string(y));
        }
        return shown;
    }
};

using qm::sim::SimPlatform;

// What a program that knows nothing of the icon's version posts: the bare mouse message.
void PostBare(SimPlatform& os, qm::WinId view, UINT mouseMessage) {
    // The mouse message fills only the low word of the last argument and leaves the high word
    // zero. Posting only queues it, so the pump below is what gets it handled before the helper
    // returns.
    os.PostMessage(view, WM_TRAYICON, 1, static_cast<qm::MsgL>(mouseMessage));
    os.pump();
}

TEST_F(TrayKeysTest, TheIconAsksForTheKeyboardProtocolWheneverItIsAdded) {
    // The first round checks the icon added by Start(), the second the one added again after
    // restartShell().
    for (int round = 0; round < 2; ++round) {
        const auto& history = os.tray().history();
        // Guards the subtraction below, which would wrap around on a shorter history.
        ASSERT_GE(history.size(), 2u);
        // The last two records are compared in order, since a version can only be set on an icon
        // that already exists.
        const auto& add = history[history.size() - 2];
        const auto& version = history.back();
        EXPECT_EQ(add.first, NIM_ADD) << round;
        EXPECT_EQ(add.second.recordSize, 88u) << round;
        EXPECT_EQ(version.first, NIM_SETVERSION) << round;
        EXPECT_EQ(version.second.version, NOTIFYICON_VERSION_4) << round;
        ASSERT_EQ(os.tray().icons().size(), 1u) << round;
        EXPECT_EQ(os.tray().icons()[0].version, 4u) << round;
        // A restarted shell has forgotten the icon and its version.
        os.tray().restartShell();
    }
}

// Each case: what the user (or a program posting to the view) does, and the menus shown, with
// time moved on well past the double-click time at the end. The cursor is at 640,480, the
// icon at 1500,1040.
TEST_F(TrayKeysTest, NotificationSequencesAndTheMenusTheyShow) {
    struct Case {
        const char* what;
        std::function<void(SimPlatform&, qm::WinId view)> act;
        std::vector<std::string> shown;
        // Has to equal the number of menus the case leaves open for a script to close. The double
        // click takes 0, because its own second press ends the menu.
        int menus; // scripts to queue
        size_t launches = 0;
    };
    const unsigned dct = 500;
    const Case cases[] = {
        {"Enter: the shell sends NIN_KEYSELECT twice",
         [](SimPlatform& os, qm::WinId) { os.tray().pressEnter(); },
         {"items@1500,1040"},
         1},
        {"Space",
         [](SimPlatform& os, qm::WinId) { os.tray().pressSpace(); },
         {"items@1500,1040"},
         1},
        {"Shift+F10 or the context-menu key",
         [](SimPlatform& os, qm::WinId) { os.tray().pressContextKey(); },
         {"commands@1500,1040"},
         1},
        {"a left click with the shell's NIN_SELECT",
         [](SimPlatform& os, qm::WinId) { os.tray().leftClick(); },
         {"items@640,480"},
         1},
        {"a right click with the shell's WM_CONTEXTMENU",
         [](SimPlatform& os, qm::WinId) { os.tray().rightClick(); },
         {"commands@640,480"},
         1},
        {"a double click: its second press ends the item menu of the first",
         [](SimPlatform& os, qm::WinId) { os.tray().doubleClick(); },
         {"items@640,480"},
         0,
         1},
        {"Enter twice, the double-click time apart",
         [dct](SimPlatform& os, qm::WinId) {
             os.tray().pressEnter();
             // A gap of exactly 500 already makes the second Enter a gesture of its own, hence two
             // menus.
             os.advance(dct);
             os.tray().pressEnter();
         },
         {"items@1500,1040", "items@1500,1040"},
         2},
        {"a right click, then at once the context-menu key",
         [](SimPlatform& os, qm::WinId) {
             // No time passes between the two, yet both menus open: a different gesture is not
             // swallowed as an echo of the first.
             os.tray().rightClick();
             os.tray().pressContextKey();
         },
         {"commands@640,480", "commands@1500,1040"},
         2},
        {"Enter right after a left click's menu",
         [](SimPlatform& os, qm::WinId) {
             os.tray().leftClick();
             os.tray().pressEnter();
         },
         {"items@640,480", "items@1500,1040"},
         2},
        {"the shell's notification late, after the menu has closed",
         [](SimPlatform& os, qm::WinId) {
             os.tray().send(WM_RBUTTONUP);
             // At 499, one short of the double-click time, the notification still belongs to the
             // click and opens nothing.
             os.advance(dct - 1);
             os.tray().send(WM_CONTEXTMENU);
         },
         {"commands@640,480"},
         1},
        {"bare mouse messages posted, as before",
         [dct](SimPlatform& os, qm::WinId view) {
             PostBare(os, view, WM_LBUTTONDOWN);
             PostBare(os, view, WM_LBUTTONUP);
             os.advance(dct);
             PostBare(os, view, WM_RBUTTONDOWN);
             PostBare(os, view, WM_RBUTTONUP);
         },
         {"items@640,480", "commands@640,480"},
         2},
        {"a bare right click, then the context-menu key the double-click time later",
         [dct](SimPlatform& os, qm::WinId view) {
             // No shell notification follows a bare click, so the key press 500 later must not be
             // mistaken for one.
             PostBare(os, view, WM_RBUTTONUP);
             os.advance(dct);
             os.tray().pressContextKey();
         },
         {"commands@640,480", "commands@1500,1040"},
         2},
    };
    // All cases run against the same started application, so each must leave no menu, script or
    // pending click behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record grows; only this case's part is compared.
        const size_t before = os.user().shownMenus().size();
        const size_t launchesBefore = os.shell().calls().size();
        // Queued before acting, because the menus open and close while act runs.
        for (int i = 0; i < c.menus; ++i)
            os.user().dismissMenu();
        c.act(os, ViewWindow());
        // Moves on by 2000, so a late second menu or launch would show up in this case and not in
        // the next.
        os.advance(4 * dct);
        std::vector<std::string> shown = Shown();
        // If one menu was recorded earlier, before is 1 and the first string is dropped, leaving
        // only what this case added.
        shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
        EXPECT_EQ(shown, c.shown);
        // A leftover script means fewer menus opened than expected, and it would answer a menu of
        // the next case.
        EXPECT_TRUE(os.user().pendingScripts().empty());
        EXPECT_EQ(os.shell().calls().size() - launchesBefore, c.launches);
    }
}

TEST_F(TrayKeysTest, KeyboardMenusAreTheMouseMenusWithTheirChoices) {
    // The choice is queued first and answers the menu that Enter opens. ID_ENTRY_FIRST + 1 stands
    // for index 1, so kTwo[1] is launched.
    os.user().pickMenuItem(ID_ENTRY_FIRST + 1);
    os.tray().pressEnter();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, kTwo[1].file.str());
    const auto& m = os.user().shownMenus().back();
    EXPECT_EQ(m.flags, TPM_RIGHTALIGN);
    EXPECT_EQ(m.owner, Frame()->m_hWnd);
    // Windows closes a tray popup on a click elsewhere only if its owner is the foreground window,
    // so owner and foreground must both be the frame.
    EXPECT_EQ(os.foregroundWindow(), Frame()->m_hWnd);

    // Exit comes last because it ends the main window, after which Frame() has nothing left to
    // check.
    os.user().pickMenuItem(ID_APP_EXIT);
    os.tray().pressContextKey();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(os.tray().icons().empty());
}

} // namespace
