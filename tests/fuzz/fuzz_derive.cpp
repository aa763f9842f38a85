// Arbitrary bytes as a program path for the default name and folder.
//
// Whatever the bytes (cut inside a multibyte character, invalid sequences, zero bytes), both
// rules must give a result and the same one every time; the folder is a prefix of the path,
// and the name is what follows the folder (after its backslash) up to the first dot or the
// end. A path of valid UTF-8 gives valid UTF-8: no cut falls inside a character. A command
// line "PATH" REST is derived from its PATH, which lies inside it just after the quote.
#include "entries/CommandText.h"
#include "settings/Derive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "fuzz_derive: %s (path of %zu bytes)\n", what, path.size());
    std::abort();
}

void Expect(bool ok, const char* what, const std::string& path) {
    if (!ok)
        Fail(what, path);
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CString name = DeriveName(CString(text));
    const CString folder = DeriveFolder(CString(text));
    Expect(DeriveName(CString(text)) == name, "the name differs between two calls", text);
    Expect(DeriveFolder(CString(text)) == folder, "the folder differs between two calls", text);
    const std::string path = SplitCommandText(CString(text)).file.str();
    Expect(path == text ||
               (path.size() + 2 <= text.size() && text.compare(1, path.size(), path) == 0 &&
                text[0] == '"' && text[path.size() + 1] == '"'),
           "the program of a command line is not its quoted part", text);

    const std::string& n = name.str();
    const std::string& f = folder.str();
    Expect(f.size() <= path.size() && path.compare(0, f.size(), f) == 0,
           "the folder is no prefix of the path", path);
    // The folder ends in front of a backslash, or with the colon it keeps, or is empty.
    const bool beforeBackslash = f.size() < path.size() && path[f.size()] == '\\';
    Expect(f.empty() || beforeBackslash || f.back() == ':',
           "the folder ends neither at a backslash nor with a colon", path);
    const std::size_t start = f.size() + (beforeBackslash ? 1 : 0);
    Expect(path.compare(start, n.size(), n) == 0, "the name does not follow the folder", path);
    const std::size_t end = start + n.size();
    Expect(end == path.size() || path[end] == '.', "the name ends before neither a dot nor the end",
           path);

    if (ValidUtf8(path)) {
        Expect(ValidUtf8(n), "the name of a UTF-8 path splits a character", path);
        Expect(ValidUtf8(f), "the folder of a UTF-8 path splits a character", path);
    }
    return 0;
}
