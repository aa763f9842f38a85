// The menu page: registering, deleting, changing and moving entries, and the double-click
// choice, as the user does them in the settings sheet.
#include "SheetFixture.h"

#include "settings/PLMenu.h"

using qm::sim::kProfileKey;
using qm::sim::SimDialog;
using qm::sim::SimMessageBox;
using qm::sim::SimSheet;
using namespace page_actions;

namespace {

using Names = std::vector<std::string>;

std::vector<Entry> Numbered(int n) {
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i) {
        const std::string s = std::to_string(i);
        entries.push_back({("E" + s).c_str(), ("C:\\e" + s + ".exe").c_str(), "C:\\"});
    }
    return entries;
}

using MenuPageTest = SheetTest;

TEST_F(MenuPageTest, ListsTheStoredNamesInBothListsWithTheDoubleClickEntryChosen) {
    std::vector<Entry> entries = kPQR;
    // With the separator put in at index 1, Q and R move to 2 and 3, so the stored double-click
    // index 3 means R.
    entries.insert(entries.begin() + 1, {SEPARATOR_MARKER, "", ""});
    StartWith(entries, 3);
    OnPage([](SimDialog& page) {
        const Names rows = {"P", "<separater>", "Q", "R"};
        EXPECT_EQ(Rows(page), rows);
        EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), rows);
        // The list opens without a selection even though the combo shows a choice. Delete, change
        // and the moves therefore have no row to act on until one is picked.
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), -1);
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 3);
        EXPECT_TRUE(page.enabled(IDC_REGISTER));
        // A separator can be the double-click entry.
        page.selectRow(IDC_DOUBLECLICK_COMBO, 1);
    });
    // The page's choice is saved as a plain row index in which separators count: 1 is the
    // separator itself, not the second program.
    EXPECT_EQ(StoredDoubleClick(), 1u);
    // The built menu shows the separator as "-", whereas both lists on the page show its marker
    // text as the name.
    EXPECT_EQ(ItemMenu(), (Names{"P", "-", "Q", "R"}));
}

TEST_F(MenuPageTest, RegisterPutsTheNewEntryBeforeTheSelectedRowOrLast) {
    struct Case {
        int selected;
        Names after;
    };
    // The selected row's index becomes the new entry's index and the rows from there on move down
    // one: with row 2 selected, N takes 2 and R goes to 3. With no selection (-1) N is appended.
    const Case cases[] = {
        {-1, {"P", "Q", "R", "N"}},
        {0, {"N", "P", "Q", "R"}},
        {2, {"P", "Q", "N", "R"}},
    };
    StartWith(kPQR);
    for (const Case& c : cases) {
        // The round before saved its N, so the table is put back to P, Q, R before the sheet opens
        // and loads it.
        StoreEntries(kPQR);
        OnPage([&](SimDialog& page) {
            if (c.selected >= 0)
                page.selectRow(IDC_ENTRY_LIST, c.selected);
            const qm::WinId sheet = os.topLevel(page.window());
            // The script has to be queued before the click, because the click runs the modal
            // editor to its end. The rows can be checked right after it for the same reason.
            os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                // A new entry: empty fields, separator box off, modal over the sheet.
                EXPECT_FALSE(os.IsWindowEnabled(sheet));
                EXPECT_EQ(os.topLevel(os.user().dialogs().back().parent), sheet);
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), "");
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), "");
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), "");
                EXPECT_FALSE(d.checked(IDC_ENTRY_SEPARATOR));
                // Only the file and the name are typed. The folder is left to the editor, and the
                // end of the test checks what it made of it.
                d.type(IDC_ENTRY_FILE, "C:\\n.exe");
                d.type(IDC_ENTRY_NAME, "N");
                d.press(IDOK);
            });
            page.click(IDC_REGISTER);
            EXPECT_EQ(Rows(page), c.after) << c.selected;
            EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), c.after);
            // Registering clears the selection, so another registration without picking a row
            // first would append.
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), -1);
        });
        EXPECT_EQ(StoredNames(), c.after) << c.selected;
        EXPECT_EQ(ItemMenu(), c.after);
    }
    // The new entry holds what the editor handed back, the derived folder included.
    EXPECT_EQ(os.registry().string(kProfileKey, "File2"), std::optional<std::string>("C:\\n.exe"));
    EXPECT_EQ(os.registry().string(kProfileKey, "Folder2"), std::optional<std::string>("C:"));
}

TEST_F(MenuPageTest, RegisterCancelledOrEmptyIsTakenAsTheEditorLeavesIt) {
    StartWith(kPQR);
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 1);
        Register(os, page, {"N", "C:\\n.exe", ""}, false);
        EXPECT_EQ(Rows(page), (Names{"P", "Q", "R"}));
        // The cancelled editor left the selection alone.
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 1);
        // Nothing is checked: three empty fields make an entry too.
        Register(os, page, {"", "", ""});
        // The empty entry lands at index 1, before Q, only because row 1 was still selected after
        // the cancelled editor. Had the cancel cleared the selection, it would be last.
        EXPECT_EQ(Rows(page), (Names{"P", "", "Q", "R"}));
    });
    EXPECT_EQ(StoredNames(), (Names{"P", "", "Q", "R"}));
    // The empty file must be stored as an empty value: a missing value would read back as no
    // string at all and fail here.
    EXPECT_EQ(os.registry().string(kProfileKey, "File1"), std::optional<std::string>(""));
}

TEST_F(MenuPageTest, AFullTableRefusesRegistrationAndKeepsItsOrder) {
    struct Case {
        int stored, selected;
        bool accepted;
    };
    // Registration stops at 49 entries: 48 stored leave room for one more, while 49 are refused
    // with or without a selected row. A stored table of 50 is still listed and saved in full; it
    // just takes no further entry.
    const Case cases[] = {
        {48, -1, true}, {48, 0, true}, {49, -1, false}, {49, 10, false}, {50, 0, false},
    };
    StartWith({});
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.stored) + " row " + std::to_string(c.selected);
        const std::vector<Entry> entries = Numbered(c.stored);
        StoreEntries(entries);
        Names expected;
        for (const Entry& e : entries)
            expected.push_back(e.name.str());
        // N is expected before the selected row, or at the end for -1. A refused N leaves the
        // expected names as they were stored, and the answer to its message box is queued here
        // because the box opens and closes within the click.
        if (c.accepted)
            expected.insert(c.selected < 0 ? expected.end() : expected.begin() + c.selected, "N");
        else
            os.user().answerMessageBox(IDOK);
        // The list of message boxes grows over all the cases, so each case compares with the count
        // before it instead of with 0 or 1.
        const size_t boxes = os.user().messageBoxes().size();
        OnPage([&](SimDialog& page) {
            if (c.selected >= 0)
                page.selectRow(IDC_ENTRY_LIST, c.selected);
            // The button stays enabled on a full table; the refusal comes when the entry is added.
            EXPECT_TRUE(page.enabled(IDC_REGISTER)) << what;
            Register(os, page, {"N", "C:\\n.exe", ""});
            EXPECT_EQ(Rows(page), expected) << what;
        });
        if (c.accepted) {
            EXPECT_EQ(os.user().messageBoxes().size(), boxes) << what;
        } else {
            ASSERT_EQ(os.user().messageBoxes().size(), boxes + 1) << what;
            const SimMessageBox& box = os.user().messageBoxes().back();
            EXPECT_EQ(box.text, "これ以上登録できません!");
            EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK));
            EXPECT_EQ(box.caption, "Quillmoor");
        }
        // The sheet is confirmed after a refusal too, so this also shows that the refused entry
        // neither replaced a stored one nor changed the order.
        EXPECT_EQ(StoredNames(), expected) << what;
    }
}

// Joins the expected question from its parts without any format string and without the page's own
// DeleteConfirmationText. Percent signs and very long strings therefore reach the expectation
// unchanged, and the two can be compared.
std::string Confirmation(const Entry& e) {
    return "[登録名:" + e.name.str() + "]\n[ﾌｧｲﾙ名:" + e.file.str() +
           "]\n[実行ﾌｫﾙﾀﾞ:" + e.folder.str() + "]\n削除してよろしいですか?";
}

TEST_F(MenuPageTest, DeleteAsksWithTheEntrysThreeStringsAndRemovesOnlyOnOk) {
    StartWith(kPQR, 1);
    OnPage([&](SimDialog& page) {
        const qm::WinId sheet = os.topLevel(page.window());
        // No row selected: no question, nothing removed.
        page.click(IDC_DELETE);
        EXPECT_TRUE(os.user().messageBoxes().empty());

        page.selectRow(IDC_ENTRY_LIST, 1);
        // The checks run inside the handler because the sheet is disabled only while the box is
        // open. The value returned is the button pressed.
        os.user().onMessageBox([&](const SimMessageBox& box) {
            EXPECT_EQ(box.text, "[登録名:Q]\n[ﾌｧｲﾙ名:C:\\q.exe]\n[実行ﾌｫﾙﾀﾞ:C:\\qdir]\n"
                                "削除してよろしいですか?");
            EXPECT_EQ(box.type, static_cast<unsigned>(MB_OKCANCEL));
            EXPECT_EQ(box.caption, "Quillmoor");
            // Modal over the sheet.
            EXPECT_EQ(os.topLevel(box.owner), sheet);
            EXPECT_FALSE(os.IsWindowEnabled(sheet));
            return IDCANCEL;
        });
        page.click(IDC_DELETE);
        EXPECT_EQ(Rows(page), (Names{"P", "Q", "R"}));
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 1);

        // No row is picked again here: the cancelled question left Q selected, and this deletion
        // relies on it.
        Delete(os, page, IDOK);
        EXPECT_EQ(Rows(page), (Names{"P", "R"}));
        EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), (Names{"P", "R"}));
        // After a deletion no row is selected, so pressing the button again cannot remove the
        // entry that moved up into the gap.
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), -1);
        // The double-click index keeps its number: now R.
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 1);
    });
    EXPECT_EQ(StoredNames(), (Names{"P", "R"}));
    EXPECT_EQ(StoredDoubleClick(), 1u);
    // The entries behind the deleted one move up a slot in the registry as well: R's file, stored
    // under 2 before, is now under 1.
    EXPECT_EQ(os.registry().string(kProfileKey, "File1"), std::optional<std::string>("C:\\r.exe"));
}

TEST_F(MenuPageTest, DeleteConfirmationHoldsAnyStringsInFull) {
    const std::string longName(5000, 'n');
    const std::string longFile = "C:\\" + std::string(3000, 'f') + "\\表計算.exe";
    // The rows cover strings far longer than usual, text that looks like printf directives, three
    // empty strings, and Japanese text. In Shift-JIS the characters 表 and ソ both have the
    // backslash, 0x5C, as their second byte, which byte-wise handling can mistake for a path
    // separator.
    const std::vector<Entry> entries = {
        {longName.c_str(), longFile.c_str(), std::string(2000, 'd').c_str()},
        {"100%s %d %n %%", "C:\\%s\\%n.exe", "%1$s %x"},
        {"", "", ""},
        {"メモ帳", "C:\\ソフト\\表.exe", "C:\\ソフト"},
    };
    StartWith(entries);
    OnPage([&](SimDialog& page) {
        for (size_t i = 0; i < entries.size(); ++i) {
            page.selectRow(IDC_ENTRY_LIST, static_cast<int>(i));
            // Every question is cancelled, so no row goes away and row i, entry i and message box
            // i stay in step.
            Delete(os, page, IDCANCEL);
            // A failed assertion leaves only this lambda, but that is enough to keep the next line
            // from reading a box that is not there.
            ASSERT_EQ(os.user().messageBoxes().size(), i + 1);
            EXPECT_EQ(os.user().messageBoxes()[i].text, Confirmation(entries[i])) << i;
        }
    });
    // The text is the page's own too, not only what reached the box.
    EXPECT_EQ(DeleteConfirmationText(entries[1].name, entries[1].file, entries[1].folder),
              CString(Confirmation(entries[1])));
}

TEST_F(MenuPageTest, ChangeReplacesTheSelectedEntryUnlessTheNameComesBackEmpty) {
    struct Case {
        const char* what;
        Entry edit;
        bool confirm;
        Entry after;
    };
    const Entry q = kPQR[1];
    // An empty name throws away the whole edit, the new file and folder included, so that case
    // expects q just as the cancelled one does. An empty file or folder is accepted. This differs
    // from registering, where an empty name makes an entry.
    const Case cases[] = {
        {"all three", {"Q2", "D:\\q2.exe", "D:\\"}, true, {"Q2", "D:\\q2.exe", "D:\\"}},
        {"empty file and folder", {"Q2", "", ""}, true, {"Q2", "", ""}},
        {"empty name", {"", "D:\\x.exe", "D:\\"}, true, q},
        {"cancelled", {"Q2", "D:\\q2.exe", "D:\\"}, false, q},
        {"separator", {SEPARATOR_MARKER, "", ""}, true, {SEPARATOR_MARKER, "", ""}},
    };
    StartWith(kPQR);
    for (const Case& c : cases) {
        StoreEntries(kPQR);
        OnPage([&](SimDialog& page) {
            page.selectRow(IDC_ENTRY_LIST, 1);
            os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), q.file.str());
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), q.name.str());
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), q.folder.str());
                d.type(IDC_ENTRY_FILE, c.edit.file.str());
                d.type(IDC_ENTRY_NAME, c.edit.name.str());
                d.type(IDC_ENTRY_FOLDER, c.edit.folder.str());
                d.press(c.confirm ? IDOK : IDCANCEL);
            });
            page.click(IDC_CHANGE);
            EXPECT_EQ(Rows(page), (Names{"P", c.after.name.str(), "R"})) << c.what;
            // The row changed (or left alone) is still the selected one.
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 1) << c.what;
        });
        // The empty name is turned down silently, without a message box.
        EXPECT_TRUE(os.user().messageBoxes().empty()) << c.what;
        EXPECT_EQ(os.registry().string(kProfileKey, "Name1"), c.after.name.str()) << c.what;
        EXPECT_EQ(os.registry().string(kProfileKey, "File1"), c.after.file.str()) << c.what;
        EXPECT_EQ(os.registry().string(kProfileKey, "Folder1"), c.after.folder.str()) << c.what;
    }
    // With no row selected the editor is never shown (no script is queued for it).
    OnPage([](SimDialog& page) { page.click(IDC_CHANGE); });
}

TEST_F(MenuPageTest, ADoubleClickChangesTheRowAndTheDeleteKeyAsksToDeleteIt) {
    StartWith(kPQR);
    OnPage(
        [&](SimDialog& page) {
            // A double click on R: the editor shows R, as the change button would.
            os.user().onDialog(IDD_ENTRY, [&](SimDialog& d) {
                EXPECT_EQ(d.text(IDC_ENTRY_NAME), "R");
                EXPECT_EQ(d.text(IDC_ENTRY_FILE), "C:\\r.exe");
                EXPECT_EQ(d.text(IDC_ENTRY_FOLDER), "C:\\rdir");
                EXPECT_EQ(os.topLevel(os.user().dialogs().back().parent),
                          os.topLevel(page.window()));
                d.type(IDC_ENTRY_NAME, "R2");
                d.press(IDOK);
            });
            // No row was selected before: the double click both picks row 2 and opens the editor
            // on it.
            page.doubleClickRow(IDC_ENTRY_LIST, 2);
            EXPECT_EQ(Rows(page), (Names{"P", "Q", "R2"}));
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 2);

            // The Delete key on the list asks about the selected row, as the delete button does.
            page.selectRow(IDC_ENTRY_LIST, 0);
            os.user().onMessageBox([&](const SimMessageBox& box) {
                EXPECT_EQ(box.text, Confirmation(kPQR[0]));
                EXPECT_EQ(box.type, static_cast<unsigned>(MB_OKCANCEL));
                EXPECT_EQ(os.topLevel(box.owner), os.topLevel(page.window()));
                return IDCANCEL;
            });
            page.pressListKey(IDC_ENTRY_LIST, VK_DELETE);
            EXPECT_EQ(Rows(page), (Names{"P", "Q", "R2"}));
            // The cancelled question left row 0 selected, so the same key asks again and this time
            // P goes.
            os.user().answerMessageBox(IDOK);
            page.pressListKey(IDC_ENTRY_LIST, VK_DELETE);
            EXPECT_EQ(Rows(page), (Names{"Q", "R2"}));
            // With no row selected the key asks nothing; other keys stay the list's own.
            page.pressListKey(IDC_ENTRY_LIST, VK_DELETE);
            // Two boxes: the cancelled question and the confirmed one. The third press found no
            // selection, since the deletion had cleared it.
            EXPECT_EQ(os.user().messageBoxes().size(), 2u);
            page.pressListKey(IDC_ENTRY_LIST, 0x28); // Down
            // From no selection the first Down goes to row 0, and the second to row 1.
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 0);
            page.pressListKey(IDC_ENTRY_LIST, 0x28);
            EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 1);
            EXPECT_EQ(Rows(page), (Names{"Q", "R2"}));
        },
        false);
    // Nothing of it is stored before OK.
    EXPECT_EQ(StoredNames(), (Names{"P", "Q", "R"}));
    // The sheet was left without OK, so the item menu still shows the old table although the page
    // had come to Q and R2.
    EXPECT_EQ(ItemMenu(), (Names{"P", "Q", "R"}));

    // A double click whose editor is cancelled changes nothing and keeps the row selected.
    OnPage([&](SimDialog& page) {
        os.user().onDialog(IDD_ENTRY, [](SimDialog& d) {
            d.type(IDC_ENTRY_NAME, "X");
            d.press(IDCANCEL);
        });
        page.doubleClickRow(IDC_ENTRY_LIST, 1);
        EXPECT_EQ(Rows(page), (Names{"P", "Q", "R"}));
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 1);
    });
    // This sheet was confirmed, so the names are unchanged because the cancelled editor changed
    // nothing on the page, not because the page was dropped.
    EXPECT_EQ(StoredNames(), (Names{"P", "Q", "R"}));
}

TEST_F(MenuPageTest, UpAndDownKeepTheMovedRowSelectedAndLeaveTheDoubleClickRow) {
    struct Case {
        int selected;
        UINT button;
        Names after;
        int selectedAfter;
    };
    // A move swaps the row with its neighbour and the selection goes along: row 2 up gives P, R, Q
    // with row 1 selected. At either end the move does nothing instead of wrapping round, and
    // without a selection neither button acts.
    const Case cases[] = {
        {0, IDC_MOVE_UP, {"P", "Q", "R"}, 0},   {2, IDC_MOVE_DOWN, {"P", "Q", "R"}, 2},
        {0, IDC_MOVE_DOWN, {"Q", "P", "R"}, 1}, {2, IDC_MOVE_UP, {"P", "R", "Q"}, 1},
        {1, IDC_MOVE_UP, {"Q", "P", "R"}, 0},   {1, IDC_MOVE_DOWN, {"P", "R", "Q"}, 2},
        {-1, IDC_MOVE_UP, {"P", "Q", "R"}, -1}, {-1, IDC_MOVE_DOWN, {"P", "Q", "R"}, -1},
    };
    StartWith(kPQR, 1);
    // Each case leaves the sheet without OK, so the next one starts from the stored P, Q, R and
    // nothing has to be stored again.
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.selected) + " " + std::to_string(c.button);
        OnPage(
            [&](SimDialog& page) {
                if (c.selected >= 0)
                    page.selectRow(IDC_ENTRY_LIST, c.selected);
                page.click(c.button);
                EXPECT_EQ(Rows(page), c.after) << what;
                EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), c.selectedAfter) << what;
                // The choice stays on slot 1 even when another entry moves into it: after Q goes
                // up, slot 1 is P.
                EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 1) << what;
            },
            false);
    }
    // Moves repeat from the kept selection: R goes to the top in two presses.
    OnPage([](SimDialog& page) {
        page.selectRow(IDC_ENTRY_LIST, 2);
        page.click(IDC_MOVE_UP);
        page.click(IDC_MOVE_UP);
        // The first two presses take R from row 2 to row 0. This third one finds it at the top and
        // must leave it there.
        page.click(IDC_MOVE_UP);
        EXPECT_EQ(Rows(page), (Names{"R", "P", "Q"}));
        EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), 0);
    });
    EXPECT_EQ(ItemMenu(), (Names{"R", "P", "Q"}));
    // The double-click slot stayed 1, which is now P.
    os.tray().doubleClick();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\p.exe");
}

// Every refill of the two lists draws each of them once, however many rows go in, and leaves
// neither showing less than it holds. The selection, and the scrolling that brings it into view,
// are what they always were: the refilled list starts at its top row and scrolls only as far as
// the selected row needs. The list shows 7 whole rows.
TEST_F(MenuPageTest, ARefillDrawsEachListOnceAndKeepsTheSelectionInView) {
    struct Case {
        const char* what;
        int entries;
        int selected;
        std::function<void(SimDialog&)> act;
        int selectedAfter, topAfter;
        int paints; // of each list
    };
    const auto click = [](UINT button) { return [button](SimDialog& p) { p.click(button); }; };
    const Case cases[] = {
        {"down", 49, 30, click(IDC_MOVE_DOWN), 31, 25, 1},
        {"down near the top", 49, 3, click(IDC_MOVE_DOWN), 4, 0, 1},
        {"up", 49, 30, click(IDC_MOVE_UP), 29, 23, 1},
        {"up from the last", 49, 48, click(IDC_MOVE_UP), 47, 41, 1},
        // Nothing moves, nothing is refilled: the list stays where the user scrolled it.
        {"down from the last", 49, 48, click(IDC_MOVE_DOWN), 48, 42, 0},
        {"change", 49, 30,
         [&](SimDialog& p) {
             Change(os, p, {"N", "C:\\n.exe", ""});
         },
         30, 24, 1},
        {"delete", 49, 30, [&](SimDialog& p) { Delete(os, p, IDOK); }, -1, 0, 1},
        {"register", 40, 30,
         [&](SimDialog& p) {
             Register(os, p, {"N", "C:\\n.exe", ""});
         },
         -1, 0, 1},
        {"drop", 40, 30,
         [](SimDialog& p) {
             p.dropFiles(0, {"C:\\x.exe", "C:\\y.exe"});
         },
         30, 24, 1},
    };
    StartWith(Numbered(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreEntries(Numbered(c.entries), 5);
        OnPage(
            [&](SimDialog& page) {
                const qm::sim::SimWindow* list = page.control(IDC_ENTRY_LIST);
                const qm::sim::SimWindow* combo = page.control(IDC_DOUBLECLICK_COMBO);
                ASSERT_EQ(qm::sim::SimPlatform::listRows(*list), 7);
                page.selectRow(IDC_ENTRY_LIST, c.selected);
                const int listBefore = list->paints, comboBefore = combo->paints;
                c.act(page);
                EXPECT_EQ(list->paints - listBefore, c.paints);
                EXPECT_EQ(combo->paints - comboBefore, c.paints);
                EXPECT_FALSE(list->stale);
                EXPECT_FALSE(combo->stale);
                EXPECT_TRUE(list->redraw && combo->redraw);
                EXPECT_EQ(page.listSelection(IDC_ENTRY_LIST), c.selectedAfter);
                EXPECT_EQ(list->topIndex, c.topAfter);
                EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 5);
                EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO), Rows(page));
            },
            false);
    }
}

TEST_F(MenuPageTest, TheDoubleClickChoiceIsASlotNumberThatTheListFollows) {
    StartWith(kPQR, 2);
    // Deleting the chosen slot's entry: the next entry moves into the slot and is chosen;
    // when the slot is past the last entry, nothing is.
    OnPage([&](SimDialog& page) {
        page.selectRow(IDC_DOUBLECLICK_COMBO, 1);
        page.selectRow(IDC_ENTRY_LIST, 1);
        Delete(os, page, IDOK);
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 1);
        EXPECT_EQ(page.listItems(IDC_DOUBLECLICK_COMBO)[1], "R");
        page.selectRow(IDC_ENTRY_LIST, 1);
        Delete(os, page, IDOK);
        // Only P is left, so slot 1 has no row and the combo shows nothing. The number itself is
        // kept, or the registration below could not bring the choice back.
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), -1);
        // Registering fills slot 1 again, and the choice shows it.
        Register(os, page, {"N", "C:\\n.exe", ""});
        // The deletion cleared the list's selection, so N was appended behind P, which is slot 1.
        EXPECT_EQ(page.listSelection(IDC_DOUBLECLICK_COMBO), 1);
    });
    EXPECT_EQ(StoredDoubleClick(), 1u);
    os.tray().doubleClick();
    ASSERT_EQ(os.shell().calls().size(), 1u);
    EXPECT_EQ(os.shell().calls()[0].file, "C:\\n.exe");

    // A choice made and then cancelled is not kept.
    OnPage([](SimDialog& page) { page.selectRow(IDC_DOUBLECLICK_COMBO, 0); }, false);
    EXPECT_EQ(StoredDoubleClick(), 1u);
    // The view's table in memory is checked besides the stored value: the cancelled choice of row
    // 0 must reach neither.
    EXPECT_EQ(View()->Table().doubleClickIndex, 1);
}

} // namespace
