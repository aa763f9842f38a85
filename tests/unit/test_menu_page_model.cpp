// The menu page against a plain list: long runs of random user actions, each step compared
// with what a list of entries, a selected row and a double-click slot say the page must show,
// and each sheet's OK or Cancel compared with the profile and the next item menu.
#include "SheetFixture.h"

#include <array>
#include <chrono>
#include <random>
#include <sstream>

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimSheet;

namespace {

struct Row {
    std::string name, file, folder;
    bool operator==(const Row& o) const {
        return name == o.name && file == o.file && folder == o.folder;
    }
};

// What the user expects of the page, kept without any of the program's code.
struct Model {
    std::vector<Row> rows;
    int selected = -1;   // row of the entry list
    int doubleClick = 0; // a slot number, which may designate no row
    static constexpr int kMost = 49;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Row& r : rows)
            names.push_back(r.name);
        return names;
    }
    int Shown() const {
        return doubleClick >= 0 && doubleClick < static_cast<int>(rows.size()) ? doubleClick : -1;
    }
};

std::string Question(const Row& r) {
    return "[登録名:" + r.name + "]\n[ﾌｧｲﾙ名:" + r.file + "]\n[実行ﾌｫﾙﾀﾞ:" + r.folder +
           "]\n削除してよろしいですか?";
}

class MenuPageModelTest : public SheetTest {
  protected:
    std::mt19937 rng;
    Model model;
    Model stored; // what the profile and the view hold between sheets
    std::ostringstream log;
    std::size_t boxes = 0, editors = 0;

    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    std::string Text(const char* what) {
        static const char* const pool[] = {"",
                                           "a",
                                           "メモ帳",
                                           "100%s %n %d",
                                           "C:\\ソフト\\表.exe",
                                           "<separater>",
                                           "<Separater>",
                                           "x y",
                                           "Save && &Run"};
        std::string t = pool[Pick(static_cast<int>(std::size(pool)))];
        if (Pick(4) == 0)
            t += std::string(static_cast<size_t>(Pick(300)), 'z');
        return t + (Pick(2) ? what + std::to_string(Pick(1000)) : std::string());
    }
    Row RandomRow() { return {Text("n"), Text("f"), Text("d")}; }

    // The editor as the user fills it in. The separator box is left off, or ticked at the end
    // (the name handed back is then the marker); unless it is cancelled.
    struct Edit {
        Row typed;
        bool separator = false;
        bool confirm = true;
        Row Result() const {
            Row r = typed;
            if (separator)
                r.name = SEPARATOR_MARKER;
            return r;
        }
    };
    Edit RandomEdit() {
        Edit e;
        e.typed = RandomRow();
        e.separator = Pick(8) == 0;
        e.confirm = Pick(6) != 0;
        return e;
    }
    void ScriptEditor(const Edit& e, const std::optional<Row>& shown) {
        ++editors;
        os.user().onDialog(IDD_ENTRY, [e, shown](SimDialog& d) {
            if (shown) {
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), shown->name);
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), shown->file);
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), shown->folder);
            }
            if (d.checked(IDC_ENTRY_SEPARATOR))
                d.click(IDC_ENTRY_SEPARATOR);
            d.type(IDC_ENTRY_FILE, e.typed.file);
            d.type(IDC_ENTRY_NAME, e.typed.name);
            d.type(IDC_ENTRY_FOLDER, e.typed.folder);
            if (e.separator)
                d.click(IDC_ENTRY_SEPARATOR);
            d.press(e.confirm ? IDOK : IDCANCEL);
        });
    }

    // One random action of the user, done on the page and on the model.
    // How often each action comes, in the order of the cases of Step.
    using Weights = std::array<int, 7>;
    int PickAction(const Weights& weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int at = Pick(total);
        int action = 0;
        while (at >= weights[static_cast<size_t>(action)])
            at -= weights[static_cast<size_t>(action++)];
        return action;
    }

    void Step(SimDialog& page, const Weights& weights) {
        const int n = static_cast<int>(model.rows.size());
        const int sel = model.selected;
        switch (PickAction(weights)) {
        case 0: { // 登録
            const Edit e = RandomEdit();
            log << "register" << (e.confirm ? "" : " (cancelled)") << " at " << sel << "; ";
            ScriptEditor(e, Row{});
            const bool full = e.confirm && n >= Model::kMost;
            if (full) {
                os.user().answerMessageBox(IDOK);
                ++boxes;
            }
            page.click(IDC_REGISTER);
            if (full) {
                EXPECT_EQ(os.user().messageBoxes().back().text, "これ以上登録できません!");
            } else if (e.confirm) {
                const auto at = sel < 0 ? model.rows.end() : model.rows.begin() + sel;
                model.rows.insert(at, e.Result());
            }
            if (e.confirm)
                model.selected = -1;
            break;
        }
        case 1: { // 削除
            const bool ok = Pick(3) != 0;
            // The button, or the Delete key on the list, which asks the same.
            const bool key = Pick(2) == 0;
            log << (key ? "delete key " : "delete ") << sel << (ok ? " OK" : " Cancel") << "; ";
            if (sel >= 0) {
                const std::string question = Question(model.rows[static_cast<size_t>(sel)]);
                os.user().onMessageBox([question, ok](const qm::sim::SimMessageBox& box) {
                    EXPECT_EQ(box.text, question);
                    EXPECT_EQ(box.type, static_cast<unsigned>(MB_OKCANCEL));
                    return ok ? IDOK : IDCANCEL;
                });
                ++boxes;
            }
            if (key)
                page.pressListKey(IDC_ENTRY_LIST, VK_DELETE);
            else
                page.click(IDC_DELETE);
            if (sel >= 0 && ok) {
                model.rows.erase(model.rows.begin() + sel);
                model.selected = -1;
            }
            break;
        }
        case 2: { // 変更
            const Edit e = RandomEdit();
            // The button, or a double click on the selected row, which opens the same editor.
            const bool dbl = sel >= 0 && Pick(2) == 0;
            log << (dbl ? "double-click row " : "change ") << sel
                << (e.confirm ? "" : " (cancelled)") << "; ";
            if (sel >= 0)
                ScriptEditor(e, model.rows[static_cast<size_t>(sel)]);
            if (dbl)
                page.doubleClickRow(IDC_ENTRY_LIST, sel);
            else
                page.click(IDC_CHANGE);
            // The changed row stays selected.
            if (sel >= 0 && e.confirm && !e.Result().name.empty())
                model.rows[static_cast<size_t>(sel)] = e.Result();
            break;
        }
        case 3: // ↑
            log << "up " << sel << "; ";
            page.click(IDC_MOVE_UP);
            if (sel > 0) {
                std::swap(model.rows[static_cast<size_t>(sel)],
                          model.rows[static_cast<size_t>(sel - 1)]);
                model.selected = sel - 1;
            }
            break;
        case 4: // ↓
            log << "down " << sel << "; ";
            page.click(IDC_MOVE_DOWN);
            if (sel >= 0 && sel + 1 < n) {
                std::swap(model.rows[static_cast<size_t>(sel)],
                          model.rows[static_cast<size_t>(sel + 1)]);
                model.selected = sel + 1;
            }
            break;
        case 5: // double-click choice
            if (n == 0)
                return;
            model.doubleClick = Pick(n);
            log << "double-click " << model.doubleClick << "; ";
            page.selectRow(IDC_DOUBLECLICK_COMBO, model.doubleClick);
            break;
        default: // picking a row of the entry list
            if (n == 0)
                return;
            model.selected = Pick(n);
            log << "select " << model.selected << "; ";
            page.selectRow(IDC_ENTRY_LIST, model.selected);
            break;
        }
    }

    void ExpectPageIsModel(const SimDialog& page) {
        const std::vector<std::string> names = model.Names();
        EXPECT_EQ(page_actions::Rows(page), names);
        EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), names);
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), model.selected);
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), model.Shown());
        EXPECT_EQ(os.user().messageBoxes().size(), boxes);
        EXPECT_EQ(os.user().dialogs().size(), editors);
    }

    void ExpectStoredIsModel(const Model& m) {
        EXPECT_EQ(os.registry().dword(kProfileKey, "Count"), m.rows.size());
        EXPECT_EQ(os.registry().dword(kProfileKey, "DoubleClick"),
                  static_cast<std::uint32_t>(m.doubleClick));
        for (size_t i = 0; i < m.rows.size(); ++i) {
            const std::string n = std::to_string(i);
            const Row r = {os.registry().string(kProfileKey, "Name" + n).value_or("<absent>"),
                           os.registry().string(kProfileKey, "File" + n).value_or("<absent>"),
                           os.registry().string(kProfileKey, "Folder" + n).value_or("<absent>")};
            EXPECT_EQ(r, m.rows[i]) << "slot " << i;
        }
        std::vector<std::string> menu;
        for (const Row& r : m.rows)
            menu.push_back(r.name == SEPARATOR_MARKER ? "-" : r.name);
        EXPECT_EQ(ItemMenu(), menu);
        // The double click starts the chosen slot's file, or nothing.
        const size_t before = os.shell().calls().size();
        os.tray().doubleClick();
        os.advance(os.doubleClickTime);
        if (m.Shown() < 0) {
            EXPECT_EQ(os.shell().calls().size(), before);
        } else {
            ASSERT_EQ(os.shell().calls().size(), before + 1);
            EXPECT_EQ(os.shell().calls().back().file,
                      m.rows[static_cast<size_t>(m.doubleClick)].file);
        }
    }

    void Run(unsigned seed, int initial, int sheets, int steps) {
        rng.seed(seed);
        std::vector<Entry> entries;
        for (int i = 0; i < initial; ++i) {
            const Row r = RandomRow();
            stored.rows.push_back(r);
            entries.push_back({r.name.c_str(), r.file.c_str(), r.folder.c_str()});
        }
        stored.doubleClick = initial ? Pick(initial) : 0;
        StartWith(entries, stored.doubleClick);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int sheet = 0; sheet < sheets && !HasFailure(); ++sheet) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            model = stored;
            model.selected = -1;
            const bool ok = Pick(4) != 0;
            // Sheets that mostly register, so that full tables come often, sheets that mostly
            // delete, and mixed ones.
            static const Weights kModes[] = {
                {2, 2, 1, 1, 1, 1, 4}, {8, 1, 1, 1, 1, 1, 3}, {1, 6, 1, 1, 1, 1, 6}};
            const Weights& weights = kModes[Pick(3)];
            log.str("");
            OpenSheet([&](SimSheet& s) {
                SimDialog& page = s.page(0);
                ExpectPageIsModel(page);
                for (int i = 0; i < steps && !HasFailure(); ++i) {
                    Step(page, weights);
                    ExpectPageIsModel(page);
                }
                log << (ok ? "OK" : "Cancel");
                if (ok)
                    s.ok();
                else
                    s.cancel();
            });
            if (ok)
                stored = model;
            ExpectStoredIsModel(stored);
            if (HasFailure())
                ADD_FAILURE() << "seed " << seed << ", sheet " << sheet << ": " << log.str();
        }
    }
};

// Fixed seeds, each from a different start: empty, small, one short of full, full.
TEST_F(MenuPageModelTest, EmptyStart) {
    Run(1, 0, 16, 120);
}
TEST_F(MenuPageModelTest, SmallStart) {
    Run(2, 5, 16, 120);
}
TEST_F(MenuPageModelTest, NearlyFullStart) {
    Run(3, 48, 16, 120);
}
TEST_F(MenuPageModelTest, LoadedWithFiftyStart) {
    Run(4, 50, 16, 120);
}

} // namespace
