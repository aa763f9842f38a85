#include "platform/sim/SimText.h"

namespace qm::sim {

std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return FoldCase(a) == FoldCase(b);
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '\\') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

namespace {
// The length of the UTF-8 sequence at `i`, or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}
} // namespace

std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            n = 1;
        }
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

} // namespace qm::sim
