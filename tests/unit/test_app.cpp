// Start-up, the autostart value, the hidden frame, the About box and exit.
#include "AppFixture.h"

#include "app/Doc.h"
#include "platform/Utf.h"

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;

namespace {

using qm::sim::kStartupApprovedKey;

// The registry type number of a binary value, used when the start-up mark is stored and when it is
// compared.
constexpr unsigned kRegBinary = 3;

// A value's text as stored, every unit including zeros, or "<absent>".
std::string Stored(const qm::sim::SimPlatform& os, RegRoot root = RegRoot::CurrentUser) {
    // The cast is there because registry() is called on a const platform; the value is just read.
    auto v = const_cast<qm::sim::SimPlatform&>(os).registry().value(root, kRunKey, "Quillmoor");
    if (!v)
        return "<absent>";
    std::u16string units;
    // Joins two bytes into one UTF-16 unit, low byte first, so 43 00 becomes "C". The casts to
    // unsigned char keep a byte above 7F from being sign-extended into the high half. An odd last
    // byte is left out.
    for (size_t i = 0; i + 1 < v->data.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(v->data[i]) |
                                              static_cast<unsigned char>(v->data[i + 1]) << 8));
    return qm::Utf16ToUtf8(units);
}

// Starts a program on `os` and ends it again, as far as InitInstance takes it.
void StartAndEnd(qm::sim::SimPlatform& os) {
    // The platform outlives the program, so the caller can look at the registry afterwards. A
    // failed ASSERT here leaves this helper and not the calling test, whose own checks still run.
    CPinlatch20App other;
    other.Attach(os);
    ASSERT_TRUE(other.InitInstance());
    ASSERT_NE(other.m_pMainWnd, nullptr);
    other.m_pMainWnd->DestroyWindow();
    other.ExitInstance();
}

// Checks the state right after start-up, before a message is pumped: the window the platform
// recorded, then the document and view classes behind it.
TEST_F(AppTest, StartCreatesHiddenCaptionOnlyFrameWithDocumentAndView) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    ASSERT_NE(View(), nullptr);
    EXPECT_STREQ(app.m_pszAppName, "Quillmoor");
    EXPECT_EQ(app.m_nCmdShow, SW_HIDE);

    const qm::sim::SimWindow* frame = os.window(Frame()->m_hWnd);
    EXPECT_EQ(frame->text, "Quillmoor");
    EXPECT_EQ(frame->style, WS_CAPTION);
    // Looks at the window's whole life, so a frame that was shown for a moment and hidden again
    // fails too.
    EXPECT_FALSE(frame->everVisible);
    EXPECT_EQ(frame->menuId, static_cast<unsigned>(IDR_MAINFRAME));
    EXPECT_EQ(os.window(ViewWindow())->parent, Frame()->m_hWnd);

    EXPECT_STREQ(Frame()->GetRuntimeClass()->m_lpszClassName, "CMainFrame");
    EXPECT_STREQ(View()->GetRuntimeClass()->m_lpszClassName, "CPinlatch20View");
    CDocument* doc = View()->GetDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->GetRuntimeClass()->m_lpszClassName, "CPinlatch20Doc");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(os.user().dialogs().size(), 0u); // nothing but the tray icon appears
}

// The frame comes forward for every tray menu, as a popup menu needs its owner in front, and
// the About box and the settings sheet take the front from it; all the while it keeps its menu
// bar, and since it is never shown, its caption and menu bar are never drawn (on Wine 8,
// drawing them on the hidden frame cost the first menu 1 MB).
TEST_F(AppTest, HiddenFrameComesForwardForItsMenusWithoutDrawingItsCaptionOrMenuBar) {
    qm::sim::SimMachine machine;
    qm::sim::SimPlatform desk{machine};
    desk.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
    CPinlatch20App other;
    other.Attach(desk);
    ASSERT_TRUE(other.InitInstance());
    const qm::WinId frame = other.m_pMainWnd->m_hWnd;
    // A menu, then one for the About box, one for the settings sheet and a last one.
    desk.user().dismissMenu();
    desk.tray().rightClick();
    desk.user().onDialog(IDD_ABOUTBOX, [](qm::sim::SimDialog& d) { d.press(IDOK); });
    desk.user().pickMenuItem(ID_APP_ABOUT);
    desk.tray().rightClick();
    desk.user().onSheet([](qm::sim::SimSheet& sheet) { sheet.cancel(); });
    desk.user().pickMenuItem(ID_APP_PROPERTY);
    desk.tray().rightClick();
    desk.user().dismissMenu();
    desk.tray().rightClick();
    desk.pump();
    ASSERT_EQ(desk.user().shownMenus().size(), 4u);
    EXPECT_EQ(desk.user().dialogs().size(), 1u);
    EXPECT_EQ(desk.user().sheets().size(), 1u);
    int activated = 0, deactivated = 0;
    for (const qm::sim::SimMessage& m : desk.messageLog())
        if (m.win == frame && m.msg == WM_NCACTIVATE)
            ++(m.w ? activated : deactivated);
    EXPECT_EQ(activated, 3) << "at the first menu and at each after a box or sheet";
    EXPECT_EQ(deactivated, 2) << "for the About box and the sheet";
    const qm::sim::SimWindow* w = desk.window(frame);
    EXPECT_EQ(w->nonClientPaints, 0);
    EXPECT_EQ(w->menuId, static_cast<unsigned>(IDR_MAINFRAME));
    EXPECT_EQ(w->style, WS_CAPTION);
    EXPECT_FALSE(w->everVisible);
    other.m_pMainWnd->DestroyWindow();
    other.ExitInstance();
}

TEST_F(AppTest, AutostartValueIsTheUsersAndNamesTheRunningProgramWhateverTheWorkingFolder) {
    struct Case {
        std::string module, expected;
    };
    // 3 + 300 + 10 = 313 characters, longer than the classic MAX_PATH of 260, so a path cut to
    // such a buffer would show up in the stored value.
    const std::string longDir = "C:\\" + std::string(300, 'd');
    // The expected value is quoted exactly where the path holds a space. Letters beyond ASCII do
    // not cause quotes by themselves, as the fourth case shows against the last two.
    const Case cases[] = {
        {"C:\\Tools\\qmoor.exe", "C:\\Tools\\qmoor.exe"},
        {"C:\\Program Files\\Quillmoor\\qmoor.exe", "\"C:\\Program Files\\Quillmoor\\qmoor.exe\""},
        {longDir + "\\qmoor.exe", longDir + "\\qmoor.exe"},
        {"C:\\ソフト\\表計算\\qmoor.exe", "C:\\ソフト\\表計算\\qmoor.exe"},
        {"C:\\Users\\Zoë Müller\\qmoor.exe", "\"C:\\Users\\Zoë Müller\\qmoor.exe\""},
        {"C:\\Zoë 表\\qmoor.exe", "\"C:\\Zoë 表\\qmoor.exe\""},
    };
    // With administrator rights too, the machine-wide key is never written.
    for (bool elevated : {false, true}) {
        for (const Case& c : cases) {
            // Each of the 12 combinations gets its own platform, so no value from an earlier start
            // can satisfy a later check.
            qm::sim::SimPlatform fresh;
            fresh.elevated = elevated;
            fresh.moduleFileName = c.module;
            // A folder other than the program's, so a value built from the working folder would
            // not match.
            fresh.currentDirectory = "C:\\Other";
            StartAndEnd(fresh);
            auto v = fresh.registry().value(RegRoot::CurrentUser, kRunKey, "Quillmoor");
            ASSERT_TRUE(v) << c.module;
            EXPECT_EQ(v->type, REG_SZ);
            // The stored length counts the terminating zero.
            EXPECT_EQ(Stored(fresh), c.expected + std::string(1, '\0')) << c.module;
            EXPECT_FALSE(fresh.registry().keyExists(kRunKey, RegRoot::LocalMachine)) << c.module;
        }
    }
}

TEST_F(AppTest, AutostartValueIsRewrittenAtEveryStartAndItsStartupSwitchIsLeftAlone) {
    // Explorer's mark for a value turned off in Task Manager: 3, then the time it was turned
    // off. It must come through every start as it was, with nothing added beside it.
    const std::string disabled("\x03\0\0\0\x10\x20\x30\x40\x50\x60\x70\x01", 12);
    // The mark sits under the same value name as the autostart entry but in another key, which is
    // how the checks below can tell a rewritten entry from an untouched mark.
    os.registry().setValue(RegRoot::CurrentUser, kStartupApprovedKey, "Quillmoor",
                           {kRegBinary, disabled});
    // A stale path shows that the value is replaced and not merely created when absent. The
    // neighbour "Other" shows that the rest of the key is kept.
    os.registry().setString(kRunKey, "Quillmoor", "C:\\Old\\qmoor.exe");
    os.registry().setString(kRunKey, "Other", "C:\\Other\\other.exe");
    os.moduleFileName = "C:\\Tools\\qmoor.exe";
    ASSERT_TRUE(Start());
    EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0');
    EXPECT_EQ(os.registry().string(kRunKey, "Other"), "C:\\Other\\other.exe");
    auto mark = os.registry().value(RegRoot::CurrentUser, kStartupApprovedKey, "Quillmoor");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->type, kRegBinary);
    EXPECT_EQ(mark->data, disabled);
    EXPECT_EQ(os.registry().valueNames(kStartupApprovedKey), std::vector<std::string>{"Quillmoor"});
    EXPECT_FALSE(os.registry().keyExists(kStartupApprovedKey, RegRoot::LocalMachine));
}

// The value is written once the icon has been asked for, and before a start-up sheet opens:
// however long the sheet stays open, or if the program is ended from it, the value is there.
TEST_F(AppTest, AutostartValueIsThereWhileTheStartUpSheetIsOpen) {
    os.moduleFileName = "C:\\Tools\\qmoor.exe";
    os.registry().setDword(kProfileKey, "AutoPropertyRun", 1);
    // The checks inside the script run only if the sheet opens. Without this flag a start that
    // opened no sheet would pass unnoticed.
    bool sheetOpened = false;
    os.user().onSheet([&](qm::sim::SimSheet& s) {
        sheetOpened = true;
        EXPECT_EQ(os.tray().icons().size(), 1u);
        EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0');
        // The sheet opens inside InitInstance, so it has to be closed here for Start to return.
        s.cancel();
    });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(sheetOpened);
    EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0');
}

// The installer's machine-wide value already starts the program it names at every log-on: a
// start of that same file, however the value spells it, writes no value of the user's and
// takes away one that names it, so that it starts once. A start of any other file writes its
// own, as without the machine-wide value.
TEST_F(AppTest, NoUserAutostartValueForTheFileTheMachineWideValueStarts) {
    const std::string installed = "C:\\Program Files\\Quillmoor\\qmoor.exe";
    const std::string unicode = "C:\\Zoë Ölund\\Ярлык\\qmoor.exe";
    const std::string ours = "\"" + installed + "\"";
    struct Case {
        const char* what;
        std::string module, machine, userBefore, userAfter; // "" for none
    };
    // Read each row as machine-wide value, user's value before, user's value after. Quotes and
    // letter case make no difference, also for letters such as Ö and Я. A blank inside the quotes,
    // a folder alone, or e in place of ë names something else, and then the user's value is
    // written. A user's value for another copy stays when the machine-wide one already starts this
    // file.
    const Case cases[] = {
        {"quoted", installed, ours, "", ""},
        {"unquoted", installed, installed, "", ""},
        {"in other case", installed, "\"c:\\PROGRAM FILES\\quillmoor\\QMOOR.EXE\"", "", ""},
        {"in other case, beyond ASCII", unicode, "\"C:\\ZOË öLUND\\яРЛЫК\\QMOOR.exe\"", "", ""},
        {"with the user's value naming it too", installed, ours, ours, ""},
        {"with the user's value naming it in other case", installed, ours,
         "C:\\program files\\quillmoor\\qmoor.exe", ""},
        {"with the user's value naming another copy", installed, ours, "C:\\Tools\\qmoor.exe",
         "C:\\Tools\\qmoor.exe"},
        {"naming another file", installed, "\"C:\\Program Files\\Quillmoor\\qmoor2.exe\"",
         "C:\\Tools\\qmoor.exe", ours},
        {"naming another folder", installed, "\"C:\\Tools\\qmoor.exe\"", "", ours},
        {"naming its folder only", installed, "\"C:\\Program Files\\Quillmoor\"", "", ours},
        {"naming it with a blank added", installed, "\"" + installed + " \"", "", ours},
        {"naming another letter beyond ASCII", unicode, "\"C:\\Zoe Ölund\\Ярлык\\qmoor.exe\"", "",
         "\"" + unicode + "\""},
    };
    for (const Case& c : cases) {
        qm::sim::SimPlatform fresh;
        fresh.moduleFileName = c.module;
        fresh.registry().setString(kRunKey, "Quillmoor", c.machine, RegRoot::LocalMachine);
        // An empty string in the table means the value is not created at all, so the start meets
        // an absent value and not an empty one.
        if (!c.userBefore.empty())
            fresh.registry().setString(kRunKey, "Quillmoor", c.userBefore);
        StartAndEnd(fresh);
        // An absent value reads as "" here, matching how the table writes none.
        EXPECT_EQ(fresh.registry().string(kRunKey, "Quillmoor").value_or(""), c.userAfter)
            << c.what;
        // The machine-wide value must come through unit for unit, its terminating zero included.
        EXPECT_EQ(Stored(fresh, RegRoot::LocalMachine), c.machine + '\0') << c.what;
        // Each registry key opened on the way has to be closed again, whichever branch the start
        // took.
        EXPECT_EQ(fresh.registry().openKeys(), 0u) << c.what;
    }
}

// Each fault hits a different step of the autostart work. In all four the start must succeed with
// its main window, show no message box and leave no key open; what differs is the value left
// behind.
TEST_F(AppTest, AutostartFailureIsSilentAndStartUpGoesOn) {
    enum Fault { UserKeyRefused, UserWriteRefused, MachineKeyUnreadable, UserDeleteRefused };
    for (Fault fault :
         {UserKeyRefused, UserWriteRefused, MachineKeyUnreadable, UserDeleteRefused}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        fresh.moduleFileName = "C:\\Tools\\qmoor.exe";
        // Holds for the two faults that stop the user's value from being written; the other two
        // cases replace it.
        std::string expected = "<absent>";
        switch (fault) {
        case UserKeyRefused:
            fresh.registry().failCreate(RegRoot::CurrentUser, "SOFTWARE\\Microsoft",
                                        ERROR_ACCESS_DENIED);
            break;
        case UserWriteRefused:
            fresh.registry().failWrites(RegRoot::CurrentUser, kRunKey, ERROR_ACCESS_DENIED);
            break;
        case MachineKeyUnreadable:
            // Taken as no machine-wide value: the user's own is written.
            fresh.registry().setString(kRunKey, "Quillmoor", "C:\\Tools\\qmoor.exe",
                                       RegRoot::LocalMachine);
            // Armed after the machine-wide value is stored. That value names this very program, so
            // if it could be read, no user's value would be written; finding one proves that the
            // failed read counted as none.
            fresh.registry().failCreate(RegRoot::LocalMachine, "SOFTWARE", ERROR_ACCESS_DENIED);
            expected = std::string("C:\\Tools\\qmoor.exe") + '\0';
            break;
        case UserDeleteRefused:
            // Both values name this program, so the start tries to remove the user's one. The
            // refused write covers the removal, and the value is expected to remain.
            fresh.registry().setString(kRunKey, "Quillmoor", "C:\\Tools\\qmoor.exe",
                                       RegRoot::LocalMachine);
            fresh.registry().setString(kRunKey, "Quillmoor", "C:\\Tools\\qmoor.exe");
            fresh.registry().failWrites(RegRoot::CurrentUser, kRunKey, ERROR_ACCESS_DENIED);
            expected = std::string("C:\\Tools\\qmoor.exe") + '\0';
            break;
        }
        CPinlatch20App other;
        other.Attach(fresh);
        EXPECT_TRUE(other.InitInstance()) << fault;
        EXPECT_NE(other.m_pMainWnd, nullptr) << fault;
        EXPECT_EQ(Stored(fresh), expected) << fault;
        EXPECT_TRUE(fresh.user().messageBoxes().empty()) << fault;
        EXPECT_EQ(fresh.registry().openKeys(), 0u) << fault;
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

// Runs twice on separate platforms: the menu's command posted to the frame, then Ctrl+E pressed in
// the view. Both must lead through the message loop to the same end.
TEST_F(AppTest, ExitCommandAndCtrlEEndTheProgram) {
    for (bool viaKey : {false, true}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
        // The window ids are noted now because the main window pointer is null once the loop has
        // ended, while the platform can still be asked whether the ids exist.
        const qm::WinId frame = other.m_pMainWnd->m_hWnd;
        const qm::WinId view = dynamic_cast<CFrameWnd*>(other.m_pMainWnd)->GetActiveView()->m_hWnd;
        if (viaKey)
            EXPECT_TRUE(fresh.pressKey(view, 'E', true));
        else
            other.m_pMainWnd->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        EXPECT_EQ(fresh.RunMessageLoop(), 0);
        EXPECT_FALSE(fresh.IsWindow(frame));
        EXPECT_FALSE(fresh.IsWindow(view));
        EXPECT_EQ(other.m_pMainWnd, nullptr);
        EXPECT_TRUE(fresh.user().messageBoxes().empty()); // nothing asks to save
        other.ExitInstance();
    }
}

TEST_F(AppTest, OtherKeysDoNotEndTheProgram) {
    ASSERT_TRUE(Start());
    // Each key differs from Ctrl+E in one part: E without Ctrl, then Ctrl with another letter.
    // Neither may be reported as handled.
    EXPECT_FALSE(os.pressKey(ViewWindow(), 'E', false));
    EXPECT_FALSE(os.pressKey(ViewWindow(), 'X', true));
    // Delivers whatever a key might have posted, so that an exit on its way would show in the next
    // check.
    os.pump();
    EXPECT_NE(app.m_pMainWnd, nullptr);
}

TEST_F(AppTest, AboutCommandShowsTheAboutBoxAndChangesNothing) {
    ASSERT_TRUE(Start());
    std::string version;
    // The script has to be in place before the command, since the box opens while Command pumps
    // the queue and is closed from within the script.
    os.user().onDialog(IDD_ABOUTBOX, [&](qm::sim::SimDialog& d) {
        // The version text is the template's second control. at() throws if the template has
        // fewer.
        version = d.dialogTemplate()->controls.at(1).text;
        d.press(IDOK);
    });
    // Compares the names of the profile's values, so a value added or removed by the About box
    // would be noticed.
    const auto before = os.registry().valueNames(kProfileKey);
    Command(ID_APP_ABOUT);
    ASSERT_EQ(os.user().dialogs().size(), 1u);
    EXPECT_EQ(os.user().dialogs()[0].templateId, static_cast<unsigned>(IDD_ABOUTBOX));
    EXPECT_EQ(os.user().dialogs()[0].result, IDOK);
    EXPECT_EQ(version, "Quillmoor Version 2.1 (Build 980122)");
    EXPECT_EQ(os.registry().valueNames(kProfileKey), before);
    EXPECT_NE(app.m_pMainWnd, nullptr);
}

// The About box shows the program's icon at the large-icon size of its DPI, drawn into the
// template's icon control when it opens, and again when the DPI changes while it is open.
TEST_F(AppTest, AboutBoxShowsItsIconAtTheSizeOfItsDpi) {
    struct Case {
        unsigned dpi;
        int size;
    };
    // The expected size is 32 * dpi / 96: 120 gives 40 and 144 gives 48.
    for (const Case& c : {Case{96, 32}, Case{120, 40}, Case{144, 48}, Case{192, 64}}) {
        SCOPED_TRACE(c.dpi);
        os.dpi = c.dpi;
        // The program starts in the first pass and is kept for the rest, so the later passes also
        // show that a box opened after a DPI change uses the new size.
        if (app.m_pMainWnd == nullptr) {
            ASSERT_TRUE(Start());
        }
        // -1 is no icon size, so the checks after the command fail if the script did not run to
        // its end.
        int shown = -1, afterChange = -1;
        qm::IconId icon = 0;
        os.user().onDialog(IDD_ABOUTBOX, [&](qm::sim::SimDialog& d) {
            const qm::sim::SimWindow* picture = d.control(0xFFFF); // the first, the icon
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->className, "Static");
            icon = picture->image;
            shown = os.iconSize(icon);
            // Moves to 144, or to 192 when the box is already at 144, so the DPI changes in every
            // pass. The expected sizes are then 48 and 64.
            os.changeDpi(c.dpi == 144 ? 192 : 144);
            afterChange = os.iconSize(d.control(0xFFFF)->image);
            d.press(IDOK);
        });
        Command(ID_APP_ABOUT);
        EXPECT_EQ(shown, c.size);
        // Asking for the same resource at the same size is expected to give the same id, which
        // ties the picture to the program's own icon and not just to its size.
        EXPECT_EQ(icon, os.LoadIconAtSize(IDR_MAINFRAME, c.size));
        EXPECT_EQ(afterChange, c.dpi == 144 ? 64 : 48);
    }
}

TEST_F(AppTest, FileOnTheCommandLine) {
    // A file that opens starts the program as without one; a flag is the framework's, not a file.
    os.commandLineArgs = {"/dde", "C:\\notes.txt"};
    os.openableFiles.insert("C:\\notes.txt");
    ASSERT_TRUE(Start());
    EXPECT_NE(View(), nullptr);
}

TEST_F(AppTest, FileThatCannotBeOpenedEndsStartUpWithAMessage) {
    os.commandLineArgs = {"C:\\missing.txt"};
    os.moduleFileName = "C:\\Tools\\qmoor.exe";
    // The answer is queued before the start because the message box appears inside InitInstance.
    os.user().answerMessageBox(IDOK);
    EXPECT_FALSE(Start());
    ASSERT_EQ(os.user().messageBoxes().size(), 1u);
    EXPECT_NE(os.user().messageBoxes()[0].text.find("C:\\missing.txt"), std::string::npos);
    EXPECT_EQ(os.user().messageBoxes()[0].caption, "Quillmoor");
    // With no main window left, the fixture's destructor skips DestroyWindow and goes straight to
    // ExitInstance.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0'); // written before
    EXPECT_TRUE(os.tray().icons().empty());
}

TEST_F(AppTest, ViewThatCannotBeCreatedEndsStartUp) {
    // Refuses the view's window alone. The start has to give up as a whole and leave no main
    // window behind.
    os.failCreateWindow(qm::WindowKind::View);
    EXPECT_FALSE(Start());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

} // namespace
