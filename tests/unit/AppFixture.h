// A started program on the simulated platform, as the unit tests drive it.
#pragma once

#include "app/App.h"
#include "app/MainFrame.h"
#include "platform/sim/SimPlatform.h"
#include "res/resource.h"
#include "tray/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AppTest : public ::testing::Test {
  protected:
    AppTest() {
        os.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
    }
    ~AppTest() override {
        // A program the test left running is closed the way the user would close it.
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
    }

    // A table stored as the profile holds it, for the next start to load.
    void StoreEntries(const std::vector<Entry>& entries, int doubleClick = 0) {
        auto& r = os.registry();
        r.setDword(qm::sim::kProfileKey, "Count", static_cast<std::uint32_t>(entries.size()));
        r.setDword(qm::sim::kProfileKey, "DoubleClick", static_cast<std::uint32_t>(doubleClick));
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string n = std::to_string(i);
            r.setString(qm::sim::kProfileKey, "Name" + n, entries[i].name.str());
            r.setString(qm::sim::kProfileKey, "File" + n, entries[i].file.str());
            r.setString(qm::sim::kProfileKey, "Folder" + n, entries[i].folder.str());
        }
    }

    BOOL Start() {
        app.Attach(os);
        return app.InitInstance();
    }
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
    CPinlatch20View* View() const {
        return Frame() ? dynamic_cast<CPinlatch20View*>(Frame()->GetActiveView()) : nullptr;
    }
    qm::WinId ViewWindow() const { return View() ? View()->m_hWnd : 0; }
    // The program's own loop runs to its end, however the exit was asked for: the frame is
    // gone with it, and so are the tray icon and both menus.
    void ExpectRunEndsTheProgram(qm::WinId frame, qm::WinId view) {
        EXPECT_EQ(app.Run(), 0);
        EXPECT_FALSE(os.IsWindow(frame));
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_FALSE(os.tray().has(view, 1));
        EXPECT_EQ(os.liveMenus(), 0u);
    }
    // A command as a menu delivers it: posted to the frame, then the queue is pumped.
    void Command(UINT id) {
        Frame()->PostMessage(WM_COMMAND, id, 0);
        os.pump();
    }

    qm::sim::SimPlatform os;
    CPinlatch20App app;
};
