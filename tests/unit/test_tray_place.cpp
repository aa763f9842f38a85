// Where a click's menu stands: beside the icon, wherever the notification area is, so that the
// second press of a double click falls on the icon and not on the menu. On Windows, which tells
// where the icon is and keeps a menu off the rectangle it is given, and on Wine, which does
// neither.
#include "AppFixture.h"

#include <string>
#include <vector>

namespace {

using qm::ScreenRect;
using qm::sim::SimClick;

// A monitor of 1920 × 1080 pixels and the icon on it.
struct Place {
    const char* name;
    ScreenRect work;    // without the taskbar, where there is one
    ScreenRect icon;    // the shell's button for the icon
    int x, y;           // the click, on the icon
    const char* beside; // where the menu stands next to the icon (Windows): above, below, ...
};

const Place kPlaces[] = {
    {"BottomRight", {0, 0, 1920, 1040}, {1868, 1040, 1892, 1080}, 1880, 1060, "above"},
    // Wine's own notification-area window, on a screen without a taskbar.
    {"TopLeft", {0, 0, 1920, 1080}, {4, 24, 20, 40}, 12, 32, "right"},
    {"TopRight", {0, 40, 1920, 1080}, {1868, 0, 1892, 40}, 1880, 20, "below"},
    {"BottomLeft", {0, 0, 1920, 1040}, {28, 1040, 52, 1080}, 40, 1060, "above"},
    {"LeftEdge", {62, 0, 1920, 1080}, {19, 980, 43, 1004}, 31, 992, "right"},
    {"TopEdge", {0, 40, 1920, 1080}, {948, 0, 972, 40}, 960, 20, "below"},
    {"RightEdge", {0, 0, 1858, 1080}, {1877, 980, 1901, 1004}, 1889, 992, "left"},
};

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const ScreenRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// The place, and whether the system is Windows (else Wine).
class TrayPlaceTest : public AppTest,
                      public ::testing::WithParamInterface<std::tuple<Place, bool>> {
  protected:
    static constexpr int kDoubleClickEntry = 5;

    void SetUp() override {
        const Place& p = std::get<0>(GetParam());
        windows = std::get<1>(GetParam());
        os.monitors = {{{0, 0, 1920, 1080}, p.work, 0}};
        os.tray().iconRect = p.icon;
        os.tray().knowsIconRect = windows;
        os.wineMenuPlacement = !windows;
        os.tray().anchorX = (p.icon.left + p.icon.right) / 2;
        os.tray().anchorY = (p.icon.top + p.icon.bottom) / 2;
        std::vector<Entry> entries;
        for (int i = 0; i < 8; ++i)
            entries.push_back({("Program " + std::to_string(i)).c_str(),
                               ("C:\\Tools\\P" + std::to_string(i) + ".exe").c_str(), "C:\\Tools"});
        StoreEntries(entries, kDoubleClickEntry);
        ASSERT_TRUE(Start());
        os.cursorX = p.x;
        os.cursorY = p.y;
        click = {p.x - os.doubleClickCx / 2, p.y - os.doubleClickCy / 2,
                 p.x - os.doubleClickCx / 2 + os.doubleClickCx,
                 p.y - os.doubleClickCy / 2 + os.doubleClickCy};
    }

    bool windows = true;
    ScreenRect click; // where a second press makes a double click with the click's press
};

TEST_P(TrayPlaceTest, TheItemMenuStandsBesideTheIconAndADoubleClickThereStartsTheEntryOnce) {
    const Place& p = std::get<0>(GetParam());
    os.user().dismissMenu();
    os.tray().leftClick();
    os.advance(4 * os.doubleClickTime);
    ASSERT_EQ(os.user().shownMenus().size(), 1u);
    const auto& m = os.user().shownMenus().back();
    ASSERT_EQ(m.items.size(), 8u);
    const std::string where = "menu " + Text(m.screen) + ", icon " + Text(p.icon);
    EXPECT_GE(m.screen.left, 0) << where;
    EXPECT_GE(m.screen.top, 0) << where;
    EXPECT_LE(m.screen.right, 1920) << where;
    EXPECT_LE(m.screen.bottom, 1080) << where;
    EXPECT_FALSE(Overlap(m.screen, click)) << where;
    if (windows) {
        // The whole icon stays in view, and the menu stands against its side.
        EXPECT_FALSE(Overlap(m.screen, p.icon)) << where;
        const std::string beside = p.beside;
        const int edge = beside == "above"   ? m.screen.bottom - p.icon.top
                         : beside == "below" ? m.screen.top - p.icon.bottom
                         : beside == "left"  ? m.screen.right - p.icon.left
                                             : m.screen.left - p.icon.right;
        EXPECT_EQ(edge, 0) << where << " stands " << beside;
    }

    // A double click, its second press a pixel off the first in each direction, all within
    // the double-click rectangle: the item menu of the first click opens and the second press
    // closes it. The handler of the fixture fails the test for a menu left open, which would
    // wait for a script.
    const int offsets[][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& d : offsets) {
        SCOPED_TRACE("second press at " + std::to_string(d[0]) + "," + std::to_string(d[1]));
        const size_t menus = os.user().shownMenus().size();
        const size_t calls = os.shell().calls().size();
        SimClick second;
        second.after = os.doubleClickTime / 5;
        second.dx = d[0];
        second.dy = d[1];
        os.tray().clicks({SimClick{}, second});
        os.advance(4 * os.doubleClickTime);
        ASSERT_EQ(os.user().shownMenus().size(), menus + 1);
        const auto& opened = os.user().shownMenus().back();
        EXPECT_FALSE(opened.screen.Contains(p.x + d[0], p.y + d[1])) << Text(opened.screen);
        EXPECT_EQ(opened.endedByPress, static_cast<unsigned>(WM_LBUTTONDOWN));
        EXPECT_EQ(opened.chosen, 0u);
        ASSERT_EQ(os.shell().calls().size(), calls + 1);
        EXPECT_EQ(os.shell().calls().back().file, "C:\\Tools\\P5.exe");
        EXPECT_TRUE(os.user().pendingScripts().empty());
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Place, bool>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "Windows" : "Wine");
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayPlaceTest,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::Bool()),
                         CaseName);

// A press on the menu goes to the item under it, and its release there chooses it, as in
// Windows' menus: a menu that stood over the icon took the second press of a double click.
TEST_F(AppTest, APressAndReleaseOnAMenuItemChooseIt) {
    StoreEntries({{"A", "C:\\A.exe", "C:\\"}, {"B", "C:\\B.exe", "C:\\"}});
    ASSERT_TRUE(Start());
    os.cursorX = 700;
    os.cursorY = 580;
    os.user().dismissMenu();
    os.tray().leftClick();
    os.advance(4 * os.doubleClickTime);
    const auto first = os.user().shownMenus().back();
    ASSERT_EQ(first.rows.size(), 2u);
    const ScreenRect row = first.rows[1];
    SimClick onItem;
    onItem.after = 4 * os.doubleClickTime;
    onItem.dx = (row.left + row.right) / 2 - 700;
    onItem.dy = (row.top + row.bottom) / 2 - 580;
    onItem.hold = 50;
    os.tray().clicks({SimClick{}, onItem});
    os.advance(4 * os.doubleClickTime);
    const auto& m = os.user().shownMenus().back();
    EXPECT_EQ(m.chosen, ID_ENTRY_FIRST + 1);
    EXPECT_EQ(m.endedByPress, 0u);
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls().back().file, "C:\\B.exe");
}

} // namespace
