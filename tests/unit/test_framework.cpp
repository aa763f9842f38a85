// The framework's own promises that the program builds on: data exchange, property sheets,
// the file dialog, command routing from dialogs, and the profile.
#include "framework/Afx.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTestSupport.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <cstring>

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;

namespace {

// A dialog on the entry editor's template that counts the user's edits of one field.
class EditCounter : public CDialog {
  public:
    EditCounter() : CDialog(IDD_ENTRY) {}
    // A value that differs from anything the tests type, so a field showing "preset" proves the
    // exchange into the control, and "preset" after Cancel proves that nothing came back.
    CString m_strName = "preset";
    BOOL m_bSeparator = TRUE;
    int edits = 0;
    void OnChangeName() { ++edits; }
    // One function serves both directions: pDX says whether members go to the controls, as on
    // opening, or controls to the members, as on OK.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_ENTRY_NAME, m_strName);
        DDX_Check(pDX, IDC_ENTRY_SEPARATOR, m_bSeparator);
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MsgMapEntry messageEntries[];
    static const MessageMap messageMap;
};
const MsgMapEntry EditCounter::messageEntries[] = {
    MapNotify<&EditCounter::OnChangeName>(EN_CHANGE, IDC_ENTRY_NAME),
};
// Chained to CDialog's map, so a message with no entry here is looked up there next.
const MessageMap EditCounter::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);

// A page that records what the sheet asked of it.
class RecordingPage : public CPropertyPage {
  public:
    explicit RecordingPage(UINT id) : CPropertyPage(id) {}
    BOOL m_bChecked = FALSE;
    int oks = 0;
    // Counts the call and does not pass it on to the base class.
    void OnOK() override { ++oks; }
    void DoDataExchange(CDataExchange* pDX) override {
        // The class also stands in for the menu page, so the exchange is tied to the one template
        // that the checkbox belongs to here.
        if (m_lpszTemplateName == IDD_OPTION_PAGE)
            DDX_Check(pDX, IDC_AUTO_PROPERTY, m_bChecked);
    }
};

class FrameworkTest : public qm::sim::SimTest {
  protected:
    // The profile test reads back through kProfileKey what app wrote, so the name and registry key
    // set here must agree with that constant.
    FrameworkTest() {
        app.Attach(os);
        app.m_pszAppName = "Quillmoor";
        app.SetRegistryKey("Velkor");
    }
    CWinApp app;
};

TEST_F(FrameworkTest, DataExchangeMovesValuesAndIsNoEditOfTheUser) {
    EditCounter dlg;
    // The script is registered first because DoModal does not return until the dialog has ended;
    // the lambda plays the user while it runs.
    os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
        EXPECT_EQ(d.text(IDC_ENTRY_NAME), "preset");
        EXPECT_TRUE(d.checked(IDC_ENTRY_SEPARATOR));
        EXPECT_EQ(dlg.edits, 0); // the initial exchange wrote the field
        d.type(IDC_ENTRY_NAME, "typed");
        EXPECT_EQ(dlg.edits, 1);
        d.click(IDC_ENTRY_SEPARATOR);
        // OK runs the exchange back into the members: the name becomes "typed", and the separator,
        // TRUE at first and clicked once, becomes FALSE.
        d.press(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strName, CString("typed"));
    EXPECT_FALSE(dlg.m_bSeparator);
}

TEST_F(FrameworkTest, CancelLeavesTheMembersAlone) {
    EditCounter dlg;
    os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
        d.type(IDC_ENTRY_NAME, "typed");
        d.press(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_strName, CString("preset"));
}

TEST_F(FrameworkTest, SheetOkReachesOnlyPagesThatWereShown) {
    struct Case {
        bool openSecond, confirm;
        int firstOks, secondOks;
    };
    // In the first case the second page is never opened, so OK reaches the menu page alone (1, 0).
    // With it opened, both hear OK (1, 1); with Cancel, neither does (0, 0).
    for (const Case c :
         {Case{false, true, 1, 0}, Case{true, true, 1, 1}, Case{true, false, 0, 0}}) {
        RecordingPage menu(IDD_MENU_PAGE), option(IDD_OPTION_PAGE);
        CPropertySheet sheet(IDS_PROPERTY_CAPTION);
        // Or-ed in, so that flags already set by the sheet's constructor survive; the last check
        // of the loop looks for the bit in what the platform received.
        sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
        // The order of the AddPage calls gives the indexes the script uses: 0 for the menu page, 1
        // for the option page.
        sheet.AddPage(&menu);
        sheet.AddPage(&option);
        os.user().onSheet([&](SimSheet& s) {
            EXPECT_EQ(s.caption(), "Quillmoorのプロパティ");
            EXPECT_EQ(s.currentPage(), 0u);
            if (c.openSecond) {
                s.tab(1);
                s.page(1).click(IDC_AUTO_PROPERTY);
                s.tab(0); // leaving the page exchanges its controls into its members
            }
            if (c.confirm)
                s.ok();
            else
                s.cancel();
        });
        EXPECT_EQ(sheet.DoModal(), c.confirm ? IDOK : IDCANCEL);
        EXPECT_EQ(menu.oks, c.firstOks);
        EXPECT_EQ(option.oks, c.secondOks);
        // Depends on openSecond and not on confirm: in the third case the member is TRUE although
        // the sheet was cancelled, because changing the tab had already exchanged it.
        EXPECT_EQ(option.m_bChecked, c.openSecond ? TRUE : FALSE);
        EXPECT_EQ(os.user().sheets().back().flags & PSH_NOAPPLYNOW, PSH_NOAPPLYNOW);
    }
}

// The program relies on a page's command buttons reaching the application's handlers.
class CommandApp : public CWinApp {
  public:
    int abouts = 0;
    void OnAbout() { ++abouts; }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MsgMapEntry messageEntries[];
    static const MessageMap messageMap;
};
const MsgMapEntry CommandApp::messageEntries[] = {
    MapCommand<&CommandApp::OnAbout>(ID_APP_ABOUT),
};
const MessageMap CommandApp::messageMap = MakeMessageMap(&CWinApp::messageMap, messageEntries);

TEST_F(FrameworkTest, PageButtonCommandReachesTheApplication) {
    CommandApp commands;
    // Makes commands the current application in place of the fixture's, so the button's command is
    // looked up in its map.
    commands.Attach(os);
    RecordingPage option(IDD_OPTION_PAGE);
    CPropertySheet sheet(IDS_PROPERTY_CAPTION);
    sheet.AddPage(&option);
    os.user().onSheet([&](SimSheet& s) {
        // RecordingPage has no entry for this command, so the click has to travel on past the page
        // to be counted.
        s.page(0).click(ID_APP_ABOUT);
        s.cancel();
    });
    sheet.DoModal();
    EXPECT_EQ(commands.abouts, 1);
    // Hands the platform back to the fixture's app before commands goes out of scope.
    app.Attach(os);
}

TEST_F(FrameworkTest, FileDialogHandsOverItsSettingsAndThePath) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, nullptr,
                    nullptr);
    dlg.m_ofn.lpstrTitle = "参照";
    os.user().chooseFile(std::string("C:\\ソフト\\表計算.EXE"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), CString("C:\\ソフト\\表計算.EXE"));
    const qm::FileDialogSpec& spec = os.user().fileDialogs().back().spec;
    EXPECT_TRUE(spec.open);
    // OFN_OVERWRITEPROMPT is 2 and OFN_HIDEREADONLY is 4, so 6 means that both arrived and nothing
    // was added.
    EXPECT_EQ(spec.flags, 6u);
    EXPECT_EQ(spec.title, std::optional<std::string>("参照"));
    // The null filter and extension given to the constructor arrive as absent values, not as empty
    // texts.
    EXPECT_FALSE(spec.filter);
    EXPECT_FALSE(spec.defaultExt);

    // No path stands for a user who cancels; the same dialog object can be run a second time.
    os.user().chooseFile(std::nullopt);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(FrameworkTest, ProfileLivesInTheApplicationKeyWithDefaultsForAnythingElse) {
    EXPECT_EQ(app.GetProfileInt("", "Count", 7), 7u);
    EXPECT_EQ(app.GetProfileString("", "Name0", "none"), CString("none"));
    EXPECT_TRUE(app.WriteProfileInt("", "Count", -3));
    EXPECT_TRUE(app.WriteProfileString("", "Name0", "メモ帳"));
    EXPECT_EQ(os.registry().value(qm::RegRoot::CurrentUser, kProfileKey, "Count")->type, REG_DWORD);
    // The registry holds an unsigned 32-bit value, so -3 is stored as 2^32 - 3; casting the UINT
    // that is read back to int restores the sign.
    EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 0xFFFFFFFDu);
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("", "Count", 0)), -3);
    EXPECT_EQ(os.registry().string(kProfileKey, "Name0"), "メモ帳");
    EXPECT_EQ(app.GetProfileString("", "Name0"), CString("メモ帳"));
    // A value of the other kind reads as absent.
    EXPECT_EQ(app.GetProfileInt("", "Name0", 5), 5u);
    EXPECT_EQ(app.GetProfileString("", "Count", "d"), CString("d"));
    // Reads that fell back to the default, for a missing value or one of the wrong kind, must
    // close their keys as well.
    EXPECT_EQ(os.registry().openKeys(), 0u);
}

TEST(CStringTest, SearchesFindWholeCharactersAndCountBytes) {
    // 表 and ソ end in 0x5C in code page 932; in UTF-8 no byte of theirs is a backslash.
    const CString path("C:\\ソフト\\表計算.EXE");
    EXPECT_EQ(path.ReverseFind('\\'), 12); // C:\ (3 bytes) and ソフト (9)
    EXPECT_EQ(CString("表ソ").Find('\\'), -1);
    EXPECT_EQ(CString("表ソ").ReverseFind('\\'), -1);
    EXPECT_EQ(path.Find('.'), path.GetLength() - 4);
    // Offsets are bytes: the backslash is at 12, so the name after it starts at 13.
    EXPECT_EQ(path.Find("表計"), 13);
    EXPECT_EQ(path.Left(12), CString("C:\\ソフト"));
    EXPECT_EQ(path.Right(3), CString("EXE"));
    // Counts out of range are clamped: a negative one gives an empty text, one beyond the length
    // gives the whole text.
    EXPECT_EQ(CString("abc").Left(-1), CString(""));
    EXPECT_EQ(CString("abc").Right(10), CString("abc"));
    EXPECT_EQ(_mbscmp(CString("<separater>"), CString("<separater>")), 0);
    EXPECT_NE(_mbscmp(CString("<Separater>"), CString("<separater>")), 0);
}

// A fixed record (the tray tip) takes a text cut to its room, never in the middle of a character.
TEST(CStringTest, CopyingIntoARecordCutsOnCharacterBoundaries) {
    // The capacity includes the terminator. "ab表" has 2 + 3 bytes and needs 6; at 5, four bytes
    // are left for text, which would split 表, so it is dropped whole. In the last case the stray
    // continuation bytes have no lead byte to back up to, and two of them are kept.
    const struct {
        const char* text;
        int capacity;
        const char* expected;
    } cases[] = {
        {"Quillmoor", 128, "Quillmoor"},
        {"Quillmoor", 5, "Quil"},
        {"ab表", 5, "ab"},
        {"ab表", 6, "ab表"},
        {"😀x", 4, ""},
        {"😀x", 5, "😀"},
        {"abc", 1, ""},
        {"\x80\x80\x80\x80\x80", 3, "\x80\x80"},
    };
    for (const auto& c : cases) {
        char record[128];
        // Filled with a visible letter, so a missing terminator shows up as trailing X characters
        // in the comparison.
        std::memset(record, 'X', sizeof record);
        lstrcpyn(record, c.text, c.capacity);
        EXPECT_STREQ(record, c.expected) << c.text << " into " << c.capacity;
    }
}

// The framework's downcast goes by the classes' records: a frame is a frame and a window, a
// view is no frame, and nothing is no class at all.
TEST(RuntimeClassTest, DownCastFollowsTheRecords) {
    CFrameWnd frame;
    CView view;
    // Seen through the base pointer, the object has to be identified by its run-time record, not
    // by its static type.
    CObject* asObject = &frame;
    EXPECT_EQ(DownCast<CFrameWnd>(asObject, RUNTIME_CLASS(CFrameWnd)), &frame);
    EXPECT_EQ(DownCast<CFrameWnd>(static_cast<CObject*>(&view), RUNTIME_CLASS(CFrameWnd)), nullptr);
    EXPECT_EQ(DownCast<CView>(static_cast<CObject*>(&view), RUNTIME_CLASS(CView)), &view);
    EXPECT_EQ(DownCast<CView>(nullptr, RUNTIME_CLASS(CView)), nullptr);
}

} // namespace
