// Arbitrary bytes as the text of a profile file (a portable copy's qmoor.ini, edited by hand).
//
// Reading never fails; what it gives, written out and read again, reads cleanly and gives the
// same values, texts mended to UTF-8 already; every number is read or refused without harm.
#include "framework/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
        if (!SameIgnoringCase(w.name, v.name) ||
            FindProfileValue(second.values, v.name) != static_cast<int>(i))
            Fail("a value lost or moved in a round", size);
        if (w.value != v.value)
            Fail("a value changed in a round", size);
    }
    if (FormatProfileText(second.values) != written)
        Fail("a second round writes another text", size);
    return 0;
}
