// Arbitrary bytes as the text of a profile file (a portable copy's qmoor.ini, edited by hand),
// of many lines: run.sh lets this target's inputs grow to 256 KB.
//
// Reading never fails; what it gives, written out and read again, reads cleanly and gives the
// same values, texts mended to UTF-8 already; every number is read or refused without harm.
// A save into the text (some values changed, some written as they were, one added) reads back
// as those values with every other value as it was, leaves the text as it was when nothing
// changed, and a second save of the same values changes nothing more.
#include "framework/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size) {
    std::fprintf(stderr, "fuzz_inifile: %s (text of %zu bytes)\n", what, size);
    std::abort();
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProfileText first = ParseProfileText(text);
    for (const ProfileValue& v : first.values) {
        if (!IsProfileName(v.name))
            Fail("a value under a name that cannot be written", size);
        std::uint32_t n = 0;
        (void)ParseProfileNumber(v.value, &n);
    }
    const std::string written = FormatProfileText(first.values);
    const ProfileText second = ParseProfileText(written);
    if (!second.clean)
        Fail("what was written does not read cleanly", size);
    if (second.values.size() != first.values.size())
        Fail("values lost or gained in a round", size);
    for (std::size_t i = 0; i < first.values.size(); ++i) {
        const ProfileValue& v = first.values[i];
        const ProfileValue& w = second.values[i];
        if (!SameIgnoringCase(w.name, v.name) || second.Find(v.name) != static_cast<int>(i) ||
            first.Find(v.name) != static_cast<int>(i))
            Fail("a value lost or moved in a round", size);
        if (w.value != v.value)
            Fail("a value changed in a round", size);
    }
    if (FormatProfileText(second.values) != written)
        Fail("a second round writes another text", size);

    // Every third value changed, every third written as it was read, and one added.
    ProfileText edited = ParseProfileText(text);
    std::vector<std::string> expected;
    bool changes = false;
    for (std::size_t i = 0; i < edited.values.size(); ++i) {
        ProfileValue& v = edited.values[i];
        if (i % 3 == 0) {
            v.value += i % 2 ? "\t%" : "x";
            changes = true;
        }
        v.written = i % 3 != 2;
        expected.push_back(v.value);
    }
    if (size % 2 == 0 && edited.Find("FuzzAdded") < 0) {
        ProfileValue& v = edited.Add("FuzzAdded");
        v.value = "added";
        v.written = true;
        expected.push_back(v.value);
        changes = true;
    }
    bool lost = false;
    const std::string saved = UpdateProfileText(text, edited, &lost);
    if (!changes && saved != text)
        Fail("a save that changes nothing changed the text", size);
    if (lost && !changes)
        Fail("a save that changes nothing lost something", size);
    ProfileText back = ParseProfileText(saved);
    for (std::size_t i = 0; i < edited.values.size(); ++i) {
        const int at = back.Find(edited.values[i].name);
        if (at < 0 || back.values[static_cast<std::size_t>(at)].value != expected[i])
            Fail("a value does not read back as saved", size);
    }
    for (std::size_t i = 0; i < back.values.size(); ++i) {
        if (edited.Find(back.values[i].name) < 0)
            Fail("a save made a value of a line that was none", size);
    }
    for (std::size_t i = 0; i < back.values.size(); ++i)
        back.values[i].written = true;
    bool lostAgain = false;
    if (UpdateProfileText(saved, back, &lostAgain) != saved || lostAgain)
        Fail("a second save of the same values changed the text", size);
    return 0;
}
