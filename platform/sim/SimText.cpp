#include "platform/sim/SimText.h"

#include "platform/Utf.h"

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

namespace {

char32_t SmallLetter(char32_t c) {
    const bool even = c % 2 == 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F) ||
        (c >= 0xFF21 && c <= 0xFF3A)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c == 0x3C2) {
        return 0x3C3; // the final sigma is the same letter
    }
    // Latin Extended-A pairs a capital with the small letter after it; the dotted and dotless
    // i (U+0130, U+0131) and the letters without a pair are left alone.
    if (((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) &&
        even) {
        return c + 1;
    }
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !even) {
        return c + 1;
    }
    return c;
}

// The inverse of SmallLetter: the final sigma, which has no capital of its own, to sigma's.
char32_t CapitalLetter(char32_t c) {
    const bool even = c % 2 == 0;
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F) ||
        (c >= 0xFF41 && c <= 0xFF5A)) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x3C2) {
        return 0x3A3;
    }
    if (((c >= 0x101 && c <= 0x12F) || (c >= 0x133 && c <= 0x137) || (c >= 0x14B && c <= 0x177)) &&
        !even) {
        return c - 1;
    }
    if (((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E)) && even) {
        return c - 1;
    }
    return c;
}

void Append(std::string& out, char32_t c) {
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

} // namespace

namespace {

std::string Recase(const std::string& text, char32_t (*letter)(char32_t)) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        const char32_t c = utf_detail::Decode(s, text.size(), i, &len);
        const char32_t other = c == kReplacementChar ? c : letter(c);
        if (other == c) {
            out.append(text, i, len);
        } else {
            Append(out, other); // every letter recased lies in the Basic Multilingual Plane
        }
        i += len;
    }
    return out;
}

} // namespace

std::string FoldFileName(const std::string& text) {
    return Recase(text, SmallLetter);
}

std::string UpperFileName(const std::string& text) {
    return Recase(text, CapitalLetter);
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
