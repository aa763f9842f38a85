// Ctrl+Shift held when an item of the item menu is chosen starts it as administrator, through
// the shell's "runas" verb; the shell's failures are told as for a normal start, except the
// user's own No to the elevation prompt.
#include "AppFixture.h"

using qm::sim::kProfileKey;

namespace {

class RunAsAdminTest : public AppTest {
  protected:
    void SetUp() override {
        auto& r = os.registry();
        r.setDword(kProfileKey, "Count", 2);
        r.setDword(kProfileKey, "DoubleClick", 0);
        r.setString(kProfileKey, "Name0", "Editor");
        r.setString(kProfileKey, "File0", R"("C:\Tools\edit.exe" -n)");
        r.setString(kProfileKey, "Folder0", R"(C:\Tools)");
        r.setString(kProfileKey, "Name1", "Other");
        r.setString(kProfileKey, "File1", R"(C:\Other\other.exe)");
        r.setString(kProfileKey, "Folder1", "");
        ASSERT_TRUE(Start());
    }
    // The item menu opened by a click, item `command` chosen with `keys` held.
    const qm::sim::SimShellCall& Choose(UINT command, std::set<unsigned> keys) {
        // The keys are held while the item is chosen; the menu opens on the click at once.
        os.keysDown = std::move(keys);
        os.user().pickMenuItem(command);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        os.pump();
        os.keysDown.clear();
        EXPECT_FALSE(os.shell().calls().empty());
        return os.shell().calls().back();
    }
};

TEST_F(RunAsAdminTest, OnlyCtrlAndShiftTogetherAskForTheVerb) {
    const struct {
        std::set<unsigned> keys;
        bool elevated;
    } cases[] = {
        {{VK_CONTROL, VK_SHIFT}, true},
        {{}, false},
        {{VK_CONTROL}, false},
        {{VK_SHIFT}, false},
        {{VK_SHIFT, 0x12 /* Alt */}, false},
    };
    size_t calls = 0;
    for (const auto& c : cases) {
        const qm::sim::SimShellCall& call = Choose(ID_ENTRY_FIRST, c.keys);
        ASSERT_EQ(os.shell().calls().size(), ++calls);
        EXPECT_EQ(call.verb, c.elevated ? std::optional<std::string>("runas") : std::nullopt);
        // Everything else is as for a normal start: the split command line, the folder.
        EXPECT_EQ(call.file, R"(C:\Tools\edit.exe)");
        EXPECT_EQ(call.params, std::optional<std::string>("-n"));
        EXPECT_EQ(call.dir, std::optional<std::string>(R"(C:\Tools)"));
        EXPECT_EQ(call.owner, Frame()->m_hWnd);
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
    }
    EXPECT_TRUE(os.user().messageBoxes().empty());
}

TEST_F(RunAsAdminTest, TheDoubleClickNeverElevates) {
    os.keysDown = {VK_CONTROL, VK_SHIFT};
    os.tray().doubleClick();
    os.advance(os.doubleClickTime);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_FALSE(os.shell().calls()[0].verb);
}

TEST_F(RunAsAdminTest, ADeclinedPromptIsSilentAndOtherFailuresAreTold) {
    os.shell().declineElevation = true;
    EXPECT_EQ(Choose(ID_ENTRY_FIRST + 1, {VK_CONTROL, VK_SHIFT}).result, ERROR_CANCELLED);
    EXPECT_TRUE(os.user().messageBoxes().empty());
    // Without the verb the same entry starts.
    EXPECT_EQ(Choose(ID_ENTRY_FIRST + 1, {}).result, qm::sim::SimShell::kSuccess);

    os.shell().declineElevation = false;
    const std::pair<std::uintptr_t, const char*> failures[] = {
        {SE_ERR_FNF, "ファイルが見つかりません。"},
        {0, "メモリ不足です。"},
        {SE_ERR_NOASSOC, "予期せぬエラーです。実行できませんでした。"},
    };
    for (const auto& [result, text] : failures) {
        os.shell().setResult(R"(C:\Other\other.exe)", result);
        os.user().answerMessageBox(IDOK);
        Choose(ID_ENTRY_FIRST + 1, {VK_CONTROL, VK_SHIFT});
        ASSERT_FALSE(os.user().messageBoxes().empty());
        EXPECT_EQ(os.user().messageBoxes().back().text, text);
        EXPECT_EQ(os.shell().calls().back().verb, std::optional<std::string>("runas"));
    }
}

} // namespace
