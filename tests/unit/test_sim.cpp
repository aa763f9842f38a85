// The simulated platform's own semantics, where a mistake would make every behaviour test on it
// lie: message order, modal scripts, accelerators, sheets, timers, menus and the registry.
#include "platform/sim/SimTestSupport.h"
#include "res/resource.h"

#include <functional>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::sim;

namespace {

// A window procedure made of a lambda.
struct Sink : WindowSink {
    std::function<MsgResult(WinId, unsigned, MsgW, MsgL)> on;
    MsgResult OnWindowMessage(WinId win, unsigned msg, MsgW w, MsgL l) override {
        return on ? on(win, msg, w, l) : 0;
    }
};

// Life-cycle messages of the log, as "window:message".
std::vector<std::string> Lifecycle(const SimPlatform& os, WinId a, WinId b) {
    std::vector<std::string> out;
    for (const SimMessage& m : os.messageLog()) {
        const char* name = m.msg == WM_CREATE       ? "create"
                           : m.msg == WM_INITDIALOG ? "init"
                           : m.msg == WM_DESTROY    ? "destroy"
                           : m.msg == WM_NCDESTROY  ? "ncdestroy"
                                                    : nullptr;
        if (name && (m.win == a || m.win == b)) {
            out.push_back(std::string(m.win == a ? "a:" : "b:") + name);
        }
    }
    return out;
}

// A platform whose failures are collected instead of reported, for tests that expect them.
struct Collecting {
    Collecting() {
        os.user().setUnscriptedHandler([this](const std::string& f) { failures.push_back(f); });
    }
    SimPlatform os;
    std::vector<std::string> failures;
};

WindowSpec Spec(WindowKind kind, WinId parent = 0) {
    WindowSpec s;
    s.kind = kind;
    s.parent = parent;
    return s;
}

} // namespace

TEST(SimWindows, DestroyReachesParentFirstAndLeavesItLast) {
    SimPlatform os;
    Sink frameSink, viewSink;
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
    WinId view = os.CreateWindow(Spec(WindowKind::View, frame), &viewSink);
    os.DestroyWindow(frame);
    EXPECT_EQ(Lifecycle(os, frame, view),
              (std::vector<std::string>{"a:create", "b:create", "a:destroy", "b:destroy",
                                        "b:ncdestroy", "a:ncdestroy"}));
    EXPECT_FALSE(os.IsWindow(view));
}

TEST(SimWindows, RefusedCreationIsUndoneAndFails) {
    SimPlatform os;
    Sink sink;
    sink.on = [](WinId, unsigned msg, MsgW, MsgL) -> MsgResult {
        return msg == WM_CREATE ? -1 : 0;
    };
    WinId made = os.CreateWindow(Spec(WindowKind::Frame), &sink);
    EXPECT_EQ(made, 0u);
    WinId tried = os.windows().back()->id;
    EXPECT_EQ(Lifecycle(os, tried, 0),
              (std::vector<std::string>{"a:create", "a:destroy", "a:ncdestroy"}));

    os.failCreateWindow(WindowKind::View);
    os.clearMessageLog();
    EXPECT_EQ(os.CreateWindow(Spec(WindowKind::View), &sink), 0u);
    EXPECT_TRUE(os.messageLog().empty());
}

TEST(SimWindows, OnlyTopLevelWindowsBecomeTheForegroundWindow) {
    SimPlatform os;
    Sink frameSink, viewSink;
    WindowSpec child = Spec(WindowKind::View);
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
    child.parent = frame;
    child.style = WS_CHILD | WS_VISIBLE;
    WinId view = os.CreateWindow(child, &viewSink);
    EXPECT_FALSE(os.SetForegroundWindow(view));
    EXPECT_EQ(os.foregroundWindow(), 0u);
    EXPECT_TRUE(os.SetForegroundWindow(frame)) << "hidden, but top-level";
    EXPECT_FALSE(os.SetForegroundWindow(view));
    EXPECT_EQ(os.foregroundWindow(), frame);
}

// A change of activation reaches both windows as WM_NCACTIVATE, the one that loses it first;
// the default handling draws the caption and menu bar anew, unless lParam is -1, and lets the
// change go ahead either way.
TEST(SimWindows, ActivationIsToldByNcActivateWhoseDefaultDrawsUnlessTold) {
    SimPlatform os;
    std::vector<std::string> heard;
    const auto passing = [&](const char* name, MsgL passed) {
        return [&os, &heard, name, passed](WinId win, unsigned msg, MsgW w, MsgL l) -> MsgResult {
            if (msg != WM_NCACTIVATE) {
                return 0;
            }
            heard.push_back(std::string(name) + (w ? " on" : " off"));
            return os.DefaultProc(win, msg, w, passed == 0 ? l : passed);
        };
    };
    Sink drawn, undrawn;
    drawn.on = passing("a", 0);
    undrawn.on = passing("b", -1);
    const WinId a = os.CreateWindow(Spec(WindowKind::Frame), &drawn);
    const WinId b = os.CreateWindow(Spec(WindowKind::Frame), &undrawn);
    for (WinId next : {a, a, b, a}) {
        EXPECT_TRUE(os.SetForegroundWindow(next));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"a on", "a off", "b on", "b off", "a on"}))
        << "a window that is active already hears nothing";
    EXPECT_EQ(os.window(a)->nonClientPaints, 3);
    EXPECT_EQ(os.window(b)->nonClientPaints, 0);
    EXPECT_EQ(os.foregroundWindow(), a);
}

TEST(SimWindows, OwnedWindowsGoBeforeTheirOwnerAndModalLoopsDeliverWhatIsPosted) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    Sink frameSink, dialogSink;
    std::vector<std::string> seen;
    WinId frame = 0;
    frameSink.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_DESTROY) {
            seen.push_back("frame destroyed");
        } else if (msg == WM_USER) {
            seen.push_back("frame heard " + std::to_string(w));
        }
        return 0;
    };
    dialogSink.on = [&](WinId, unsigned msg, MsgW, MsgL) -> MsgResult {
        if (msg == WM_NCDESTROY) {
            seen.push_back("dialog gone");
        }
        return 0;
    };
    frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
    // The loops of a message box, a menu and a dialog each deliver a message posted while
    // they are open; the dialog's owner is destroyed from inside it.
    os.user().onMessageBox([&](const SimMessageBox&) {
        os.PostMessage(frame, WM_USER, 1, 0);
        return IDOK;
    });
    os.MessageBox(frame, "box", "caption", MB_OK);
    seen.push_back("box closed");
    MenuId menu = os.CreatePopupMenu();
    os.user().onMenu([&](const SimShownMenu&) {
        os.PostMessage(frame, WM_USER, 2, 0);
        return 0u;
    });
    os.TrackPopupMenu(menu, 0, 0, 0, frame, nullptr);
    seen.push_back("menu closed");
    os.user().onDialog(IDD_ABOUTBOX, [&](SimDialog&) { os.DestroyWindow(frame); });
    EXPECT_EQ(os.DialogBox(IDD_ABOUTBOX, frame, &dialogSink), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{"frame heard 1", "box closed", "frame heard 2",
                                              "menu closed", "dialog gone", "frame destroyed"}));
}

TEST(SimDialogs, ControlsExistAtCreateAndInitAndEditsNotifyTheDialog) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    std::vector<std::string> seen;
    Sink dlg;
    dlg.on = [&](WinId win, unsigned msg, MsgW w, MsgL l) -> MsgResult {
        if (msg == WM_CREATE || msg == WM_INITDIALOG) {
            seen.push_back(std::string(msg == WM_CREATE ? "create" : "init") +
                           (os.GetDlgItem(win, IDC_ENTRY_FILE) ? " with controls" : " bare"));
        }
        if (msg == WM_INITDIALOG) {
            // The program's own writes: an edit notifies, a static does not.
            os.SetWindowText(os.GetDlgItem(win, IDC_ENTRY_NAME), "x");
            os.SetWindowText(os.GetDlgItem(win, IDC_ENTRY_SEPARATOR_HINT), "y");
        }
        if (msg == WM_COMMAND) {
            unsigned id = LOWORD_(w);
            seen.push_back("command " + std::to_string(id) + "/" + std::to_string(HIWORD_(w)));
            EXPECT_EQ(static_cast<WinId>(l), os.GetDlgItem(win, id));
            if (id == IDOK) {
                os.EndDialog(win, IDOK);
            }
        }
        return 0;
    };
    os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
        d.type(IDC_ENTRY_FILE, "C:\\A.EXE");
        d.click(IDC_ENTRY_SEPARATOR);
        EXPECT_TRUE(d.checked(IDC_ENTRY_SEPARATOR));
        d.press(IDOK);
        EXPECT_TRUE(d.ended());
    });
    EXPECT_EQ(os.DialogBox(IDD_ENTRY, 0, &dlg), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"create with controls", "init with controls",
                                              "command 1002/768", "command 1005/768",
                                              "command 1008/0", "command 1/0"}));
}

// Keys go in at the caret, one character each with its own EN_CHANGE; the program's
// WM_SETTEXT puts the caret back at the start, as an edit control does.
TEST(SimDialogs, KeysGoInAtTheCaretWhichTheProgramsWriteMovesToTheStart) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    std::vector<std::string> heard;
    Sink dlg;
    dlg.on = [&](WinId win, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_COMMAND && HIWORD_(w) == EN_CHANGE) {
            WinId file = os.GetDlgItem(win, IDC_ENTRY_FILE);
            heard.push_back(os.GetWindowText(file));
            if (heard.size() == 2) {
                os.SetWindowText(file, "ab"); // the same text, written by the program
            }
        }
        if (msg == WM_COMMAND && LOWORD_(w) == IDOK) {
            os.EndDialog(win, IDOK);
        }
        return 0;
    };
    os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
        d.typeKeys(IDC_ENTRY_FILE, "abソ");
        EXPECT_EQ(d.text(IDC_ENTRY_FILE), "ソab");
        d.type(IDC_ENTRY_FILE, "x"); // replaced as a whole, the caret at its end
        d.typeKeys(IDC_ENTRY_FILE, "表");
        EXPECT_EQ(d.text(IDC_ENTRY_FILE), "x表");
        d.press(IDOK);
    });
    EXPECT_EQ(os.DialogBox(IDD_ENTRY, 0, &dlg), IDOK);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "ab", "ab", "ソab", "x", "x表"}));
}

TEST(SimDialogs, AModalThatTheScriptDoesNotAnswerFailsAndCloses) {
    struct Case {
        const char* name;
        std::function<void(SimUser&)> queue;
        std::size_t failures;
        std::size_t pendingAfter;
    };
    const Case cases[] = {
        {"no script", [](SimUser&) {}, 1, 0},
        {"script for another dialog",
         [](SimUser& u) { u.onDialog(IDD_ABOUTBOX, [](SimDialog&) {}); }, 1, 1},
        {"script leaves it open", [](SimUser& u) { u.onDialog(IDD_ENTRY, [](SimDialog&) {}); }, 1,
         0},
        {"script clicks a static",
         [](SimUser& u) {
             u.onDialog(IDD_ENTRY, [](SimDialog& d) {
                 d.click(IDC_ENTRY_SEPARATOR_HINT);
                 d.click(IDCANCEL);
             });
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collecting sim;
        Sink dlg;
        dlg.on = [&](WinId win, unsigned msg, MsgW w, MsgL) -> MsgResult {
            if (msg == WM_COMMAND && LOWORD_(w) == IDCANCEL) {
                sim.os.EndDialog(win, IDCANCEL);
            }
            return 0;
        };
        c.queue(sim.os.user());
        EXPECT_EQ(sim.os.DialogBox(IDD_ENTRY, 0, &dlg), IDCANCEL);
        EXPECT_EQ(sim.failures.size(), c.failures);
        EXPECT_EQ(sim.os.user().pendingScripts().size(), c.pendingAfter);
        WinId win = sim.os.windows().front()->id;
        EXPECT_FALSE(sim.os.IsWindow(win));
    }
}

TEST(SimDialogs, AQuitPostedFromADialogClosesItWithoutFailure) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    Sink dlg;
    dlg.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_COMMAND && LOWORD_(w) == IDC_ENTRY_BROWSE) {
            os.PostQuitMessage(3);
        }
        return 0;
    };
    os.user().onDialog(IDD_ENTRY, [](SimDialog& d) { d.click(IDC_ENTRY_BROWSE); });
    EXPECT_EQ(os.DialogBox(IDD_ENTRY, 0, &dlg), IDCANCEL);
    EXPECT_EQ(os.RunMessageLoop(), 3);
}

// A window with a modal box open over it is disabled and takes none of the user's input;
// once the box has closed it takes it again.
TEST(SimDialogs, ADialogUnderItsOwnModalBoxTakesNoInput) {
    SimPlatform os;
    std::vector<std::string> failures;
    os.user().setUnscriptedHandler([&](const std::string& what) { failures.push_back(what); });
    int clicks = 0;
    Sink dlg;
    dlg.on = [&](WinId win, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_COMMAND && LOWORD_(w) == IDC_ENTRY_BROWSE) {
            ++clicks;
            os.MessageBox(win, "over", "Quillmoor", MB_OK);
        }
        if (msg == WM_COMMAND && LOWORD_(w) == IDOK) {
            os.EndDialog(win, IDOK);
        }
        return 0;
    };
    os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
        os.user().onMessageBox([&](const SimMessageBox&) {
            EXPECT_FALSE(os.IsWindowEnabled(d.window()));
            d.click(IDC_ENTRY_BROWSE);
            d.type(IDC_ENTRY_FILE, "x");
            return IDOK;
        });
        d.click(IDC_ENTRY_BROWSE);
        EXPECT_EQ(d.text(IDC_ENTRY_FILE), "");
        d.press(IDOK);
    });
    EXPECT_EQ(os.DialogBox(IDD_ENTRY, 0, &dlg), IDOK);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("while a modal window is open over it"), std::string::npos);
}

TEST(SimAccelerators, TheCompiledTableTranslatesCtrlEForTheFrameAndItsChildren) {
    struct Case {
        unsigned vk;
        bool ctrl, shift, alt;
        bool fromStranger;
        bool matches;
    };
    const Case cases[] = {
        {'E', true, false, false, false, true},  {'E', false, false, false, false, false},
        {'E', true, true, false, false, false},  {'E', true, false, true, false, false},
        {'X', true, false, false, false, false}, {'E', true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.vk) << " ctrl " << c.ctrl << " shift " << c.shift
                                        << " alt " << c.alt << " stranger " << c.fromStranger);
        SimPlatform os;
        std::vector<MsgW> commands;
        Sink frameSink, other;
        frameSink.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
            if (msg == WM_COMMAND) {
                commands.push_back(w);
            }
            return 0;
        };
        WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
        WinId view = os.CreateWindow(Spec(WindowKind::View, frame), &other);
        WinId stranger = os.CreateWindow(Spec(WindowKind::Frame), &other);
        os.SetAccelerators(frame, os.LoadAccelerators(IDR_MAINFRAME));
        EXPECT_EQ(os.pressKey(c.fromStranger ? stranger : view, c.vk, c.ctrl, c.shift, c.alt),
                  c.matches);
        EXPECT_EQ(commands,
                  c.matches ? std::vector<MsgW>{MAKEWPARAM_(ID_APP_EXIT, 1)} : std::vector<MsgW>{});
    }
}

namespace {

struct Page : PageSink {
    Page(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    std::vector<std::string>& log;
    std::string name;
    bool leave = true;
    MsgResult OnWindowMessage(WinId, unsigned msg, MsgW, MsgL) override {
        if (msg == WM_INITDIALOG || msg == WM_DESTROY) {
            log.push_back(name + (msg == WM_INITDIALOG ? " init" : " destroy"));
        }
        return 0;
    }
    void OnPageSetActive() override { log.push_back(name + " active"); }
    bool OnPageKillActive() override {
        log.push_back(name + " kill");
        return leave;
    }
    void OnPageApply() override { log.push_back(name + " apply"); }
    void OnPageReset() override { log.push_back(name + " reset"); }
};

} // namespace

TEST(SimSheets, PagesAreCreatedWhenShownAndOnlyCreatedPagesApplyOrReset) {
    using Log = std::vector<std::string>;
    struct Case {
        const char* name;
        bool menuLeaves;
        std::function<void(SimSheet&)> script;
        int result;
        Log log;
    };
    const Case cases[] = {
        {"OK on the first page",
         true,
         [](SimSheet& s) { EXPECT_TRUE(s.ok()); },
         IDOK,
         {"m init", "m active", "m kill", "m apply", "m destroy"}},
        {"OK after the second tab",
         true,
         [](SimSheet& s) {
             EXPECT_TRUE(s.tab(1));
             EXPECT_TRUE(s.ok());
         },
         IDOK,
         {"m init", "m active", "m kill", "o init", "o active", "o kill", "m apply", "o apply",
          "m destroy", "o destroy"}},
        {"Cancel after the second tab",
         true,
         [](SimSheet& s) {
             s.tab(1);
             s.cancel();
         },
         IDCANCEL,
         {"m init", "m active", "m kill", "o init", "o active", "m reset", "o reset", "m destroy",
          "o destroy"}},
        {"a page that refuses to be left",
         false,
         [](SimSheet& s) {
             EXPECT_FALSE(s.tab(1));
             EXPECT_FALSE(s.ok());
             EXPECT_FALSE(s.isCreated(1));
             s.cancel();
         },
         IDCANCEL,
         {"m init", "m active", "m kill", "m kill", "m reset", "m destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlatform os;
        ReportFailuresToGtest(os);
        Log log;
        Page menu(log, "m"), option(log, "o");
        menu.leave = c.menuLeaves;
        SheetSpec spec;
        spec.caption = "S";
        spec.pages = {{IDD_MENU_PAGE, &menu}, {IDD_OPTION_PAGE, &option}};
        os.user().onSheet(c.script);
        EXPECT_EQ(os.PropertySheet(spec), c.result);
        EXPECT_EQ(log, c.log);
    }
}

TEST(SimTime, TimersRepeatUntilKilledOrTheirWindowIsGone) {
    SimPlatform os;
    std::vector<std::uint64_t> ticks;
    Sink sink;
    sink.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_TIMER && w == 7) {
            ticks.push_back(os.now());
        }
        return 0;
    };
    WinId a = os.CreateWindow(Spec(WindowKind::Frame), &sink);
    os.SetTimer(a, 7, 100);
    os.advance(99);
    EXPECT_TRUE(ticks.empty());
    os.advance(251);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{100, 200, 300}));
    os.KillTimer(a, 7);
    os.advance(1000);
    EXPECT_EQ(ticks.size(), 3u);

    os.SetTimer(a, 7, 100);
    os.DestroyWindow(a);
    os.advance(1000);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(SimMenus, AChoiceIsPostedToTheOwnerAndMustBeAChoosableItem) {
    Collecting sim;
    SimPlatform& os = sim.os;
    std::vector<unsigned> commands;
    Sink owner;
    owner.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_COMMAND) {
            commands.push_back(LOWORD_(w));
        }
        return 0;
    };
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &owner);
    MenuId m = os.CreatePopupMenu();
    os.AppendMenu(m, MF_STRING, 800, "A");
    os.AppendMenu(m, MF_SEPARATOR, 0, "");

    os.user().pickMenuItem(800);
    os.TrackPopupMenu(m, TPM_RIGHTALIGN, 1, 2, frame, nullptr);
    EXPECT_TRUE(commands.empty()) << "posted, not sent";
    os.pump();
    EXPECT_EQ(commands, std::vector<unsigned>{800});

    os.user().pickMenuItem(0);   // the separator
    os.user().pickMenuItem(801); // absent
    os.user().rightClickMenuItem(800);
    os.user().pickMenuItem(800);
    for (int i = 0; i < 3; ++i) {
        os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, frame, nullptr);
    }
    os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, 0, nullptr);
    os.pump();
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(sim.failures.size(), 1u) << "801 is no item; picking 0 means picking nothing";
    EXPECT_EQ(os.user().shownMenus().back().chosen, 800u);
    EXPECT_FALSE(os.user().shownMenus().back().delivered);

    EXPECT_TRUE(os.RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_TRUE(os.RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_FALSE(os.RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_TRUE(os.DestroyMenu(m));
    EXPECT_TRUE(os.menu(m)->destroyed);
    EXPECT_FALSE(os.AppendMenu(m, MF_STRING, 1, "x"));
}

// An item's icon: set, replaced and taken off again; a bitmap may be freed only once no item
// shows it, and the icons are drawn only for an owner that the backend draws them for (under
// Wine; Windows draws them itself).
TEST(SimMenus, AnItemsIconIsSetReplacedAndReleasedAndDrawnForItsFrame) {
    Collecting sim;
    SimPlatform& os = sim.os;
    Sink owner;
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &owner);
    MenuId m = os.CreatePopupMenu();
    os.AppendMenu(m, MF_STRING, 800, "A");
    os.AppendMenu(m, MF_SEPARATOR, 0, "");
    struct : IconSink {
        void OnFileIcon(std::uint64_t, BitmapId b, bool) override { got.push_back(b); }
        std::vector<BitmapId> got;
    } sink;
    os.FetchFileIcon("C:\\a.exe", 16, &sink, 1);
    os.FetchFileIcon("C:\\b.exe", 16, &sink, 2);
    EXPECT_EQ(os.icons().finishAll(), 2u);
    os.pump();
    ASSERT_EQ(sink.got.size(), 2u);
    const BitmapId first = sink.got[0], second = sink.got[1];

    EXPECT_TRUE(os.SetMenuItemBitmap(m, 800, first));
    EXPECT_FALSE(os.SetMenuItemBitmap(m, 0, second)) << "a separator shows no icon";
    EXPECT_TRUE(os.SetMenuItemBitmap(m, 800, second)); // replaced: the first is free to go
    os.DeleteBitmap(first);
    os.user().pickMenuItem(0);
    os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, frame, nullptr);
    EXPECT_EQ(os.user().shownMenus().back().items[0].bitmap, second);
    EXPECT_TRUE(os.user().shownMenus().back().themed);
    EXPECT_EQ(sim.failures.size(), 0u);

    // Shown for no owner, the icons would be drawn by nobody under Wine.
    os.user().pickMenuItem(0);
    os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, 0, nullptr);
    EXPECT_EQ(sim.failures.size(), 1u);

    os.DeleteBitmap(second); // still shown by item 800
    EXPECT_EQ(sim.failures.size(), 2u);
    EXPECT_TRUE(os.SetMenuItemBitmap(m, 800, 0));
    os.user().pickMenuItem(0);
    os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, 0, nullptr); // no icons left: any owner will do
    EXPECT_EQ(sim.failures.size(), 2u);
    EXPECT_EQ(os.icons().liveBitmaps(), 0u);
    os.DestroyMenu(m);
}

// Windows draws a menu with the visual styles unless one of its items is owner-drawn, breaks
// into a new column or has the owner draw its bitmap; then the whole menu is classic.
TEST(SimMenus, AMenuIsThemedUnlessAnItemIsDrawnByItsOwnerOrBreaksIt) {
    constexpr unsigned MF_OWNERDRAW = 0x0100, MF_MENUBREAK = 0x0040, MF_MENUBARBREAK = 0x0020;
    struct Case {
        const char* what;
        unsigned flags;
        BitmapId bitmap; // 1: the icon fetched below
        bool themed;
    };
    const Case cases[] = {
        {"text", MF_STRING, 0, true},
        {"text with an icon", MF_STRING, 1, true},
        {"owner-drawn item", MF_OWNERDRAW, 0, false},
        {"column break", MF_STRING | MF_MENUBREAK, 0, false},
        {"column break with a bar", MF_STRING | MF_MENUBARBREAK, 0, false},
        {"callback bitmap", MF_STRING, qm::sim::kMenuCallbackBitmap, false},
    };
    for (const Case& c : cases) {
        Collecting sim;
        SimPlatform& os = sim.os;
        Sink owner;
        WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &owner);
        struct : IconSink {
            void OnFileIcon(std::uint64_t, BitmapId b, bool) override { got = b; }
            BitmapId got = 0;
        } sink;
        os.FetchFileIcon("C:\\a.exe", 16, &sink, 1);
        os.icons().finishAll();
        os.pump();
        MenuId m = os.CreatePopupMenu();
        os.AppendMenu(m, MF_STRING, 700, "First");
        os.AppendMenu(m, MF_SEPARATOR, 0, "");
        os.AppendMenu(m, c.flags, 701, "Second");
        if (c.bitmap != 0) {
            EXPECT_TRUE(os.SetMenuItemBitmap(m, 701, c.bitmap == 1 ? sink.got : c.bitmap))
                << c.what;
        }
        os.user().dismissMenu();
        os.TrackPopupMenu(m, TPM_RIGHTALIGN, 0, 0, frame, nullptr);
        ASSERT_FALSE(os.user().shownMenus().empty()) << c.what;
        EXPECT_EQ(os.user().shownMenus().back().themed, c.themed) << c.what;
        os.SetMenuItemBitmap(m, 701, 0);
        os.DestroyMenu(m);
        os.DeleteBitmap(sink.got);
        EXPECT_EQ(sim.failures.size(), 0u) << c.what;
    }
}

TEST(SimMessageBoxes, AnswersMustBeButtonsOfTheBox) {
    struct Case {
        unsigned type;
        std::optional<int> answer; // none: unscripted
        int result;
        std::size_t failures;
    };
    const Case cases[] = {
        {MB_OKCANCEL, IDOK, IDOK, 0},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL, 0},
        {MB_OK, IDCANCEL, IDOK, 1},
        {MB_OK, std::nullopt, IDOK, 1},
        {MB_OKCANCEL, std::nullopt, IDCANCEL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " answer " << c.answer.value_or(0));
        Collecting sim;
        if (c.answer) {
            sim.os.user().answerMessageBox(*c.answer);
        }
        EXPECT_EQ(sim.os.MessageBox(0, "t", "c", c.type), c.result);
        EXPECT_EQ(sim.failures.size(), c.failures);
        EXPECT_EQ(sim.os.user().messageBoxes().back().result, c.result);
    }
}

TEST(SimRegistry, KeysAndNamesIgnoreCaseAndFailuresCoverKeysBelow) {
    SimPlatform os;
    KeyId key = 0;
    ASSERT_EQ(os.RegCreateKey(RegRoot::CurrentUser, "Software\\Velkor\\Quillmoor", KEY_WRITE, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(os.RegSetValue(key, "Count", REG_DWORD, std::string("\x02\0\0\0", 4)), ERROR_SUCCESS);
    os.RegCloseKey(key);
    EXPECT_TRUE(os.registry().keyExists("software\\VELKOR"));
    EXPECT_EQ(os.registry().dword(kProfileKey, "COUNT"), 2u);
    EXPECT_EQ(os.registry().openKeys(), 0u);

    // A handle opened for reading cannot write.
    ASSERT_EQ(os.RegOpenKey(RegRoot::CurrentUser, kProfileKey, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(os.RegSetValue(key, "Count", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
    RegValue v;
    EXPECT_EQ(os.RegQueryValue(key, "count", &v), ERROR_SUCCESS);
    EXPECT_EQ(os.RegQueryValue(key, "Name0", &v), ERROR_FILE_NOT_FOUND);
    os.RegCloseKey(key);

    os.elevated = true; // the machine-wide keys are writable
    os.registry().failCreate(RegRoot::LocalMachine, "SOFTWARE\\Microsoft", ERROR_ACCESS_DENIED);
    EXPECT_EQ(os.RegCreateKey(RegRoot::LocalMachine, kRunKey, KEY_SET_VALUE, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(os.RegCreateKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoftly", KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    os.RegCloseKey(key);
    EXPECT_FALSE(os.registry().keyExists(kRunKey, RegRoot::LocalMachine));

    // A full disk refuses every write from the chosen one on; one bad moment only that one.
    ASSERT_EQ(os.RegCreateKey(RegRoot::CurrentUser, kProfileKey, KEY_WRITE, &key), ERROR_SUCCESS);
    const std::string zero(4, '\0');
    for (bool onlyOne : {false, true}) {
        if (onlyOne)
            os.registry().failOneWriteAfter(1, 112);
        else
            os.registry().failWritesAfter(1, 112);
        EXPECT_EQ(os.RegSetValue(key, "A", REG_DWORD, zero), ERROR_SUCCESS);
        EXPECT_EQ(os.RegSetValue(key, "B", REG_DWORD, zero), 112);
        EXPECT_EQ(os.RegSetValue(key, "C", REG_DWORD, zero), onlyOne ? ERROR_SUCCESS : 112);
        os.registry().failWritesAfter(0, ERROR_SUCCESS);
    }
    EXPECT_EQ(os.RegSetValue(key, "D", REG_DWORD, zero), ERROR_SUCCESS);
    os.RegCloseKey(key);
}

// Without administrator rights HKEY_LOCAL_MACHINE can be read, not written: opening or
// creating a key for any right beyond reading is refused, an existing key or not.
TEST(SimRegistry, OnlyAnElevatedProgramWritesTheMachineWideKeys) {
    for (bool elevated : {false, true}) {
        SimPlatform os;
        os.elevated = elevated;
        os.registry().setString(kRunKey, "Quillmoor", "C:\\x.exe", RegRoot::LocalMachine);
        const long expected = elevated ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        struct Case {
            bool create;
            const char* path;
            unsigned access;
            long result;
        };
        const Case cases[] = {
            {false, kRunKey, KEY_READ, ERROR_SUCCESS},
            {false, kRunKey, KEY_QUERY_VALUE, ERROR_SUCCESS},
            {true, kRunKey, KEY_QUERY_VALUE, ERROR_SUCCESS},
            {false, kRunKey, KEY_SET_VALUE, expected},
            {true, kRunKey, KEY_SET_VALUE, expected},
            {true, kRunKey, KEY_WRITE, expected},
            {false, kRunKey, KEY_QUERY_VALUE | 0x00010000u, expected}, // DELETE
            {false, "SOFTWARE\\New", KEY_SET_VALUE, ERROR_FILE_NOT_FOUND},
            {true, "SOFTWARE\\New", KEY_QUERY_VALUE, expected},
        };
        for (const Case& c : cases) {
            KeyId key = 0;
            const long rc = c.create
                                ? os.RegCreateKey(RegRoot::LocalMachine, c.path, c.access, &key)
                                : os.RegOpenKey(RegRoot::LocalMachine, c.path, c.access, &key);
            EXPECT_EQ(rc, c.result) << elevated << c.create << c.path << c.access;
            if (rc == ERROR_SUCCESS)
                os.RegCloseKey(key);
        }
        EXPECT_EQ(os.registry().openKeys(), 0u);
        EXPECT_EQ(os.registry().keyExists("SOFTWARE\\New", RegRoot::LocalMachine), elevated);
        // The user's own keys are the user's to write.
        KeyId key = 0;
        ASSERT_EQ(os.RegCreateKey(RegRoot::CurrentUser, kRunKey, KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        os.RegCloseKey(key);
    }
}

TEST(SimRegistry, DeletingAValueNeedsTheRightToSetValues) {
    SimPlatform os;
    os.registry().setString(kRunKey, "Quillmoor", "C:\\x.exe");
    KeyId key = 0;
    ASSERT_EQ(os.RegOpenKey(RegRoot::CurrentUser, kRunKey, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(os.RegDeleteValue(key, "Quillmoor"), ERROR_ACCESS_DENIED);
    os.RegCloseKey(key);
    ASSERT_EQ(os.RegOpenKey(RegRoot::CurrentUser, kRunKey, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(os.RegDeleteValue(key, "QUILLMOOR"), ERROR_SUCCESS);
    EXPECT_EQ(os.RegDeleteValue(key, "Quillmoor"), ERROR_FILE_NOT_FOUND);
    os.registry().setString(kRunKey, "Quillmoor", "C:\\x.exe");
    os.registry().failWrites(RegRoot::CurrentUser, kRunKey, ERROR_ACCESS_DENIED);
    EXPECT_EQ(os.RegDeleteValue(key, "Quillmoor"), ERROR_ACCESS_DENIED);
    os.RegCloseKey(key);
    EXPECT_TRUE(os.registry().string(kRunKey, "Quillmoor"));
}

// File names compare as Windows compares them: each letter with its other case, beyond ASCII
// too; nothing else is taken for equal (no accents dropped, no widths or forms folded).
TEST(SimFiles, FileNamesCompareWithoutRegardToCaseOnly) {
    SimPlatform os;
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"C:\\Tools\\qmoor.exe", "c:\\TOOLS\\QMOOR.EXE", true},
        {"C:\\Zoë Ölund", "C:\\ZOË öLUND", true},
        {"C:\\Ĳssel Łódź", "C:\\ĳSSEL łÓDŹ", true},
        {"C:\\Ярлык Ёж", "C:\\яРЛЫК ёЖ", true},
        {"C:\\ΑΒΓ", "C:\\αβγ", true},
        {"C:\\ＡＢ", "C:\\ａｂ", true},
        {"C:\\ÿ", "C:\\Ÿ", true},
        {"C:\\表計算", "C:\\表計算", true},
        {"C:\\Zoe", "C:\\Zoë", false},
        {"C:\\ＡＢ", "C:\\AB", false},
        {"C:\\ß", "C:\\ss", false},
        {"C:\\x.exe", "C:\\x.exe ", false},
        {"C:\\×", "C:\\÷", false},
        {"\xff\xfe", "\xff\xfe", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os.SameFileName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// A file's identity is its folder's, with its name: every spelling that reaches the folder
// gives the same one, in every process of the machine, and a save that puts a new file in the
// old one's place keeps it, as does a lock on the file (only the folder's attributes are
// asked for). Without file ids the resolved path stands in, and without that the folded text,
// which no longer sees links.
TEST(SimFiles, IdentityIsTheFoldersWithTheNameWhateverTheSpelling) {
    SimMachine box;
    SimPlatform a(box), b(box);
    a.files().link("Z:\\home\\zoe\\.wine\\drive_c", "C:");
    a.files().put("C:\\Tools\\Zoë\\qmoor.ini", "1");
    a.files().put("C:\\Tools\\Other\\qmoor.ini", "2");
    const std::string file = "C:\\Tools\\Zoë\\qmoor.ini";
    const std::string linked = "Z:\\home\\zoe\\.wine\\drive_c\\TOOLS\\ZOË\\QMOOR.INI";
    const std::string mine = a.FileIdentity(file);
    EXPECT_EQ(b.FileIdentity(linked), mine);
    EXPECT_TRUE(b.FileExists(linked));
    EXPECT_NE(a.FileIdentity("C:\\Tools\\Other\\qmoor.ini"), mine);
    EXPECT_NE(a.FileIdentity("C:\\Tools\\Zoë\\qmoor.ini.new"), mine);
    // Not there yet: its folder's, with its name.
    EXPECT_EQ(a.FileIdentity("C:\\TOOLS\\ZOË\\ABSENT.INI"),
              b.FileIdentity("Z:\\home\\zoe\\.wine\\drive_c\\tools\\zoë\\absent.ini"));

    ASSERT_TRUE(a.WriteFileThrough(file + ".new", "3"));
    ASSERT_TRUE(a.MoveFileOver(file + ".new", file));
    a.files().unreadable.insert(file);
    EXPECT_FALSE(a.ReadFileBytes(file, 10));
    EXPECT_EQ(a.FileIdentity(file), mine);

    a.files().noFileIds = true;
    const std::string resolved = a.FileIdentity(file);
    EXPECT_NE(resolved, mine);
    EXPECT_EQ(b.FileIdentity(linked), resolved);
    a.files().noFinalPaths = true;
    EXPECT_EQ(a.FileIdentity("c:\\tools\\zoë\\QMOOR.ini"), a.FileIdentity(file));
    EXPECT_NE(b.FileIdentity(linked), a.FileIdentity(file));
    // Nothing to open: the text, whatever the query could do.
    a.files().noFileIds = a.files().noFinalPaths = false;
    EXPECT_EQ(a.FileIdentity("D:\\Gone\\qmoor.ini"), a.FileIdentity("d:\\GONE\\QMOOR.INI"));
    EXPECT_NE(a.FileIdentity("D:\\Gone\\qmoor.ini"), a.FileIdentity("D:\\Gone2\\qmoor.ini"));
}

TEST(SimTray, MouseActionsArriveInWindowsOrderAndARestartForgetsTheIcons) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    std::vector<MsgL> mouse;
    unsigned restarted = os.RegisterWindowMessage("TaskbarCreated");
    int heardRestart = 0;
    Sink frameSink, viewSink;
    viewSink.on = [&](WinId, unsigned msg, MsgW w, MsgL l) -> MsgResult {
        if (msg == 800) {
            EXPECT_EQ(w, 1u);
            mouse.push_back(l);
        }
        return 0;
    };
    frameSink.on = [&](WinId, unsigned msg, MsgW, MsgL) -> MsgResult {
        heardRestart += msg == restarted;
        return 0;
    };
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
    WinId view = os.CreateWindow(Spec(WindowKind::View, frame), &viewSink);
    TrayIcon icon;
    icon.window = view;
    icon.id = 1;
    icon.flags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.callbackMessage = 800;
    ASSERT_TRUE(os.NotifyIcon(NIM_ADD, icon));
    EXPECT_FALSE(os.NotifyIcon(NIM_ADD, icon)) << "one icon per window and id";

    os.tray().doubleClick();
    EXPECT_EQ(mouse,
              (std::vector<MsgL>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

    os.tray().restartShell();
    EXPECT_TRUE(os.tray().icons().empty());
    EXPECT_EQ(heardRestart, 1) << "only top-level windows hear the broadcast";
    EXPECT_EQ(os.RegisterWindowMessage("taskbarcreated"), restarted);

    // Elevated, a window hears the shell only through its message filter.
    os.elevated = true;
    os.tray().restartShell();
    EXPECT_EQ(heardRestart, 1);
    os.AllowMessageFromShell(view, restarted);
    os.tray().restartShell();
    EXPECT_EQ(heardRestart, 1) << "a child window has no filter of its own";
    os.AllowMessageFromShell(frame, restarted);
    os.tray().restartShell();
    EXPECT_EQ(heardRestart, 2);
}

TEST(SimControls, ListAndComboMessagesAnswerAsWin32) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    Sink page;
    os.user().onDialog(IDD_MENU_PAGE, [&](SimDialog& d) {
        // A page template is WS_DISABLED; a sheet enables its pages, here the test does.
        os.EnableWindow(d.window(), true);
        WinId list = os.GetDlgItem(d.window(), IDC_ENTRY_LIST);
        WinId combo = os.GetDlgItem(d.window(), IDC_DOUBLECLICK_COMBO);
        EXPECT_EQ(os.SendTextMessage(list, LB_INSERTSTRING, MsgW(-1), "P"), 0);
        EXPECT_EQ(os.SendTextMessage(list, LB_INSERTSTRING, MsgW(-1), "R"), 1);
        EXPECT_EQ(os.SendTextMessage(list, LB_INSERTSTRING, 1, "Q"), 1);
        EXPECT_EQ(os.SendTextMessage(list, LB_INSERTSTRING, 9, "X"), LB_ERR);
        EXPECT_EQ(d.listItems(IDC_ENTRY_LIST), (std::vector<std::string>{"P", "Q", "R"}));
        d.selectRow(IDC_ENTRY_LIST, 2);
        EXPECT_EQ(os.SendMessage(list, LB_GETSEL, 2, 0), 1);
        EXPECT_EQ(os.SendMessage(list, LB_GETSEL, 0, 0), 0);
        EXPECT_EQ(os.SendMessage(list, LB_SETCURSEL, MsgW(-1), 0), LB_ERR);
        EXPECT_EQ(os.SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

        os.SendTextMessage(combo, CB_INSERTSTRING, MsgW(-1), "P");
        EXPECT_EQ(os.SendMessage(combo, CB_SETCURSEL, 0, 0), 0);
        EXPECT_EQ(os.SendMessage(combo, CB_SETCURSEL, 1, 0), CB_ERR);
        EXPECT_EQ(d.listSelection(IDC_DOUBLECLICK_COMBO), -1) << "out of range clears";
        os.EndDialog(d.window(), IDOK);
    });
    os.DialogBox(IDD_MENU_PAGE, 0, &page);
}

// A shown list draws each change while its drawing is on. WM_SETREDRAW FALSE stops that, and
// TRUE only lets it draw again: what changed meanwhile shows once the window is drawn again,
// itself or through its dialog. A list scrolls its selection into view whether it draws or not.
TEST(SimControls, AListDrawsOnlyWhileItsRedrawIsOnAndIsDrawnAgainOnlyWhenAsked) {
    SimPlatform os;
    ReportFailuresToGtest(os);
    Sink page;
    os.user().onDialog(IDD_MENU_PAGE, [&](SimDialog& d) {
        os.EnableWindow(d.window(), true);
        const WinId list = os.GetDlgItem(d.window(), IDC_ENTRY_LIST);
        const WinId combo = os.GetDlgItem(d.window(), IDC_DOUBLECLICK_COMBO);
        const SimWindow& l = *os.window(list);
        const SimWindow& c = *os.window(combo);
        ASSERT_EQ(SimPlatform::listRows(l), 7);
        for (int i = 0; i < 10; ++i)
            os.SendTextMessage(list, LB_INSERTSTRING, MsgW(-1), "row");
        EXPECT_EQ(l.paints, 10);
        EXPECT_FALSE(l.stale);

        os.SendMessage(list, WM_SETREDRAW, FALSE, 0);
        for (int i = 0; i < 5; ++i)
            os.SendTextMessage(list, LB_INSERTSTRING, MsgW(-1), "row");
        EXPECT_EQ(os.SendMessage(list, LB_SETCURSEL, 12, 0), 0);
        EXPECT_EQ(os.SendMessage(list, LB_GETTOPINDEX, 0, 0), 6) << "scrolled, though not drawn";
        os.RedrawWindow(list);
        EXPECT_EQ(l.paints, 10);
        EXPECT_TRUE(l.stale);
        os.SendMessage(list, WM_SETREDRAW, TRUE, 0);
        EXPECT_EQ(l.paints, 10) << "turning it on draws nothing";
        EXPECT_TRUE(l.stale);
        os.RedrawWindow(list);
        EXPECT_EQ(l.paints, 11);
        EXPECT_FALSE(l.stale);
        // The dialog drawn again draws its children.
        const int comboPaints = c.paints;
        os.RedrawWindow(d.window());
        EXPECT_EQ(l.paints, 12);
        EXPECT_EQ(c.paints, comboPaints + 1);

        // Scrolling: the least that shows the selected row whole; never past the last row at
        // the bottom; emptied, the list is at its top again.
        const struct {
            unsigned msg;
            int row, top;
        } steps[] = {
            {LB_SETCURSEL, 2, 2},    {LB_SETCURSEL, 8, 2},   {LB_SETCURSEL, 9, 3},
            {LB_SETCURSEL, 14, 8},   {LB_SETTOPINDEX, 1, 1}, {LB_SETTOPINDEX, 13, 8},
            {LB_RESETCONTENT, 0, 0},
        };
        for (const auto& s : steps) {
            os.SendMessage(list, s.msg, static_cast<MsgW>(s.row), 0);
            EXPECT_EQ(os.SendMessage(list, LB_GETTOPINDEX, 0, 0), s.top) << s.msg << " " << s.row;
        }

        // A hidden list draws nothing and is drawn whole when shown; WM_SETREDRAW TRUE shows it
        // again, as DefWindowProc sets WS_VISIBLE.
        os.ShowWindow(list, SW_HIDE);
        const int before = l.paints;
        os.SendTextMessage(list, LB_INSERTSTRING, MsgW(-1), "row");
        os.RedrawWindow(list);
        EXPECT_EQ(l.paints, before);
        EXPECT_FALSE(l.stale);
        os.SendMessage(list, WM_SETREDRAW, FALSE, 0);
        os.SendMessage(list, WM_SETREDRAW, TRUE, 0);
        EXPECT_TRUE(d.visible(IDC_ENTRY_LIST));
        os.EndDialog(d.window(), IDOK);
    });
    os.DialogBox(IDD_MENU_PAGE, 0, &page);
}

// What the shell sends for each gesture, by the icon's version: the bare mouse message before
// version 3, the notifications for the same gesture from 3 on, and the packed form of 4.
// Whether the tip shows: a text is needed always; from version 4 on the latest add or modify
// must also have given the tip (the backend's NIF_SHOWTIP), so a modify of the icon alone
// turns it off, as Windows does. A shell that ignores NIF_SHOWTIP (Wine's) goes by the text
// alone, as for version 3.
TEST(SimTray, TheTipShowsByTheTextAndFromVersion4ByTheLatestModify) {
    struct Step {
        unsigned flags;
        const char* tip;
        bool shows3, shows4; // under version 3 and under version 4
    };
    const Step steps[] = {
        {NIF_ICON, "", true, false}, // the icon alone: version 4 turns the tip off
        {NIF_TIP, "Quillmoor", true, true},
        {NIF_TIP, "", false, false},   // an empty text is no tip
        {NIF_ICON, "x", false, false}, // the text stays empty
        {NIF_TIP | NIF_ICON, "Quillmoor", true, true},
        {0, "", true, false}, // a modify that names nothing: the same
        {NIF_TIP, "Quillmoor", true, true},
    };
    for (const unsigned run : {0u, 1u, 2u, 3u}) {
        const unsigned version = run % 2 ? 4u : 3u;
        const bool wine = run >= 2;
        SCOPED_TRACE(std::to_string(version) + (wine ? ", the shell ignores NIF_SHOWTIP" : ""));
        SimPlatform os;
        ReportFailuresToGtest(os);
        os.tray().ignoresShowTip = wine;
        Sink frameSink;
        WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
        TrayIcon icon;
        icon.window = frame;
        icon.id = 1;
        icon.flags = NIF_MESSAGE | NIF_TIP;
        icon.tip = "Quillmoor";
        ASSERT_TRUE(os.NotifyIcon(NIM_ADD, icon));
        EXPECT_TRUE(os.tray().tipShows());
        icon.version = version;
        ASSERT_TRUE(os.NotifyIcon(NIM_SETVERSION, icon));
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string("flags ") + std::to_string(s.flags) + " tip \"" + s.tip +
                         "\"");
            icon.flags = s.flags;
            icon.tip = s.tip;
            ASSERT_TRUE(os.NotifyIcon(NIM_MODIFY, icon));
            EXPECT_EQ(os.tray().tipShows(), version < 4 || wine ? s.shows3 : s.shows4);
            EXPECT_EQ(os.tray().tipShows(), os.tray().anyTipShows());
        }
        ASSERT_TRUE(os.NotifyIcon(NIM_DELETE, icon));
        EXPECT_FALSE(os.tray().anyTipShows());
    }
}

TEST(SimTray, EachVersionHearsTheShellInItsOwnForm) {
    struct Heard {
        MsgW w;
        MsgL l;
    };
    struct Case {
        unsigned version;
        std::function<void(SimTray&)> act;
        std::vector<unsigned> events;
    };
    const Case cases[] = {
        {0, [](SimTray& t) { t.leftClick(); }, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {0, [](SimTray& t) { t.pressEnter(); }, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {3, [](SimTray& t) { t.rightClick(); }, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}},
        {4, [](SimTray& t) { t.leftClick(); }, {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}},
        {4, [](SimTray& t) { t.pressEnter(); }, {NIN_KEYSELECT, NIN_KEYSELECT}},
        {4, [](SimTray& t) { t.pressSpace(); }, {NIN_KEYSELECT}},
        {4, [](SimTray& t) { t.pressContextKey(); }, {WM_CONTEXTMENU}},
    };
    for (const Case& c : cases) {
        SimPlatform os;
        ReportFailuresToGtest(os);
        os.cursorX = 300;
        os.cursorY = 200;
        os.tray().anchorX = 1000;
        os.tray().anchorY = 700;
        std::vector<Heard> heard;
        Sink frameSink, viewSink;
        viewSink.on = [&](WinId, unsigned msg, MsgW w, MsgL l) -> MsgResult {
            if (msg == 800)
                heard.push_back({w, l});
            return 0;
        };
        WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
        WinId view = os.CreateWindow(Spec(WindowKind::View, frame), &viewSink);
        TrayIcon icon;
        icon.window = view;
        icon.id = 1;
        icon.flags = NIF_MESSAGE;
        icon.callbackMessage = 800;
        ASSERT_TRUE(os.NotifyIcon(NIM_ADD, icon));
        icon.version = c.version;
        ASSERT_TRUE(os.NotifyIcon(NIM_SETVERSION, icon));
        c.act(os.tray());
        std::vector<unsigned> events;
        for (const Heard& h : heard) {
            if (c.version < 4) {
                EXPECT_EQ(h.w, 1u);
                events.push_back(static_cast<unsigned>(h.l));
                continue;
            }
            EXPECT_EQ(HIWORD_(static_cast<std::uintptr_t>(h.l)), 1u);
            const unsigned e = LOWORD_(static_cast<std::uintptr_t>(h.l));
            const bool keyboard = e == NIN_KEYSELECT || (e == WM_CONTEXTMENU && events.empty());
            EXPECT_EQ(GET_X_LPARAM_(h.w), keyboard ? 1000 : 300) << e;
            EXPECT_EQ(GET_Y_LPARAM_(h.w), keyboard ? 700 : 200) << e;
            events.push_back(e);
        }
        EXPECT_EQ(events, c.events) << "version " << c.version;
    }
    SimPlatform os;
    TrayIcon none;
    none.version = 4;
    EXPECT_FALSE(os.NotifyIcon(NIM_SETVERSION, none)) << "no icon, no version";
}

// Explorer's drop lands on the window under the mouse or the nearest ancestor that accepts
// files, as a posted WM_DROPFILES; its paths can be read until DragFinish.
TEST(SimDrop, GoesToTheNearestWindowThatAcceptsFilesAndLastsUntilFinished) {
    Collecting c;
    SimPlatform& os = c.os;
    std::vector<DropId> drops;
    Sink frameSink, viewSink;
    frameSink.on = [&](WinId, unsigned msg, MsgW w, MsgL) -> MsgResult {
        if (msg == WM_DROPFILES)
            drops.push_back(w);
        return 0;
    };
    WinId frame = os.CreateWindow(Spec(WindowKind::Frame), &frameSink);
    WinId view = os.CreateWindow(Spec(WindowKind::View, frame), &viewSink);
    os.ShowWindow(frame, SW_SHOW);
    os.ShowWindow(view, SW_SHOW);
    EXPECT_FALSE(os.dropFiles(view, {"C:\\a.exe"})) << "nobody accepts files yet";
    os.DragAcceptFiles(frame, true);
    EXPECT_NE(os.window(frame)->exStyle & WS_EX_ACCEPTFILES, 0u);
    ASSERT_TRUE(os.dropFiles(view, {"C:\\a.exe", "D:\\b"}));
    EXPECT_TRUE(drops.empty()) << "posted, not sent";
    os.pump();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(os.DroppedFileCount(drops[0]), 2u);
    EXPECT_EQ(os.DroppedFile(drops[0], 1), "D:\\b");
    EXPECT_EQ(os.DroppedFile(drops[0], 0), "C:\\a.exe");
    EXPECT_EQ(os.DroppedFile(drops[0], 2), std::nullopt);
    EXPECT_EQ(os.droppedPathReads(), 2u);
    EXPECT_EQ(os.openDrops(), 1u);
    os.FinishDrop(drops[0]);
    EXPECT_EQ(os.openDrops(), 0u);
    EXPECT_TRUE(c.failures.empty());
    EXPECT_EQ(os.DroppedFileCount(drops[0]), 0u);
    EXPECT_EQ(os.DroppedFile(drops[0], 0), std::nullopt);
    os.FinishDrop(drops[0]);
    EXPECT_EQ(c.failures.size(), 3u) << "reading or finishing a finished drop is a fault";
    os.EnableWindow(frame, false);
    EXPECT_FALSE(os.dropFiles(view, {"C:\\a.exe"})) << "a disabled window takes no drop";
}
