// The item menu's first-letter search: a typed character that is no access key selects the
// next entry whose name begins with it, or starts the only one.
#include "AppFixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

class FirstLetterTest : public AppTest {
  protected:
    // Entries named `names` (SEPARATOR_MARKER for a separator), entry i starting File(i).
    void StartWith(const std::vector<std::string>& names) {
        std::vector<Entry> entries;
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back({names[i].c_str(), File(i).c_str(), "C:\\e"});
        StoreEntries(entries);
        ASSERT_TRUE(Start());
    }
    static std::string File(size_t i) { return "C:\\e\\" + std::to_string(i) + ".exe"; }
    // A left click's item menu, with `keys` typed into it (SimUser::typeInMenu).
    const qm::sim::SimShownMenu& TypeInItemMenu(const std::string& keys) {
        os.user().typeInMenu(keys);
        os.tray().leftClick();
        os.advance(os.doubleClickTime);
        EXPECT_FALSE(os.user().shownMenus().empty());
        return os.user().shownMenus().back();
    }
};

// What came of each key: 'S' the owner selected an item, 'X' it had one chosen, 'I' it
// ignored the key (a beep), 'K' an access key took it (the owner never heard of it), '-' a
// key of the menu's own (Enter, Esc) or the first half of a character.
std::string Outcomes(const qm::sim::SimShownMenu& menu) {
    std::string out;
    for (const qm::sim::SimMenuKey& key : menu.keys) {
        const unsigned what = static_cast<unsigned>(key.answer) >> 16;
        if (key.accessKey)
            out += 'K';
        else if (!key.menuChar || (key.unit >= 0xD800 && key.unit <= 0xDBFF))
            out += '-';
        else if (key.beep)
            out += 'I';
        else
            out += what == 2 ? 'X' : what == 3 ? 'S' : '?';
    }
    return out;
}

struct LetterCase {
    const char* what;
    std::vector<std::string> names;
    const char* keys;
    const char* outcomes;        // as Outcomes gives them
    std::vector<int> highlights; // the item highlighted after each key taken
    int started;                 // the entry started, -1 for none
};

void PrintTo(const LetterCase& c, std::ostream* out) {
    *out << c.what;
}

const std::string sep = SEPARATOR_MARKER;
const LetterCase kCases[] = {
    {"Latin letters regardless of case", {"Notepad", "another", "Paint"}, "A", "X", {-1}, 1},
    {"a small letter against a capital", {"Notepad", "Another"}, "a", "X", {-1}, 1},
    {"full-width Latin against ASCII", {"ｎｏｔｅ", "ａｂｃ"}, "a", "X", {-1}, 1},
    {"ASCII against full-width Latin", {"abc", "xyz"}, "Ａ", "X", {-1}, 0},
    {"half-width katakana against full-width", {"メモ帳", "カメラ"}, "ｶ", "X", {-1}, 1},
    {"full-width katakana against half-width", {"ｶﾒﾗ", "メモ帳"}, "カ", "X", {-1}, 0},
    {"hiragana against katakana", {"メモ帳", "カメラ"}, "か", "X", {-1}, 1},
    {"katakana against hiragana", {"かな漢字", "メモ帳"}, "カ", "X", {-1}, 0},
    // The voiced mark belongs to the letter: ｶ begins no ｶﾞｲﾄﾞ, ガ does.
    {"a half-width letter with its voiced mark", {"ｶﾞｲﾄﾞ", "カメラ"}, "ｶ", "X", {-1}, 1},
    {"the voiced letter against the half-width pair", {"ｶﾞｲﾄﾞ", "カメラ"}, "が", "X", {-1}, 0},
    {"no entry begins with it: dropped, the menu stays",
     {"Notepad", "Paint"},
     "z\x1b",
     "I-",
     {-1, -1},
     -1},
    {"several: the next one each time, round from the highlighted item, past separators",
     {"Alpha", sep, "Atlas", "Beta", "anchor"},
     "aaaa\r",
     "SSSS-",
     {0, 2, 4, 0, 0},
     0},
    {"Enter after a search starts the highlighted entry",
     {"Alpha", "Atlas", "Beta"},
     "aa\r",
     "SS-",
     {0, 1, 1},
     1},
    {"the search starts after the item the access keys moved to",
     {"Apple", "&Kiwi", "Avocado", "&Kale", "Apricot"},
     "akka\r",
     "SKKS-",
     {0, 1, 3, 4, 4},
     4},
    {"a separator's name is never searched", {"<b>", sep}, "<", "X", {-1}, 0},
    {"an access key is the system's: the entry starts, the owner hears nothing",
     {"&Notepad", "Nano"},
     "n",
     "K",
     {0},
     0},
    {"a name is found by its first shown letter, not its access key",
     {"Paint&Shop", "Notepad"},
     "p",
     "X",
     {-1},
     0},
    {"the access key of a name in the middle", {"Paint&Shop", "Notepad"}, "s", "K", {0}, 0},
    {"a name that begins with && begins with &", {"&&Tools", "Tetris"}, "t", "X", {-1}, 1},
    {"& finds the name that shows one first", {"&&Tools", "Tetris"}, "&", "X", {-1}, 0},
    {"a character outside the BMP is one character, in two halves",
     {"𠮟る", "𠮷野家", "x"},
     "𠮷",
     "-X",
     {-1, -1},
     1},
    {"the first half of a pair begins no name",
     {"𠮷野家", "𠮟る"},
     "\xed\xa1\x82\x1b",
     "--",
     {-1, -1},
     -1},
};

class FirstLetterCase : public FirstLetterTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(FirstLetterCase, TypedCharacterFindsTheEntryAsTheUserComparesNames) {
    const LetterCase& c = GetParam();
    SCOPED_TRACE(c.what);
    StartWith(c.names);
    const auto& menu = TypeInItemMenu(c.keys);
    os.pump();
    EXPECT_EQ(Outcomes(menu), c.outcomes);
    std::vector<int> highlights;
    for (const auto& key : menu.keys)
        highlights.push_back(key.highlight);
    EXPECT_EQ(highlights, c.highlights);
    if (c.started < 0) {
        EXPECT_EQ(menu.chosen, 0u);
        EXPECT_TRUE(os.shell().calls().empty());
    } else {
        EXPECT_EQ(menu.chosen, ID_ENTRY_FIRST + static_cast<unsigned>(c.started));
        ASSERT_EQ(os.shell().calls().size(), 1u);
        EXPECT_EQ(os.shell().calls()[0].file, File(static_cast<size_t>(c.started)));
    }
    EXPECT_TRUE(os.user().messageBoxes().empty());
    EXPECT_TRUE(os.user().pendingScripts().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, FirstLetterCase, ::testing::ValuesIn(kCases));

TEST_F(FirstLetterTest, OneMatchStartsTheEntryAsAClickDoesFailuresIncluded) {
    StartWith({"Notepad", "Paint"});
    os.shell().setResult(File(1), 2); // ERROR_FILE_NOT_FOUND
    os.user().answerMessageBox(IDOK);
    TypeInItemMenu("p");
    os.pump();
    os.user().pickMenuItem(ID_ENTRY_FIRST + 1);
    os.user().answerMessageBox(IDOK);
    os.tray().leftClick();
    os.advance(os.doubleClickTime);
    // The typed letter and the click: the same call to the shell, the same message.
    const auto& calls = os.shell().calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.owner, Frame()->m_hWnd);
        EXPECT_FALSE(call.verb);
        EXPECT_EQ(call.file, File(1));
        EXPECT_EQ(call.dir, std::optional<std::string>("C:\\e"));
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
    }
    const auto& boxes = os.user().messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "ファイルが見つかりません。");
        EXPECT_EQ(box.type, MB_OK);
    }
    EXPECT_TRUE(os.user().pendingScripts().empty());
}

TEST_F(FirstLetterTest, TheCommandMenuKeepsTheSystemsAnswer) {
    // Entries that begin with the letters of the command menu's names.
    StartWith({"ﾊﾞｰｼﾞｮﾝ", "終了"});
    for (const char* keys : {"ﾊ\x1b", "終\x1b"}) {
        SCOPED_TRACE(keys);
        os.user().typeInMenu(keys);
        os.tray().rightClick();
        const auto& menu = os.user().shownMenus().back();
        EXPECT_EQ(menu.items.size(), 3u);
        EXPECT_EQ(Outcomes(menu), "I-");
        EXPECT_EQ(menu.chosen, 0u);
    }
    EXPECT_TRUE(os.shell().calls().empty());
    EXPECT_TRUE(os.user().dialogs().empty());
}

TEST_F(FirstLetterTest, TheSimulatorComparesAsTheUsersLocaleDoes) {
    const std::pair<const char*, const char*> same[] = {
        {"a", "A"},   {"ä", "Ä"},   {"ａ", "a"},  {"Ａ", "a"},  {"ｶ", "カ"}, {"か", "カ"},
        {"ｶﾞ", "ガ"}, {"が", "ｶﾞ"}, {"ﾊﾟ", "ぱ"}, {"ｳﾞ", "ヴ"}, {"１", "1"},
    };
    for (const auto& [a, b] : same)
        EXPECT_TRUE(os.SameTextForUser(a, b)) << a << " " << b;
    const std::pair<const char*, const char*> other[] = {
        {"a", "b"}, {"ｶ", "ガ"}, {"か", "が"}, {"ﾊ", "パ"}, {"a", "ä"}, {"𠮷", "𠮟"},
    };
    for (const auto& [a, b] : other)
        EXPECT_FALSE(os.SameTextForUser(a, b)) << a << " " << b;
}

// The simulator's menus, as Windows' take the owner's answers to WM_MENUCHAR.
struct MenuCharOwner : qm::WindowSink {
    qm::MsgResult answer = 0;
    std::vector<std::pair<unsigned, qm::MenuId>> asked; // the character and the menu
    std::vector<unsigned> commands;
    qm::MsgResult OnWindowMessage(qm::WinId, unsigned msg, qm::MsgW w, qm::MsgL l) override {
        if (msg == WM_MENUCHAR) {
            asked.push_back(
                {LOWORD_(w) | (HIWORD_(w) == 0x10 ? 0u : 0x80000000u), static_cast<qm::MenuId>(l)});
            return answer;
        }
        if (msg == WM_COMMAND)
            commands.push_back(LOWORD_(w));
        return 0;
    }
};

TEST(SimMenuChar, TheOwnersAnswerIsTakenAsWindowsTakesIt) {
    const struct {
        const char* what;
        qm::MsgResult answer;
        const char* keys; // after the y that the owner is asked about
        size_t taken;     // keys the menu took before it closed, or all of them
        int highlight;    // after the last key taken
        unsigned chosen;  // the command chosen
        bool beep;        // the first key was dropped with a beep
    } cases[] = {
        {"MNC_IGNORE: dropped with a beep, the menu stays", 0, "\x1b", 2, -1, 0, true},
        {"MNC_CLOSE: the menu closes with no choice", 1 << 16, "y", 1, -1, 0, false},
        {"MNC_EXECUTE: the item at the position is chosen", 2 << 16 | 2, "y", 1, -1, 802, false},
        {"MNC_EXECUTE of a separator chooses nothing", 2 << 16 | 1, "\x1b", 2, -1, 0, true},
        {"MNC_SELECT: the item is highlighted, Enter chooses it", 3 << 16 | 2, "\r", 2, 2, 802,
         false},
        {"MNC_SELECT past the last item selects nothing", 3 << 16 | 9, "\x1b", 2, -1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qm::sim::SimPlatform os;
        os.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
        MenuCharOwner owner;
        owner.answer = c.answer;
        qm::WindowSpec spec;
        const qm::WinId frame = os.CreateWindow(spec, &owner);
        const qm::MenuId menu = os.CreatePopupMenu();
        os.AppendMenu(menu, MF_STRING, 800, "Open");
        os.AppendMenu(menu, MF_SEPARATOR, 0, "");
        os.AppendMenu(menu, MF_STRING, 802, "E&xit");
        os.AppendMenu(menu, MF_STRING, 803, "Save");
        // y is no access key; x is Exit's, which the owner never hears of.
        os.user().typeInMenu(std::string("y") + c.keys);
        os.TrackPopupMenu(menu, 0, 0, 0, frame, nullptr);
        os.pump();
        const auto& shown = os.user().shownMenus().back();
        EXPECT_EQ(shown.keys.size(), c.taken);
        EXPECT_EQ(shown.keys.back().highlight, c.highlight);
        EXPECT_EQ(shown.keys.front().beep, c.beep);
        EXPECT_EQ(shown.chosen, c.chosen);
        EXPECT_EQ(owner.commands,
                  c.chosen ? std::vector<unsigned>{c.chosen} : std::vector<unsigned>{});
        ASSERT_EQ(owner.asked.size(), 1u);
        EXPECT_EQ(owner.asked[0].first, static_cast<unsigned>('y')) << "with MF_POPUP";
        EXPECT_EQ(owner.asked[0].second, menu);
    }
    // An access key: the only item with it is chosen, and the owner hears nothing.
    qm::sim::SimPlatform os;
    MenuCharOwner owner;
    const qm::WinId frame = os.CreateWindow(qm::WindowSpec(), &owner);
    const qm::MenuId menu = os.CreatePopupMenu();
    os.AppendMenu(menu, MF_STRING, 800, "Open");
    os.AppendMenu(menu, MF_STRING, 801, "E&xit");
    os.user().typeInMenu("X");
    os.TrackPopupMenu(menu, 0, 0, 0, frame, nullptr);
    os.pump();
    EXPECT_TRUE(owner.asked.empty());
    EXPECT_EQ(owner.commands, std::vector<unsigned>{801});
}

} // namespace
