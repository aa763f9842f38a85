#include "platform/sim/SimText.h"

#include "platform/sim/ResFile.h"

#include <stdexcept>

namespace qm::sim {

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return FoldCase(a) == FoldCase(b);
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '\\') {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            parts.back().push_back(path[++i]);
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
    bool utf8 = true;
    for (std::size_t i = 0; i < text.size() && utf8;) {
        std::size_t n = Utf8Length(text, i);
        utf8 = n != 0;
        i += n;
    }
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n =
            utf8 ? Utf8Length(text, i)
                 : (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1);
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

std::string Readable(const std::string& cp932) {
    std::u16string wide;
    try {
        wide = res::Cp932ToUtf16(cp932);
    } catch (const std::runtime_error&) {
        return cp932;
    }
    std::string out;
    for (char16_t c : wide) {
        // CP932 maps into the basic plane only, so there are no surrogate pairs to join.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace qm::sim
