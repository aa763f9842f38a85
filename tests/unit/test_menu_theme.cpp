// The popup menus follow the theme of apps: dark where the user chose dark for apps, the
// system's colours under high contrast, nothing asked of a Windows that has no way to choose.
#include "AppFixture.h"

namespace {

constexpr char kPersonalize[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr unsigned kAppMode = qm::kUxThemePreferredAppMode, kFlush = qm::kUxThemeFlushMenuThemes;
using Calls = std::vector<std::pair<unsigned, int>>;

class MenuThemeTest : public AppTest {
  protected:
    void StartWithOneEntry() {
        StoreEntries({{"Notepad", "C:\\WINDOWS\\NOTEPAD.EXE", "C:\\WINDOWS"}});
        ASSERT_TRUE(Start());
    }
    void SetAppsTheme(std::optional<std::uint32_t> light) {
        if (light)
            os.registry().setDword(kPersonalize, "AppsUseLightTheme", *light);
        else
            os.registry().erase(kPersonalize, "AppsUseLightTheme");
    }
    // Opens the item menu and then the command menu; whether each was drawn dark.
    std::pair<bool, bool> ShowBothMenus() {
        const size_t before = os.user().shownMenus().size();
        os.user().dismissMenu();
        os.tray().leftClick();
        os.advance(4 * os.doubleClickTime);
        os.user().dismissMenu();
        os.tray().rightClick();
        os.advance(4 * os.doubleClickTime);
        const auto& shown = os.user().shownMenus();
        EXPECT_EQ(shown.size(), before + 2);
        if (shown.size() != before + 2)
            return {false, false};
        return {shown[before].dark, shown[before + 1].dark};
    }
    // A setting changed, as Windows tells top-level windows.
    void SettingChanged() {
        Frame()->SendMessage(WM_SETTINGCHANGE, 0, 0);
        os.pump();
    }
};

struct ThemeCase {
    const char* what;
    unsigned build;
    std::optional<std::uint32_t> light;
    bool highContrast;
    bool dark;
    int mode; // ordinal 135's argument before each menu, -1 for no call at all
};

class MenuThemeCases : public MenuThemeTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(MenuThemeCases, BothMenusFollowTheBuildTheSettingAndHighContrast) {
    const ThemeCase& c = GetParam();
    os.windowsBuild = c.build;
    os.highContrast = c.highContrast;
    SetAppsTheme(c.light);
    StartWithOneEntry();
    EXPECT_EQ(ShowBothMenus(), std::make_pair(c.dark, c.dark));
    // Before each of the two menus, the mode and then the flush.
    Calls expected;
    if (c.mode >= 0)
        expected = {{kAppMode, c.mode}, {kFlush, 0}, {kAppMode, c.mode}, {kFlush, 0}};
    EXPECT_EQ(os.uxthemeCalls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, MenuThemeCases,
    ::testing::Values(
        ThemeCase{"Windows 11, apps dark", 22631, 0, false, true, 2},
        ThemeCase{"Windows 11, apps light", 22631, 1, false, false, 3},
        ThemeCase{"Windows 11, no setting", 22631, std::nullopt, false, false, 3},
        ThemeCase{"Windows 11, apps dark, high contrast: never forced", 22631, 0, true, false, 0},
        ThemeCase{"Windows 10 1903 (18362), apps dark", 18362, 0, false, true, 2},
        ThemeCase{"Windows 10 1809 (17763): AllowDarkModeForApp", 17763, 0, false, true, 1},
        ThemeCase{"Windows 10 1809, apps light", 17763, 1, false, false, 0},
        ThemeCase{"Windows 10 1809, high contrast", 17763, 0, true, false, 0},
        ThemeCase{"Windows 10 1803: no such export, nothing looked for", 17134, 0, false, false,
                  -1},
        ThemeCase{"Windows 7", 0, 0, false, false, -1}),
    [](const ::testing::TestParamInfo<ThemeCase>& info) {
        return "Case" + std::to_string(info.index);
    });

TEST_F(MenuThemeTest, AChangeWhileRunningReachesTheNextMenuAndOnlyARealChangeActs) {
    os.windowsBuild = 22631;
    SetAppsTheme(1);
    StartWithOneEntry();
    EXPECT_EQ(ShowBothMenus(), std::make_pair(false, false));

    // The user turns apps dark: Windows writes the value and tells "ImmersiveColorSet".
    SetAppsTheme(0);
    os.uxthemeCalls.clear();
    SettingChanged();
    EXPECT_EQ(os.uxthemeCalls, (Calls{{kAppMode, 2}, {kFlush, 0}}));
    EXPECT_EQ(ShowBothMenus(), std::make_pair(true, true));

    // Another setting changed, the theme did not: nothing is asked until the next menu.
    os.uxthemeCalls.clear();
    SettingChanged();
    EXPECT_TRUE(os.uxthemeCalls.empty());

    // High contrast on: the system's colours; off again: dark again.
    os.highContrast = true;
    SettingChanged();
    EXPECT_EQ(ShowBothMenus(), std::make_pair(false, false));
    EXPECT_EQ(os.uxthemeCalls.back(), (std::pair<unsigned, int>{kFlush, 0}));
    EXPECT_EQ(os.uxthemeCalls[os.uxthemeCalls.size() - 2], (std::pair<unsigned, int>{kAppMode, 0}));
    os.highContrast = false;
    SettingChanged();
    EXPECT_EQ(ShowBothMenus(), std::make_pair(true, true));
}

} // namespace
