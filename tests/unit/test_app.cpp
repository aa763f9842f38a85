// Start-up, the autostart value, the hidden frame, the About box and exit.
#include "AppFixture.h"

#include "app/Doc.h"
#include "platform/Utf.h"

using qm::RegRoot;
using qm::sim::kProfileKey;
using qm::sim::kRunKey;

namespace {

// The autostart value as text, its stored zero included, or "<absent>".
std::string Stored(const qm::sim::SimPlatform& os) {
    auto v = const_cast<qm::sim::SimPlatform&>(os).registry().value(RegRoot::LocalMachine, kRunKey,
                                                                    "Quillmoor");
    if (!v)
        return "<absent>";
    std::u16string units;
    for (size_t i = 0; i + 1 < v->data.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(v->data[i]) |
                                              static_cast<unsigned char>(v->data[i + 1]) << 8));
    return qm::Utf16ToUtf8(units);
}

TEST_F(AppTest, StartCreatesHiddenCaptionOnlyFrameWithDocumentAndView) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    ASSERT_NE(View(), nullptr);
    EXPECT_STREQ(app.m_pszAppName, "Quillmoor");
    EXPECT_EQ(app.m_nCmdShow, SW_HIDE);

    const qm::sim::SimWindow* frame = os.window(Frame()->m_hWnd);
    EXPECT_EQ(frame->text, "Quillmoor");
    EXPECT_EQ(frame->style, WS_CAPTION);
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

TEST_F(AppTest, AutostartValueIsTheRunningProgramWhateverTheWorkingFolder) {
    struct Case {
        std::string module, expected;
    };
    const std::string longDir = "C:\\" + std::string(300, 'd');
    const Case cases[] = {
        {"C:\\Tools\\qmoor.exe", "C:\\Tools\\qmoor.exe"},
        {"C:\\Program Files\\Quillmoor\\qmoor.exe", "\"C:\\Program Files\\Quillmoor\\qmoor.exe\""},
        {longDir + "\\qmoor.exe", longDir + "\\qmoor.exe"},
        {"C:\\ソフト\\表計算\\qmoor.exe", "C:\\ソフト\\表計算\\qmoor.exe"},
        {"C:\\Users\\Zoë Müller\\qmoor.exe", "\"C:\\Users\\Zoë Müller\\qmoor.exe\""},
        {"C:\\Zoë 表\\qmoor.exe", "\"C:\\Zoë 表\\qmoor.exe\""},
    };
    for (const Case& c : cases) {
        qm::sim::SimPlatform fresh;
        fresh.moduleFileName = c.module;
        fresh.currentDirectory = "C:\\Other";
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance()) << c.module;
        auto v = fresh.registry().value(RegRoot::LocalMachine, kRunKey, "Quillmoor");
        ASSERT_TRUE(v) << c.module;
        EXPECT_EQ(v->type, REG_SZ);
        // The stored length counts the terminating zero.
        EXPECT_EQ(Stored(fresh), c.expected + std::string(1, '\0')) << c.module;
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

TEST_F(AppTest, AutostartValueIsRewrittenAtEveryStart) {
    os.registry().setString(kRunKey, "Quillmoor", "C:\\Old\\qmoor.exe", RegRoot::LocalMachine);
    os.moduleFileName = "C:\\Tools\\qmoor.exe";
    ASSERT_TRUE(Start());
    EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0');
    EXPECT_TRUE(os.registry().keyExists(kRunKey, RegRoot::LocalMachine));
}

TEST_F(AppTest, AutostartFailureIsSilentAndStartUpGoesOn) {
    for (bool failCreate : {true, false}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        if (failCreate)
            fresh.registry().failCreate(RegRoot::LocalMachine, "SOFTWARE", ERROR_ACCESS_DENIED);
        else
            fresh.registry().failWrites(RegRoot::LocalMachine, kRunKey, ERROR_ACCESS_DENIED);
        CPinlatch20App other;
        other.Attach(fresh);
        EXPECT_TRUE(other.InitInstance());
        EXPECT_NE(other.m_pMainWnd, nullptr);
        EXPECT_FALSE(fresh.registry().value(RegRoot::LocalMachine, kRunKey, "Quillmoor"));
        EXPECT_TRUE(fresh.user().messageBoxes().empty());
        EXPECT_EQ(fresh.registry().openKeys(), 0u);
        other.m_pMainWnd->DestroyWindow();
        other.ExitInstance();
    }
}

TEST_F(AppTest, ExitCommandAndCtrlEEndTheProgram) {
    for (bool viaKey : {false, true}) {
        qm::sim::SimPlatform fresh;
        fresh.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        CPinlatch20App other;
        other.Attach(fresh);
        ASSERT_TRUE(other.InitInstance());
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
    EXPECT_FALSE(os.pressKey(ViewWindow(), 'E', false));
    EXPECT_FALSE(os.pressKey(ViewWindow(), 'X', true));
    os.pump();
    EXPECT_NE(app.m_pMainWnd, nullptr);
}

TEST_F(AppTest, AboutCommandShowsTheAboutBoxAndChangesNothing) {
    ASSERT_TRUE(Start());
    std::string version;
    os.user().onDialog(IDD_ABOUTBOX, [&](qm::sim::SimDialog& d) {
        version = d.dialogTemplate()->controls.at(1).text;
        d.press(IDOK);
    });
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
    for (const Case& c : {Case{96, 32}, Case{120, 40}, Case{144, 48}, Case{192, 64}}) {
        SCOPED_TRACE(c.dpi);
        os.dpi = c.dpi;
        if (app.m_pMainWnd == nullptr) {
            ASSERT_TRUE(Start());
        }
        int shown = -1, afterChange = -1;
        qm::IconId icon = 0;
        os.user().onDialog(IDD_ABOUTBOX, [&](qm::sim::SimDialog& d) {
            const qm::sim::SimWindow* picture = d.control(0xFFFF); // the first, the icon
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->className, "Static");
            icon = picture->image;
            shown = os.iconSize(icon);
            os.changeDpi(c.dpi == 144 ? 192 : 144);
            afterChange = os.iconSize(d.control(0xFFFF)->image);
            d.press(IDOK);
        });
        Command(ID_APP_ABOUT);
        EXPECT_EQ(shown, c.size);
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
    os.user().answerMessageBox(IDOK);
    EXPECT_FALSE(Start());
    ASSERT_EQ(os.user().messageBoxes().size(), 1u);
    EXPECT_NE(os.user().messageBoxes()[0].text.find("C:\\missing.txt"), std::string::npos);
    EXPECT_EQ(os.user().messageBoxes()[0].caption, "Quillmoor");
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(Stored(os), std::string("C:\\Tools\\qmoor.exe") + '\0'); // written before
    EXPECT_TRUE(os.tray().icons().empty());
}

TEST_F(AppTest, ViewThatCannotBeCreatedEndsStartUp) {
    os.failCreateWindow(qm::WindowKind::View);
    EXPECT_FALSE(Start());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

} // namespace
