// The settings sheet as the user meets it: opened from the tray's command menu, acted on page
// by page, and what the profile and the next item menu show afterwards.
#pragma once

#include "AppFixture.h"

#include "entries/EntryTable.h"
#include "platform/sim/SimTestSupport.h"

#include <functional>
#include <string>
#include <vector>

// Three entries P, Q and R, each with a file and a folder of its own.
inline const std::vector<Entry> kPQR = {
    {"P", "C:\\p.exe", "C:\\pdir"},
    {"Q", "C:\\q.exe", "C:\\qdir"},
    {"R", "C:\\r.exe", "C:\\rdir"},
};

class SheetTest : public AppTest {
  protected:
    void TearDown() override {
        for (const std::string& script : os.user().pendingScripts())
            ADD_FAILURE() << "script never used: " << script;
    }

    void StartWith(const std::vector<Entry>& entries, int doubleClick = 0) {
        StoreEntries(entries, doubleClick);
        ASSERT_TRUE(Start());
    }

    // "ﾌﾟﾛﾊﾟﾃｨ(&P)" from the command menu, with what the user then does in the sheet.
    void OpenSheet(std::function<void(qm::sim::SimSheet&)> user) {
        os.user().onSheet(std::move(user));
        os.user().pickMenuItem(ID_APP_PROPERTY);
        os.tray().rightClick();
    }

    // Opens the sheet on the stored table, lets the user act on the menu page, then OK (or
    // Cancel).
    void OnPage(std::function<void(qm::sim::SimDialog&)> user, bool ok = true) {
        OpenSheet([&](qm::sim::SimSheet& s) {
            user(s.page(0));
            if (ok)
                EXPECT_TRUE(s.ok());
            else
                s.cancel();
        });
    }

    // The item menu of the next left click, as name per item ("-" for a separator line),
    // each checked to carry the command of its slot.
    std::vector<std::string> ItemMenu() {
        os.user().dismissMenu();
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        std::vector<std::string> names;
        if (os.user().shownMenus().empty()) {
            ADD_FAILURE() << "no item menu";
            return names;
        }
        const auto& items = os.user().shownMenus().back().items;
        // With no entry the click shows the command menu instead: the item menu is empty.
        if (!items.empty() && items[0].id == ID_APP_ABOUT) {
            EXPECT_EQ(items.size(), 3u);
            return names;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].flags & MF_SEPARATOR) {
                names.push_back("-");
                continue;
            }
            EXPECT_EQ(items[i].id, ID_ENTRY_FIRST + i) << items[i].text;
            names.push_back(items[i].text);
        }
        return names;
    }

    // The stored table: the names of slots below "Count" and the double-click index.
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        const auto count = os.registry().dword(qm::sim::kProfileKey, "Count");
        for (std::uint32_t i = 0; count && i < *count; ++i)
            names.push_back(os.registry()
                                .string(qm::sim::kProfileKey, "Name" + std::to_string(i))
                                .value_or("<absent>"));
        return names;
    }
    std::optional<std::uint32_t> StoredDoubleClick() {
        return os.registry().dword(qm::sim::kProfileKey, "DoubleClick");
    }
};

// The user's actions on the menu page.
namespace page_actions {

// "登録" with the editor filled in and confirmed (or cancelled).
inline void Register(qm::sim::SimPlatform& os, qm::sim::SimDialog& page, const Entry& e,
                     bool confirm = true) {
    os.user().onDialog(IDD_ENTRY, [e, confirm](qm::sim::SimDialog& d) {
        d.type(IDC_ENTRY_FILE, e.file.str());
        d.type(IDC_ENTRY_NAME, e.name.str());
        d.type(IDC_ENTRY_FOLDER, e.folder.str());
        d.press(confirm ? IDOK : IDCANCEL);
    });
    page.click(IDC_REGISTER);
}

// "変更" on the selected row, the editor's three fields replaced and confirmed.
inline void Change(qm::sim::SimPlatform& os, qm::sim::SimDialog& page, const Entry& e) {
    os.user().onDialog(IDD_ENTRY, [e](qm::sim::SimDialog& d) {
        d.type(IDC_ENTRY_FILE, e.file.str());
        d.type(IDC_ENTRY_NAME, e.name.str());
        d.type(IDC_ENTRY_FOLDER, e.folder.str());
        d.press(IDOK);
    });
    page.click(IDC_CHANGE);
}

// "削除" on the selected row, the confirmation answered.
inline void Delete(qm::sim::SimPlatform& os, qm::sim::SimDialog& page, int answer) {
    os.user().answerMessageBox(answer);
    page.click(IDC_DELETE);
}

inline std::vector<std::string> Rows(const qm::sim::SimDialog& page) {
    return page.listItems(IDC_ENTRY_LIST);
}

} // namespace page_actions
