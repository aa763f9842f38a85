/*
 * Exercises the edits of EntryTable through its string arrays, its count and its double-click
 * index. A test builds a table with TableOf or TableOfSize, applies an edit and reads the result
 * back with Entries, which turns the slots into a list of names to compare with the expected
 * order. A refused addition to a full table appears as a message box on the simulated platform, so
 * its answer has to be queued with ExpectRefusals before the edit, and FullMessages counts the
 * boxes afterwards. The last tests write impossible counts straight into the table and check which
 * slots the edits still touch.
 */
#include "entries/EntryTable.h"

#include "framework/WinApp.h"
#include "platform/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using qm::sim::SimTest;

namespace {

// FullMessages compares every box with this text, so a change to the wording of the refusal has to
// be made here too.
const char kFullText[] = "これ以上登録できません!";

// Entries whose file and folder are made from the name, so a test sees at once whether the
// three strings of a slot travelled together.
Entry Make(const std::string& name) {
    return Entry{CString(name), CString("C:\\" + name + ".EXE"), CString("C:\\" + name)};
}

// Fills the slots directly instead of calling Append, so it can build the 50-entry table that
// Append refuses to make, and shows no message. Nothing checks the size here: more names than
// ENTRY_SLOT_COUNT would write past the arrays.
EntryTable TableOf(const std::vector<std::string>& names) {
    EntryTable t;
    for (size_t i = 0; i < names.size(); ++i) {
        const Entry e = Make(names[i]);
        t.names[i] = e.name;
        t.files[i] = e.file;
        t.folders[i] = e.folder;
    }
    t.count = static_cast<std::int32_t>(names.size());
    return t;
}

// Names run from E0 to E(n-1), so the number in a name is the slot the entry started in.
// TableOfSize(49) is therefore TableOfSize(50) without its last entry, which the removal of the
// fiftieth relies on.
EntryTable TableOfSize(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("E" + std::to_string(i));
    return TableOf(names);
}

// The names of the entries, after checking that every slot is whole and that the slots past
// the count are empty.
std::vector<std::string> Entries(const EntryTable& t) {
    std::vector<std::string> out;
    // Walks all the slots, not just those below the count, so a string left behind by a removal is
    // reported. A count above ENTRY_SLOT_COUNT cannot carry the loop past the last slot.
    for (int i = 0; i < ENTRY_SLOT_COUNT; ++i) {
        if (i < t.count) {
            // The expected file and folder are rebuilt from the name: "N" must come with
            // "C:\N.EXE" and "C:\N". Entries added with other strings, such as Append("N", "",
            // ""), would fail here, so tests that use them look at the fields directly.
            const Entry e = Make(t.names[i].str());
            EXPECT_EQ(t.files[i], e.file) << "slot " << i;
            EXPECT_EQ(t.folders[i], e.folder) << "slot " << i;
            out.push_back(t.names[i].str());
        } else {
            EXPECT_TRUE(t.names[i].IsEmpty() && t.files[i].IsEmpty() && t.folders[i].IsEmpty())
                << "slot " << i << " past the count holds " << t.names[i].str();
        }
    }
    return out;
}

using Names = std::vector<std::string>;

class EntryTableTest : public SimTest {
  protected:
    EntryTableTest() {
        app.Attach(os);
        // This name is the caption that FullMessages expects on each box.
        app.m_pszAppName = "Quillmoor";
        app.SetRegistryKey("Velkor");
    }

    // The user closes each refusal with OK; a box nobody expected fails the test.
    void ExpectRefusals(size_t n) {
        // One answer for each box, queued ahead because the box opens inside the edit, before the
        // test gets control back.
        for (size_t i = 0; i < n; ++i)
            os.user().answerMessageBox(IDOK);
    }

    // Every refusal the user is shown, and only those.
    size_t FullMessages() {
        // Counts from the start of the test, so a test that loops over cases has to compare with a
        // count taken earlier or with the total.
        size_t n = 0;
        for (const auto& box : os.user().messageBoxes()) {
            EXPECT_EQ(box.text, kFullText);
            EXPECT_EQ(box.caption, "Quillmoor");
            // MB_OK is zero, so equality also rules out an icon or any other style flag.
            EXPECT_EQ(box.type, MB_OK);
            ++n;
        }
        return n;
    }

    CWinApp app;
};

TEST_F(EntryTableTest, NewTableIsEmpty) {
    EntryTable t;
    EXPECT_EQ(t.count, 0);
    // Zero does not mean that slot 0 holds an entry: with a count of 0 the index designates
    // nothing.
    EXPECT_EQ(t.doubleClickIndex, 0);
    EXPECT_EQ(Entries(t), Names{});
}

TEST_F(EntryTableTest, AppendUpToFortyNineEntries) {
    // 48 is the largest size that still takes an entry: 48 + 1 = 49.
    for (int before : {0, 1, 48}) {
        SCOPED_TRACE(before);
        EntryTable t = TableOfSize(before);
        const Entry n = Make("N");
        EXPECT_EQ(t.Append(n.name, n.file, n.folder), TRUE);
        Names expected = Entries(TableOfSize(before));
        expected.push_back("N");
        EXPECT_EQ(Entries(t), expected);
    }
    EXPECT_EQ(FullMessages(), 0u);
}

TEST_F(EntryTableTest, AppendAcceptsEmptyStrings) {
    EntryTable t = TableOf({"P"});
    EXPECT_EQ(t.Append("", "", ""), TRUE);
    // An entry of three empty strings looks just like a free slot, so only the count shows that it
    // was stored.
    EXPECT_EQ(t.count, 2);
    EXPECT_TRUE(t.names[1].IsEmpty() && t.files[1].IsEmpty() && t.folders[1].IsEmpty());
}

// 49 is the limit of editing; 50 only comes from a stored profile, and more only from a damaged
// one. Each refusal is told once and leaves the table as it was.
TEST_F(EntryTableTest, AppendToAFullTableIsRefusedWithOneMessage) {
    for (int before : {49, 50}) {
        SCOPED_TRACE(before);
        EntryTable t = TableOfSize(before);
        // The box history grows over the passes: 0 before the first case, 1 before the second.
        const size_t shown = FullMessages();
        ExpectRefusals(1);
        const Entry n = Make("N");
        EXPECT_EQ(t.Append(n.name, n.file, n.folder), FALSE);
        EXPECT_EQ(FullMessages(), shown + 1);
        EXPECT_EQ(Entries(t), Entries(TableOfSize(before)));
    }
}

struct InsertCase {
    int position;
    Names expected;
};

TEST_F(EntryTableTest, InsertBeforePlacesTheNewEntry) {
    // Positions 0 to 2 push the entry there, and those after it, one slot down. Any other position
    // tried puts the new entry last, whether it is negative, equal to the count or far beyond it.
    const InsertCase cases[] = {
        {0, {"N", "P", "Q", "R"}},       {1, {"P", "N", "Q", "R"}},
        {2, {"P", "Q", "N", "R"}},       {3, {"P", "Q", "R", "N"}}, // the old count
        {-1, {"P", "Q", "R", "N"}},      {-7, {"P", "Q", "R", "N"}},
        {49, {"P", "Q", "R", "N"}},      {INT_MAX, {"P", "Q", "R", "N"}},
        {INT_MIN, {"P", "Q", "R", "N"}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.position);
        EntryTable t = TableOf({"P", "Q", "R"});
        const Entry n = Make("N");
        t.InsertBefore(c.position, n.name, n.file, n.folder);
        EXPECT_EQ(Entries(t), c.expected);
    }
    EXPECT_EQ(FullMessages(), 0u);
}

TEST_F(EntryTableTest, InsertBeforeOnAFullTableKeepsTheOrder) {
    // Three positions inside the table and one that means the end. The refusal has to come before
    // any entry is shifted, or the order would change although nothing was added.
    const int positions[] = {0, 10, 48, -1};
    ExpectRefusals(std::size(positions));
    for (int position : positions) {
        SCOPED_TRACE(position);
        EntryTable t = TableOfSize(49);
        const Entry n = Make("N");
        t.InsertBefore(position, n.name, n.file, n.folder);
        EXPECT_EQ(Entries(t), Entries(TableOfSize(49)));
    }
    EXPECT_EQ(FullMessages(), std::size(positions));
}

// Shared by the tests of Remove and Replace. The result is compared for Remove only; Replace is
// judged by the table it leaves.
struct IndexCase {
    int index;
    BOOL result;
    Names expected;
};

TEST_F(EntryTableTest, Remove) {
    // A removal closes the gap: taking out slot 1 moves R from slot 2 to slot 1 and brings the
    // count to 2. Index 3 is a real slot but holds no entry, so it is refused like the indices
    // outside the slots.
    const IndexCase cases[] = {
        {0, TRUE, {"Q", "R"}},
        {1, TRUE, {"P", "R"}},
        {2, TRUE, {"P", "Q"}},
        {3, FALSE, {"P", "Q", "R"}},
        {-1, FALSE, {"P", "Q", "R"}},
        {49, FALSE, {"P", "Q", "R"}},
        {50, FALSE, {"P", "Q", "R"}},
        {INT_MAX, FALSE, {"P", "Q", "R"}},
        {INT_MIN, FALSE, {"P", "Q", "R"}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.index);
        EntryTable t = TableOf({"P", "Q", "R"});
        EXPECT_EQ(t.Remove(c.index), c.result);
        EXPECT_EQ(Entries(t), c.expected); // also: the freed slot is empty
    }
}

TEST_F(EntryTableTest, RemoveTheOnlyEntryAndTheFiftieth) {
    EntryTable one = TableOf({"P"});
    EXPECT_EQ(one.Remove(0), TRUE);
    EXPECT_EQ(Entries(one), Names{});

    // Slot 49 is the last one, so nothing stands behind it to move up; a shift that fetched a
    // successor would read beyond the arrays.
    EntryTable full = TableOfSize(50);
    EXPECT_EQ(full.Remove(49), TRUE);
    EXPECT_EQ(Entries(full), Entries(TableOfSize(49)));
}

TEST_F(EntryTableTest, MoveUpAndMoveDown) {
    struct MoveCase {
        const char* what;
        BOOL (EntryTable::*move)(int);
        int index;
        BOOL result;
        Names expected;
    };
    // MoveUp exchanges an entry with the slot before it and MoveDown with the slot after it, so up
    // from 2 and down from 1 both give P, R, Q. INT_MIN and INT_MAX need the index checked before
    // a neighbour is computed, since index - 1 or index + 1 would overflow.
    const MoveCase cases[] = {
        {"up", &EntryTable::MoveUp, 2, TRUE, {"P", "R", "Q"}},
        {"up", &EntryTable::MoveUp, 1, TRUE, {"Q", "P", "R"}},
        {"up", &EntryTable::MoveUp, 0, FALSE, {"P", "Q", "R"}},
        {"up", &EntryTable::MoveUp, -1, FALSE, {"P", "Q", "R"}},
        {"up", &EntryTable::MoveUp, 3, FALSE, {"P", "Q", "R"}}, // the slot after the last entry
        {"up", &EntryTable::MoveUp, 50, FALSE, {"P", "Q", "R"}},
        {"up", &EntryTable::MoveUp, INT_MAX, FALSE, {"P", "Q", "R"}},
        {"up", &EntryTable::MoveUp, INT_MIN, FALSE, {"P", "Q", "R"}},
        {"down", &EntryTable::MoveDown, 0, TRUE, {"Q", "P", "R"}},
        {"down", &EntryTable::MoveDown, 1, TRUE, {"P", "R", "Q"}},
        {"down", &EntryTable::MoveDown, 2, FALSE, {"P", "Q", "R"}}, // the last entry
        {"down", &EntryTable::MoveDown, -1, FALSE, {"P", "Q", "R"}},
        {"down", &EntryTable::MoveDown, 49, FALSE, {"P", "Q", "R"}},
        {"down", &EntryTable::MoveDown, INT_MAX, FALSE, {"P", "Q", "R"}},
        {"down", &EntryTable::MoveDown, INT_MIN, FALSE, {"P", "Q", "R"}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
        EntryTable t = TableOf({"P", "Q", "R"});
        EXPECT_EQ((t.*c.move)(c.index), c.result);
        EXPECT_EQ(Entries(t), c.expected);
    }
}

TEST_F(EntryTableTest, SwapChecksTheFirstIndexAgainstTheCount) {
    struct SwapCase {
        int a, b;
        BOOL result;
        Names expected;
    };
    // Swapping a slot with itself succeeds and changes nothing. A first index of 3 is refused
    // because it equals the count; the second index is refused at -1, 50 and INT_MIN, which are
    // outside the slots.
    const SwapCase cases[] = {
        {0, 2, TRUE, {"R", "Q", "P"}},        {1, 1, TRUE, {"P", "Q", "R"}},
        {3, 0, FALSE, {"P", "Q", "R"}},       {-1, 0, FALSE, {"P", "Q", "R"}},
        {0, -1, FALSE, {"P", "Q", "R"}},      {0, 50, FALSE, {"P", "Q", "R"}},
        {0, INT_MIN, FALSE, {"P", "Q", "R"}}, {INT_MAX, 0, FALSE, {"P", "Q", "R"}},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        EntryTable t = TableOf({"P", "Q", "R"});
        EXPECT_EQ(t.Swap(c.a, c.b), c.result);
        EXPECT_EQ(Entries(t), c.expected);
    }
}

TEST_F(EntryTableTest, ReplaceChangesOnlyAnEntrysSlot) {
    // A write to slot 3 would leave strings past the count, which Entries reports.
    const IndexCase cases[] = {
        {0, TRUE, {"X", "Q", "R"}},   {2, TRUE, {"P", "Q", "X"}},
        {3, FALSE, {"P", "Q", "R"}},  {-1, FALSE, {"P", "Q", "R"}},
        {50, FALSE, {"P", "Q", "R"}}, {INT_MIN, FALSE, {"P", "Q", "R"}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.index);
        EntryTable t = TableOf({"P", "Q", "R"});
        const Entry x = Make("X");
        t.Replace(c.index, x.name, x.file, x.folder);
        EXPECT_EQ(Entries(t), c.expected);
    }
}

// The double-click index is a slot number: editing moves entries under it.
TEST_F(EntryTableTest, NoEditAdjustsTheDoubleClickIndex) {
    // Each edit runs on P, Q, R with index 1, which stands for Q. After the insertion at 0 the
    // same index stands for P, and after Remove(1) it stands for R.
    const std::function<void(EntryTable&)> edits[] = {
        [](EntryTable& t) { t.Append("N", "", ""); },
        [](EntryTable& t) { t.InsertBefore(0, "N", "", ""); },
        [](EntryTable& t) { t.Remove(0); },
        [](EntryTable& t) { t.Remove(1); },
        [](EntryTable& t) { t.Swap(0, 1); },
        [](EntryTable& t) { t.MoveUp(1); },
        [](EntryTable& t) { t.MoveDown(0); },
        [](EntryTable& t) { t.Replace(1, "N", "", ""); },
    };
    for (const auto& edit : edits) {
        EntryTable t = TableOf({"P", "Q", "R"});
        t.doubleClickIndex = 1;
        edit(t);
        EXPECT_EQ(t.doubleClickIndex, 1);
    }

    EntryTable moved = TableOf({"P", "Q"});
    moved.MoveDown(0);
    EXPECT_EQ(moved.doubleClickIndex, 0);
    EXPECT_EQ(moved.At(moved.doubleClickIndex).name, "Q");

    // With index 2 and a count that drops from 3 to 2, the index now equals the count. Code that
    // uses the index has to ask DesignatesEntry first.
    EntryTable removed = TableOf({"P", "Q", "R"});
    removed.doubleClickIndex = 2;
    removed.Remove(0);
    EXPECT_EQ(removed.doubleClickIndex, 2);
    EXPECT_EQ(removed.count, 2);
    EXPECT_FALSE(DesignatesEntry(removed, removed.doubleClickIndex));
}

TEST_F(EntryTableTest, DesignatesEntryOnlyForASlotBelowTheCount) {
    struct Case {
        std::int32_t count;
        int index;
        bool designates;
    };
    // The index must be at least 0, below the count and below the 50 slots: with a count of 60,
    // index 49 passes and 50 does not.
    const Case cases[] = {
        {3, 0, true},    {3, 2, true},
        {3, 3, false},   {3, -1, false},
        {0, 0, false},   {50, 49, true},
        {60, 49, true},  {60, 50, false},
        {60, 55, false}, {INT_MAX, INT_MAX - 1, false},
        {-2, 0, false},  {INT_MIN, INT_MIN, false},
    };
    for (const Case& c : cases) {
        // The strings stay empty throughout, so the answer depends on the numbers alone.
        EntryTable t;
        t.count = c.count;
        EXPECT_EQ(DesignatesEntry(t, c.index), c.designates) << c.count << " " << c.index;
    }
}

TEST_F(EntryTableTest, AtOutsideTheSlotsIsEmpty) {
    // All 50 slots are filled, so an index pulled back into range would return a non-empty entry
    // and be noticed.
    const EntryTable t = TableOfSize(50);
    EXPECT_EQ(t.At(49).name, "E49");
    for (int index : {-1, 50, INT_MAX, INT_MIN}) {
        const Entry e = t.At(index);
        EXPECT_TRUE(e.name.IsEmpty() && e.file.IsEmpty() && e.folder.IsEmpty()) << index;
    }
}

TEST_F(EntryTableTest, IsSeparatorIsAnExactComparison) {
    EXPECT_EQ(IsSeparator(SEPARATOR_MARKER), TRUE);
    EXPECT_EQ(IsSeparator("<separater>"), TRUE);
    // Near misses in letter case, spelling, surrounding blanks and length.
    const char* ordinary[] = {"<Separater>",  "<SEPARATER>", "<separator>", " <separater>",
                              "<separater> ", "<separater",  "separater",   "",
                              "<separater>>"};
    for (const char* name : ordinary)
        EXPECT_EQ(IsSeparator(name), FALSE) << name;
    // The marker has 11 characters; the explicit length of 12 keeps the zero byte as part of the
    // string. A comparison that stopped at the zero byte would return TRUE.
    EXPECT_EQ(IsSeparator(CString(std::string("<separater>\0", 12))), FALSE);
}

// A table can carry any count from a hand-edited profile. Whatever an edit does with such a
// table, it stays inside the 150 strings of the table (the sanitizer build checks the rest)
// and never writes into what lies around it.
TEST_F(EntryTableTest, DamagedCountsStayInsideTheSlots) {
    // Members are laid out in the order declared, so a write just before or just after the table
    // lands in a guard string.
    struct Guarded {
        CString before[3];
        EntryTable table;
        CString after[3];
    };
    const std::int32_t counts[] = {-1, -50, INT_MIN, 51, 60, INT_MAX};
    const int indices[] = {-1, 0, 48, 49, 50, 51, INT_MAX, INT_MIN};
    for (std::int32_t count : counts) {
        for (int index : indices) {
            // The numbers match the cases of the switch below. A new edit needs a higher bound
            // here, and Append and InsertBefore must stay 0 and 1 for the refusal check.
            for (int op = 0; op < 7; ++op) {
                Guarded g;
                for (auto& s : g.before)
                    s = "guard";
                for (auto& s : g.after)
                    s = "guard";
                g.table = TableOfSize(50);
                // Set after all 50 slots are filled, so the count disagrees with the contents in
                // every case.
                g.table.count = count;
                g.table.doubleClickIndex = index;
                EntryTable& t = g.table;
                if (count > 0 && op <= 1)
                    ExpectRefusals(1); // the table counts as full
                switch (op) {
                case 0:
                    t.Append("N", "N", "N");
                    break;
                case 1:
                    t.InsertBefore(index, "N", "N", "N");
                    break;
                case 2:
                    t.Remove(index);
                    break;
                case 3:
                    // The partner is the neighbour that cannot overflow: INT_MAX goes with INT_MAX
                    // - 1 and INT_MIN with INT_MIN + 1.
                    t.Swap(index, index + (index < 0 ? 1 : -1));
                    break;
                case 4:
                    t.MoveUp(index);
                    break;
                case 5:
                    t.MoveDown(index);
                    break;
                case 6:
                    t.Replace(index, "N", "N", "N");
                    break;
                }
                for (const auto& s : g.before)
                    EXPECT_EQ(s, "guard");
                for (const auto& s : g.after)
                    EXPECT_EQ(s, "guard");
                EXPECT_EQ(t.doubleClickIndex, index);
            }
        }
    }
}

// A count from a damaged profile is refused where it names no slot, and a removal leaves a
// table whose count is true again.
TEST_F(EntryTableTest, DamagedCountsUnderTheEdits) {
    EntryTable negative = TableOf({});
    negative.count = -3;
    EXPECT_EQ(negative.Append("N", "", ""), FALSE);
    EXPECT_EQ(negative.Remove(0), FALSE);
    EXPECT_EQ(negative.MoveDown(0), FALSE);
    EXPECT_EQ(FullMessages(), 0u); // a negative count is no full table
    EXPECT_TRUE(negative.names[0].IsEmpty());

    EntryTable over = TableOfSize(50);
    over.count = 60;
    ExpectRefusals(1);
    EXPECT_EQ(over.Append("N", "", ""), FALSE);
    EXPECT_EQ(FullMessages(), 1u);
    // The neighbour, 50, is below the count of 60 but is not a slot, so the limit has to be the
    // smaller of the two.
    EXPECT_EQ(over.MoveDown(49), FALSE);
    EXPECT_EQ(over.Remove(50), FALSE);
    EXPECT_EQ(over.Remove(0), TRUE);
    // The count is cut to the 50 slots before the entry is taken off: 50 - 1 = 49, not 60 - 1 =
    // 59.
    EXPECT_EQ(over.count, 49);
    EXPECT_EQ(Entries(over).front(), "E1");
}

} // namespace
