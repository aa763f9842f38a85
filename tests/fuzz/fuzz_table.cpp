// Random sequences of the entry table's edits, checked step by step against a plain list.
//
// The list is what the menu page shows: register (at the end or in front of a row), delete,
// change, up and down, with any index, including the ones no row has. After every step the
// table's entries, its count, each result and the "full" message must be what the list says;
// the double-click index never moves.
#include "entries/EntryTable.h"

#include "framework/WinApp.h"
#include "platform/sim/SimPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Item {
    std::string name, file, folder;
};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    // Past the end this gives 0 without moving on, so a step cut short still completes, with index
    // -3 and empty texts.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Around the rows (-3 .. 60), sometimes anything.
    int index() {
        // 0xFF is the escape to any 32-bit value, taken from the next four bytes, low byte first.
        // Other bytes wrap at 64: 0x43 is 67, 67 % 64 is 3, so the index is 0.
        const std::uint8_t b = byte();
        if (b == 0xFF) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(byte()) << (8 * i);
            return static_cast<int>(v);
        }
        return static_cast<int>(b % 64) - 3;
    }
    // At most seven letters a to z: a length byte of 10 asks for two. The input may run out first
    // and leave the text shorter.
    std::string text() {
        std::string s;
        for (std::size_t n = byte() % 8; n > 0 && !empty(); --n)
            s.push_back(static_cast<char>('a' + byte() % 26));
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Aborting is what makes the fuzzer keep the input as a crash; the step counts from 0.
[[noreturn]] void Fail(const char* what, std::size_t step) {
    std::fprintf(stderr, "fuzz_table: %s at step %zu\n", what, step);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    qm::sim::SimPlatform os;
    std::size_t step = 0;
    // The step is captured by reference, so the message names the step running when the box
    // appears.
    os.user().setUnscriptedHandler([&](const std::string&) { Fail("an unexpected box", step); });
    CWinApp app;
    app.Attach(os);
    app.m_pszAppName = "Quillmoor";

    EntryTable t;
    // Set before any edit and free to lie outside the rows, since edits must leave even such an
    // index alone.
    t.doubleClickIndex = in.index();
    const std::int32_t doubleClick = t.doubleClickIndex;
    std::vector<Item> list;
    const int limit = ENTRY_APPEND_LIMIT;
    // Looks at the list as it is at the call, so each case must ask before it changes the list.
    auto valid = [&](int i) { return i >= 0 && i < static_cast<int>(list.size()); };
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            Fail(what, step);
    };

    for (; !in.empty(); ++step) {
        const std::uint8_t op = in.byte() % 6;
        // Read for every operation, even the append that ignores it, so each step starts with the
        // same layout.
        const int i = in.index();
        // Taken before the edit, as the list may grow below.
        const bool full = static_cast<int>(list.size()) >= limit;
        if ((op == 0 || op == 1) && full)
            os.user().answerMessageBox(IDOK); // the one box a full table shows
        switch (op) {
        case 0: {
            // Braces fix the reading order as name, file, folder; call arguments would leave it
            // open.
            Item item{in.text(), in.text(), in.text()};
            const BOOL ok = t.Append(item.name, item.file, item.folder);
            check(ok == !full, "append result");
            if (!full)
                list.push_back(item);
            break;
        }
        case 1: {
            Item item{in.text(), in.text(), in.text()};
            t.InsertBefore(i, item.name, item.file, item.folder);
            // An index without a row appends: with three rows, 3 or -1 both go to the end.
            if (!full)
                list.insert(valid(i) ? list.begin() + i : list.end(), item);
            break;
        }
        case 2: {
            // The table goes first, but the list still has its old size here, so both judge the
            // same index.
            check(t.Remove(i) == valid(i), "remove result");
            if (valid(i))
                list.erase(list.begin() + i);
            break;
        }
        case 3: {
            // Row 0 has nothing above it to swap with.
            const bool moves = i > 0 && valid(i);
            check(t.MoveUp(i) == moves, "up result");
            if (moves)
                std::swap(list[static_cast<std::size_t>(i) - 1], list[static_cast<std::size_t>(i)]);
            break;
        }
        case 4: {
            // The order matters: valid(i) stops the largest int before i + 1 could overflow. With
            // three rows, index 2 does not move.
            const bool moves = valid(i) && valid(i + 1);
            check(t.MoveDown(i) == moves, "down result");
            if (moves)
                std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(i) + 1]);
            break;
        }
        case 5: {
            Item item{in.text(), in.text(), in.text()};
            t.Replace(i, item.name, item.file, item.folder);
            if (valid(i))
                list[static_cast<std::size_t>(i)] = item;
            break;
        }
        }
        // An answer still queued means that no box took it; the handler above catches the opposite
        // case, a box without an answer.
        check(os.user().pendingScripts().empty(), "a full table did not say so");
        // Compared before the entries, so the loop below reads only slots the table counts as
        // used.
        check(t.count == static_cast<std::int32_t>(list.size()), "count differs from the list");
        check(t.doubleClickIndex == doubleClick, "an edit moved the double-click index");
        for (std::size_t k = 0; k < list.size(); ++k) {
            check(t.names[k].str() == list[k].name && t.files[k].str() == list[k].file &&
                      t.folders[k].str() == list[k].folder,
                  "an entry differs from the list");
        }
    }
    return 0;
}
