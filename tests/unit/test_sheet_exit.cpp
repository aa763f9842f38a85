// Ending the program while the settings sheet is open: from the option page's exit button, at
// the sheet shown during start-up, and from the tray while the editor or the delete question is
// open over the sheet. Every dialog is gone before the frame and the view, nothing edited in the
// sheet is stored, and the view saves its own table as at any exit. Under the sanitizer a
// handler that returns into a deleted object fails the test.
#include "AppFixture.h"

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;

namespace {

class SheetExitTest : public AppTest {
  protected:
    void StoreThree(int autoProperty) {
        StoreEntries(
            {{"P", "C:\\P.exe", "C:\\"}, {"Q", "C:\\Q.exe", "C:\\"}, {"R", "C:\\R.exe", "C:\\"}},
            1);
        os.registry().setDword(kProfileKey, "AutoPropertyRun",
                               static_cast<std::uint32_t>(autoProperty));
    }
    void ExitFromCommandMenu() {
        os.user().pickMenuItem(ID_APP_EXIT);
        os.tray().rightClick();
    }
    void OpenSheet(std::function<void(SimSheet&)> script) {
        os.user().onSheet(std::move(script));
        os.user().pickMenuItem(ID_APP_PROPERTY);
        os.tray().rightClick();
    }
    // The program's own loop ends and takes the frame along; what is stored is the view's
    // table as it was before the sheet, and the option as it was.
    void ExpectEndedWithNothingFromTheSheet(qm::WinId frame, qm::WinId view, int autoProperty) {
        EXPECT_TRUE(os.user().pendingScripts().empty());
        ExpectRunEndsTheProgram(frame, view);
        for (const qm::sim::SimWindow* w : os.windows())
            EXPECT_FALSE(w->alive) << "window " << w->id << " left behind";
        EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), 3u);
        EXPECT_EQ(os.registry().dword(kProfileKey, "DoubleClick"), 1u);
        EXPECT_EQ(os.registry().string(kProfileKey, "Name0"), "P");
        EXPECT_EQ(os.registry().string(kProfileKey, "Name2"), "R");
        EXPECT_EQ(os.registry().dword(kProfileKey, "AutoPropertyRun"),
                  static_cast<std::uint32_t>(autoProperty));
    }
};

TEST_F(SheetExitTest, ExitButtonOfTheOptionPageEndsTheProgramWithoutStoringTheSheet) {
    StoreThree(0);
    ASSERT_TRUE(Start());
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    os.user().answerMessageBox(IDOK);
    OpenSheet([&](SimSheet& sheet) {
        SimDialog& menu = sheet.page(0);
        menu.selectRow(IDC_ENTRY_LIST, 0);
        menu.click(IDC_DELETE); // an edit that must not be stored
        ASSERT_EQ(menu.listItems(IDC_ENTRY_LIST), (std::vector<std::string>{"Q", "R"}));
        ASSERT_TRUE(sheet.tab(1));
        sheet.page(1).click(IDC_AUTO_PROPERTY);
        sheet.page(1).click(ID_APP_EXIT);
        EXPECT_TRUE(sheet.ended());
        EXPECT_NE(sheet.result(), IDOK);
        EXPECT_TRUE(os.IsWindow(frame)); // the frame outlives the sheet
    });
    ExpectEndedWithNothingFromTheSheet(frame, view, 0);
}

// The sheet of the start-up option runs before there is a main window: its exit button closes
// it, and the program ends as soon as start-up is done, saving and removing the icon as usual.
TEST_F(SheetExitTest, ExitAtTheStartUpSheetEndsTheProgramOnceStartUpReturns) {
    StoreThree(1);
    os.user().onSheet([&](SimSheet& sheet) {
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        ASSERT_TRUE(sheet.tab(1));
        sheet.page(1).click(ID_APP_EXIT);
        EXPECT_TRUE(sheet.ended());
    });
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    EXPECT_TRUE(os.quitPending());
    ExpectEndedWithNothingFromTheSheet(frame, view, 1);
}

TEST_F(SheetExitTest, ExitFromTheTrayWhileTheEditorIsOpenOverTheSheet) {
    StoreThree(0);
    ASSERT_TRUE(Start());
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    os.user().onDialog(IDD_ENTRY, [&](SimDialog& editor) {
        editor.type(IDC_ENTRY_FILE, "C:\\NEW.EXE");
        ExitFromCommandMenu(); // the editor's loop ends on the quit when the user is done
    });
    OpenSheet([&](SimSheet& sheet) {
        sheet.page(0).click(IDC_REGISTER);
        EXPECT_TRUE(sheet.ended());
    });
    ExpectEndedWithNothingFromTheSheet(frame, view, 0);
}

TEST_F(SheetExitTest, ExitFromTheTrayWhileTheDeleteQuestionIsOpenOverTheSheet) {
    StoreThree(0);
    ASSERT_TRUE(Start());
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    os.user().onMessageBox([&](const qm::sim::SimMessageBox&) {
        ExitFromCommandMenu();
        return IDOK; // too late: the quit has ended the box
    });
    OpenSheet([&](SimSheet& sheet) {
        SimDialog& menu = sheet.page(0);
        menu.selectRow(IDC_ENTRY_LIST, 2);
        menu.click(IDC_DELETE);
        EXPECT_TRUE(sheet.ended());
    });
    EXPECT_EQ(os.user().messageBoxes().back().result, 0);
    ExpectEndedWithNothingFromTheSheet(frame, view, 0);
}

// A polite task kill sends the frame WM_CLOSE; with the sheet open it ends like the exit
// command, the sheet first.
TEST_F(SheetExitTest, CloseSentToTheFrameWhileTheSheetIsOpen) {
    StoreThree(0);
    ASSERT_TRUE(Start());
    const qm::WinId frame = Frame()->m_hWnd, view = ViewWindow();
    OpenSheet([&](SimSheet& sheet) {
        os.SendMessage(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(os.IsWindow(frame));
        sheet.page(0).selectRow(IDC_ENTRY_LIST, 0); // the user's next step meets the quit
        EXPECT_TRUE(sheet.ended());
    });
    ExpectEndedWithNothingFromTheSheet(frame, view, 0);
}

} // namespace
