// One running copy per user log-on: a later start hands over to the running copy and ends; the
// running copy shows its settings sheet. Several programs on one simulated machine.
#include "AppFixture.h"

#include "platform/sim/SimMachine.h"

#include <map>
#include <string>
#include <vector>

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;
using qm::sim::SimLogon;
using qm::sim::SimMachine;
using qm::sim::SimPlatform;
using qm::sim::SimSheet;

namespace {

const std::string kOtherUser = "S-1-5-21-1111-2222-3333-1002";

// Every value of the key, root, name and bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot Values(SimPlatform& p, RegRoot root, const std::string& key) {
    Snapshot s;
    for (const std::string& name : p.registry().valueNames(key, root)) {
        const auto v = p.registry().value(root, key, name);
        s[std::to_string(static_cast<int>(root)) + "\\" + name] =
            std::to_string(v->type) + ":" + v->data;
    }
    return s;
}
// The autostart values a start leaves behind, wherever it writes them.
Snapshot RunValues(SimPlatform& p) {
    Snapshot s = Values(p, RegRoot::LocalMachine, kRunKey);
    for (const auto& v : Values(p, RegRoot::CurrentUser, kRunKey))
        s.insert(v);
    return s;
}

void StoreProfile(SimPlatform& p) {
    p.registry().setDword(kProfileKey, "Count", 1);
    p.registry().setDword(kProfileKey, "DoubleClick", 0);
    p.registry().setString(kProfileKey, "Name0", "P");
    p.registry().setString(kProfileKey, "File0", "C:\\p.exe");
    p.registry().setString(kProfileKey, "Folder0", "C:\\pdir");
}

// The first copy runs on `os`; later starts are further programs on the same machine.
class InstanceTest : public ::testing::Test {
  protected:
    InstanceTest() {
        os.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        StoreProfile(os);
    }
    ~InstanceTest() override {
        app.Attach(os);
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }

    BOOL StartFirst() {
        app.Attach(os);
        return app.InitInstance();
    }
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }

    // A start on `later` that runs to its end; the first copy's program is the current one
    // again afterwards.
    int StartToTheEnd(SimPlatform& later) {
        later.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        int code = -1;
        {
            CPinlatch20App second;
            code = second.Start(later);
        }
        app.Attach(os);
        return code;
    }

    SimMachine machine;
    SimPlatform os{machine};
    CPinlatch20App app;
};

// A later start of the same user in the same log-on: exit code 0, nothing of its own on the
// screen or in the profile, its autostart value written as at any start; the running copy
// opens its sheet in front, with the foreground right that the later start passed on.
TEST_F(InstanceTest, SecondStartHandsOverAndEnds) {
    ASSERT_TRUE(StartFirst());
    const qm::WinId frame = Frame()->m_hWnd;
    EXPECT_EQ(machine.publishedWindow(kInstanceName, os.logon), frame);

    SimPlatform later(machine);
    later.moduleFileName = "C:\\Tools\\qmoor.exe";
    StoreProfile(later); // the user's profile, as the later start finds it
    const Snapshot profileBefore = Values(later, RegRoot::CurrentUser, kProfileKey);
    EXPECT_EQ(StartToTheEnd(later), 0);
    EXPECT_TRUE(later.windows().empty());
    EXPECT_TRUE(later.tray().icons().empty());
    EXPECT_TRUE(later.user().sheets().empty());
    EXPECT_EQ(Values(later, RegRoot::CurrentUser, kProfileKey), profileBefore);
    {
        SimPlatform alone; // what a start on a machine of its own writes
        alone.moduleFileName = later.moduleFileName;
        CPinlatch20App other;
        other.Attach(alone);
        ASSERT_TRUE(other.InitInstance());
        EXPECT_FALSE(RunValues(alone).empty());
        EXPECT_EQ(RunValues(later), RunValues(alone));
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
    app.Attach(os);

    // The request waits in the first copy's queue; the user has the later start in front.
    EXPECT_EQ(machine.foregroundProcess(), &later);
    qm::WinId sheetWindow = 0;
    os.user().onSheet([&](SimSheet& s) {
        sheetWindow = s.window();
        EXPECT_EQ(os.foregroundWindow(), s.window());
        EXPECT_EQ(machine.foregroundProcess(), &os);
        s.cancel();
    });
    os.pump();
    EXPECT_EQ(os.user().sheets().size(), 1u);
    EXPECT_NE(sheetWindow, 0u);
    EXPECT_EQ(os.tray().icons().size(), 1u);
    EXPECT_TRUE(os.IsWindow(frame));

    // An ending copy withdraws its window.
    Frame()->DestroyWindow();
    EXPECT_EQ(machine.publishedWindow(kInstanceName, os.logon), 0u);
}

// With a sheet open, the request brings that sheet forward and opens no second one; so does a
// later start while the sheet opened at start-up is still showing, before the frame is the
// main window.
TEST_F(InstanceTest, LaterStartBringsTheOpenSheetForward) {
    for (bool atStartUp : {false, true}) {
        SCOPED_TRACE(atStartUp ? "sheet shown at start-up" : "sheet from the command menu");
        SimMachine box;
        SimPlatform first(box);
        first.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        StoreProfile(first);
        first.registry().setDword(kProfileKey, "AutoPropertyRun", atStartUp ? 1 : 0);
        CPinlatch20App firstApp;
        int exitCode = -1;
        bool broughtForward = false;
        first.user().onSheet([&](SimSheet& s) {
            EXPECT_EQ(first.foregroundWindow(), s.window());
            SimPlatform editor(box); // the user turns to another program
            EXPECT_EQ(box.foregroundProcess(), &editor);
            {
                SimPlatform later(box);
                CPinlatch20App second;
                exitCode = second.Start(later);
                EXPECT_TRUE(later.windows().empty());
            }
            firstApp.Attach(first);
            first.pump();
            broughtForward =
                box.foregroundProcess() == &first && first.foregroundWindow() == s.window();
            s.cancel();
        });
        firstApp.Attach(first);
        if (atStartUp) {
            ASSERT_TRUE(firstApp.InitInstance());
        } else {
            ASSERT_TRUE(firstApp.InitInstance());
            first.user().pickMenuItem(ID_APP_PROPERTY);
            first.tray().rightClick();
        }
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(broughtForward);
        EXPECT_EQ(first.user().sheets().size(), 1u);
        EXPECT_EQ(first.tray().icons().size(), 1u);
        firstApp.m_pMainWnd->DestroyWindow();
        firstApp.ExitInstance();
    }
    app.Attach(os);
}

// The rule guards one profile: a portable copy (qmoor.ini beside it) runs beside the
// installed one, and beside a portable copy in another folder; a second start of the same
// portable copy, by another spelling of its path too, hands over.
TEST_F(InstanceTest, EachProfileFileHasItsOwnRunningCopy) {
    ASSERT_TRUE(StartFirst());
    auto startPortable = [&](SimPlatform& p, const std::string& folder) {
        p.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        p.moduleFileName = folder + "\\qmoor.exe";
        p.files().put(folder + "\\qmoor.ini", "");
    };
    SimPlatform stick(machine);
    startPortable(stick, "E:\\Quillmoor");
    CPinlatch20App stickApp;
    stickApp.Attach(stick);
    ASSERT_TRUE(stickApp.InitInstance()); // beside the installed copy
    EXPECT_EQ(stick.tray().icons().size(), 1u);

    SimPlatform other(machine);
    startPortable(other, "D:\\Tools\\Quillmoor");
    CPinlatch20App otherApp;
    otherApp.Attach(other);
    ASSERT_TRUE(otherApp.InitInstance()); // beside the first portable copy
    EXPECT_EQ(other.tray().icons().size(), 1u);

    SimPlatform again(machine);
    startPortable(again, "e:\\QUILLMOOR");
    {
        CPinlatch20App second;
        EXPECT_EQ(second.Start(again), 0);
    }
    EXPECT_TRUE(again.windows().empty());
    stick.user().onSheet([](SimSheet& s) { s.cancel(); });
    stickApp.Attach(stick);
    stick.pump();
    EXPECT_EQ(stick.user().sheets().size(), 1u); // the request reached the copy of that folder
    EXPECT_TRUE(os.user().sheets().empty());
    EXPECT_TRUE(other.user().sheets().empty());

    for (auto* a : {&stickApp, &otherApp}) {
        a->Attach(a == &stickApp ? stick : other);
        a->m_pMainWnd->DestroyWindow();
        a->ExitInstance();
    }
    app.Attach(os);
}

// A portable copy's claim names its profile by its place as the file system knows it: a start
// through another spelling of the same folder hands over, however the system tells that the
// spellings meet (the folder's id, else the path it resolves the folder to). With neither, the
// path's text, folded as Windows compares file names, still joins the capitals of one folder.
TEST_F(InstanceTest, PortableCopyIsKnownByItsProfilesPlaceNotBySpelling) {
    enum class Query { FolderId, ResolvedPath, Text };
    const std::string home = "C:\\Users\\Zoë\\Quillmoor";
    const std::string capitals = "C:\\USERS\\ZOË\\QUILLMOOR";
    const std::string wine = "Z:\\home\\zoe\\.wine\\drive_c\\users\\zoë\\Quillmoor";
    const std::string subst = "S:\\Quillmoor";
    const std::string share = "\\\\localhost\\C$\\Users\\Zoë\\quillmoor";
    const std::string another = "C:\\Users\\Zoë\\Quillmoor 2";
    const struct {
        Query query;
        std::string folder;
        bool handsOver;
    } cases[] = {
        {Query::FolderId, capitals, true},
        {Query::FolderId, wine, true},
        {Query::FolderId, subst, true},
        {Query::FolderId, share, true},
        {Query::FolderId, another, false},
        {Query::ResolvedPath, capitals, true},
        {Query::ResolvedPath, wine, true},
        {Query::ResolvedPath, share, true},
        {Query::ResolvedPath, another, false},
        {Query::Text, capitals, true},
        {Query::Text, wine, false}, // the text alone cannot see a link
        {Query::Text, another, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " by " + std::to_string(static_cast<int>(c.query)));
        SimMachine box;
        qm::sim::SimFiles& disk = box.files();
        disk.link("Z:\\home\\zoe\\.wine\\drive_c", "C:");
        disk.link("S:", "C:\\Users\\Zoë");
        disk.link("\\\\localhost\\C$", "C:");
        disk.put(home + "\\qmoor.ini", "Count=0\r\n");
        disk.put(another + "\\qmoor.ini", "Count=0\r\n");
        disk.noFileIds = c.query != Query::FolderId;
        disk.noFinalPaths = c.query == Query::Text;

        SimPlatform first(box);
        first.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        first.moduleFileName = home + "\\qmoor.exe";
        CPinlatch20App firstApp;
        firstApp.Attach(first);
        ASSERT_TRUE(firstApp.InitInstance());

        SimPlatform later(box);
        later.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        later.moduleFileName = c.folder + "\\qmoor.exe";
        CPinlatch20App second;
        if (c.handsOver) {
            EXPECT_EQ(second.Start(later), 0);
            EXPECT_TRUE(later.windows().empty());
            first.user().onSheet([](SimSheet& s) { s.cancel(); });
            firstApp.Attach(first);
            first.pump();
            EXPECT_EQ(first.user().sheets().size(), 1u); // the running copy came forward
        } else {
            second.Attach(later);
            EXPECT_TRUE(second.InitInstance());
            EXPECT_EQ(later.tray().icons().size(), 1u);
            second.m_pMainWnd->DestroyWindow();
            second.ExitInstance();
            firstApp.Attach(first);
            first.pump();
            EXPECT_TRUE(first.user().sheets().empty());
        }
        firstApp.m_pMainWnd->DestroyWindow();
        firstApp.ExitInstance();
    }
    app.Attach(os);
}

// A copy of another user, or in another log-on session, has a name of its own: both run,
// each with its icon, and neither hears of the other.
TEST_F(InstanceTest, OtherUsersAndSessionsRunTheirOwnCopy) {
    ASSERT_TRUE(StartFirst());
    const std::size_t queued = os.queued();
    const SimLogon logons[] = {
        {kOtherUser, 1},    // run as another user in this session
        {os.logon.user, 2}, // the same user in a second log-on (a remote desktop)
        {kOtherUser, 2},    // fast user switching
    };
    for (const SimLogon& logon : logons) {
        SCOPED_TRACE(logon.user + " in session " + std::to_string(logon.session));
        SimPlatform other(machine, logon);
        other.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        {
            CPinlatch20App second;
            second.Attach(other);
            EXPECT_TRUE(second.InitInstance());
            EXPECT_EQ(other.tray().icons().size(), 1u);
            EXPECT_EQ(machine.publishedWindow(kInstanceName, logon), second.m_pMainWnd->m_hWnd);
            second.m_pMainWnd->DestroyWindow();
            second.ExitInstance();
        }
        app.Attach(os);
        EXPECT_EQ(os.queued(), queued); // no request reached the first copy
        EXPECT_EQ(machine.publishedWindow(kInstanceName, os.logon), Frame()->m_hWnd);
    }
}

// A name that someone else took first keeps no copy of ours from starting, and our request
// never goes to the window it names; one copy per log-on is then not kept.
TEST_F(InstanceTest, NameSquattedByAnotherUser) {
    SimPlatform attacker(machine, {kOtherUser, 1});
    const qm::WinId bait =
        attacker.newWindow(qm::sim::SimRole::Frame, 0, WS_POPUP, "bait", nullptr);
    machine.squat(kInstanceName, os.logon, kOtherUser, bait);
    ASSERT_TRUE(StartFirst());
    EXPECT_EQ(os.tray().icons().size(), 1u);
    const std::size_t queued = os.queued();

    SimPlatform later(machine);
    later.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
    {
        CPinlatch20App second;
        second.Attach(later);
        EXPECT_TRUE(second.InitInstance());
        EXPECT_EQ(later.tray().icons().size(), 1u);
        second.m_pMainWnd->DestroyWindow();
        second.ExitInstance();
    }
    app.Attach(os);
    EXPECT_EQ(attacker.queued(), 0u);
    EXPECT_EQ(os.queued(), queued);
    EXPECT_EQ(machine.publishedWindow(kInstanceName, os.logon), bait); // untouched
}

// A request that comes while a tray menu is open closes the menu first: a sheet opened inside
// the menu's loop would stand beside a menu that stays up. The sheet opens after the loop.
TEST_F(InstanceTest, RequestWhileAMenuIsOpenClosesTheMenuFirst) {
    ASSERT_TRUE(StartFirst());
    const qm::WinId frame = Frame()->m_hWnd;
    bool cancelled = false;
    os.user().onMenu([&](const qm::sim::SimShownMenu&) {
        os.clearMessageLog();
        SimPlatform later(machine);
        EXPECT_EQ(StartToTheEnd(later), 0);
        os.pump(); // the menu's loop delivers the request
        for (const qm::sim::SimMessage& m : os.messageLog())
            cancelled = cancelled || (m.win == frame && m.msg == WM_CANCELMODE);
        EXPECT_TRUE(os.user().sheets().empty());
        return 0u; // the menu closes with no choice
    });
    os.tray().rightClick();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(os.user().sheets().empty());
    os.user().onSheet([](SimSheet& s) { s.cancel(); });
    os.advance(100);
    EXPECT_EQ(os.user().sheets().size(), 1u);
}

// `qmoor.exe /menu` while a copy runs: the later start ends with 0 and shows nothing; the
// running copy shows its item menu at the pointer, in front with the foreground right that the
// later start passed on, and no sheet. With an empty list it is the command menu, as for a left
// click on the icon.
TEST_F(InstanceTest, MenuSwitchShowsTheRunningCopysItemMenuAtThePointer) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "one entry");
        SimMachine box;
        SimPlatform first(box);
        first.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        StoreProfile(first);
        if (empty)
            first.registry().setDword(kProfileKey, "Count", 0);
        first.cursorX = 700;
        first.cursorY = 300;
        CPinlatch20App firstApp;
        firstApp.Attach(first);
        ASSERT_TRUE(firstApp.InitInstance());
        const qm::WinId frame = firstApp.m_pMainWnd->m_hWnd;
        {
            SimPlatform editor(box); // the user works in another program
            SimPlatform later(box);
            later.user().setUnscriptedHandler(
                [](const std::string& what) { ADD_FAILURE() << what; });
            later.commandLineArgs = {"/menu"};
            CPinlatch20App second;
            EXPECT_EQ(second.Start(later), 0);
            EXPECT_TRUE(later.windows().empty());
            EXPECT_TRUE(later.user().shownMenus().empty());
        }
        firstApp.Attach(first);
        EXPECT_TRUE(first.user().shownMenus().empty()); // the request waits in the queue
        bool inFront = false;
        first.user().onMenu([&](const qm::sim::SimShownMenu&) {
            inFront = box.foregroundProcess() == &first && first.foregroundWindow() == frame;
            return 0u;
        });
        first.pump();
        ASSERT_EQ(first.user().shownMenus().size(), 1u);
        const qm::sim::SimShownMenu& menu = first.user().shownMenus()[0];
        EXPECT_TRUE(inFront);
        EXPECT_EQ(menu.owner, frame);
        EXPECT_EQ(menu.x, 700);
        EXPECT_EQ(menu.y, 300);
        ASSERT_FALSE(menu.items.empty());
        EXPECT_EQ(menu.items[0].id, empty ? ID_APP_ABOUT : ID_ENTRY_FIRST);
        EXPECT_EQ(menu.items.size(), empty ? 3u : 1u);
        EXPECT_TRUE(first.user().sheets().empty());
        firstApp.m_pMainWnd->DestroyWindow();
        firstApp.ExitInstance();
    }
    app.Attach(os);
}

// Only the switch's name, after one / or -, in either case, makes the request for the menu;
// the other arguments beside it change nothing, and every other command line comes forward as
// before, as does any other value of the request (a later version's).
TEST_F(InstanceTest, MenuSwitchSpellings) {
    ASSERT_TRUE(StartFirst());
    const struct {
        std::vector<std::string> args;
        bool menu;
    } cases[] = {
        {{"/menu"}, true},
        {{"/MENU"}, true},
        {{"-Menu"}, true},
        {{"-mEnU"}, true},
        {{"C:\\notes.txt", "/x", "-menu"}, true},
        {{"/menu", "/settings"}, true},
        {{}, false},
        {{"/menus"}, false},
        {{"menu"}, false},
        {{"//menu"}, false},
        {{"/menu=1"}, false},
        {{"--menu"}, false},
        {{"/men"}, false},
        {{"/"}, false},
        {{"/ｍｅｎｕ"}, false},
        {{"/menu "}, false},
        {{"C:\\notes.txt"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += "[" + a + "]";
        SCOPED_TRACE(line);
        SimPlatform later(machine);
        later.commandLineArgs = c.args;
        EXPECT_EQ(StartToTheEnd(later), 0);
        const std::size_t menus = os.user().shownMenus().size();
        const std::size_t sheets = os.user().sheets().size();
        if (c.menu)
            os.user().onMenu([](const qm::sim::SimShownMenu&) { return 0u; });
        else
            os.user().onSheet([](SimSheet& s) { s.cancel(); });
        os.pump();
        EXPECT_EQ(os.user().shownMenus().size(), menus + (c.menu ? 1 : 0));
        EXPECT_EQ(os.user().sheets().size(), sheets + (c.menu ? 0 : 1));
    }
    const std::size_t menus = os.user().shownMenus().size();
    const std::size_t sheets = os.user().sheets().size();
    os.user().onSheet([](SimSheet& s) { s.cancel(); });
    Frame()->PostMessage(RegisterWindowMessage(kComeForwardMessage), 2);
    os.pump();
    EXPECT_EQ(os.user().shownMenus().size(), menus);
    EXPECT_EQ(os.user().sheets().size(), sheets + 1);
}

// With no copy running, a start with /menu starts as usual and shows the item menu once its
// icon is up: not during the start, and not while the shell still refuses the icon.
TEST_F(InstanceTest, MenuSwitchOnTheFirstStartWaitsForTheIcon) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the shell refuses the icon for a while" : "the icon added");
        SimMachine box;
        SimPlatform first(box);
        first.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        StoreProfile(first);
        first.commandLineArgs = {"-MENU"};
        first.tray().refuseAdd(refused);
        bool iconUp = false, inFront = false;
        CPinlatch20App firstApp;
        first.user().onMenu([&](const qm::sim::SimShownMenu&) {
            iconUp = first.tray().icons().size() == 1;
            inFront = box.foregroundProcess() == &first &&
                      first.foregroundWindow() == firstApp.m_pMainWnd->m_hWnd;
            return 0u;
        });
        firstApp.Attach(first);
        ASSERT_TRUE(firstApp.InitInstance());
        EXPECT_TRUE(first.user().shownMenus().empty());
        first.pump();
        if (refused) {
            first.advance(3000); // two more tries refused
            EXPECT_TRUE(first.user().shownMenus().empty());
            first.tray().refuseAdd(false);
            first.advance(1500); // the next try is taken
        }
        ASSERT_EQ(first.user().shownMenus().size(), 1u);
        EXPECT_TRUE(iconUp);
        EXPECT_TRUE(inFront);
        EXPECT_EQ(first.user().shownMenus()[0].items[0].id, ID_ENTRY_FIRST);
        first.advance(5000);
        EXPECT_EQ(first.user().shownMenus().size(), 1u); // once
        EXPECT_TRUE(first.user().sheets().empty());
        firstApp.m_pMainWnd->DestroyWindow();
        firstApp.ExitInstance();
    }
    app.Attach(os);
}

// A request for the menu while a tray menu is open closes that menu, then opens the item menu;
// while the sheet opened at start-up still runs (the view not yet active) it brings the sheet
// forward instead.
TEST_F(InstanceTest, MenuSwitchWhileAMenuOrTheStartUpSheetIsOpen) {
    ASSERT_TRUE(StartFirst());
    os.user().onMenu([&](const qm::sim::SimShownMenu&) {
        SimPlatform later(machine);
        later.commandLineArgs = {"/menu"};
        EXPECT_EQ(StartToTheEnd(later), 0);
        os.pump(); // the menu's loop delivers the request, which ends the menu
        return 0u;
    });
    os.tray().rightClick();
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    EXPECT_EQ(os.user().shownMenus()[0].items[0].id, ID_APP_ABOUT);
    os.user().onMenu([](const qm::sim::SimShownMenu&) { return 0u; });
    os.advance(100);
    ASSERT_EQ(os.user().shownMenus().size(), 2u);
    EXPECT_EQ(os.user().shownMenus()[1].items[0].id, ID_ENTRY_FIRST);
    EXPECT_TRUE(os.user().sheets().empty());

    SimMachine box;
    SimPlatform first(box);
    first.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
    StoreProfile(first);
    first.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    CPinlatch20App firstApp;
    bool broughtForward = false;
    first.user().onSheet([&](SimSheet& s) {
        SimPlatform editor(box);
        {
            SimPlatform later(box);
            later.commandLineArgs = {"/menu"};
            CPinlatch20App second;
            EXPECT_EQ(second.Start(later), 0);
        }
        firstApp.Attach(first);
        first.pump();
        broughtForward =
            box.foregroundProcess() == &first && first.foregroundWindow() == s.window();
        s.cancel();
    });
    firstApp.Attach(first);
    ASSERT_TRUE(firstApp.InitInstance());
    EXPECT_TRUE(broughtForward);
    EXPECT_TRUE(first.user().shownMenus().empty());
    firstApp.m_pMainWnd->DestroyWindow();
    firstApp.ExitInstance();
    app.Attach(os);
}

// The name goes with the process that held it: the next start is the first copy again.
TEST_F(InstanceTest, NameIsFreeOnceTheCopyHasEnded) {
    {
        SimPlatform earlier(machine);
        CPinlatch20App earlierApp;
        earlierApp.Attach(earlier);
        ASSERT_TRUE(earlierApp.InitInstance());
        earlierApp.m_pMainWnd->DestroyWindow();
        earlierApp.ExitInstance();
    }
    EXPECT_FALSE(machine.objectExists(kInstanceName, os.logon));
    ASSERT_TRUE(StartFirst());
    EXPECT_EQ(os.tray().icons().size(), 1u);
}

// An elevated copy hears a later start that is not elevated: it lets that one message through.
TEST_F(InstanceTest, ElevatedCopyHearsAnUnelevatedStart) {
    os.elevated = true;
    ASSERT_TRUE(StartFirst());
    EXPECT_TRUE(os.shellMessagePasses(Frame()->m_hWnd, RegisterWindowMessage(kComeForwardMessage)));
    const std::size_t queued = os.queued();
    SimPlatform later(machine);
    EXPECT_EQ(StartToTheEnd(later), 0);
    EXPECT_EQ(os.queued(), queued + 1);
    os.user().onSheet([](SimSheet& s) { s.cancel(); });
    os.pump();
    EXPECT_EQ(os.user().sheets().size(), 1u);
}

// The settings command while the sheet is open brings that sheet to the front, as the request
// does, and opens no second one.
TEST_F(AppTest, SettingsCommandBringsTheOpenSheetForward) {
    ASSERT_TRUE(Start());
    os.user().onSheet([&](SimSheet& s) {
        ASSERT_TRUE(os.SetForegroundWindow(Frame()->m_hWnd));
        os.user().pickMenuItem(ID_APP_PROPERTY);
        os.tray().rightClick();
        EXPECT_EQ(os.foregroundWindow(), s.window());
        s.cancel();
    });
    Command(ID_APP_PROPERTY);
    EXPECT_EQ(os.user().sheets().size(), 1u);
    // Closed, the command opens a sheet again.
    os.user().onSheet([](SimSheet& s) { s.cancel(); });
    Command(ID_APP_PROPERTY);
    EXPECT_EQ(os.user().sheets().size(), 2u);
}

} // namespace
