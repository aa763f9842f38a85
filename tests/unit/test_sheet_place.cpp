// Where the settings sheet opens, on one monitor and on two, at 96 and 144 DPI, and where the
// windows opened over it go.
#include "SheetFixture.h"

using qm::ScreenRect;
using qm::sim::SimDialog;
using qm::sim::SimMonitor;
using qm::sim::SimSheet;

namespace {

const ScreenRect kPrimary = {0, 0, 1920, 1080};
const ScreenRect kPrimaryWork = {0, 0, 1920, 1040}; // the taskbar at the bottom
// Right of the primary one, larger, and without a taskbar of its own.
const ScreenRect kSecond = {1920, -200, 1920 + 2560, 1240};

std::string Describe(const ScreenRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Centred to the pixel, halves rounding either way.
void ExpectCentredIn(const ScreenRect& r, const ScreenRect& over, const std::string& what) {
    EXPECT_LE(std::abs((r.left + r.right) - (over.left + over.right)), 1)
        << what << " " << Describe(r) << " across " << Describe(over);
    EXPECT_LE(std::abs((r.top + r.bottom) - (over.top + over.bottom)), 1)
        << what << " " << Describe(r) << " down " << Describe(over);
}

class SheetPlaceTest : public SheetTest {
  protected:
    const qm::sim::SimWindow& Window(qm::WinId w) { return *os.window(w); }
    // The sheet's rectangle, read while it is open.
    ScreenRect SheetFromTray(bool* placed = nullptr) {
        ScreenRect r;
        OpenSheet([&](SimSheet& s) {
            if (placed)
                *placed = Window(s.window()).placed;
            r = Window(s.window()).screen;
            s.cancel();
        });
        return r;
    }
    void TwoMonitors(unsigned secondDpi) {
        os.monitors = {{kPrimary, kPrimaryWork, 96}, {kSecond, kSecond, secondDpi}};
    }
};

TEST_F(SheetPlaceTest, FromTheTrayTheSheetIsCentredInTheWorkAreaAtEachDpi) {
    StartWith(kPQR);
    ScreenRect at96;
    for (unsigned dpi : {96u, 144u}) {
        os.monitors = {{kPrimary, kPrimaryWork, dpi}};
        bool placed = false;
        const ScreenRect r = SheetFromTray(&placed);
        const std::string what = "sheet at " + std::to_string(dpi) + " DPI";
        EXPECT_TRUE(placed) << what;
        EXPECT_TRUE(Inside(r, kPrimaryWork)) << what << " " << Describe(r);
        ExpectCentredIn(r, kPrimaryWork, what);
        if (dpi == 96)
            at96 = r;
        else // drawn at the monitor's DPI, not stretched from 96
            EXPECT_GE(r.Width() * 10, at96.Width() * 14) << what << " " << Describe(r);
    }
}

TEST_F(SheetPlaceTest, WithTwoMonitorsTheSheetOpensOnTheIconsOne) {
    struct Case {
        const char* what;
        unsigned secondDpi;
        int iconX, iconY;       // the tray icon's place
        int pointerX, pointerY; // where the pointer was
        ScreenRect work;
    };
    const Case cases[] = {
        {"icon on the primary monitor", 144, 1880, 1060, 3000, 500, kPrimaryWork},
        {"icon on the second monitor at 144 DPI", 144, 4400, 1200, 100, 100, kSecond},
        {"icon on the second monitor at 96 DPI", 96, 4400, 1200, 100, 100, kSecond},
    };
    StartWith(kPQR);
    for (const Case& c : cases) {
        TwoMonitors(c.secondDpi);
        os.tray().anchorX = c.iconX;
        os.tray().anchorY = c.iconY;
        os.cursorX = c.pointerX;
        os.cursorY = c.pointerY;
        const ScreenRect r = SheetFromTray();
        EXPECT_TRUE(Inside(r, c.work)) << c.what << " " << Describe(r);
        ExpectCentredIn(r, c.work, c.what);
    }
}

TEST_F(SheetPlaceTest, AtStartUpTheSheetOpensOnThePointersMonitor) {
    StoreEntries(kPQR);
    os.registry().setDword(qm::sim::kProfileKey, "AutoPropertyRun", 1);
    TwoMonitors(144);
    // The icon is on the primary monitor, but the user has not touched it yet.
    os.tray().anchorX = 1880;
    os.tray().anchorY = 1060;
    os.cursorX = 3000;
    os.cursorY = 600;
    ScreenRect r;
    os.user().onSheet([&](SimSheet& s) {
        r = Window(s.window()).screen;
        s.cancel();
    });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Inside(r, kSecond)) << Describe(r);
    ExpectCentredIn(r, kSecond, "sheet at start-up");
    // From the icon, once used, the sheet goes to the icon's monitor.
    r = SheetFromTray();
    ExpectCentredIn(r, kPrimaryWork, "sheet from the icon");
}

TEST_F(SheetPlaceTest, ASheetLargerThanTheWorkAreaKeepsItsCaptionInside) {
    StartWith(kPQR);
    const ScreenRect small = {0, 0, 640, 480}, smallWork = {0, 0, 640, 440};
    os.monitors = {{small, smallWork, 144}};
    const ScreenRect r = SheetFromTray();
    ASSERT_GT(r.Height(), smallWork.Height()) << Describe(r);
    EXPECT_EQ(r.top, smallWork.top) << Describe(r);
    EXPECT_GE(r.left, smallWork.left) << Describe(r);
    EXPECT_LE(r.right, smallWork.right) << Describe(r);
    // A second monitor left of the primary one: negative coordinates work the same way.
    os.monitors = {{kPrimary, kPrimaryWork, 96}, {{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 96}};
    os.tray().anchorX = -40;
    os.tray().anchorY = 1000;
    ExpectCentredIn(SheetFromTray(), {-1280, 0, 0, 984}, "sheet on a monitor left of the primary");
}

TEST_F(SheetPlaceTest, TheEditorOpensCentredOverTheSheetAndTheBoxesAreOwnedByIt) {
    StartWith(kPQR);
    for (unsigned dpi : {96u, 144u}) {
        TwoMonitors(dpi);
        os.tray().anchorX = 4400;
        os.tray().anchorY = 1200;
        const std::string what = std::to_string(dpi) + " DPI";
        OnPage(
            [&](SimDialog& page) {
                const qm::WinId sheet = os.topLevel(page.window());
                const ScreenRect sheetRect = Window(sheet).screen;
                os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                    const ScreenRect r = Window(d.window()).screen;
                    EXPECT_TRUE(Window(d.window()).placed) << what;
                    EXPECT_TRUE(Inside(r, kSecond)) << what << " " << Describe(r);
                    ExpectCentredIn(r, sheetRect, "editor at " + what);
                    // The file dialog from 参照 belongs to the editor.
                    os.user().onFileDialog([&](const qm::FileDialogSpec& spec) {
                        EXPECT_EQ(os.topLevel(spec.owner), d.window()) << what;
                        return std::nullopt;
                    });
                    d.click(IDC_ENTRY_BROWSE);
                    d.press(IDCANCEL);
                });
                page.click(IDC_REGISTER);
                page.selectRow(IDC_ENTRY_LIST, 0);
                os.user().onMessageBox([&](const qm::sim::SimMessageBox& box) {
                    EXPECT_EQ(os.topLevel(box.owner), sheet) << what;
                    return IDCANCEL;
                });
                page.pressListKey(IDC_ENTRY_LIST, VK_DELETE);
            },
            false);
    }
}

TEST_F(SheetPlaceTest, TheAboutBoxFromTheTrayStaysWhereTheSystemPutsIt) {
    StartWith(kPQR);
    os.user().onDialog(IDD_ABOUTBOX, [&](SimDialog& d) {
        // Over the hidden frame: nothing to centre it on, DS_CENTER does the work.
        EXPECT_FALSE(Window(d.window()).placed);
        d.press(IDOK);
    });
    os.user().pickMenuItem(ID_APP_ABOUT);
    os.tray().rightClick();
    EXPECT_EQ(os.user().dialogs().size(), 1u);
}

} // namespace
