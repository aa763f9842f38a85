// Arbitrary stored profiles and arbitrary edits against the entry table and its storage.
//
// The input is read as: the stored "Count" and "DoubleClick", a run of stored entry values of
// any type and bytes, then edits until the input runs out. Besides the sanitizers, every step
// checks what must hold whatever the input: the count stays within the slots, no edit moves
// the double-click index, a refusal message appears exactly when the table is full, and a
// saved table loads back as it was saved.
#include "entries/EntryStorage.h"
#include "entries/EntryTable.h"

#include "framework/WinApp.h"
#include "platform/Utf.h"
#include "platform/sim/SimPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using qm::RegRoot;
using qm::RegValue;
using qm::sim::kProfileKey;
using qm::sim::SimPlatform;

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }
    // Mostly small numbers, around the slot range, sometimes any 32 bits.
    std::uint32_t number() {
        const std::uint8_t b = byte();
        if (b & 0x80)
            return u32();
        return static_cast<std::uint32_t>(b) - 8; // -8 .. 119
    }
    std::string bytes() {
        std::size_t n = byte();
        if (n == 0xFF)
            n = std::size_t{u32() & 0xFFFF};
        std::string s;
        while (n-- > 0 && !empty())
            s.push_back(static_cast<char>(byte()));
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_profile: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok)
        Fail(what);
}

// A text as it reaches the table from an edit control: no zero byte inside.
CString Text(Input& in) {
    return CString(in.bytes().c_str());
}

void StoreValues(SimPlatform& os, Input& in) {
    os.registry().setDword(kProfileKey, "Count", in.number());
    os.registry().setDword(kProfileKey, "DoubleClick", in.number());
    static const char* const kStems[] = {"Name", "File", "Folder", "Count", "DoubleClick"};
    for (int n = in.byte() % 64; n > 0 && !in.empty(); --n) {
        const std::uint8_t kind = in.byte();
        std::string name = kStems[kind % 5];
        if (kind % 5 < 3)
            name += std::to_string(in.byte() % 60);
        const unsigned type = (kind & 0x80) ? REG_DWORD : REG_SZ;
        os.registry().setValue(RegRoot::CurrentUser, kProfileKey, name, RegValue{type, in.bytes()});
    }
}

// Appends and inserts show the refusal exactly when the table is full: the answer is queued
// only then, so a box at any other moment finds no script and fails the run.
void ExpectRefusalIfFull(SimPlatform& os, const EntryTable& t) {
    if (t.count >= ENTRY_APPEND_LIMIT)
        os.user().answerMessageBox(IDOK);
}

// What a text is after the registry has held it: UTF-16 keeps every character, and turns each
// piece that is no UTF-8 into U+FFFD, so a second trip changes nothing more.
CString Stored(const CString& text) {
    return CString(qm::Utf16ToUtf8(qm::Utf8ToUtf16(text.str())));
}

void CheckRoundTrip(const EntryTable& saved) {
    EntryTable loaded;
    LoadEntries(loaded);
    Check(loaded.count == saved.count, "count did not survive a save");
    Check(loaded.doubleClickIndex == saved.doubleClickIndex, "double-click index changed");
    for (int i = 0; i < saved.count; ++i) {
        Check(loaded.names[i] == Stored(saved.names[i]) &&
                  loaded.files[i] == Stored(saved.files[i]) &&
                  loaded.folders[i] == Stored(saved.folders[i]),
              "an entry did not survive a save");
        Check(Stored(loaded.names[i]) == loaded.names[i], "a stored text changed on a second trip");
    }
}

// After a save that stopped at a refused write, the store loads as what it held before or as
// the table being saved, or as the leading entries of one of them with its double-click index.
void CheckOnceHadOrLeading(const EntryTable& stored, const EntryTable& saving) {
    EntryTable loaded;
    LoadEntries(loaded);
    bool once = false;
    for (const EntryTable* was : {&stored, &saving}) {
        const bool isSaving = was == &saving;
        auto same = [&](const CString& a, const CString& b) {
            return a == (isSaving ? Stored(b) : b);
        };
        bool prefix =
            loaded.count <= was->count && loaded.doubleClickIndex == was->doubleClickIndex;
        for (int i = 0; prefix && i < loaded.count; ++i)
            prefix = same(loaded.names[i], was->names[i]) && same(loaded.files[i], was->files[i]) &&
                     same(loaded.folders[i], was->folders[i]);
        once = once || prefix;
    }
    Check(once, "an interrupted save left a table that never was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    SimPlatform os;
    os.user().setUnscriptedHandler([](const std::string& what) { Fail(what.c_str()); });
    CWinApp app;
    app.Attach(os);
    app.m_pszAppName = "Quillmoor";
    app.SetRegistryKey("Velkor");

    StoreValues(os, in);
    EntryTable t;
    LoadEntries(t);
    Check(t.count >= 0 && t.count <= ENTRY_SLOT_COUNT, "loaded count outside the slots");
    const std::int32_t doubleClick = t.doubleClickIndex;

    bool writesFail = false;
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const int index = static_cast<int>(in.number());
        const std::int32_t before = t.count;
        switch (op % 10) {
        case 0: {
            ExpectRefusalIfFull(os, t);
            CString name = Text(in), file = Text(in), folder = Text(in);
            const BOOL ok = t.Append(name, file, folder);
            Check(ok == (before < ENTRY_APPEND_LIMIT), "append result");
            Check(t.count == before + (ok ? 1 : 0), "append count");
            break;
        }
        case 1: {
            ExpectRefusalIfFull(os, t);
            CString name = Text(in), file = Text(in), folder = Text(in);
            t.InsertBefore(index, name, file, folder);
            break;
        }
        case 2: {
            const BOOL ok = t.Remove(index);
            Check(ok == (index >= 0 && index < before), "remove result");
            break;
        }
        case 3:
            t.Swap(index, static_cast<int>(in.number()));
            break;
        case 4:
            t.MoveUp(index);
            break;
        case 5:
            t.MoveDown(index);
            break;
        case 6: {
            CString name = Text(in), file = Text(in), folder = Text(in);
            t.Replace(index, name, file, folder);
            break;
        }
        case 7: {
            // Now and then the disk fills up somewhere in the save.
            EntryTable stored;
            LoadEntries(stored);
            const bool cut = (index & 1) != 0;
            if (cut)
                os.registry().failWritesAfter(static_cast<std::size_t>(index >> 1) % 160, 112);
            const BOOL saved = SaveEntries(t);
            os.registry().failWritesAfter(0, 0);
            Check(saved || writesFail || cut, "a save failed with the registry taking every write");
            if (saved)
                CheckRoundTrip(t);
            else
                CheckOnceHadOrLeading(stored, t);
            break;
        }
        case 8:
            writesFail = !writesFail;
            os.registry().failWrites(RegRoot::CurrentUser, kProfileKey,
                                     writesFail ? ERROR_ACCESS_DENIED : 0);
            break;
        case 9:
            // The tray's guard before it starts the double-click entry.
            if (DesignatesEntry(t, t.doubleClickIndex))
                Check(t.doubleClickIndex < t.count, "designates a slot past the count");
            (void)t.At(index);
            break;
        }
        Check(t.count >= 0 && t.count <= ENTRY_SLOT_COUNT, "count left the slots");
        Check(t.doubleClickIndex == doubleClick, "an edit moved the double-click index");
        Check(os.user().pendingScripts().empty(), "an expected refusal was not shown");
    }
    return 0;
}
