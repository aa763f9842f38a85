// Arbitrary names, files and folders in the question the menu page asks before a delete.
//
// Whatever the three strings hold (any length, '%' and its directives, zero bytes cut off as an
// edit control would, bytes that are no UTF-8), the question holds each of them whole and
// untouched in its place between the fixed texts, and nothing else.
#include "settings/PLMenu.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_confirm: %s\n", what);
    std::abort();
}

bool TakeFixed(const std::string& text, std::size_t* at, const std::string& fixed) {
    if (text.compare(*at, fixed.size(), fixed) != 0)
        return false;
    *at += fixed.size();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three strings split at the first two zero bytes; each is cut at its own zero as text.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t a = all.find('\0');
    const std::size_t b = a == std::string::npos ? a : all.find('\0', a + 1);
    const std::string name = all.substr(0, a);
    const std::string file = a == std::string::npos ? "" : all.substr(a + 1, b - a - 1);
    const std::string folder = b == std::string::npos ? "" : all.substr(b + 1);
    const std::string folderText = folder.substr(0, folder.find('\0'));

    const std::string text =
        DeleteConfirmationText(CString(name), CString(file), CString(folderText)).str();
    std::size_t at = 0;
    bool ok = TakeFixed(text, &at, "[登録名:") && TakeFixed(text, &at, name) &&
              TakeFixed(text, &at, "]\n[ﾌｧｲﾙ名:") && TakeFixed(text, &at, file) &&
              TakeFixed(text, &at, "]\n[実行ﾌｫﾙﾀﾞ:") && TakeFixed(text, &at, folderText) &&
              TakeFixed(text, &at, "]\n削除してよろしいですか?");
    if (!ok || at != text.size())
        Fail("the question does not hold the three strings whole in their places");
    return 0;
}
